// The nonce store for a fleet of servers: Redis, through a pool of connections.
#ifndef TQOAUTH_SRC_VERIFY_REDIS_REDISNONCESTORE_H
#define TQOAUTH_SRC_VERIFY_REDIS_REDISNONCESTORE_H

#include <tqoauth/TQRequestVerifier.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "verify/redis/RedisPool.h"

namespace tqoauth::detail {

// How long past its own expiry a nonce stays in Redis: the clocks of a fleet's servers differ,
// and a server whose clock runs behind the one that accepted a request still takes its
// timestamp as fresh for this much longer.
constexpr std::int64_t kClockSkewAllowance = 60;  // seconds

// How often, besides on every new connection, the store looks for its marker of lost data.
constexpr std::chrono::seconds kMarkerCheckInterval{5};

class RedisNonceStore final : public TQNonceStore {
public:
    explicit RedisNonceStore(TQRedisOptions options);

    std::optional<bool> insertIfNew(std::string_view key, std::int64_t expiresAt) override;
    [[nodiscard]] std::optional<bool> insertIfNewForConsumer(std::string_view key,
                                                             std::int64_t expiresAt,
                                                             std::string_view consumerKey,
                                                             std::int64_t now) override;
    // SET key value NX EXAT (expiresAt + kClockSkewAllowance), with WAIT when replicas must
    // acknowledge. A SET that timed out may still be applied once Redis answers again: the key
    // is deleted then if it holds this SET's value, so that the client's unchanged retry is not
    // taken for a replay; a retry that comes before that is, and needs a new nonce.
    [[nodiscard]] TQNonceAnswer remember(const TQNonceEntry& entry) override;

    // What pingNonceStore reports: false with the cause, or true with warnings (possibly none).
    [[nodiscard]] bool checkHealth(std::string& report);

private:
    TQNonceAnswer store(std::string_view key, std::int64_t expiresAt, std::int64_t now,
                        std::optional<std::int64_t> timestamp);
    // Looks for the marker key (creating it when absent) on `lease`; "" or the cause of failure.
    std::string checkMarker(RedisPool::Lease& lease, RedisPool::Clock::time_point deadline,
                            std::int64_t now);
    std::string nextValue();

    RedisPool _pool;
    const std::string _marker;  // keyPrefix + "started"
    // A hash of the marker's value as last seen (0: not yet), and the latest moment a store
    // found Redis had lost its data, by the verifier's clock (0: never). Atomics, not a lock, so
    // that a child forked while another thread held a lock never waits for it.
    std::atomic<std::uint64_t> _markerSeen{0};
    std::atomic<std::int64_t> _lostAt{0};
    std::atomic<std::int64_t> _nextMarkerCheck{0};  // steady clock, in milliseconds
    const std::uint64_t _valuePrefix;
    std::atomic<std::uint64_t> _sets{0};
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_REDIS_REDISNONCESTORE_H
