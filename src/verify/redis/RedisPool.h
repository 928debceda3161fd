// A pool of connections to one Redis, shared by the threads of a process: each thread takes the
// connection fewest threads use, and a new one is opened only when every open one is in use by
// several, so that threads that send at once share a connection and Redis answers their
// commands together. No thread holds the pool's lock while it talks to Redis.
#ifndef TQOAUTH_SRC_VERIFY_REDIS_REDISPOOL_H
#define TQOAUTH_SRC_VERIFY_REDIS_REDISPOOL_H

#include <tqoauth/TQRequestVerifier.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "verify/redis/RedisConnection.h"

namespace tqoauth::detail {

class RedisPool {
    struct State;

public:
    using Clock = std::chrono::steady_clock;

    // A connection lent to one thread, among others, until the lease goes.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease();
        RedisConnection* operator->() const { return _connection.get(); }
        // True when the connection was opened for this lease.
        [[nodiscard]] bool fresh() const { return _fresh; }
        // Takes the connection out of the pool, closed once no thread holds it; with
        // `serverGone` the others too, which a restarted server has closed as well.
        void discard(bool serverGone);
        // A key that a SET sent through this connection, which timed out, may have set, with
        // the value it would have: deleted if it still holds it by a later nonce's commands,
        // through the same connection while it is open, else through another.
        void forgetLater(std::string key, std::string value);
        // The keys to delete now, through this connection.
        [[nodiscard]] ForgottenKeys::Entries takeForgotten();

    private:
        friend class RedisPool;
        Lease(State* state, std::shared_ptr<RedisConnection> connection, bool fresh);
        State* _state;
        std::shared_ptr<RedisConnection> _connection;
        bool _fresh;
    };

    explicit RedisPool(TQRedisOptions options);
    ~RedisPool();
    RedisPool(const RedisPool&) = delete;
    RedisPool& operator=(const RedisPool&) = delete;

    // The open connection fewest threads hold, or a new one when each is held by several and
    // the pool has room; while the first connection is being opened, waits for it until
    // `deadline`. std::nullopt with the cause in `failure`. While connects fail, a new one is
    // tried only after a delay that doubles from 10 ms up to half the command timeout, with
    // jitter, and by one thread at a time: a server that is down sees few connects.
    [[nodiscard]] std::optional<Lease> acquire(Clock::time_point deadline, std::string& failure);

    // The primary is elsewhere (a READONLY reply, or a connection lost with Sentinel in use): the
    // open connections go and the next connect asks the sentinels again.
    void primaryMoved();

    // What a failed command says of the connection and the server: a broken connection goes
    // (with the others too when the server closed it); a READONLY reply, or a lost
    // connection with Sentinel in use, means the primary moved.
    void failed(Lease& lease, const RedisOutcome& outcome);

    [[nodiscard]] const TQRedisOptions& options() const { return _options; }

private:
    State* current();

    const TQRedisOptions _options;
    std::atomic<State*> _state;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_REDIS_REDISPOOL_H
