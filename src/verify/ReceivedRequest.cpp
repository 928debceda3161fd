// The request to verify, made of the pieces an HTTP server hands over.
#include <tqoauth/TQRequestVerifier.h>

#include <algorithm>

#include "primitives/Ascii.h"
#include "request/URLAccess.h"
#include "verify/DetailText.h"

namespace tqoauth {
namespace {

// The characters of an HTTP token (RFC 7230 section 3.2.6), such as a method.
bool isTokenCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// What a Host header may hold (RFC 7230 section 5.4): a registered name (unreserved characters,
// escapes, sub-delimiters) or an IP literal in brackets, and a port after a ":". Anything else
// ("/", "@", "?", "#", spaces, control bytes, bytes past ASCII) would change what the URL means.
bool isHostCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view("-._~%!$&'()*+,;=[]:").find(c) != std::string_view::npos;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           detail::equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::optional<URLRequest> refused(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::optional<URLRequest> receivedRequest(
    std::string_view method, std::string_view scheme, std::string_view host,
    std::string_view target, const std::vector<std::pair<std::string, std::string>>& headers,
    Data body, std::string* error) {
    using detail::quoted;
    if (method.empty()) return refused(error, "the method is empty");
    if (!std::all_of(method.begin(), method.end(), isTokenCharacter)) {
        return refused(error, "the method " + quoted(method) + " is no HTTP token");
    }
    const bool absoluteForm =
        startsWithIgnoringCase(target, "http://") || startsWithIgnoringCase(target, "https://");
    std::string text;
    if (absoluteForm) {
        text = target;
    } else {
        if (target.empty() || target.front() != '/') {
            return refused(error, "the target " + quoted(target) +
                                      " is neither a path starting with \"/\" nor an absolute "
                                      "http or https URL");
        }
        if (!detail::equalsIgnoringAsciiCase(scheme, "http") &&
            !detail::equalsIgnoringAsciiCase(scheme, "https")) {
            return refused(error, "the scheme " + quoted(scheme) + " is neither http nor https");
        }
        if (host.empty()) return refused(error, "the host is empty");
        if (!std::all_of(host.begin(), host.end(), isHostCharacter)) {
            return refused(error, "the host " + quoted(host) + " holds a character no host has");
        }
        text.reserve(scheme.size() + 3 + host.size() + target.size());
        for (const char c : scheme) text += detail::asciiLower(c);
        text += "://";
        text += host;
        text += target;
    }
    std::optional<URL> url = URL::parse(text);
    if (!url) return refused(error, "the URL " + quoted(text) + " is no valid URL");
    if (!detail::URLAccess::hasSchemeAndHost(*url)) {
        return refused(error, "the URL " + quoted(text) + " names no host");
    }
    URLRequest request(std::move(url));
    request.setMethod(std::string(method));
    for (const auto& [name, value] : headers) {
        const Text earlier = request.headerField(name);
        request.setHeaderField(name, earlier ? *earlier + ", " + value : value);
    }
    request.setBody(std::move(body));
    return request;
}

}  // namespace tqoauth
