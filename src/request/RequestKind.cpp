/*
 * Reads a request's header fields and method to decide how its parameters are found. The first
 * field with a matching name wins, and its value is viewed in place, so the request must outlive
 * the view.
 */
#include "request/RequestKind.h"

namespace tqoauth::detail {
namespace {

bool isBodyMethod(std::string_view method) {
    for (const std::string_view bodyMethod :
         {"POST", "PUT", "PATCH", "PROPFIND", "REPORT", "OPTIONS", "PROPPATCH"}) {
        if (method == bodyMethod) return true;
    }
    return false;
}

}  // namespace

TextView headerFieldView(const URLRequest& request, std::string_view name) {
    for (const auto& [fieldName, value] : request.headerFields()) {
        if (equalsIgnoringAsciiCase(fieldName, name)) return std::string_view(value);
    }
    return std::nullopt;
}

RequestKind classifyRequest(const URLRequest& request) {
    const TextView contentType = headerFieldView(request, "Content-Type");
    // "multipart/form-data; boundary=x" gives multipart without form, since only the form check
    // compares the whole media type.
    return {contentType && containsIgnoringAsciiCase(*contentType, "multipart"),
            isFormContentType(contentType), isBodyMethod(request.method())};
}

}  // namespace tqoauth::detail
