/*
 * Adds ready-made "name=value" pieces to a request by rebuilding its body text or its URL text and
 * setting the result back.
 */
#include "signing/AppendParameters.h"

#include "primitives/SizeArithmetic.h"
#include "request/URLAccess.h"

namespace tqoauth::detail {

void appendToBody(URLRequest& request, std::string_view pieces) {
    // Takes the text out of the request, so it must be set again below; an absent body starts as
    // "". "a=1" with "b=2" becomes "a=1&b=2".
    std::string body = request.takeBody().value_or(std::string());
    body.reserve(checkedSum(body.size(), checkedSum(pieces.size(), 1)));
    if (!body.empty()) body += '&';
    body += pieces;
    request.setBody(std::move(body));
}

void appendToQuery(URLRequest& request, std::string_view pieces) {
    if (!request.url()) return;
    const URL& url = *request.url();
    const std::string_view text = url.absoluteText();
    const std::size_t insertAt = URLAccess::fragmentMarkOrEnd(url);
    const auto query = URLAccess::query(url);
    const std::string_view separator = !query ? "?" : query->empty() ? "" : "&";

    std::string newText;
    newText.reserve(checkedSum(checkedSum(text.size(), separator.size()), pieces.size()));
    // The new text is complete before setURL() replaces the URL that `text` views. "/p?a=1#f" with
    // "b=2" becomes "/p?a=1&b=2#f".
    newText += text.substr(0, insertAt);
    newText += separator;
    newText += pieces;
    newText += text.substr(insertAt);
    request.setURL(URL::parse(newText));
}

}  // namespace tqoauth::detail
