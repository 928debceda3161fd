// A redis-server of a test's own on a free 127.0.0.1 port, in a temporary directory, without
// persistence unless asked: started, stopped, killed, paused and restarted on the same port,
// with a small client of its own for the test's direct queries. Every wait is bounded.
#ifndef TQOAUTH_TESTS_SUPPORT_REDISSERVER_H
#define TQOAUTH_TESTS_SUPPORT_REDISSERVER_H

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tqoauth/tqoauth.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Loopback.h"

namespace tqoauth::support {

constexpr const char* kRedisServer = "/usr/bin/redis-server";

inline bool haveRedisServer() { return ::access(kRedisServer, X_OK) == 0; }

// Why tests against a real redis-server cannot run here, for their skip message; null when they
// can: redis-server is installed and the library has Redis support.
inline const char* whyRedisTestsCannotRun() {
    if (!haveRedisServer()) return "redis-server is not installed";
    if (makeRedisNonceStore("127.0.0.1", 1) == nullptr) return "built without Redis support";
    return nullptr;
}

// A connected socket to the Unix socket `path`, or -1.
inline int connectToSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool accepts(int port) {
    const int fd = connectTo(port);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

// Whether the Unix socket `path` takes a connection: Redis listens on it only after its TCP
// port, so a port that answers does not yet say the socket does.
inline bool acceptsOnSocket(const std::string& path) {
    const int fd = connectToSocket(path);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

// One reply of the RESP protocol: '+' status, '-' error, ':' integer, '$' bulk (nil: `nil`),
// '*' array; `text` holds the status, error, integer or bulk text.
struct RedisReply {
    char type = 0;
    std::string text;
    bool nil = false;
    std::vector<RedisReply> elements;
};

// A blocking RESP client over one socket, for a test's own queries; each read waits at most
// two seconds. Not thread-safe.
class RedisClient {
public:
    explicit RedisClient(int fd) : _fd(fd) {}
    ~RedisClient() {
        if (_fd >= 0) ::close(_fd);
    }
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    [[nodiscard]] bool connected() const { return _fd >= 0; }

    // The reply to one command, or nullopt when the connection failed or timed out.
    std::optional<RedisReply> command(const std::vector<std::string>& arguments) {
        if (_fd < 0) return std::nullopt;
        std::string text = "*" + std::to_string(arguments.size()) + "\r\n";
        for (const std::string& argument : arguments) {
            text += "$" + std::to_string(argument.size()) + "\r\n" + argument + "\r\n";
        }
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::send(_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return std::nullopt;
            sent += static_cast<std::size_t>(n);
        }
        return readReply();
    }

    // The text of a status, bulk, integer or error reply; "" for nil or a failure.
    std::string text(const std::vector<std::string>& arguments) {
        const std::optional<RedisReply> reply = command(arguments);
        return reply ? reply->text : std::string();
    }

private:
    std::optional<std::string> readLine() {
        for (;;) {
            const std::size_t end = _buffer.find("\r\n");
            if (end != std::string::npos) {
                std::string line = _buffer.substr(0, end);
                _buffer.erase(0, end + 2);
                return line;
            }
            if (!fill()) return std::nullopt;
        }
    }
    bool fill() {
        pollfd ready{_fd, POLLIN, 0};
        if (::poll(&ready, 1, 2000) != 1) return false;
        char chunk[4096];
        const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        _buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    std::optional<RedisReply> readReply() {
        const std::optional<std::string> line = readLine();
        if (!line || line->empty()) return std::nullopt;
        RedisReply reply;
        reply.type = (*line)[0];
        reply.text = line->substr(1);
        if (reply.type == '$') {
            const long length = std::strtol(reply.text.c_str(), nullptr, 10);
            reply.text.clear();
            if (length < 0) {
                reply.nil = true;
                return reply;
            }
            while (_buffer.size() < static_cast<std::size_t>(length) + 2) {
                if (!fill()) return std::nullopt;
            }
            reply.text = _buffer.substr(0, static_cast<std::size_t>(length));
            _buffer.erase(0, static_cast<std::size_t>(length) + 2);
        } else if (reply.type == '*') {
            const long count = std::strtol(reply.text.c_str(), nullptr, 10);
            reply.nil = count < 0;
            for (long i = 0; i < count; ++i) {
                std::optional<RedisReply> element = readReply();
                if (!element) return std::nullopt;
                reply.elements.push_back(std::move(*element));
            }
        }
        return reply;
    }

    int _fd;
    std::string _buffer;
};

// How a test's server is set up.
struct RedisServerOptions {
    int port = 0;             // 0: a free port
    std::string requirepass;  // the default user's password; none when empty
    // ACL users as the `user` directive takes them, e.g. {"alice", "on", ">secret", "~*",
    // "&*", "+@all"}; each list one user.
    std::vector<std::vector<std::string>> users;
    std::string aclFile;      // the text of an ACL file written to the server's directory
    bool unixSocket = false;  // also listen on redis.sock in the server's directory
    bool persist = false;     // keep the default RDB save points instead of none
    std::vector<std::string>
        extra;  // further arguments, e.g. {"--maxmemory-policy", "allkeys-lru"}
};

// A redis-server of the test's own, stopped when it goes.
class RedisServer {
public:
    explicit RedisServer(RedisServerOptions options = {}) : _options(std::move(options)) {
        if (_options.port == 0) _options.port = freePort();
        char directory[] = "/tmp/tqoauth-redis-XXXXXX";
        if (::mkdtemp(directory) != nullptr) _directory = directory;
        if (!_options.aclFile.empty()) {
            const std::string path = _directory + "/users.acl";
            if (FILE* file = std::fopen(path.c_str(), "w")) {
                std::fputs(_options.aclFile.c_str(), file);
                std::fclose(file);
            }
        }
        start();
    }
    ~RedisServer() {
        stop();
        if (!_directory.empty()) {
            const std::string command = "rm -rf '" + _directory + "'";
            [[maybe_unused]] const int ignored = std::system(command.c_str());
        }
    }
    // A plain server on `port`.
    explicit RedisServer(int port) : RedisServer(onPort(port)) {}
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    [[nodiscard]] int port() const { return _options.port; }
    [[nodiscard]] const std::string& directory() const { return _directory; }
    // The Unix socket's path (when asked for in the options).
    [[nodiscard]] std::string socketPath() const { return _directory + "/redis.sock"; }
    // The server's log, kept in its directory.
    [[nodiscard]] std::string logPath() const { return _directory + "/redis.log"; }
    [[nodiscard]] pid_t pid() const { return _pid; }
    [[nodiscard]] bool running() const { return _pid > 0; }

    // Starts the server (again, on the same port) and waits at most five seconds for it to
    // accept connections; false when it did not.
    bool start() {
        if (_pid > 0) return true;
        std::vector<std::string> arguments = {
            kRedisServer,  "--port",       std::to_string(_options.port),
            "--bind",      "127.0.0.1",    "--dir",
            _directory,    "--appendonly", "no",
            "--daemonize", "no",           "--loglevel",
            "warning",     "--logfile",    logPath()};
        if (!_options.persist) arguments.insert(arguments.end(), {"--save", ""});
        if (!_options.requirepass.empty()) {
            arguments.insert(arguments.end(), {"--requirepass", _options.requirepass});
        }
        for (const std::vector<std::string>& user : _options.users) {
            arguments.emplace_back("--user");
            arguments.insert(arguments.end(), user.begin(), user.end());
        }
        if (!_options.aclFile.empty()) {
            arguments.insert(arguments.end(), {"--aclfile", _directory + "/users.acl"});
        }
        if (_options.unixSocket) {
            arguments.insert(arguments.end(),
                             {"--unixsocket", socketPath(), "--unixsocketperm", "700"});
        }
        arguments.insert(arguments.end(), _options.extra.begin(), _options.extra.end());
        _pid = ::fork();
        if (_pid == 0) {
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(kRedisServer, argv.data());
            ::_exit(127);
        }
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (accepts(_options.port) && (!_options.unixSocket || acceptsOnSocket(socketPath()))) {
                return true;
            }
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Stops the server with `signal` (SIGTERM: a clean shutdown; SIGKILL: a crash) and waits.
    void stop(int signal = SIGTERM) {
        if (_pid <= 0) return;
        ::kill(_pid, SIGCONT);  // a paused server cannot act on SIGTERM
        ::kill(_pid, signal);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
    }
    void kill() { stop(SIGKILL); }
    bool restart(int signal = SIGTERM) {
        stop(signal);
        return start();
    }
    // Freezes the server (its connections stay open and unanswered) and thaws it.
    void pause() {
        if (_pid > 0) ::kill(_pid, SIGSTOP);
    }
    void resume() {
        if (_pid > 0) ::kill(_pid, SIGCONT);
    }

    // A client of the test's own over TCP, authenticated as `user` (empty: the default user)
    // with `password` when one is given.
    std::unique_ptr<RedisClient> client(const std::string& user = {},
                                        const std::string& password = {}) const {
        auto client = std::make_unique<RedisClient>(connectTo(_options.port));
        const std::string& secret = password.empty() ? _options.requirepass : password;
        if (!secret.empty()) {
            if (user.empty()) {
                client->command({"AUTH", secret});
            } else {
                client->command({"AUTH", user, secret});
            }
        }
        return client;
    }

private:
    static RedisServerOptions onPort(int port) {
        RedisServerOptions options;
        options.port = port;
        return options;
    }

    RedisServerOptions _options;
    std::string _directory;
    pid_t _pid = -1;
};

}  // namespace tqoauth::support

#endif  // TQOAUTH_TESTS_SUPPORT_REDISSERVER_H
