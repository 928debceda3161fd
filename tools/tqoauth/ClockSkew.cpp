/*
 * Compares a sent timestamp with what a server's answer says about time, and words the difference
 * for the user. clockNotes gathers two independent findings: dateNote parses the Date header
 * through imfFixdateSeconds and subtracts the sent time, while acceptedWindowNote places the sent
 * time against the range in the body. Input that cannot be parsed yields no note instead of an
 * error. The same ten-year bound governs the offset that dateNote suggests and the one
 * checkTimestampOffset accepts, so a suggested value can be passed back as an option. Nothing here
 * keeps state between calls.
 */
#include "ClockSkew.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <iterator>

#include "Printable.h"
#include "TextCase.h"
#include "session/QueryValue.h"

namespace tqoauth::cli {
namespace {

// Ten years of 365.25 days: far beyond any clock that is merely set wrong.
constexpr auto kLargestOffset = static_cast<std::int64_t>(10 * 365.25 * 86400);
// A skew of up to a minute goes unnoted: an answer takes its time, and providers allow minutes.
constexpr std::uint64_t kLargestUnnotedSkew = 60;

// Position gives the month number: imfFixdateSeconds adds 1 to the index found. The match is
// case-sensitive.
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Day names from that of 1970-01-01, a Thursday.
constexpr std::string_view kDayNames[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};

// The whole of `text` as a decimal integer; absent for anything else (no sign but a leading
// '-', no spaces).
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12s" parses as 12 but leaves stop
    // short of end. A value beyond 64 bits comes back as an error.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// A fixed-width field of digits as a number; absent when any is not a digit.
std::optional<int> digits(std::string_view text) {
    // Checked before wholeNumber, which would let a minus sign through: "-5" is no two-digit
    // field.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // The dereference relies on a non-empty, short field, since all_of also passes empty text;
    // callers give two or four characters.
    return static_cast<int>(*wholeNumber(text));
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table unchecked.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (month 1 to 12).
std::int64_t daysSinceEpoch(int year, int month, int day) {
    const int shiftedYear = month <= 2 ? year - 1 : year;  // years begin in March
    // Division truncates toward zero, so 399 is taken off first to round negative years down:
    // January of year 0 has shifted year -1, which gives era -1 and year 399 of it.
    const int era = (shiftedYear >= 0 ? shiftedYear : shiftedYear - 399) / 400;
    const int yearOfEra = shiftedYear - era * 400;
    // With March as month 0, (153 * m + 2) / 5 gives the days before each month: 0, 31, 61, 92 and
    // so on. February comes last, so a leap day shifts no other month.
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. For 1970-01-01, era 4 gives 584388 and the day of the
    // era is 135080; their sum is 719468, so the result is 0.
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

// "2026-12-26 15:43:24 UTC"; absent when the time has no such form.
std::optional<std::string> utcText(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (::gmtime_r(&time, &fields) == nullptr) return std::nullopt;
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &fields));
}

std::optional<std::string> dateNote(const std::vector<std::pair<std::string, std::string>>& headers,
                                    const SentTimestamp& sent) {
    // The first Date header decides: if it does not parse, later ones are not tried.
    const auto date = std::find_if(headers.begin(), headers.end(), [](const auto& header) {
        return equalsIgnoringAsciiCase(header.first, "Date");
    });
    if (date == headers.end()) return std::nullopt;
    const std::optional<std::int64_t> serverTime = imfFixdateSeconds(date->second);
    if (!serverTime) return std::nullopt;
    // A fixed --timestamp near the ends of 64 bits leaves no difference a note could show.
    std::int64_t skew = 0;
    if (__builtin_sub_overflow(*serverTime, sent.seconds, &skew)) return std::nullopt;
    // Negating as unsigned keeps the most negative 64-bit value defined, where a signed negation
    // would overflow.
    const std::uint64_t distance =
        skew < 0 ? 0 - static_cast<std::uint64_t>(skew) : static_cast<std::uint64_t>(skew);
    if (distance <= kLargestUnnotedSkew) return std::nullopt;
    // An absent offset compares unequal to 0, so both a fixed timestamp and a nonzero offset blame
    // the timestamp, not the clock.
    const bool clockToBlame = sent.offset == std::optional<std::int64_t>(0);
    std::string note = clockToBlame ? "your clock is " : "the timestamp sent is ";
    note += std::to_string(distance) + (skew > 0 ? " s behind" : " s ahead of") + " the server's" +
            (clockToBlame ? "" : " clock") + " (Date: " + date->second + ")";
    if (sent.offset) {
        // The sent time already includes the old offset, so the skew is added to it. Sent 1000
        // with offset 100 against server time 1300: skew 300, new offset 400, and the clock's 900
        // plus 400 is 1300.
        const std::int64_t offset = *sent.offset + skew;
        if (std::llabs(offset) <= kLargestOffset) {
            note +=
                "; --timestamp-offset " + std::to_string(offset) + " signs with the server's time";
        }
    }
    return note;
}

std::optional<std::string> acceptedWindowNote(std::string_view body, std::int64_t sent) {
    const Text window = detail::queryValue(body, "oauth_acceptable_timestamps");
    if (!window) return std::nullopt;
    // Splitting at the first dash means a negative FROM leaves empty text before it, which
    // wholeNumber refuses.
    const std::size_t dash = window->find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::optional<std::int64_t> from = wholeNumber(std::string_view(*window).substr(0, dash));
    const std::optional<std::int64_t> to = wholeNumber(std::string_view(*window).substr(dash + 1));
    if (!from || !to || *from > *to) return std::nullopt;
    const std::optional<std::string> fromText = utcText(*from);
    const std::optional<std::string> toText = utcText(*to);
    const std::optional<std::string> sentText = utcText(sent);
    // Times that have a date are too small for their differences to overflow.
    if (!fromText || !toText || !sentText) return std::nullopt;
    // Both ends count as inside. For a window of 1000-1600, a sent 1900 lies "300 s after that".
    std::string where = sent < *from ? std::to_string(*from - sent) + " s before that"
                        : sent > *to ? std::to_string(sent - *to) + " s after that"
                                     : "within that";
    return "the server accepts oauth_timestamp from " + *fromText + " to " + *toText +
           "; the one sent (" + *sentText + ") lies " + where;
}

// Why `text` is no --timestamp-offset; empty when it is one.
std::string checkTimestampOffset(const std::string& text) {
    const std::optional<std::int64_t> offset = wholeNumber(text);
    if (offset && *offset >= -kLargestOffset && *offset <= kLargestOffset) return {};
    return "takes whole seconds from -" + std::to_string(kLargestOffset) + " to " +
           std::to_string(kLargestOffset) + " (ten years), not \"" + printable(text) + "\"";
}

}  // namespace

// The option keeps a reference to `offset`, which must therefore outlive parsing.
CLI::Option* addTimestampOffsetOption(CLI::App& command, std::int64_t& offset) {
    return command
        .add_option("--timestamp-offset", offset,
                    "Sign with the time now plus SECONDS (negative: minus), for a provider "
                    "whose clock differs from this one")
        ->check(CLI::Validator(checkTimestampOffset, "SECONDS"));
}

std::int64_t shiftedNow(std::int64_t offset) {
    return static_cast<std::int64_t>(std::time(nullptr)) + offset;
}

// The length is tested first, so every fixed position read afterwards exists.
std::optional<std::int64_t> imfFixdateSeconds(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    const auto monthName = std::find(std::begin(kMonths), std::end(kMonths), text.substr(8, 3));
    const std::optional<int> day = digits(text.substr(5, 2));
    const std::optional<int> year = digits(text.substr(12, 4));
    const std::optional<int> hour = digits(text.substr(17, 2));
    const std::optional<int> minute = digits(text.substr(20, 2));
    const std::optional<int> second = digits(text.substr(23, 2));
    if (monthName == std::end(kMonths) || !day || !year || !hour || !minute || !second) {
        return std::nullopt;
    }
    const int month = static_cast<int>(monthName - std::begin(kMonths)) + 1;
    // A leap second is written as :60.
    if (*day < 1 || *day > daysInMonth(*year, month) || *hour > 23 || *minute > 59 ||
        *second > 60) {
        return std::nullopt;
    }
    const std::int64_t days = daysSinceEpoch(*year, month, *day);
    // The remainder is negative for dates before 1970, so 7 is added: 1969-12-31 is day -1, index
    // 6, "Wed".
    if (text.substr(0, 3) != kDayNames[((days % 7) + 7) % 7]) return std::nullopt;
    // Second 60 counts the same as second 0 of the next minute.
    return days * 86400 + std::int64_t{*hour * 3600 + *minute * 60 + *second};
}

std::vector<std::string> clockNotes(const std::vector<std::pair<std::string, std::string>>& headers,
                                    std::string_view body, const SentTimestamp& sent) {
    std::vector<std::string> notes;
    if (std::optional<std::string> note = dateNote(headers, sent)) notes.push_back(*note);
    if (std::optional<std::string> note = acceptedWindowNote(body, sent.seconds)) {
        notes.push_back(*note);
    }
    return notes;
}

}  // namespace tqoauth::cli
