/*
 * Produces the URI and method parts of a signature base string, building new text only when the
 * input is not in normal form. Each function first tests whether the input can stand as it is and
 * returns a view of it; otherwise it fills the caller's `storage` and returns a view of that. The
 * result therefore must not outlive the URL or method text, nor `storage`.
 */
#include "normalize/RFC5849.h"

#include <algorithm>
#include <optional>

#include "primitives/Ascii.h"
#include "primitives/OptionalText.h"
#include "primitives/PercentEncoding.h"
#include "request/URLAccess.h"

namespace tqoauth::detail {
namespace {

std::string encoded(std::string_view text) {
    std::string result;
    appendPercentEncoded(result, text);
    return result;
}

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

std::string_view rfc5849BaseStringURI(const URL& url, std::string& storage) {
    const std::string_view written = URLAccess::withoutQueryAndFragment(url);
    const std::optional<URLAccess::AuthorityParts> parts = URLAccess::authorityParts(url);
    if (!parts) return written;
    const std::string_view port = significantDigits(parts->port.value_or(""));
    const std::string_view path = parts->path.empty() ? std::string_view("/") : parts->path;
    // Most URLs are written normalized already: lower case, no default port, a path.
    const auto isLower = [](std::string_view text) {
        return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    };
    // Compared without leading zeros, so "http" with port "0080" counts as the default and loses
    // its port.
    const bool defaultPort = (equalsIgnoringAsciiCase(parts->scheme, "http") && port == "80") ||
                             (equalsIgnoringAsciiCase(parts->scheme, "https") && port == "443");
    // A port that is present but empty ("host:") does not count as written, since its colon has to
    // go.
    const bool portAsWritten =
        !parts->port || (!port.empty() && !defaultPort && port == *parts->port);
    // The length the parts account for, 3 being "://": scheme "http", host "h" and path "/a" give
    // 4 + 3 + 1 + 2 = 10. A longer `written` holds text outside the parts, so it is rebuilt from
    // them.
    const std::size_t normalizedSize = parts->scheme.size() + 3 + parts->host.size() +
                                       (parts->port ? 1 + parts->port->size() : 0) + path.size();
    if (isLower(parts->scheme) && isLower(parts->host) && portAsWritten && !parts->path.empty() &&
        written.size() == normalizedSize) {
        return written;
    }
    // The text is appended, so `storage` must come in empty.
    std::string& uri = storage;
    uri.reserve(parts->scheme.size() + 3 + parts->host.size() + 1 + port.size() + path.size());
    appendLowerCase(uri, parts->scheme);
    uri += "://";
    appendLowerCase(uri, parts->host);
    if (!port.empty() && !defaultPort) {
        uri += ':';
        uri += port;
    }
    uri += path;
    return uri;
}

std::string_view rfc5849Method(std::string_view method, std::string& storage) {
    // An empty method passes this test and comes back as it is.
    if (std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return method;
    }
    std::string upper(method);
    for (char& c : upper) c = asciiUpper(c);
    storage = encoded(upper);
    return storage;
}

}  // namespace tqoauth::detail
