#include "LoopbackListener.h"

#include <tqoauth/tqoauth.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "Errors.h"
#include "Http.h"
#include "ListeningSocket.h"
#include "session/QueryValue.h"

namespace tqoauth::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLargestRequestHead = std::size_t{16} * 1024;
// A browser sends its request as soon as it connects; a connection that has sent no whole
// request head in this time is idle (a probe, a preconnection) and is closed.
constexpr auto kRequestReadTime = std::chrono::seconds(5);

// A connection whose request head is still arriving.
struct Connection {
    int socket;
    Clock::time_point deadline;
    std::string head;
};

void answer(int connection, const char* status, const std::string& text) {
    const std::string page = "<!doctype html><title>tqoauth</title><p>" + text + "</p>\n";
    const std::string response = std::string("HTTP/1.1 ") + status +
                                 "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                 std::to_string(page.size()) +
                                 "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + page;
    std::size_t sent = 0;
    while (sent < response.size()) {
        const ssize_t count =
            ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return;
        sent += static_cast<std::size_t>(count);
    }
}

// "GET /callback?oauth_token=...&oauth_verifier=... HTTP/1.1": the query of the target.
Text requestQuery(const std::string& head) {
    const std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    if (line.rfind("GET ", 0) != 0) return std::nullopt;
    const std::size_t targetEnd = line.find(' ', 4);
    if (targetEnd == std::string::npos) return std::nullopt;
    const std::string target = line.substr(4, targetEnd - 4);
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return std::string();
    return target.substr(question + 1);
}

// Reads what has arrived; true once the head is whole, too large, or the peer stopped sending.
bool readMore(Connection& connection) {
    char buffer[2048];
    const ssize_t count = ::recv(connection.socket, buffer, sizeof buffer, 0);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (count <= 0) return true;
    connection.head.append(buffer, static_cast<std::size_t>(count));
    return connection.head.find("\r\n\r\n") != std::string::npos ||
           connection.head.size() >= kLargestRequestHead;
}

// Answers one request; returns the verifier when it is the callback, nothing when it is some
// other request, and throws when it is a callback that ends the flow.
Text answerRequest(int connection, const std::string& head, const std::string& token) {
    const Text query = requestQuery(head);
    if (query && detail::queryValue(*query, "denied")) {
        answer(connection, "200 OK",
               "Access was denied: tqoauth saved nothing. You can close "
               "this window.");
        throw HttpFailure("the provider says access was denied; nothing was saved");
    }
    const Text sentToken = query ? detail::queryValue(*query, "oauth_token") : std::nullopt;
    if (!sentToken) {
        // Not the browser's callback (a favicon, a probe): answered and ignored.
        answer(connection, "404 Not Found", "Not found.");
        return std::nullopt;
    }
    Text verifier = detail::queryValue(*query, "oauth_verifier");
    if (sentToken != token || !verifier || verifier->empty()) {
        answer(connection, "400 Bad Request",
               "This is not the authorization tqoauth is waiting for.");
        throw BadInput(sentToken != token
                           ? "the callback carried another oauth_token; nothing was saved"
                           : "the callback carried no oauth_verifier; nothing was saved");
    }
    answer(connection, "200 OK", "tqoauth has the authorization. You can close this window.");
    return verifier;
}

}  // namespace

LoopbackListener::LoopbackListener() {
    _port = 0;
    _socket = listenOn("127.0.0.1", _port);
}

LoopbackListener::~LoopbackListener() { ::close(_socket); }

std::string LoopbackListener::callbackURL() const {
    return "http://127.0.0.1:" + std::to_string(_port) + "/callback";
}

std::string LoopbackListener::awaitVerifier(const std::string& token, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    std::vector<Connection> connections;
    struct Closer {
        std::vector<Connection>& connections;
        ~Closer() {
            for (const Connection& connection : connections) ::close(connection.socket);
        }
    } closer{connections};
    while (true) {
        const auto now = Clock::now();
        closeExpired(connections, now);
        if (now >= deadline) throw NetworkError("no callback arrived in time (--max-time)");
        auto wakeUp = deadline;
        std::vector<pollfd> waiting{{_socket, POLLIN, 0}};
        for (const Connection& connection : connections) {
            wakeUp = std::min(wakeUp, connection.deadline);
            waiting.push_back({connection.socket, POLLIN, 0});
        }
        if (::poll(waiting.data(), waiting.size(), millisecondsUntil(wakeUp)) <= 0) continue;
        // Backwards, so that a connection done with is removed without moving those to come.
        // One that ends the flow is left to `closer`.
        for (std::size_t index = connections.size(); index-- > 0;) {
            Connection& connection = connections[index];
            if (waiting[index + 1].revents == 0 || !readMore(connection)) continue;
            const Text verifier = answerRequest(connection.socket, connection.head, token);
            ::close(connection.socket);
            connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
            if (verifier) return *verifier;
        }
        if ((waiting[0].revents & POLLIN) != 0) {
            const int accepted = ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (accepted >= 0)
                connections.push_back({accepted, Clock::now() + kRequestReadTime, {}});
        }
    }
}

}  // namespace tqoauth::cli
