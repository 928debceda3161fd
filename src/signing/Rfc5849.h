// The pieces of RFC 5849 normalization (sections 3.4.1.1 to 3.4.2): decoded and re-encoded
// names and values sorted by name and then value, the normalized base URI, the encoded key.
#ifndef TQOAUTH_SRC_SIGNING_RFC5849_H
#define TQOAUTH_SRC_SIGNING_RFC5849_H

#include <tqoauth/TQCredential.h>
#include <tqoauth/URLRequest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqoauth::detail {

// A parameter's name and value, both percent-encoded.
using EncodedPair = std::pair<std::string, std::string>;

// Appends the parameter of one application/x-www-form-urlencoded piece: split at its first "="
// (none: the value is empty), "+" and %XX decoded, then name and value percent-encoded. An empty
// piece carries no parameter. A piece holding an escape that cannot be decoded ("%zz", a "%" at
// the end) is taken as written rather than failing the signature.
void appendRfc5849FormPair(std::vector<EncodedPair>& pairs, std::string_view piece);

// Appends one protocol parameter "name=value" whose value is not encoded.
void appendRfc5849ProtocolPair(std::vector<EncodedPair>& pairs, std::string_view parameter);

// Sorts by encoded name, then encoded value (byte order) and joins "name=value" with "&".
[[nodiscard]] std::string rfc5849NormalizedParameters(std::vector<EncodedPair>& pairs);

// Scheme and host in lower case, the port unless it is the scheme's default (80 for http,
// 443 for https), the path as written or "/", nothing else. A URL without scheme and host is
// taken as written, without query and fragment.
[[nodiscard]] std::string rfc5849BaseStringURI(const URL& url);

// The method in upper case, percent-encoded as the base string holds it.
[[nodiscard]] std::string rfc5849Method(std::string_view method);

// The encoded consumer secret, "&", the encoded token secret; absent secrets are empty.
[[nodiscard]] std::string rfc5849SigningKey(const TQCredential& credential);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_RFC5849_H
