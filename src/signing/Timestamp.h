// oauth_timestamp values.
#ifndef TQOAUTH_SRC_SIGNING_TIMESTAMP_H
#define TQOAUTH_SRC_SIGNING_TIMESTAMP_H

#include <tqoauth/Types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tqoauth::detail {

// Whole seconds of `date`, rounded toward zero and saturated at the signed 64-bit limits;
// NaN gives 0. 64 bits rather than 32 so that timestamps keep counting after 2038.
[[nodiscard]] std::int64_t wholeSeconds(Date date);

// The decimal text of wholeSeconds(date), with the current time for an absent date.
[[nodiscard]] std::string timestampText(std::optional<Date> date);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_TIMESTAMP_H
