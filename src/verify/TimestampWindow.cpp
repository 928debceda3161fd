#include "verify/TimestampWindow.h"

#include <charconv>

namespace tqoauth::detail {

// std::from_chars refuses a value past the 64-bit range rather than overflow, and would take a
// minus sign, which no timestamp holds.
std::optional<std::int64_t> parseTimestamp(std::string_view text) {
    constexpr std::size_t kMostDigits = 19;
    if (text.empty() || text.size() > kMostDigits || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* const end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    if (read.ec != std::errc() || read.ptr != end) return std::nullopt;
    return value;
}

}  // namespace tqoauth::detail
