// A pool of connections to one Redis, shared by the threads of a process: each thread takes a
// free connection or waits a bounded time for one, and no thread holds a lock while it talks
// to Redis.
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

    // A connection lent to one thread, given back when the lease goes.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease();
        RedisConnection* operator->() const { return _connection.get(); }
        // True when the connection was opened for this lease.
        [[nodiscard]] bool fresh() const { return _fresh; }
        // Closes the connection instead of giving it back; with `serverGone` the idle ones too,
        // which a restarted server has closed as well.
        void discard(bool serverGone);

    private:
        friend class RedisPool;
        Lease(State* state, std::unique_ptr<RedisConnection> connection, bool fresh)
            : _state(state), _connection(std::move(connection)), _fresh(fresh) {}
        State* _state;
        std::unique_ptr<RedisConnection> _connection;
        bool _fresh;
    };

    explicit RedisPool(TQRedisOptions options);
    ~RedisPool();
    RedisPool(const RedisPool&) = delete;
    RedisPool& operator=(const RedisPool&) = delete;

    // A free connection, a new one when the pool has room, or the first to come back before
    // `deadline`; std::nullopt with the cause in `failure`. While connects fail, a new one is
    // tried only after a delay that doubles from 10 ms up to half the command timeout, with
    // jitter, and by one thread at a time: a server that is down sees few connects.
    [[nodiscard]] std::optional<Lease> acquire(Clock::time_point deadline, std::string& failure);

    // The primary is elsewhere (a READONLY reply, or a connection lost with Sentinel in use): the
    // idle connections go and the next connect asks the sentinels again.
    void primaryMoved();

    // What a failed command says of the connection and the server: a broken connection goes
    // (with the idle ones too when the server closed it); a READONLY reply, or a lost
    // connection with Sentinel in use, means the primary moved.
    void failed(Lease& lease, const RedisOutcome& outcome);

    // Keys that a timed-out SET may have set, each with the value it would have: deleted if they
    // still hold it, before the next commands (see RedisNonceStore).
    void forgetLater(std::string key, std::string value);
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> takeForgotten();

    [[nodiscard]] const TQRedisOptions& options() const { return _options; }

private:
    State* current();

    const TQRedisOptions _options;
    std::atomic<State*> _state;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_REDIS_REDISPOOL_H
