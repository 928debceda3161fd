/*
 * Remembers nonces in Redis with SET NX and an expiry, whose reply tells a new nonce from one
 * already there. The three public entry points all end in store(), which leases a connection,
 * checks the marker when that is due, refuses requests signed before a known loss of data, and
 * then sends pending deletions, the SET and an optional WAIT in one pipeline. One deadline covers
 * all these steps. An answer without `inserted` means the outcome is unknown, with the cause in
 * `failure`. Threads share the value counter, the time of the next marker check, the marker's hash
 * and the time of the loss through atomics.
 */
#include <tqoauth/TQRequestVerifier.h>

#if TQOAUTH_WITH_REDIS
#include "verify/redis/RedisNonceStore.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#endif

namespace tqoauth {

#if TQOAUTH_WITH_REDIS
namespace detail {
namespace {

using Clock = RedisPool::Clock;

// Deletes KEYS[1] only if it still holds ARGV[1]: the value of the SET that timed out, never a
// later SET of the same nonce that answered.
constexpr std::string_view kDeleteIfOurs =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end "
    "return 0";

std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// gmtime_r fills a struct of the caller's own, so threads can format at once. 1700000000 gives
// "2023-11-14 22:13:20 UTC", which fits the buffer.
std::string utcText(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// Never less than 1 ms, even when the deadline has passed, so callers always get a positive
// timeout.
std::chrono::milliseconds remaining(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

}  // namespace

// `options` is moved from by the first initializer, so the prefix is read back through _pool;
// _pool must stay declared before _marker. Two random draws fill the upper and lower half of the
// 64-bit prefix that sets this store's values apart from those of others.
RedisNonceStore::RedisNonceStore(TQRedisOptions options)
    : _pool(std::move(options)),
      _marker(_pool.options().keyPrefix + "started"),
      _valuePrefix((std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}()) {}

// No verifier clock is passed here, so the system's stands in. Without a timestamp the check
// against lost data in store() is skipped.
std::optional<bool> RedisNonceStore::insertIfNew(std::string_view key, std::int64_t expiresAt) {
    return store(key, expiresAt, std::time(nullptr), std::nullopt).inserted;
}

std::optional<bool> RedisNonceStore::insertIfNewForConsumer(std::string_view key,
                                                            std::int64_t expiresAt,
                                                            std::string_view, std::int64_t now) {
    return store(key, expiresAt, now, std::nullopt).inserted;
}

TQNonceAnswer RedisNonceStore::remember(const TQNonceEntry& entry) {
    return store(entry.key, entry.expiresAt, entry.now, entry.timestamp);
}

// The prefix is padded to 16 digits, so prefix and counter cannot run together ambiguously. Both
// take at most 32 characters. The counter needs only to be atomic for values to differ, hence the
// relaxed order.
std::string RedisNonceStore::nextValue() {
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%llx", static_cast<unsigned long long>(_valuePrefix),
                  static_cast<unsigned long long>(_sets.fetch_add(1, std::memory_order_relaxed)));
    return text;
}

// The marker is set without expiry when absent, to the verifier's clock reading then and a
// value no other setting repeats. Another value than the one seen before means Redis lost its
// data in between and some store set it again, at the moment it found it gone: every request
// signed before then may have been accepted already.
std::string RedisNonceStore::checkMarker(RedisPool::Lease& lease, Clock::time_point deadline,
                                         std::int64_t now) {
    const std::string mine = std::to_string(now) + " " + nextValue();
    // SET NX leaves an existing marker alone, and the GET behind it returns whichever value holds,
    // its own or another store's. A nil reply to the SET is no failure.
    std::vector<RedisOutcome> replies =
        lease->pipeline({{"SET", _marker, mine, "NX"}, {"GET", _marker}}, remaining(deadline));
    for (RedisOutcome& reply : replies) {
        if (reply.failure.empty()) continue;
        _pool.failed(lease, reply);
        return reply.failure;
    }
    const redisReply* value = replies[1].reply.get();
    if (value->type != REDIS_REPLY_STRING) return {};
    const std::string text(value->str, value->len);
    // The hash is made odd so that it is never 0, which stands for no marker seen yet. The
    // exchange puts the new value in place at once, so one change is noticed by one thread.
    const std::uint64_t seen = _markerSeen.exchange(std::hash<std::string>{}(text) | 1);
    if (seen != 0 && seen != (std::hash<std::string>{}(text) | 1)) {
        // strtoll stops at the space behind the time, so "1700000000 ab12" gives 1700000000.
        const std::int64_t setAt = std::strtoll(text.c_str(), nullptr, 10);
        std::int64_t lost = _lostAt.load();
        // Raises _lostAt to the latest loss and never lowers it: a failed exchange reloads `lost`,
        // and the loop ends once another thread has stored an equal or later time.
        while (setAt > lost && !_lostAt.compare_exchange_weak(lost, setAt)) {
        }
    }
    return {};
}

TQNonceAnswer RedisNonceStore::store(std::string_view key, std::int64_t expiresAt, std::int64_t now,
                                     std::optional<std::int64_t> timestamp) {
    const TQRedisOptions& options = _pool.options();
    const Clock::time_point deadline = Clock::now() + options.commandTimeout;
    TQNonceAnswer answer;
    std::optional<RedisPool::Lease> lease = _pool.acquire(deadline, answer.failure);
    if (!lease) return answer;

    std::int64_t due = _nextMarkerCheck.load(std::memory_order_relaxed);
    const std::int64_t steadyNow = steadyMilliseconds();
    // Of the threads that find the check due, the exchange lets one through and moves the due time
    // on for the rest.
    const bool periodic =
        steadyNow >= due &&
        _nextMarkerCheck.compare_exchange_strong(
            due, steadyNow + std::chrono::milliseconds(kMarkerCheckInterval).count());
    if (lease->fresh() || periodic) {
        answer.failure = checkMarker(*lease, deadline, now);
        if (!answer.failure.empty()) return answer;
    }
    const std::int64_t lostAt = _lostAt.load(std::memory_order_relaxed);
    // The refusal lasts for one window after the loss. With a loss at 1000, a timestamp of 900 and
    // an expiry of 1200, the window is 300 and the text names 1300.
    if (timestamp && *timestamp < lostAt) {
        answer.failure = "the nonce store lost its data at " + utcText(lostAt) +
                         ": requests signed before it are refused until " +
                         utcText(lostAt + std::max<std::int64_t>(0, expiresAt - *timestamp));
        return answer;
    }

    const std::string name = options.keyPrefix + std::string(key);
    // A value of its own for each SET lets a later deletion tell this SET from another one of the
    // same nonce.
    const std::string value = nextValue();
    // EXAT by Redis's clock; an expiry already past by this machine's clock (a verifier given a
    // clock of its own) as a relative EX from the verifier's clock instead, as before 6.2.
    const std::int64_t expiresAtWithSkew = expiresAt + kClockSkewAllowance;
    const bool absolute = (*lease)->hasExat() && expiresAtWithSkew > std::time(nullptr);
    // With a clock reading of 1000 and an expiry of 1360 after the allowance, the relative form is
    // EX 360. The floor of 1 is needed because Redis rejects an expiry of zero or less.
    const std::string expiry =
        absolute ? std::to_string(expiresAtWithSkew)
                 : std::to_string(std::max<std::int64_t>(1, expiresAtWithSkew - now));
    const std::chrono::milliseconds timeout = remaining(deadline);
    const std::string replicas = std::to_string(options.replicasToAcknowledge);
    // WAIT gets three quarters of the time left, 150 of 200 ms, so that its count can arrive
    // before this thread stops waiting. It is at least 1 because WAIT with 0 blocks without limit.
    const std::string waitMilliseconds =
        std::to_string(std::max<long long>(1, timeout.count() * 3 / 4));

    // The commands hold views into these entries and the strings above, which must all outlive the
    // pipeline call. Deletions go first, so the SET's reply is at index forgotten.size() and the
    // WAIT's is last.
    const ForgottenKeys::Entries forgotten = lease->takeForgotten();
    std::vector<std::vector<std::string_view>> commands;
    commands.reserve(forgotten.size() + 2);
    for (const auto& [forgottenKey, forgottenValue] : forgotten) {
        commands.push_back({"EVAL", kDeleteIfOurs, "1", forgottenKey, forgottenValue});
    }
    commands.push_back({"SET", name, value, "NX", absolute ? "EXAT" : "EX", expiry});
    if (options.replicasToAcknowledge > 0) commands.push_back({"WAIT", replicas, waitMilliseconds});
    std::vector<RedisOutcome> replies = (*lease)->pipeline(commands, timeout);

    // The deletions are best effort: those whose reply did not come are tried again later.
    for (std::size_t i = 0; i < forgotten.size(); ++i) {
        if (!replies[i].reply) lease->forgetLater(forgotten[i].first, forgotten[i].second);
    }
    RedisOutcome& set = replies[forgotten.size()];
    // A SET that timed out may still be carried out. Queuing its key and value for deletion keeps
    // a retry of the same request from being taken for a replay.
    if (set.timedOut) lease->forgetLater(name, value);
    if (!set.failure.empty()) {
        // The outcome goes to the pool before its text is moved into the answer.
        _pool.failed(*lease, set);
        answer.failure = std::move(set.failure);
        return answer;
    }
    if (set.reply->type == REDIS_REPLY_NIL) {
        answer.inserted = false;  // already there
        return answer;
    }
    if (set.reply->type != REDIS_REPLY_STATUS) {
        answer.failure = "Redis answered SET with an unexpected reply";
        return answer;
    }
    if (options.replicasToAcknowledge > 0) {
        const RedisOutcome& wait = replies.back();
        // A missing or non-integer reply counts as 0 acknowledgements.
        const long long acknowledged =
            wait.reply && wait.reply->type == REDIS_REPLY_INTEGER ? wait.reply->integer : 0;
        if (acknowledged < options.replicasToAcknowledge) {
            // Not remembered as asked: gone again where it was set, so that a retry can pass.
            lease->forgetLater(name, value);
            _pool.failed(*lease, wait);
            answer.failure = wait.failure.empty()
                                 ? std::to_string(acknowledged) + " of " + replicas +
                                       " replicas acknowledged within " + waitMilliseconds + " ms"
                                 : wait.failure;
            return answer;
        }
    }
    answer.inserted = true;
    return answer;
}

}  // namespace detail

std::shared_ptr<TQNonceStore> makeRedisNonceStore(TQRedisOptions options) {
    return std::make_shared<detail::RedisNonceStore>(std::move(options));
}

// Options other than host, port and prefix keep their defaults.
std::shared_ptr<TQNonceStore> makeRedisNonceStore(std::string host, int port,
                                                  std::string keyPrefix) {
    TQRedisOptions options;
    options.host = std::move(host);
    options.port = port;
    options.keyPrefix = std::move(keyPrefix);
    return makeRedisNonceStore(std::move(options));
}
#else
// Without Redis support there is no store to make, so callers must be ready for nullptr.
std::shared_ptr<TQNonceStore> makeRedisNonceStore(TQRedisOptions) { return nullptr; }
std::shared_ptr<TQNonceStore> makeRedisNonceStore(std::string, int, std::string) { return nullptr; }
#endif

}  // namespace tqoauth
