// tqoauth verify --listen: an HTTP server that answers each request with its verification.
#ifndef TQOAUTH_TOOLS_VERIFYLISTENER_H
#define TQOAUTH_TOOLS_VERIFYLISTENER_H

#include <tqoauth/Types.h>

#include <string>

#include "RequestCheck.h"

namespace tqoauth::cli {

// The query parameter in which a client may send the base string it signed; it is taken out
// of the URL before the request is verified, since the client did not sign it.
inline constexpr const char* kBaseStringParameter = "tqoauth_base_string";
// The header that may carry it instead.
inline constexpr const char* kBaseStringHeader = "X-OAuth-Base-String";

struct ListenSettings {
    std::string address = "127.0.0.1";  // an IPv4 address
    int port = 0;                       // 0: a free port, which the first line on stderr names
    std::string scheme = "http";        // the scheme of the URL verified
    Text host;  // the host[:port] of the URL verified; absent: address:port listened on
};

// "[ADDRESS:]PORT" (an IPv4 address; 127.0.0.1 when left out; port 0 to 65535) into `settings`.
// Throws BadInput for anything else.
void readListenAddress(const std::string& text, ListenSettings& settings);

// Listens as `settings` say and answers every request (one per connection, then closed) with
// the verdict of `checker` as JSON: 200, or the verdict's status with WWW-Authenticate for 401;
// 400 for a request that is no HTTP request or gives no absolute URL, 431 for a head past 64 KiB,
// 413 for a body past 1 MiB (a chunked one as sent, framing included). Serves at most 32
// connections at once, each given 10 seconds to send its request. Writes "listening on URL" and
// then one line per request (method, target, verdict) to stderr. Returns when SIGINT or SIGTERM
// arrives. Throws NetworkError when it cannot listen.
void serveVerifications(const ListenSettings& settings, const RequestChecker& checker);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_VERIFYLISTENER_H
