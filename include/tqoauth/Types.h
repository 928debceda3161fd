/// @file
/// The value types shared by the whole tqoauth interface: optional texts, bodies and dates.
#ifndef TQOAUTH_TYPES_H
#define TQOAUTH_TYPES_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tqoauth {

/// A UTF-8 text that may be absent. std::nullopt is absent, which differs from "" (empty).
using Text = std::optional<std::string>;

/// A text that is only read. Accepts std::string, string literals, Text and std::nullopt
/// without copying; std::nullopt is absent, and so is a null C string, so that
/// `std::getenv("UNSET")` reads as a missing value rather than ending the program.
class TextView : public std::optional<std::string_view> {
public:
    using std::optional<std::string_view>::optional;
    /// The same view, or absent.
    constexpr TextView(const std::optional<std::string_view>& text) noexcept : optional(text) {}
    /// The C string's text; absent for a null pointer.
    constexpr TextView(const char* text) noexcept
        : optional(text == nullptr ? optional() : optional(std::string_view(text))) {}
    /// As for a const C string. Without this and the next one, the inherited converting
    /// constructor would be the better match for these pointers and would view a null one.
    constexpr TextView(char* text) noexcept : TextView(static_cast<const char*>(text)) {}
    /// Absent.
    constexpr TextView(std::nullptr_t) noexcept {}
};

/// The text of a C string as a Text: absent for a null pointer, a copy otherwise. The Text
/// setters take C strings through it, so a null one clears the field instead of throwing.
[[nodiscard]] inline Text textFromCString(const char* text) {
    return text == nullptr ? Text() : Text(text);
}

/// A request body: raw bytes, or absent (which differs from an empty body).
using Data = std::optional<std::string>;

/// A point in time: seconds since 1970-01-01 00:00:00 UTC. Fractions, negative values, values
/// beyond 32 bits, infinities and NaN are all representable.
using Date = double;

}  // namespace tqoauth

#endif  // TQOAUTH_TYPES_H
