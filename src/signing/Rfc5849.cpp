/*
 * Builds the URI and the method text that enter an RFC 5849 signature base string. The URI is put
 * together from the URL's authority parts in one reserved string and comes back without
 * percent-encoding, whereas the method comes back encoded.
 */
#include "signing/Rfc5849.h"

#include <algorithm>
#include <optional>

#include "primitives/Ascii.h"
#include "primitives/PercentEncoding.h"
#include "signing/OptionalText.h"
#include "signing/URLAccess.h"

namespace tqoauth::detail {
namespace {

std::string encoded(std::string_view text) {
    std::string result;
    appendPercentEncoded(result, text);
    return result;
}

// `text` must not be a view into `out`, whose buffer the resize may move.
void appendLowerCase(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.resize(start + text.size());
    std::transform(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(start),
                   asciiLower);
}

// The port's number without leading zeros ("0" stays); "" for an empty port.
std::string_view significantDigits(std::string_view port) {
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
    return port;
}

}  // namespace

std::string rfc5849BaseStringURI(const URL& url) {
    const std::optional<URLAccess::AuthorityParts> parts = URLAccess::authorityParts(url);
    if (!parts) return std::string(URLAccess::withoutQueryAndFragment(url));
    const std::string_view port = significantDigits(parts->port.value_or(""));
    const std::string_view path = parts->path.empty() ? std::string_view("/") : parts->path;
    std::string uri;
    uri.reserve(parts->scheme.size() + 3 + parts->host.size() + 1 + port.size() + path.size());
    appendLowerCase(uri, parts->scheme);
    const std::string_view scheme = uri;
    // The scheme is in lower case and the port without leading zeros by now, so "HTTPS" with port
    // "0443" compares as https and 443 and drops the port, while https with port 80 keeps ":80".
    const bool defaultPort =
        (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    uri += "://";
    appendLowerCase(uri, parts->host);
    if (!port.empty() && !defaultPort) {
        uri += ':';
        uri += port;
    }
    uri += path;
    return uri;
}

// Works on a copy: a method given as "get" is signed as "GET", and the request keeps its own
// spelling.
std::string rfc5849Method(std::string_view method) {
    std::string upper(method);
    for (char& c : upper) c = asciiUpper(c);
    return encoded(upper);
}

}  // namespace tqoauth::detail
