/*
 * Joins method, base URL and normalized parameters into the text that gets signed.
 */
#include "signing/BaseString.h"

#include "primitives/PercentEncoding.h"
#include "signing/URLAccess.h"

namespace tqoauth::detail {

std::string_view baseURL(const URL& url) { return URLAccess::withoutQueryAndFragment(url); }

std::string signatureBaseString(std::string_view method, std::string_view baseURL,
                                std::string_view normalizedParameters) {
    std::string text;
    text.reserve(method.size() + 2 + percentEncodedSize(baseURL) +
                 percentEncodedSize(normalizedParameters));
    text += method;
    text += '&';
    appendPercentEncoded(text, baseURL);
    text += '&';
    // Escapes already in the parameters are escaped again, and their own separators too, so the
    // only bare "&" are the two added here: "a=1&b=%20" becomes "a%3D1%26b%3D%2520".
    appendPercentEncoded(text, normalizedParameters);
    return text;
}

}  // namespace tqoauth::detail
