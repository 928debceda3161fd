// How a request's parameters are found: by its method, multipart flag and content type.
#ifndef TQOAUTH_SRC_SIGNING_REQUESTKIND_H
#define TQOAUTH_SRC_SIGNING_REQUESTKIND_H

#include <tqoauth/Types.h>
#include <tqoauth/URLRequest.h>

#include <optional>
#include <string_view>

namespace tqoauth::detail {

// The media type of form bodies (HTML 4.01 section 17.13.4, RFC 5849 section 3.4.1.3.1).
inline constexpr std::string_view kFormMediaType = "application/x-www-form-urlencoded";

// The value of the header field `name` (in any letter case) as a view into the request, without
// copying it; std::nullopt when there is none.
[[nodiscard]] TextView headerFieldView(const URLRequest& request, std::string_view name);

// The request's Content-Type, as a view.
[[nodiscard]] inline TextView contentType(const URLRequest& request) {
    return headerFieldView(request, "Content-Type");
}

// Whether the content type mentions "multipart" anywhere, in any letter case.
[[nodiscard]] bool isMultipartContentType(TextView contentType);

// Whether the media type (the part before any ";", without surrounding spaces and tabs) is
// application/x-www-form-urlencoded in any letter case, so that "; charset=UTF-8" still counts.
[[nodiscard]] bool isFormContentType(TextView contentType);

// Whether the request's body is read as a form: a form content type, or no header fields.
[[nodiscard]] bool carriesFormBody(const URLRequest& request);

// Whether the method carries its parameters in a body: POST, PUT, PATCH, PROPFIND, REPORT,
// OPTIONS or PROPPATCH, compared case-sensitively. Every other method takes them from the
// query, like GET.
[[nodiscard]] bool isBodyMethod(std::string_view method);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_REQUESTKIND_H
