// What the command's two HTTP listeners share: a non-blocking TCP socket listening on an IPv4
// address, and poll()'s wait until a deadline.
#ifndef TQOAUTH_TOOLS_LISTENINGSOCKET_H
#define TQOAUTH_TOOLS_LISTENINGSOCKET_H

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tqoauth::cli {

// A socket listening on `address` (IPv4, dotted) and `port` (0: a free one, then written to
// `port`), non-blocking so that a connection poll() announced and that went meanwhile cannot
// block accept(). Throws NetworkError with the reason when it cannot listen.
[[nodiscard]] int listenOn(const std::string& address, int& port);

// Milliseconds from now until `moment` for poll(): 0 once it passed, rounded up otherwise.
[[nodiscard]] int millisecondsUntil(std::chrono::steady_clock::time_point moment);

// Closes and drops the connections (each with a `socket` and a `deadline`) whose deadline is
// not after `now`.
template <typename Connection>
void closeExpired(std::vector<Connection>& connections, std::chrono::steady_clock::time_point now) {
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [now](const Connection& connection) {
                                         if (connection.deadline > now) return false;
                                         ::close(connection.socket);
                                         return true;
                                     }),
                      connections.end());
}

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_LISTENINGSOCKET_H
