/// @file
/// Why a provider refused a signature: the differences between the signature base string a
/// client signed and the one its provider rebuilt (RFC 5849 section 3.4.1).
#ifndef TQOAUTH_TQBASESTRINGDIFF_H
#define TQOAUTH_TQBASESTRINGDIFF_H

#include <tqoauth/export.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tqoauth {

/// The part of a signature base string in which two of them differ, and how.
enum class TQBaseStringDifferenceKind : std::int32_t {
    /// One text is not a base string: not three "&"-separated parts, or a part not
    /// percent-encoded as a base string's are (a raw space, a bad escape).
    NotABaseString,
    Method,            ///< The HTTP method differs, in case ("get") or altogether.
    Scheme,            ///< "http" against "https", as a TLS-terminating proxy rebuilds it.
    Host,              ///< The host differs, in case or altogether.
    Port,              ///< A default port written on one side only, or another port.
    Path,              ///< A mount prefix, a trailing slash, another encoding or another path.
    MissingParameter,  ///< A parameter the client signed that the provider lacks.
    ExtraParameter,    ///< A parameter the provider signed that the client lacks.
    /// The same parameter's value encoded differently: "+" against "%20", lower-case hex,
    /// encoded twice, a reserved character left raw.
    ValueEncoding,
    ParameterOrder,  ///< The same pairs in another order.
    BodyParameters,  ///< The form-body parameters of one side missing from the other.
    Version,         ///< oauth_version signed on one side only.
    Realm,           ///< A "realm" parameter signed on one side, which RFC 5849 excludes.
};

/// One difference: its kind and one sentence naming the part (a parameter, a prefix, a port).
struct TQBaseStringDifference {
    TQBaseStringDifferenceKind kind;  ///< Which part differs, and how.
    std::string detail;               ///< One sentence naming the part, for a person to read.
};

/// The differences between the base string `ours` (the client's) and `theirs` (the
/// provider's), in the order of the parts they concern: method, scheme, host, port, path, then
/// the parameters. An empty list means the two are equal byte for byte.
/// When either text is no base string, the list holds one NotABaseString per such side and
/// nothing else. Where several kinds would describe one change, the one a caller can act on
/// is reported alone:
/// - a parameter both sides have, whose values decode to the same text, is ValueEncoding;
///   values that decode differently are reported as that parameter missing from theirs
///   and extra in theirs;
/// - the parameters only one side has, when none is an oauth_ parameter, realm or
///   oauth_version, and everything else agrees, are one BodyParameters instead of one
///   MissingParameter or ExtraParameter each;
/// - oauth_version and realm on one side only are Version and Realm, never a missing or
///   extra parameter;
/// - ParameterOrder is reported only when the two sides hold the same pairs, however encoded.
/// Pure; never throws for bad input.
[[nodiscard]] TQOAUTH_API std::vector<TQBaseStringDifference> compareBaseStrings(
    std::string_view ours, std::string_view theirs);

}  // namespace tqoauth

#endif  // TQOAUTH_TQBASESTRINGDIFF_H
