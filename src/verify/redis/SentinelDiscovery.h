// Finding the Redis primary through Redis Sentinel.
#ifndef TQOAUTH_SRC_VERIFY_REDIS_SENTINELDISCOVERY_H
#define TQOAUTH_SRC_VERIFY_REDIS_SENTINELDISCOVERY_H

#include <tqoauth/TQRequestVerifier.h>

#include <chrono>
#include <optional>
#include <string>

namespace tqoauth::detail {

struct RedisAddress {
    std::string host;
    int port = 0;
};

// Asks each of `options.sentinels` in turn, within the options' connect and command timeouts
// and never past `deadline` (the sentinels not asked by then are named "not asked: out of
// time"), for the address of `options.sentinelMaster`, and returns the first that says it is a
// primary
// (ROLE, after AUTH with the options' username and password): a sentinel that has not yet seen
// a failover may name the old primary, now a replica, and the next one is asked then. The
// sentinels themselves are asked without AUTH. std::nullopt when none gives a primary, and
// `failure` names the cause for each sentinel (never a password).
[[nodiscard]] std::optional<RedisAddress> askSentinelsForPrimary(
    const TQRedisOptions& options, std::chrono::steady_clock::time_point deadline,
    std::string& failure);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_REDIS_SENTINELDISCOVERY_H
