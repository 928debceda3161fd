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
/// provider's): the method, then scheme, host, port and path, then the parameters by name,
/// then ParameterOrder. An empty list means the two are equal byte for byte (two equal texts
/// that are no base strings included). Each detail quotes the parts as the base string holds
/// them once decoded ("a3=2%20q"), control bytes as hex escapes, cut after 64 bytes.
///
/// A text that is not three parts separated by "&", with a part not percent-encoded as RFC 5849
/// section 3.6 writes it (a raw space or reserved character, a bad or lower-case escape, an
/// escaped unreserved character), a URI that is not scheme://host[:port]/path alone (a query,
/// a fragment, user information), or a parameter without "=", gives one NotABaseString for
/// its side, saying why, and nothing else is compared.
///
/// Where several kinds would describe one change, the one a caller can act on is reported:
/// - pairs whose names and values are equal once their percent-encoding is decoded, up to four
///   times, and "+" read as a space, are one ValueEncoding, saying how they were encoded (a
///   "+" read as a space or a plus sign, encoded more times on one side, lower-case hex, a
///   character left unencoded or escaped); other values of one name are a MissingParameter and
///   an ExtraParameter, each naming the pair;
/// - oauth_version and realm that one side alone signs are Version and Realm; when both sides
///   sign one with different values, they are a missing and an extra parameter;
/// - when the other parameters that one side alone signs are all not oauth_ parameters, the
///   other side has none of its own and no ValueEncoding was found, they are one BodyParameters
///   naming them, instead of a MissingParameter or ExtraParameter each;
/// - ParameterOrder compares the order of the pairs written alike on both sides, so that a pair
///   missing or encoded differently does not make another order too; it names the first pair
///   out of place.
/// Pure; never throws for bad input.
[[nodiscard]] TQOAUTH_API std::vector<TQBaseStringDifference> compareBaseStrings(
    std::string_view ours, std::string_view theirs);

}  // namespace tqoauth

#endif  // TQOAUTH_TQBASESTRINGDIFF_H
