// A server on a free 127.0.0.1 port that speaks just enough of the Redis protocol to answer as a
// test says: each command (its arguments) goes to the test's function, whose raw reply text is
// sent back; an empty reply closes the connection. It counts the connections it accepts and
// keeps the commands it was sent.
#ifndef TQOAUTH_TESTS_SUPPORT_FAKEREDIS_H
#define TQOAUTH_TESTS_SUPPORT_FAKEREDIS_H

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Loopback.h"

namespace tqoauth::support {

// The constructor opens the listener and starts one thread running serve(), which accepts clients,
// collects their bytes, cuts commands out with take() and sends back what the answer function
// returns. Test code reads the counters and the command log from its own thread, so those are
// atomic or guarded by the mutex. The answer function runs on the server thread, so state it
// shares with the test needs its own synchronization.
class FakeRedis {
public:
    using Answer = std::function<std::string(const std::vector<std::string>& command)>;

    explicit FakeRedis(Answer answer) : _answer(std::move(answer)) {
        _listener = listenOnLoopback(128, _port);
        // Started in the body, once every member is initialized and _port is set, because serve()
        // uses members declared after _thread.
        _thread = std::thread([this] { serve(); });
    }
    ~FakeRedis() {
        // The poll in serve() times out after 20 ms, so an idle thread soon sees the flag. The
        // listener is closed only after the join, since the thread still polls it until then.
        _stopping = true;
        _thread.join();
        ::close(_listener);
    }
    FakeRedis(const FakeRedis&) = delete;
    FakeRedis& operator=(const FakeRedis&) = delete;

    [[nodiscard]] int port() const { return _port; }
    [[nodiscard]] int connections() const { return _connections.load(); }
    // Returns a copy made under the lock, because the server thread may be appending meanwhile.
    [[nodiscard]] std::vector<std::vector<std::string>> commands() const {
        const std::lock_guard<std::mutex> lock(_mutex);
        return _commands;
    }

    static std::string status(const std::string& text) { return "+" + text + "\r\n"; }
    static std::string error(const std::string& text) { return "-" + text + "\r\n"; }
    // The length counts bytes: "abc" becomes "$3\r\nabc\r\n". Empty text gives "$0\r\n\r\n", which
    // is not an empty reply and so keeps the connection open.
    static std::string bulk(const std::string& text) {
        return "$" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
    }

private:
    struct Client {
        int fd;
        std::string buffer;
    };

    // One thread polls the listener and every client, so a test's fake never blocks on one.
    void serve() {
        std::vector<Client> clients;
        while (!_stopping) {
            std::vector<pollfd> ready{{_listener, POLLIN, 0}};
            for (const Client& client : clients) ready.push_back({client.fd, POLLIN, 0});
            if (::poll(ready.data(), ready.size(), 20) <= 0) continue;
            if ((ready[0].revents & POLLIN) != 0) {
                const int fd = ::accept(_listener, nullptr, nullptr);
                if (fd >= 0) {
                    ++_connections;
                    // The new client has no entry in `ready` yet, so it is first read in the next
                    // round.
                    clients.push_back({fd, {}});
                }
            }
            for (std::size_t i = 1; i < ready.size(); ++i) {
                if ((ready[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                // Entry 0 of `ready` is the listener, hence the shift by one.
                Client& client = clients[i - 1];
                char chunk[4096];
                const ssize_t n = ::recv(client.fd, chunk, sizeof chunk, 0);
                bool open = n > 0;
                if (open) client.buffer.append(chunk, static_cast<std::size_t>(n));
                // One read may bring several commands or only part of one; an unfinished rest
                // stays in the buffer for the next read.
                while (open) {
                    std::optional<std::vector<std::string>> command = take(client.buffer);
                    if (!command) break;
                    {
                        // The lock ends before _answer runs, so the answer function may call
                        // commands() without deadlock. Logging first means a test that has its
                        // reply also finds the command in the log.
                        const std::lock_guard<std::mutex> lock(_mutex);
                        _commands.push_back(*command);
                    }
                    const std::string reply = _answer(*command);
                    if (reply.empty()) {
                        open = false;
                    } else {
                        // Without MSG_NOSIGNAL, a client that has already hung up could end the
                        // test process with SIGPIPE.
                        [[maybe_unused]] const ssize_t sent =
                            ::send(client.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                    }
                }
                if (!open) {
                    ::close(client.fd);
                    // Only marked here and removed after the loop, since erasing now would shift
                    // the indices that pair `clients` with `ready`.
                    client.fd = -1;
                }
            }
            std::vector<Client> still;
            for (Client& client : clients) {
                if (client.fd >= 0) still.push_back(std::move(client));
            }
            clients.swap(still);
        }
        for (const Client& client : clients) ::close(client.fd);
    }

    // One command of the form "*N\r\n$len\r\narg\r\n...", taken off the front of `buffer`.
    static std::optional<std::vector<std::string>> take(std::string& buffer) {
        // `at` moves ahead while the buffer stays whole until a command is complete, so an early
        // nullopt loses nothing. For "*1\r\n$4\r\nPING\r\n" it goes 4, 8, 14, and 14 bytes are
        // then erased.
        std::size_t at = 0;
        const auto line = [&]() -> std::optional<std::string> {
            const std::size_t end = buffer.find("\r\n", at);
            if (end == std::string::npos) return std::nullopt;
            std::string text = buffer.substr(at, end - at);
            at = end + 2;
            return text;
        };
        const std::optional<std::string> head = line();
        if (!head || head->empty() || (*head)[0] != '*') return std::nullopt;
        const long count = std::strtol(head->c_str() + 1, nullptr, 10);
        std::vector<std::string> arguments;
        for (long i = 0; i < count; ++i) {
            const std::optional<std::string> size = line();
            if (!size) return std::nullopt;
            const std::size_t length =
                static_cast<std::size_t>(std::strtol(size->c_str() + 1, nullptr, 10));
            if (buffer.size() < at + length + 2) return std::nullopt;
            arguments.push_back(buffer.substr(at, length));
            at += length + 2;
        }
        buffer.erase(0, at);
        return arguments;
    }

    Answer _answer;
    int _listener = -1;
    int _port = 0;
    std::thread _thread;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _connections{0};
    mutable std::mutex _mutex;
    std::vector<std::vector<std::string>> _commands;
};

}  // namespace tqoauth::support

#endif  // TQOAUTH_TESTS_SUPPORT_FAKEREDIS_H
