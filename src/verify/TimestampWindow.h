// Checking oauth_timestamp against the verifier's clock.
#ifndef TQOAUTH_SRC_VERIFY_TIMESTAMPWINDOW_H
#define TQOAUTH_SRC_VERIFY_TIMESTAMPWINDOW_H

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace tqoauth::detail {

// The seconds `text` gives: decimal digits only, at most 19 of them; std::nullopt for anything
// else, the empty text and a value past the 64-bit range included.
[[nodiscard]] std::optional<std::int64_t> parseTimestamp(std::string_view text);

// `seconds` later than `time`, held at the ends of the 64-bit range: a caller may set a window
// of any size, and a clock of its own may read any time.
[[nodiscard]] inline std::int64_t secondsAfter(std::int64_t time, std::int64_t seconds) {
    std::int64_t later = 0;
    if (!__builtin_add_overflow(time, seconds, &later)) return later;
    return seconds > 0 ? std::numeric_limits<std::int64_t>::max()
                       : std::numeric_limits<std::int64_t>::min();
}

// Whether `sent` is at most `window` seconds from `now`, either way; never for a negative window.
[[nodiscard]] inline bool isWithinWindow(std::int64_t sent, std::int64_t now, std::int64_t window) {
    if (window < 0) return false;
    return sent <= secondsAfter(now, window) && sent >= secondsAfter(now, -window);
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_TIMESTAMPWINDOW_H
