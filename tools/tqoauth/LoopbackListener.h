// The HTTP listener on 127.0.0.1 that takes the provider's redirect to the callback.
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
    // oauth_verifier. Several connections are served at once, each given a few seconds to send
    // its request, so that idle or half-sent ones hold nothing up. Requests without oauth_token
    // (a favicon, a probe) are answered 404 and the wait goes on. The callback must carry
    // `token` as oauth_token: it is answered with a short page saying the window can be
    // closed; a callback with another token or without a verifier is answered with an error
    // page and refused (BadInput), one with denied= (the user said no) ends the wait with
    // HttpFailure, and no callback in time throws NetworkError.
    [[nodiscard]] std::string awaitVerifier(const std::string& token, double seconds);

private:
    int _socket = -1;
    int _port = 0;
};

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_LOOPBACKLISTENER_H
