#include "Http.h"

#include <cstdlib>
#include <new>

#include "Errors.h"
#include "Printable.h"
#include "TextCase.h"

namespace tqoauth::cli {
namespace {

bool holdsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isHttpURL(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = text.substr(0, colon);
    return equalsIgnoringAsciiCase(scheme, "http") || equalsIgnoringAsciiCase(scheme, "https");
}

// libcurl writes method and header fields to the wire verbatim, so anything that could end a
// line there is refused rather than sent.
void checkWireSafety(const URLRequest& request) {
    if (request.method().empty() ||
        request.method().find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string::npos) {
        throw BadInput(
            "the method cannot be sent: it is empty or holds a space, tab, CR, LF "
            "or NUL");
    }
    for (const auto& [name, value] : request.headerFields()) {
        if (holdsLineBreakOrNul(name) || holdsLineBreakOrNul(value)) {
            throw BadInput("a header field holds CR, LF or NUL and cannot be sent");
        }
    }
}

// The header fields of the request, and empty entries that stop libcurl from adding Accept,
// Expect or Content-Type fields of its own that were never signed.
std::unique_ptr<curl_slist, CurlDeleter> headerList(const URLRequest& request,
                                                    bool libcurlWritesContentType) {
    std::unique_ptr<curl_slist, CurlDeleter> list;
    const auto append = [&list](const std::string& line) {
        // The head stays the same once the list exists.
        curl_slist* head = curl_slist_append(list.get(), line.c_str());
        if (head == nullptr) throw std::bad_alloc();
        if (!list) list.reset(head);
    };
    for (const auto& [name, value] : request.headerFields()) {
        if (libcurlWritesContentType && equalsIgnoringAsciiCase(name, "Content-Type")) continue;
        // "Name;" is libcurl's way of sending a field with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    for (const char* name : {"Accept", "Expect", "Content-Type"}) {
        if (libcurlWritesContentType && std::string_view(name) == "Content-Type") continue;
        if (!request.headerField(name)) append(std::string(name) + ":");
    }
    return list;
}

void setMethodAndBody(CURL* curl, const URLRequest& request) {
    const std::string& method = request.method();
    if (equalsIgnoringAsciiCase(method, "HEAD")) {
        // An answer to HEAD has no body: libcurl must not wait for one, which would last until
        // the time limit. libcurl sends no body with it either.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        if (method != "HEAD") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (request.body()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body()->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body()->data());
        if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

struct BoundedBody {
    HttpResponse* response;
    std::size_t largest;
};

// Stops the transfer, by taking none of the bytes, once the body would pass its bound.
size_t collectBoundedBody(char* data, size_t size, size_t count, void* bound) {
    auto& [response, largest] = *static_cast<BoundedBody*>(bound);
    if (size * count > largest - response->body.size()) {
        response->bodyTooLarge = true;
        response->body.clear();
        return 0;
    }
    response->body.append(data, size * count);
    return size * count;
}

// libcurl counts the limit in whole milliseconds as a long; a day is far beyond any request.
constexpr double kShortestMaxTime = 0.001;
constexpr double kLongestMaxTime = 24 * 60 * 60;

}  // namespace

// NaN compares false with every bound, so the range is checked for what holds rather than for
// what fails.
std::string checkMaxTime(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    const bool parsed = !text.empty() && *end == '\0';
    if (parsed && seconds >= kShortestMaxTime && seconds <= kLongestMaxTime) return {};
    return "takes seconds from 0.001 to 86400, not \"" + printable(text) + "\"";
}

PreparedTransfer::PreparedTransfer(const URLRequest& request, std::optional<double> maxTime,
                                   bool libcurlWritesContentType) {
    if (!request.url() || !isHttpURL(request.url()->absoluteText())) {
        throw BadInput("only absolute http and https URLs can be sent");
    }
    checkWireSafety(request);
    const std::optional<URL> url = request.url()->withoutUserInfo();
    if (!url) throw BadInput("the URL cannot be sent without its user information");
    _url = url->absoluteText();

    curl_global_init(CURL_GLOBAL_DEFAULT);
    _handle.reset(curl_easy_init());
    if (!_handle) throw std::bad_alloc();
    CURL* curl = _handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, _url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, _errorText);
    setMethodAndBody(curl, request);
    _headers = headerList(request, libcurlWritesContentType);
    // libcurl itself reads no CA bundle from the environment; the curl command does.
    for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        const char* bundle = std::getenv(variable);
        if (bundle != nullptr && *bundle != '\0') {
            curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
            break;
        }
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, _headers.get());
    if (maxTime) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(*maxTime * 1000));
}

std::string PreparedTransfer::error(CURLcode code) const {
    return printable(_errorText[0] != '\0' ? _errorText : curl_easy_strerror(code));
}

HttpResponse fetch(const URLRequest& request, std::optional<double> maxTime,
                   std::size_t largestBody) {
    PreparedTransfer transfer(request, maxTime);
    HttpResponse response;
    BoundedBody bound{&response, largestBody};
    curl_easy_setopt(transfer.handle(), CURLOPT_WRITEFUNCTION, collectBoundedBody);
    curl_easy_setopt(transfer.handle(), CURLOPT_WRITEDATA, &bound);
    const CURLcode code = curl_easy_perform(transfer.handle());
    if (code != CURLE_OK && !response.bodyTooLarge) throw NetworkError(transfer.error(code));
    curl_easy_getinfo(transfer.handle(), CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace tqoauth::cli
