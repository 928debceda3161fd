#include "signing/Timestamp.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace tqoauth::detail {

std::int64_t wholeSeconds(Date date) {
    if (std::isnan(date)) return 0;
    // 2^63 is exactly representable as a double; every double below it converts safely.
    constexpr Date kTwoToThe63 = 9223372036854775808.0;
    if (date >= kTwoToThe63) return std::numeric_limits<std::int64_t>::max();
    if (date <= -kTwoToThe63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(date);
}

Date currentDate() {
    using namespace std::chrono;
    return duration<Date>(system_clock::now().time_since_epoch()).count();
}

std::string timestampText(std::optional<Date> date) {
    return std::to_string(wholeSeconds(date ? *date : currentDate()));
}

}  // namespace tqoauth::detail
