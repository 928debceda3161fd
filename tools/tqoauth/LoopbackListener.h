// The one-shot HTTP listener on 127.0.0.1 that takes the provider's redirect to the callback.
#ifndef TQOAUTH_TOOLS_LOOPBACKLISTENER_H
#define TQOAUTH_TOOLS_LOOPBACKLISTENER_H

#include <string>

namespace tqoauth::cli {

class LoopbackListener {
public:
    // Listens on 127.0.0.1 on a free port. Throws NetworkError when it cannot.
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // The callback URL that reaches this listener.
    [[nodiscard]] std::string callbackURL() const;

    // Waits at most `seconds` for the browser's request for the callback and returns its
    // oauth_verifier. The request must carry `token` as oauth_token: it is answered with a
    // short page saying the window can be closed; a request with another token or without a
    // verifier is answered with an error page and refused (BadInput), and no request in time
    // throws NetworkError.
    [[nodiscard]] std::string awaitVerifier(const std::string& token, double seconds);

private:
    int _socket = -1;
    int _port = 0;
};

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_LOOPBACKLISTENER_H
