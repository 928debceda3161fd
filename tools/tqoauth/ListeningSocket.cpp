/*
 * Opens the listening socket and computes the poll() timeouts for the command's HTTP listeners;
 * listenOn either returns a descriptor the caller must close or closes it itself and throws.
 */
#include "ListeningSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Http.h"

namespace tqoauth::cli {

int listenOn(const std::string& address, int& port) {
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0) throw NetworkError(std::string("cannot listen: ") + std::strerror(errno));
    // Lets a restarted command bind a port whose earlier connections are still in TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    const bool parsed = ::inet_pton(AF_INET, address.c_str(), &bound.sin_addr) == 1;
    bound.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof bound;
    if (!parsed || ::bind(listening, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
        ::listen(listening, SOMAXCONN) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        // errno is read before close() can overwrite it. An address that does not parse leaves no
        // useful errno, so it has its own text.
        const std::string reason = parsed ? std::strerror(errno) : "not an IPv4 address";
        ::close(listening);
        throw NetworkError("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                           reason);
    }
    // After a request for port 0, getsockname() has filled in the port the system picked.
    port = ntohs(bound.sin_port);
    return listening;
}

int millisecondsUntil(std::chrono::steady_clock::time_point moment) {
    // Rounding up makes 0.4 ms wait 1 ms; rounding down would give 0 and keep the caller's loop
    // spinning until the moment came. A past moment is raised to 0, because a negative timeout
    // makes poll() wait without end.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(moment - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace tqoauth::cli
