// Exit statuses of the tqoauth command, and the error that carries a bad-input message.
#ifndef TQOAUTH_TOOLS_ERRORS_H
#define TQOAUTH_TOOLS_ERRORS_H

#include <stdexcept>
#include <string>

namespace tqoauth::cli {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitHttpFailure = 1,    // the server answered, but not with 2xx (or the demo failed)
    kExitBadInput = 2,       // bad options, URL, header, file or credentials
    kExitNetworkError = 3,   // the request could not be sent or no answer came
    kExitInternalError = 4,  // out of memory or another failure of the command itself
    kExitHttpError = 22,     // with --fail: the server answered 400 or more (as curl)
    kExitWriteError = 23,    // the output could not be written (as curl)
};

// Bad input from the user: reported as one line on stderr, exit status 2.
class BadInput : public std::runtime_error {
public:
    explicit BadInput(const std::string& message) : std::runtime_error(message) {}
};

// The server answered, but not as the command needed: exit status 1.
class HttpFailure : public std::runtime_error {
public:
    explicit HttpFailure(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_ERRORS_H
