#include "LoopbackListener.h"

#include <tqoauth/tqoauth.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Errors.h"
#include "Http.h"

namespace tqoauth::cli {
namespace {

constexpr std::size_t kLargestRequestHead = std::size_t{16} * 1024;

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

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `text` decoded as a form value ("+" a space, %XX a byte); absent for a bad escape.
Text formDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] != '%') {
            decoded += text[i];
        } else if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return decoded;
}

// The decoded value of the first `name` in a query; absent when it is not there.
Text queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t ampersand = query.find('&');
        const std::string_view piece = query.substr(0, ampersand);
        query.remove_prefix(ampersand == std::string_view::npos ? query.size() : ampersand + 1);
        const std::size_t equals = piece.find('=');
        if (piece.substr(0, equals) == name) {
            return formDecoded(equals == std::string_view::npos ? std::string_view()
                                                                : piece.substr(equals + 1));
        }
    }
    return std::nullopt;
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

}  // namespace

LoopbackListener::LoopbackListener() {
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_socket < 0) throw NetworkError(std::string("cannot listen: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_socket, 4) != 0 ||
        ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(_socket);
        throw NetworkError("cannot listen on 127.0.0.1: " + reason);
    }
    _port = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() { ::close(_socket); }

std::string LoopbackListener::callbackURL() const {
    return "http://127.0.0.1:" + std::to_string(_port) + "/callback";
}

std::string LoopbackListener::awaitVerifier(const std::string& token, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    const auto remainingMilliseconds = [&deadline] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::max<long long>(0, left.count()));
    };
    while (true) {
        pollfd waiting{_socket, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, remainingMilliseconds());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) throw NetworkError("no callback arrived in time (--max-time)");
        const int connection = ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::string head;
        char buffer[2048];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < kLargestRequestHead) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, remainingMilliseconds()) <= 0) break;
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            head.append(buffer, static_cast<std::size_t>(count));
        }
        const Text query = requestQuery(head);
        if (!query) {
            // Not the browser's callback (a favicon, a probe): answered and ignored.
            answer(connection, "404 Not Found", "Not found.");
            ::close(connection);
            continue;
        }
        const Text sentToken = queryValue(*query, "oauth_token");
        const Text verifier = queryValue(*query, "oauth_verifier");
        if (sentToken != token || !verifier || verifier->empty()) {
            answer(connection, "400 Bad Request",
                   "This is not the authorization tqoauth is waiting for.");
            ::close(connection);
            throw BadInput(sentToken != token
                               ? "the callback carried another oauth_token; nothing was saved"
                               : "the callback carried no oauth_verifier; nothing was saved");
        }
        answer(connection, "200 OK", "tqoauth has the authorization. You can close this window.");
        ::close(connection);
        return *verifier;
    }
}

}  // namespace tqoauth::cli
