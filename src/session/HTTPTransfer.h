// Sending a signed request with libcurl exactly as it was signed: for the session and for the
// tqoauth command, which adds its own streaming, forms and progress to the same handle.
#ifndef TQOAUTH_SRC_SESSION_HTTPTRANSFER_H
#define TQOAUTH_SRC_SESSION_HTTPTRANSFER_H

#include <tqoauth/TQOAuthSession.h>
#include <tqoauth/URLRequest.h>

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tqoauth::detail {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// How a transfer goes, besides the request itself.
struct TransferSettings {
    std::optional<std::chrono::milliseconds> timeout;  // absent: no limit
    std::string caFile;     // "": libcurl's CAs, or those of CURL_CA_BUNDLE or SSL_CERT_FILE
    bool insecure = false;  // the server's certificate and name unchecked
    std::string userAgent;  // "": none sent
    // The request's own Content-Type is left to libcurl (a multipart body, whose boundary
    // libcurl chooses).
    bool libcurlWritesContentType = false;
};

// A libcurl handle set up to send `request` and nothing else: its method, body and header
// fields (and no Accept, Expect or Content-Type of libcurl's own, which were never signed),
// http and https only, no redirect followed, no .netrc, the URL's user information left out so
// that it never becomes Basic credentials. The handle reads the request, which must outlive it.
class PreparedTransfer {
public:
    // nullptr, with the reason in `error`, for a request that cannot be sent as signed: not an
    // absolute http or https URL, or a method or header field holding a line break, NUL, space
    // or tab where the wire takes none.
    [[nodiscard]] static std::unique_ptr<PreparedTransfer> prepare(const URLRequest& request,
                                                                   const TransferSettings& settings,
                                                                   std::string& error);
    [[nodiscard]] CURL* handle() const { return _handle.get(); }
    // libcurl's message for a failed transfer, with control bytes escaped: it may name a file
    // of the user's (a CA file).
    [[nodiscard]] std::string error(CURLcode code) const;

private:
    PreparedTransfer() = default;
    std::string _url;
    std::string _caFile;
    std::string _userAgent;
    std::unique_ptr<CURL, CurlDeleter> _handle;
    std::unique_ptr<curl_slist, CurlDeleter> _headers;
    char _errorText[CURL_ERROR_SIZE] = "";
};

// An answer, or why there is none. A body past the bound stops the transfer there: the answer
// is kept with its status and header fields, its body empty, and `error` says why.
struct FetchedResponse {
    std::optional<TQHTTPResponse> response;  // absent when no answer came
    std::string error;
    bool bodyTooLarge = false;
    bool unsendable = false;  // the request cannot be sent as signed: nothing went out
};

// Sends `request` and collects the answer's status, header fields and body, at most
// `largestBody` bytes of it.
[[nodiscard]] FetchedResponse fetch(const URLRequest& request, const TransferSettings& settings,
                                    std::size_t largestBody);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SESSION_HTTPTRANSFER_H
