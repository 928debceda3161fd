// Checking oauth_timestamp against the verifier's clock.
#ifndef TQOAUTH_SRC_VERIFY_TIMESTAMPWINDOW_H
#define TQOAUTH_SRC_VERIFY_TIMESTAMPWINDOW_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace tqoauth::detail {

// The seconds `text` gives: decimal digits only, at most 19 of them; std::nullopt for anything
// else, the empty text and a value past the 64-bit range included.
[[nodiscard]] std::optional<std::int64_t> parseTimestamp(std::string_view text);

// Whether `sent` is at most `window` seconds from `now`, either way.
[[nodiscard]] inline bool isWithinWindow(std::int64_t sent, std::int64_t now, std::int64_t window) {
    return sent <= now + window && sent >= now - window;
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_TIMESTAMPWINDOW_H
