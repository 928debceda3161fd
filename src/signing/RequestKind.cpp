/*
 * Classifies a request from its method and its Content-Type. The type is looked up as a view into
 * the request's header fields, and the tests on it treat an absent value as no match, so callers
 * need not check first.
 */
#include "signing/RequestKind.h"

#include "primitives/Ascii.h"

namespace tqoauth::detail {
namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpaceOrTab(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpaceOrTab(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

// The first field that matches wins. A field with an empty value gives an empty view, not
// std::nullopt.
TextView headerFieldView(const URLRequest& request, std::string_view name) {
    for (const auto& [fieldName, value] : request.headerFields()) {
        if (equalsIgnoringAsciiCase(fieldName, name)) return std::string_view(value);
    }
    return std::nullopt;
}

bool isMultipartContentType(TextView contentType) {
    return contentType && containsIgnoringAsciiCase(*contentType, "multipart");
}

bool isFormContentType(TextView contentType) {
    if (!contentType) return false;
    // Without a ";" find returns npos, and substr then takes the whole text.
    const std::string_view mediaType =
        std::string_view(*contentType).substr(0, contentType->find(';'));
    return equalsIgnoringAsciiCase(trimmed(mediaType), kFormMediaType);
}

// A request with header fields but no Content-Type is not a form.
bool carriesFormBody(const URLRequest& request) {
    return request.headerFieldCount() == 0 || isFormContentType(contentType(request));
}

bool isBodyMethod(std::string_view method) {
    for (const std::string_view bodyMethod :
         {"POST", "PUT", "PATCH", "PROPFIND", "REPORT", "OPTIONS", "PROPPATCH"}) {
        if (method == bodyMethod) return true;
    }
    return false;
}

}  // namespace tqoauth::detail
