// Sending a signed request with libcurl exactly as it was signed, for send and authorize.
#ifndef TQOAUTH_TOOLS_HTTP_H
#define TQOAUTH_TOOLS_HTTP_H

#include <tqoauth/tqoauth.h>

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tqoauth::cli {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A libcurl handle set up to send `request` and nothing else: its method, body and header
// fields (and no Accept, Expect or Content-Type of libcurl's own, which were never signed),
// http and https only, no redirect followed, no .netrc, the URL's user information left out so
// that it never becomes Basic credentials, and `maxTime` seconds at most when given. The handle
// reads the request, which must outlive it. Throws BadInput for a request that cannot be sent
// as signed: not an absolute http or https URL, or a method or header field holding a line
// break, NUL, space or tab where the wire takes none.
class PreparedTransfer {
public:
    // With `libcurlWritesContentType`, the request's own Content-Type is left to libcurl (a
    // multipart body, whose boundary libcurl chooses).
    PreparedTransfer(const URLRequest& request, std::optional<double> maxTime,
                     bool libcurlWritesContentType = false);
    [[nodiscard]] CURL* handle() const { return _handle.get(); }
    // libcurl's message for a failed transfer, with control bytes escaped: it may name a file
    // of the user's (--cacert).
    [[nodiscard]] std::string error(CURLcode code) const;

private:
    std::string _url;
    std::unique_ptr<CURL, CurlDeleter> _handle;
    std::unique_ptr<curl_slist, CurlDeleter> _headers;
    char _errorText[CURL_ERROR_SIZE] = "";
};

// Why `text` is no time limit for --max-time (a finite number of seconds from 0.001 to a
// day); empty when it is one. For CLI11's check().
[[nodiscard]] std::string checkMaxTime(const std::string& text);

// What a server answered.
struct HttpResponse {
    long status = 0;
    std::string body;
    // The body went past the bound fetch was given: the transfer stopped there and `body` is
    // empty.
    bool bodyTooLarge = false;
};

// Sends `request` and collects the answer, reading at most `largestBody` bytes of its body.
// Throws NetworkError when no answer came.
[[nodiscard]] HttpResponse fetch(const URLRequest& request, std::optional<double> maxTime,
                                 std::size_t largestBody);

// No answer from the server: exit status 3.
class NetworkError : public std::runtime_error {
public:
    explicit NetworkError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_HTTP_H
