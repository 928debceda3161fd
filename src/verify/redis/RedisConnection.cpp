#include "verify/redis/RedisConnection.h"

#include <hiredis/hiredis.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>

#include "verify/redis/SentinelDiscovery.h"

namespace tqoauth::detail {
namespace {

timeval timevalOf(std::chrono::milliseconds duration) {
    const long long ms = std::max<long long>(1, duration.count());
    return timeval{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// hiredis keeps the text of errno, not errno itself, which later calls may have changed.
bool isErrno(const char* text, int code) { return std::strcmp(text, std::strerror(code)) == 0; }

// The cause of a failed connect or exchange, from hiredis's error.
std::string ioCause(int err, const char* text) {
    if (err == REDIS_ERR_EOF) return "the server closed the connection";
    if (isErrno(text, EAGAIN) || isErrno(text, EWOULDBLOCK) || isErrno(text, ETIMEDOUT) ||
        isErrno(text, EINPROGRESS)) {
        return "timed out";
    }
    if (isErrno(text, ECONNREFUSED)) return "connection refused";
    if (isErrno(text, ECONNRESET) || isErrno(text, EPIPE)) return "the connection was reset";
    return std::string("connection failed (") + text + ")";
}

// The cause of a failed read or write of ours.
std::string errnoCause(int code) {
    if (code == ECONNRESET || code == EPIPE) return "the connection was reset";
    return std::string("connection failed (") + std::strerror(code) + ")";
}

// Milliseconds to `deadline` for poll(): 0 once it passed, rounded up otherwise.
int pollTimeout(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000));
}

// Waits until the socket can be read or written, or `deadline`: false when it passed first.
bool awaitSocket(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, pollTimeout(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return true;  // the read or write that follows names the error
    }
}

// Redis 6.2 brought SET ... EXAT; the version is "major.minor.patch".
bool versionHasExat(std::string_view info) {
    const std::string_view field = "redis_version:";
    const std::size_t at = info.find(field);
    if (at == std::string_view::npos) return true;  // not said: assume a current server
    const std::string version(info.substr(at + field.size(), 16));
    char* end = nullptr;
    const long major = std::strtol(version.c_str(), &end, 10);
    const long minor = (end != nullptr && *end == '.') ? std::strtol(end + 1, nullptr, 10) : 0;
    return major > 6 || (major == 6 && minor >= 2);
}

}  // namespace

void RedisReplyDeleter::operator()(redisReply* reply) const { freeReplyObject(reply); }

std::string redisErrorCause(std::string_view error) {
    const std::string_view firstLine = error.substr(0, std::min(error.find('\n'), error.size()));
    const std::string text(firstLine.substr(0, 160));
    if (startsWith(text, "NOAUTH")) {
        return "authentication failed: the server asks for a password (" + text + ")";
    }
    if (startsWith(text, "WRONGPASS") || startsWith(text, "ERR AUTH") ||
        startsWith(text, "ERR invalid password") || startsWith(text, "ERR Client sent AUTH") ||
        startsWith(text, "ERR invalid username")) {
        return "authentication failed (" + text + ")";
    }
    if (startsWith(text, "NOPERM")) return "permission denied (" + text + ")";
    if (startsWith(text, "READONLY")) return "READONLY: the server is a replica";
    if (startsWith(text, "MOVED") || startsWith(text, "ASK ") || startsWith(text, "CLUSTERDOWN")) {
        return text + ": Redis Cluster is not supported";
    }
    if (startsWith(text, "OOM")) return "out of memory (OOM): Redis is at its maxmemory";
    if (startsWith(text, "LOADING")) return "the server is loading its data (LOADING)";
    if (startsWith(text, "MASTERDOWN")) return "the replica lost its primary (MASTERDOWN)";
    return "Redis answered: " + text;
}

std::unique_ptr<RedisConnection> RedisConnection::open(
    const TQRedisOptions& options, const RedisAddress& address,
    std::chrono::steady_clock::time_point deadline, std::string& failure) {
    using std::chrono::milliseconds;
    const auto left = [&] {
        return std::max(milliseconds(1), std::chrono::duration_cast<milliseconds>(
                                             deadline - std::chrono::steady_clock::now()));
    };
    const milliseconds limit = std::min(options.connectTimeout, left());
    const auto connectDeadline = std::chrono::steady_clock::now() + limit;
    const timeval connectTimeout = timevalOf(limit);
    redisContext* context =
        options.unixSocket.empty()
            ? redisConnectWithTimeout(address.host.c_str(), address.port, connectTimeout)
            : redisConnectUnixWithTimeout(options.unixSocket.c_str(), connectTimeout);
    if (context == nullptr) {
        failure = "out of memory connecting to Redis";
        return nullptr;
    }
    if (context->err != 0) {
        failure = ioCause(context->err, context->errstr);
        redisFree(context);
        return nullptr;
    }
    // From here on the socket is read and written by this class alone, each call without
    // blocking (MSG_DONTWAIT) and each wait a poll() bounded by the deadline of the thread that
    // waits.
    std::unique_ptr<RedisConnection> connection(new RedisConnection(context));

    // The handshake in one round trip; its replies come in this order.
    std::vector<std::vector<std::string_view>> handshake;
    if (options.password) {
        if (options.username) {
            handshake.push_back({"AUTH", *options.username, *options.password});
        } else {
            handshake.push_back({"AUTH", *options.password});
        }
    }
    const std::string database = std::to_string(options.database);
    if (options.database != 0) handshake.push_back({"SELECT", database});
    handshake.push_back({"INFO", "server"});
    std::vector<RedisOutcome> replies = connection->pipeline(
        handshake,
        std::max(milliseconds(1), std::chrono::duration_cast<milliseconds>(
                                      connectDeadline - std::chrono::steady_clock::now())));
    for (const RedisOutcome& reply : replies) {
        if (!reply.failure.empty()) {
            failure = reply.failure;
            return nullptr;
        }
    }
    const redisReply* info = replies.back().reply.get();
    if (info->type == REDIS_REPLY_STRING) {
        connection->_hasExat = versionHasExat(std::string_view(info->str, info->len));
    }
    return connection;
}

RedisConnection::~RedisConnection() { redisFree(_context); }

// One thread's place among those waiting for replies.
struct RedisConnection::Waiter {
    explicit Waiter(std::size_t commands) : commands(commands) { outcomes.reserve(commands); }
    const std::size_t commands;
    std::vector<RedisOutcome> outcomes;
    std::condition_variable woken;  // its replies came, or the reading is free to take over
    bool done = false;
};

std::vector<RedisOutcome> RedisConnection::pipeline(
    const std::vector<std::vector<std::string_view>>& commands, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    // Arguments go as a binary-safe argument vector, never through a command text.
    std::string formatted;
    std::vector<const char*> arguments;
    std::vector<std::size_t> lengths;
    for (const std::vector<std::string_view>& command : commands) {
        arguments.clear();
        lengths.clear();
        for (const std::string_view argument : command) {
            arguments.push_back(argument.data());
            lengths.push_back(argument.size());
        }
        char* text = nullptr;
        const int length = redisFormatCommandArgv(&text, static_cast<int>(arguments.size()),
                                                  arguments.data(), lengths.data());
        if (length < 0) throw std::bad_alloc();
        formatted.append(text, static_cast<std::size_t>(length));
        redisFreeCommand(text);
    }

    Waiter me(commands.size());
    Lock lock(_mutex);
    if (_broken.load(std::memory_order_relaxed)) {
        RedisOutcome failed;
        failed.failure = _failure;
        failed.broken = true;
        failed.timedOut = _failureTimedOut;
        std::vector<RedisOutcome> outcomes(commands.size());
        for (RedisOutcome& outcome : outcomes) {
            outcome.failure = failed.failure;
            outcome.broken = true;
            outcome.timedOut = failed.timedOut;
        }
        return outcomes;
    }
    _unsent += formatted;
    // `me` leaves _waiting before this call returns: its replies delivered (popped), the
    // connection broken (cleared) or given up (the pointer cleared).
    // cppcheck-suppress danglingLifetime
    _waiting.push_back({&me, commands.size()});
    if (!_writing) write(lock, deadline);
    while (!me.done) {
        if (!_reading) {
            read(lock, me, deadline);
        } else if (me.woken.wait_until(lock, deadline) == std::cv_status::timeout && !me.done) {
            giveUp(me);
        }
    }
    return std::move(me.outcomes);
}

// Writes what is unsent, and what other threads add meanwhile, until none is left. A write that
// cannot finish in time breaks the connection: a command cut off cannot be taken back.
void RedisConnection::write(Lock& lock, Clock::time_point deadline) {
    _writing = true;
    std::string sending;
    while (!_unsent.empty() && !_broken.load(std::memory_order_relaxed)) {
        sending.clear();
        sending.swap(_unsent);
        lock.unlock();
        std::size_t sent = 0;
        std::string failure;
        bool timedOut = false;
        while (sent < sending.size()) {
            // MSG_NOSIGNAL: a connection Redis reset is an error here, not a SIGPIPE that ends
            // the process.
            const ssize_t written = ::send(_context->fd, sending.data() + sent,
                                           sending.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written >= 0) {
                sent += static_cast<std::size_t>(written);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!awaitSocket(_context->fd, POLLOUT, deadline)) {
                    failure = "timed out";
                    timedOut = true;
                    break;
                }
            } else if (errno != EINTR) {
                failure = errnoCause(errno);
                break;
            }
        }
        lock.lock();
        if (!failure.empty()) breakOff(failure, timedOut);
    }
    _writing = false;
}

// Reads replies and hands each to its thread until `me` has all of its own, then leaves the
// reading to the next thread that waits. Past the deadline `me` gives up instead, the
// connection intact.
void RedisConnection::read(Lock& lock, Waiter& me, Clock::time_point deadline) {
    _reading = true;
    std::vector<RedisReplyPointer> replies;
    char buffer[16 * 1024];
    while (!me.done) {
        lock.unlock();
        replies.clear();
        std::string failure;
        bool late = false;
        for (;;) {
            void* raw = nullptr;
            if (redisReaderGetReply(_context->reader, &raw) != REDIS_OK) {
                failure = "Redis sent a reply that could not be read";
                break;
            }
            if (raw != nullptr) {
                replies.emplace_back(static_cast<redisReply*>(raw));
                continue;
            }
            if (!replies.empty()) break;
            if (!awaitSocket(_context->fd, POLLIN, deadline)) {
                late = true;
                break;
            }
            const ssize_t received = ::recv(_context->fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (received > 0) {
                redisReaderFeed(_context->reader, buffer, static_cast<std::size_t>(received));
            } else if (received == 0) {
                failure = "the server closed the connection";
                break;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                failure = errnoCause(errno);
                break;
            }
        }
        lock.lock();
        deliver(replies, me);
        if (!failure.empty()) {
            breakOff(failure, false);
        } else if (late && !me.done) {
            giveUp(me);
        }
    }
    _reading = false;
    wakeNextReader();
}

// Hands the replies out in order, each to the thread whose command it answers.
void RedisConnection::deliver(std::vector<RedisReplyPointer>& replies, Waiter& me) {
    for (RedisReplyPointer& reply : replies) {
        if (_waiting.empty()) {
            breakOff("Redis sent a reply to no command", false);
            return;
        }
        Expected& expected = _waiting.front();
        if (expected.waiter != nullptr) {
            RedisOutcome outcome;
            outcome.reply = std::move(reply);
            if (outcome.reply->type == REDIS_REPLY_ERROR) {
                const std::string_view error(outcome.reply->str, outcome.reply->len);
                outcome.failure = redisErrorCause(error);
                outcome.readOnly = startsWith(error, "READONLY");
            }
            expected.waiter->outcomes.push_back(std::move(outcome));
        }
        if (--expected.replies == 0) {
            Waiter* waiter = expected.waiter;
            _waiting.pop_front();
            if (waiter != nullptr) {
                waiter->done = true;
                if (waiter != &me) waiter->woken.notify_one();
            }
        }
    }
}

// Ends the connection: every thread waiting on it gets the failure.
void RedisConnection::breakOff(const std::string& failure, bool timedOut) {
    if (!_broken.exchange(true, std::memory_order_relaxed)) {
        _failure = failure;
        _failureTimedOut = timedOut;
    }
    for (const Expected& expected : _waiting) {
        Waiter* waiter = expected.waiter;
        if (waiter == nullptr) continue;
        waiter->outcomes.resize(waiter->commands);
        for (RedisOutcome& outcome : waiter->outcomes) {
            if (outcome.reply) continue;
            outcome.failure = _failure;
            outcome.broken = true;
            outcome.timedOut = _failureTimedOut;
        }
        waiter->done = true;
        waiter->woken.notify_one();
    }
    _waiting.clear();
    _unsent.clear();
}

// `me` stops waiting: its replies, when they come, are dropped, and its outcomes say
// "timed out".
void RedisConnection::giveUp(Waiter& me) {
    for (Expected& expected : _waiting) {
        if (expected.waiter == &me) expected.waiter = nullptr;
    }
    me.outcomes.clear();
    me.outcomes.resize(me.commands);
    for (RedisOutcome& outcome : me.outcomes) {
        outcome.failure = "timed out";
        outcome.timedOut = true;
    }
    me.done = true;
    if (!_reading) wakeNextReader();
}

// Wakes the first thread still waiting, which then reads on.
void RedisConnection::wakeNextReader() {
    for (const Expected& expected : _waiting) {
        if (expected.waiter != nullptr) {
            expected.waiter->woken.notify_one();
            return;
        }
    }
}

RedisOutcome RedisConnection::command(const std::vector<std::string_view>& arguments,
                                      std::chrono::milliseconds timeout) {
    return std::move(pipeline({arguments}, timeout).front());
}

}  // namespace tqoauth::detail
