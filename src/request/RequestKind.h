// How a request's parameters are found: by its method, multipart flag and content type, read
// once per request into a RequestKind that every later step follows.
#ifndef TQOAUTH_SRC_REQUEST_REQUESTKIND_H
#define TQOAUTH_SRC_REQUEST_REQUESTKIND_H

#include <tqoauth/Types.h>
#include <tqoauth/URLRequest.h>

#include <optional>
#include <string_view>

#include "primitives/Ascii.h"

namespace tqoauth::detail {

// The media type of form bodies (HTML 4.01 section 17.13.4, RFC 5849 section 3.4.1.3.1).
inline constexpr std::string_view kFormMediaType = "application/x-www-form-urlencoded";

// The value of the header field `name` (in any letter case) as a view into the request, without
// copying it; std::nullopt when there is none.
[[nodiscard]] TextView headerFieldView(const URLRequest& request, std::string_view name);

// Whether the media type (the part before any ";", without surrounding spaces and tabs) is
// application/x-www-form-urlencoded in any letter case, so that "; charset=UTF-8" still counts;
// false without a content type. Header-only, so that the command applies the same rule.
[[nodiscard]] constexpr bool isFormContentType(TextView contentType) {
    if (!contentType) return false;
    std::string_view mediaType = std::string_view(*contentType).substr(0, contentType->find(';'));
    const auto isSpaceOrTab = [](char c) { return c == ' ' || c == '\t'; };
    while (!mediaType.empty() && isSpaceOrTab(mediaType.front())) mediaType.remove_prefix(1);
    while (!mediaType.empty() && isSpaceOrTab(mediaType.back())) mediaType.remove_suffix(1);
    return equalsIgnoringAsciiCase(mediaType, kFormMediaType);
}

// What a request is, as far as finding its parameters goes.
struct RequestKind {
    bool multipart = false;   // the content type mentions "multipart" anywhere, in any case
    bool form = false;        // the content type is a form (isFormContentType)
    bool bodyMethod = false;  // the method carries its parameters in a body
};

// The kind of `request`, from one lookup of its Content-Type: without one it is neither multipart
// nor a form. The body methods are POST, PUT, PATCH, PROPFIND, REPORT, OPTIONS and PROPPATCH,
// compared case-sensitively; every other method takes its parameters from the query, like GET.
[[nodiscard]] RequestKind classifyRequest(const URLRequest& request);

// Whether the request's body is read as a form: a form content type, or no header fields.
[[nodiscard]] inline bool carriesFormBody(const URLRequest& request, RequestKind kind) {
    return kind.form || request.headerFieldCount() == 0;
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_REQUEST_REQUESTKIND_H
