// Client texts as the sentences of a verification quote them: safe to log, short.
#ifndef TQOAUTH_SRC_VERIFY_DETAILTEXT_H
#define TQOAUTH_SRC_VERIFY_DETAILTEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace tqoauth::detail {

// Texts longer than this are cut, with "..." after what is kept.
inline constexpr std::size_t kMostQuotedBytes = 64;

// Appends `text` in double quotes: printable ASCII as it is but for `"`, `\` and `%`, every
// other byte (a control byte such as CR or LF, a byte past ASCII) as a %XX escape, so that no
// client text can end a log line or a header; cut after kMostQuotedBytes bytes of `text`.
void appendQuoted(std::string& out, std::string_view text);

// The same, returned.
[[nodiscard]] std::string quoted(std::string_view text);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_DETAILTEXT_H
