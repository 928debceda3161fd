#include "signing/ApplicationID.h"

#include <tqoauth/TQURLRequestSigner.h>

#include <array>

#include "signing/RequestKind.h"
#include "signing/URLAccess.h"

namespace tqoauth::detail {
namespace {

constexpr std::string_view kParameterName = "application_id=";

// RFC 2396 section 2.4.3: controls, space, the delimiters "<>#%\"" and the unwise characters
// "{}|\\^[]`" may not appear in a URL; neither may DEL or any byte outside ASCII. Reserved
// characters such as "&" and "=" are kept, which is lighter than the signing encoding.
constexpr std::array<bool, 256> makeEscapedTable() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    for (int c = 0x7F; c < 0x100; ++c) table[c] = true;
    for (const char c : std::string_view(" \"#%<>{}|\\^[]`"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}

constexpr std::array<bool, 256> kEscaped = makeEscapedTable();

std::string escapedForURL(std::string_view text) {
    static constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (kEscaped[byte]) {
            escaped += '%';
            escaped += kUpperHexDigits[byte >> 4];
            escaped += kUpperHexDigits[byte & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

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
    newText.reserve(text.size() + separator.size() + kParameterName.size() + escapedID.size());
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
    const std::string escapedID = escapedForURL(applicationID);
    if (!containsMultiPartData && isBodyMethod(request.method()) && carriesFormBody(request)) {
        appendToBody(request, escapedID);
    } else if (request.url()) {
        appendToURL(request, escapedID);
    }
}

}  // namespace tqoauth::detail
