#include "signing/ApplicationID.h"

#include <tqoauth/TQURLRequestSigner.h>

#include "primitives/PercentEncoding.h"
#include "primitives/SizeArithmetic.h"
#include "signing/ParameterSources.h"
#include "signing/URLAccess.h"

namespace tqoauth::detail {
namespace {

constexpr std::string_view kParameterName = "application_id=";

// Appended as bytes: ASCII added to a form body keeps it a form, whatever bytes it holds.
void appendToBody(URLRequest& request, std::string_view escapedID) {
    std::string body = request.takeBody().value_or(std::string());
    if (!body.empty()) body += '&';
    body += kParameterName;
    body += escapedID;
    request.setBody(std::move(body));
}

// Inserted before the "#" of a fragment, which is never sent. A lone "?" takes the parameter
// as it is, so that it does not become "??application_id=".
void appendToURL(URLRequest& request, std::string_view escapedID) {
    const URL& url = *request.url();
    const std::string_view text = url.absoluteText();
    const std::size_t insertAt = URLAccess::fragmentMarkOrEnd(url);
    const auto query = URLAccess::query(url);
    const std::string_view separator = !query ? "?" : query->empty() ? "" : "&";

    std::string newText;
    newText.reserve(checkedSum(checkedSum(text.size(), separator.size() + kParameterName.size()),
                               escapedID.size()));
    newText += text.substr(0, insertAt);
    newText += separator;
    newText += kParameterName;
    newText += escapedID;
    newText += text.substr(insertAt);
    request.setURL(URL::parse(newText));
}

}  // namespace

void appendApplicationID(URLRequest& request, std::string_view applicationID,
                         bool containsMultiPartData) {
    std::string escapedID;
    appendEscaped(escapedID, applicationID, kRfc2396Escaping);
    if (takesFormParameters(request, containsMultiPartData)) {
        appendToBody(request, escapedID);
    } else if (request.url()) {
        appendToURL(request, escapedID);
    }
}

}  // namespace tqoauth::detail
