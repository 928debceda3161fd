// One connection to Redis: connected over TCP or a Unix socket, authenticated, on its database,
// with the causes of its failures in words that carry no secret.
#ifndef TQOAUTH_SRC_VERIFY_REDIS_REDISCONNECTION_H
#define TQOAUTH_SRC_VERIFY_REDIS_REDISCONNECTION_H

#include <tqoauth/TQRequestVerifier.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct redisContext;
struct redisReply;

namespace tqoauth::detail {

struct RedisAddress;

// A reply of Redis, freed when it goes.
struct RedisReplyDeleter {
    void operator()(redisReply* reply) const;
};
using RedisReplyPointer = std::unique_ptr<redisReply, RedisReplyDeleter>;

// How a command went: a reply, or the cause of none. `broken` says the connection cannot be
// used again (an I/O error or a timeout, after which a reply may still be on its way).
struct RedisOutcome {
    RedisReplyPointer reply;
    std::string failure;
    bool broken = false;
    bool timedOut = false;
    bool readOnly = false;  // a replica refused a write: the primary is elsewhere now
};

// The cause of an error reply in a phrase for a verifier's detail: "authentication failed",
// "READONLY", "MOVED ...: Redis Cluster is not supported", "out of memory (OOM)", or Redis's
// own words. Error replies never repeat a password.
[[nodiscard]] std::string redisErrorCause(std::string_view error);

class RedisConnection {
public:
    // Connects to `address` (host and port; the options' Unix socket when it is set), then
    // AUTH, SELECT and INFO server in one round trip, within the connect timeout and before
    // `deadline`. nullptr with the cause in `failure`.
    [[nodiscard]] static std::unique_ptr<RedisConnection> open(
        const TQRedisOptions& options, const RedisAddress& address,
        std::chrono::steady_clock::time_point deadline, std::string& failure);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Sends the commands in one write and reads their replies in order, each read waiting at
    // most `timeout`. An error reply is kept as a reply, with its cause in `failure` of that
    // outcome; after an I/O error or a timeout the rest are marked broken too.
    [[nodiscard]] std::vector<RedisOutcome> pipeline(
        const std::vector<std::vector<std::string_view>>& commands,
        std::chrono::milliseconds timeout);
    [[nodiscard]] RedisOutcome command(const std::vector<std::string_view>& arguments,
                                       std::chrono::milliseconds timeout);

    // Whether the server is Redis 6.2 or later, which has SET ... EXAT; read once, at connect.
    [[nodiscard]] bool hasExat() const { return _hasExat; }

private:
    RedisConnection(redisContext* context, std::chrono::milliseconds timeout);
    RedisOutcome ioFailure();
    void setTimeout(std::chrono::milliseconds timeout);

    redisContext* _context;
    std::chrono::milliseconds _timeout;  // the socket's read and write timeout; max(): none
    bool _hasExat = true;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_REDIS_REDISCONNECTION_H
