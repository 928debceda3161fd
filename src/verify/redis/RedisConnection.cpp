#include "verify/redis/RedisConnection.h"

#include <hiredis/hiredis.h>

#include <sys/time.h>
#include <cerrno>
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
    // The socket has no timeout yet: the first command sets one, however short.
    std::unique_ptr<RedisConnection> connection(
        new RedisConnection(context, std::chrono::milliseconds::max()));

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

RedisConnection::RedisConnection(redisContext* context, std::chrono::milliseconds timeout)
    : _context(context), _timeout(timeout) {}

RedisConnection::~RedisConnection() { redisFree(_context); }

// Never longer than asked; a little shorter is kept, to spare two system calls a command.
void RedisConnection::setTimeout(std::chrono::milliseconds timeout) {
    if (_timeout <= timeout && _timeout + std::chrono::milliseconds(20) > timeout) return;
    if (redisSetTimeout(_context, timevalOf(timeout)) == REDIS_OK) _timeout = timeout;
}

RedisOutcome RedisConnection::ioFailure() {
    RedisOutcome outcome;
    outcome.failure = ioCause(_context->err, _context->errstr);
    outcome.broken = true;
    outcome.timedOut = outcome.failure == "timed out";
    return outcome;
}

std::vector<RedisOutcome> RedisConnection::pipeline(
    const std::vector<std::vector<std::string_view>>& commands, std::chrono::milliseconds timeout) {
    std::vector<RedisOutcome> outcomes;
    outcomes.reserve(commands.size());
    setTimeout(timeout);
    // Arguments go as a binary-safe argument vector, never through a command text.
    std::vector<const char*> arguments;
    std::vector<std::size_t> lengths;
    for (const std::vector<std::string_view>& command : commands) {
        arguments.clear();
        lengths.clear();
        for (const std::string_view argument : command) {
            arguments.push_back(argument.data());
            lengths.push_back(argument.size());
        }
        redisAppendCommandArgv(_context, static_cast<int>(arguments.size()), arguments.data(),
                               lengths.data());
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        void* raw = nullptr;
        if (_context->err != 0 || redisGetReply(_context, &raw) != REDIS_OK || raw == nullptr) {
            if (raw != nullptr) freeReplyObject(raw);
            while (outcomes.size() < commands.size()) outcomes.push_back(ioFailure());
            return outcomes;
        }
        RedisOutcome outcome;
        outcome.reply.reset(static_cast<redisReply*>(raw));
        if (outcome.reply->type == REDIS_REPLY_ERROR) {
            const std::string_view error(outcome.reply->str, outcome.reply->len);
            outcome.failure = redisErrorCause(error);
            outcome.readOnly = startsWith(error, "READONLY");
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

RedisOutcome RedisConnection::command(const std::vector<std::string_view>& arguments,
                                      std::chrono::milliseconds timeout) {
    return std::move(pipeline({arguments}, timeout).front());
}

}  // namespace tqoauth::detail
