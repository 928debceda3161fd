// One connection to Redis: connected over TCP or a Unix socket, authenticated, on its database,
// with the causes of its failures in words that carry no secret.
#ifndef TQOAUTH_SRC_VERIFY_REDIS_REDISCONNECTION_H
#define TQOAUTH_SRC_VERIFY_REDIS_REDISCONNECTION_H

#include <tqoauth/TQRequestVerifier.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verify/redis/ForgottenKeys.h"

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
// used again (an I/O error); `timedOut` that the reply did not come in time, and the command
// may yet be carried out.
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

// A connection that the threads of a process share. The commands of threads that send at
// once go out together and Redis answers them together, which costs it one read and one write
// for all of them instead of one each; a thread waits only for its own replies, and never past
// its own timeout.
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

    // Sends the commands, after those other threads sent before, and waits at most `timeout`
    // for their replies, in order. An error reply is kept as a reply, with its cause in
    // `failure` of that outcome. Without a reply in time the outcomes are "timed out" and the
    // connection stays, its late replies dropped; after an I/O error every outcome is broken,
    // and so is the connection, for each thread waiting on it.
    [[nodiscard]] std::vector<RedisOutcome> pipeline(
        const std::vector<std::vector<std::string_view>>& commands,
        std::chrono::milliseconds timeout);
    [[nodiscard]] RedisOutcome command(const std::vector<std::string_view>& arguments,
                                       std::chrono::milliseconds timeout);

    // Whether the server is Redis 6.2 or later, which has SET ... EXAT; read once, at connect.
    [[nodiscard]] bool hasExat() const { return _hasExat; }
    // Whether an I/O error ended the connection.
    [[nodiscard]] bool broken() const { return _broken.load(std::memory_order_relaxed); }
    // How many threads hold it now, and the keys to delete through it (see RedisPool).
    std::atomic<int> users{0};
    ForgottenKeys forgotten;

private:
    struct Waiter;
    struct Expected {
        Waiter* waiter;  // nullptr once its thread stopped waiting: the replies are dropped
        std::size_t replies;
    };
    using Clock = std::chrono::steady_clock;
    using Lock = std::unique_lock<std::mutex>;

    explicit RedisConnection(redisContext* context) : _context(context) {}
    void write(Lock& lock, Clock::time_point deadline);
    void read(Lock& lock, Waiter& me, Clock::time_point deadline);
    void deliver(std::vector<RedisReplyPointer>& replies, Waiter& me);
    void breakOff(const std::string& failure, bool timedOut);
    void giveUp(Waiter& me);
    void wakeNextReader();

    redisContext* _context;  // its reply reader is used by the reading thread alone
    bool _hasExat = true;
    std::atomic<bool> _broken{false};

    std::mutex _mutex;              // guards what follows
    std::string _unsent;            // commands formatted, not yet written
    std::deque<Expected> _waiting;  // replies to come, in the order their commands were queued
    bool _writing = false;          // a thread writes _unsent
    bool _reading = false;          // a thread reads replies and hands them out
    std::string _failure;           // why the connection broke
    bool _failureTimedOut = false;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_REDIS_REDISCONNECTION_H
