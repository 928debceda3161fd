// What a provider's refusal tells of the clocks (its Date header against the oauth_timestamp
// sent, and the timestamps it says it accepts), and --timestamp-offset, which signs with the
// provider's time instead of this machine's.
#ifndef TQOAUTH_TOOLS_CLOCKSKEW_H
#define TQOAUTH_TOOLS_CLOCKSKEW_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqoauth::cli {

// Registers --timestamp-offset SECONDS on `command`, into `offset`: a whole number of seconds,
// negative or not, within ten years either way; anything else is a usage error.
CLI::Option* addTimestampOffsetOption(CLI::App& command, std::int64_t& offset);

// This machine's time in whole seconds since 1970, plus `offset` seconds.
[[nodiscard]] std::int64_t shiftedNow(std::int64_t offset);

// Seconds since 1970 of an RFC 7231 IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), every
// field at its place and in its range and the day name that of the date; absent for any other
// text, the obsolete RFC 850 and asctime forms included.
[[nodiscard]] std::optional<std::int64_t> imfFixdateSeconds(std::string_view text);

// The oauth_timestamp a request went out with, and how it was chosen.
struct SentTimestamp {
    std::int64_t seconds = 0;
    // The --timestamp-offset it was signed with (0 without one); absent when --timestamp fixed
    // it, so that no clock of the user's is to blame.
    std::optional<std::int64_t> offset;
};

// What a refusal says of the clocks, one line each, none when it says nothing readable:
// - its first Date header, when it is an IMF-fixdate more than 60 s from the timestamp sent:
//   how far the clock (or the fixed timestamp) is behind or ahead, and the --timestamp-offset
//   that signs with the server's time when that offset lies within the accepted range;
// - the body's oauth_acceptable_timestamps=FROM-TO (a form parameter, whole seconds, FROM not
//   after TO): both ends as UTC times and where the timestamp sent lies.
[[nodiscard]] std::vector<std::string> clockNotes(
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body,
    const SentTimestamp& sent);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_CLOCKSKEW_H
