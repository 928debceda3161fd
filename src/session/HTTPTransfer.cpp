/*
 * Turns a request into a configured libcurl handle and, in fetch, runs it and gathers the answer.
 * prepare first refuses what cannot go on the wire, then sets URL, method, body, header list and
 * settings, keeping the strings and the list in the PreparedTransfer beside the handle. fetch adds
 * two callbacks that both write into one FetchedResponse, whose response must exist before the
 * transfer runs. Refusals and failed transfers come back as error text, while a handle or list
 * entry that cannot be allocated throws.
 */
#include "session/HTTPTransfer.h"

#include <cstdlib>
#include <new>

#include "primitives/Ascii.h"
#include "primitives/Printable.h"

namespace tqoauth::detail {
namespace {

bool holdsLineBreakOrNul(std::string_view text) {
    // The explicit length 3 keeps the NUL in the search set; a view made from the bare literal
    // would stop before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isHttpURL(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = text.substr(0, colon);
    return equalsIgnoringAsciiCase(scheme, "http") || equalsIgnoringAsciiCase(scheme, "https");
}

// libcurl writes method and header fields to the wire verbatim, so anything that could end a
// line there is refused rather than sent. "" when the request can go.
std::string wireSafetyError(const URLRequest& request) {
    // Space and tab are refused here as well, because a space ends the method in the request line.
    if (request.method().empty() ||
        request.method().find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string::npos) {
        return "the method cannot be sent: it is empty or holds a space, tab, CR, LF or NUL";
    }
    for (const auto& [name, value] : request.headerFields()) {
        if (holdsLineBreakOrNul(name) || holdsLineBreakOrNul(value)) {
            return "a header field holds CR, LF or NUL and cannot be sent";
        }
    }
    return {};
}

// The header fields of the request, and empty entries that stop libcurl from adding Accept,
// Expect or Content-Type fields of its own that were never signed.
std::unique_ptr<curl_slist, CurlDeleter> headerList(const URLRequest& request,
                                                    bool libcurlWritesContentType) {
    std::unique_ptr<curl_slist, CurlDeleter> list;
    const auto append = [&list](const std::string& line) {
        // The head stays the same once the list exists.
        curl_slist* head = curl_slist_append(list.get(), line.c_str());
        // On failure the entries appended so far still belong to list, which frees them as the
        // exception leaves.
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
        // A line with a colon and no value tells libcurl to drop its own field. A field the
        // request sets to an empty value counts as present, so it is not dropped here.
        if (!request.headerField(name)) append(std::string(name) + ":");
    }
    return list;
}

void setMethodAndBody(CURL* curl, const URLRequest& request) {
    const std::string& method = request.method();
    // Any letter case counts, so "head" does not wait for a body either; the custom request then
    // restores the spelling that NOBODY would replace with "HEAD".
    if (equalsIgnoringAsciiCase(method, "HEAD")) {
        // An answer to HEAD has no body: libcurl must not wait for one, which would last until
        // the time limit. libcurl sends no body with it either.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        if (method != "HEAD") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (request.body()) {
        // The explicit size lets a body with NUL bytes go out whole. libcurl keeps only the
        // pointer passed as POSTFIELDS, so the body must stay unchanged until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body()->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body()->data());
        // POSTFIELDS makes the request a POST; for PUT, say, this changes the method word and
        // leaves the body in place.
        if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        // A POST without a body comes here too: only the method word changes, and no body is sent.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

// User data of the body callback: where the bytes go and how many may be kept in all.
struct Collected {
    FetchedResponse* fetched;
    std::size_t largest;
};

// Stops the transfer, by taking none of the bytes, once the body would pass its bound.
size_t collectBoundedBody(char* data, size_t size, size_t count, void* userData) {
    auto& [fetched, largest] = *static_cast<Collected*>(userData);
    std::string& body = fetched->response->body;
    // Subtracting cannot wrap, since the body never grows past largest. With a bound of 10 and 8
    // bytes held, 2 more fit and 3 stop the transfer.
    if (size * count > largest - body.size()) {
        fetched->bodyTooLarge = true;
        body.clear();
        return 0;
    }
    body.append(data, size * count);
    return size * count;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Keeps the header fields of the last answer: a status line (of a 100 Continue, say) starts
// the list again.
size_t collectHeader(char* data, size_t size, size_t count, void* userData) {
    auto& headers = static_cast<FetchedResponse*>(userData)->response->headers;
    const std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
        headers.clear();
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                             std::string(trimmed(line.substr(colon + 1))));
    }
    return size * count;
}

}  // namespace

std::unique_ptr<PreparedTransfer> PreparedTransfer::prepare(const URLRequest& request,
                                                            const TransferSettings& settings,
                                                            std::string& error) {
    if (!request.url() || !isHttpURL(request.url()->absoluteText())) {
        error = "only absolute http and https URLs can be sent";
        return nullptr;
    }
    // The assignment also clears any earlier text in error, so it is empty when prepare succeeds.
    error = wireSafetyError(request);
    if (!error.empty()) return nullptr;
    const std::optional<URL> url = request.url()->withoutUserInfo();
    if (!url) {
        error = "the URL cannot be sent without its user information";
        return nullptr;
    }
    std::unique_ptr<PreparedTransfer> transfer(new PreparedTransfer());
    transfer->_url = url->absoluteText();

    curl_global_init(CURL_GLOBAL_DEFAULT);
    transfer->_handle.reset(curl_easy_init());
    if (!transfer->_handle) throw std::bad_alloc();
    CURL* curl = transfer->_handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, transfer->_url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Otherwise libcurl would resolve "/../" and "/./" in the path and request a different URL
    // from the signed one.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->_errorText);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for timeouts in a library
    setMethodAndBody(curl, request);
    transfer->_headers = headerList(request, settings.libcurlWritesContentType);
    // libcurl does not copy the list, so the transfer owns it for as long as the handle.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer->_headers.get());
    transfer->_caFile = settings.caFile;
    if (transfer->_caFile.empty()) {
        // libcurl itself reads no CA bundle from the environment; the curl command does.
        for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
            const char* bundle = std::getenv(variable);
            // A variable set to the empty string counts as unset, so the next one is tried.
            if (bundle != nullptr && *bundle != '\0') {
                transfer->_caFile = bundle;
                break;
            }
        }
    }
    if (!transfer->_caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, transfer->_caFile.c_str());
    }
    if (settings.insecure) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    transfer->_userAgent = settings.userAgent;
    if (!transfer->_userAgent.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERAGENT, transfer->_userAgent.c_str());
    }
    if (settings.timeout) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout->count()));
    }
    return transfer;
}

std::string PreparedTransfer::error(CURLcode code) const {
    // The buffer holds the more specific message; when libcurl left it empty, the general text for
    // the code is used.
    return printable(_errorText[0] != '\0' ? _errorText : curl_easy_strerror(code));
}

FetchedResponse fetch(const URLRequest& request, const TransferSettings& settings,
                      std::size_t largestBody) {
    FetchedResponse fetched;
    const std::unique_ptr<PreparedTransfer> transfer =
        PreparedTransfer::prepare(request, settings, fetched.error);
    if (!transfer) {
        fetched.unsendable = true;
        return fetched;
    }
    // Both callbacks dereference the response, so it must exist before curl_easy_perform.
    fetched.response.emplace();
    Collected collected{&fetched, largestBody};
    CURL* curl = transfer->handle();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBoundedBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &fetched);
    const CURLcode code = curl_easy_perform(curl);
    // Tested before the code, because stopping in the body callback also makes curl_easy_perform
    // fail, and the branch below would discard the response.
    if (fetched.bodyTooLarge) {
        fetched.error = "the answer's body is larger than " + std::to_string(largestBody) +
                        " bytes, the most this client reads";
    } else if (code != CURLE_OK) {
        fetched.response.reset();
        fetched.error = transfer->error(code);
        return fetched;
    }
    // Reached by complete answers and by those cut off at the bound. An HTTP status such as 404 is
    // not a failure here.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.response->status);
    return fetched;
}

}  // namespace tqoauth::detail
