/// @file
/// The value types shared by the whole tqoauth interface: optional texts, bodies and dates.
#ifndef TQOAUTH_TYPES_H
#define TQOAUTH_TYPES_H

#include <optional>
#include <string>
#include <string_view>

namespace tqoauth {

/// A UTF-8 text that may be absent. std::nullopt is absent, which differs from "" (empty).
using Text = std::optional<std::string>;

/// A text that is only read. Accepts std::string, string literals, Text and std::nullopt
/// without copying; std::nullopt is absent.
using TextView = std::optional<std::string_view>;

/// A request body: raw bytes, or absent (which differs from an empty body).
using Data = std::optional<std::string>;

/// A point in time: seconds since 1970-01-01 00:00:00 UTC. Fractions, negative values, values
/// beyond 32 bits, infinities and NaN are all representable.
using Date = double;

}  // namespace tqoauth

#endif  // TQOAUTH_TYPES_H
