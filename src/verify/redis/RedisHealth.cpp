/*
 * Checks that the server behind a Redis nonce store answers and is fit to hold nonces.
 * pingNonceStore hands the question to checkHealth, which leases a connection, sends four queries
 * in one pipeline and reads the replies by their position. A failure of one of the first three, a
 * server that is not a primary or a cluster node gives false with the cause. Persistence and
 * eviction settings leave the result true and only add warnings to the same text. Another kind of
 * store, or a build without Redis, counts as answering, with no text.
 */
#include <tqoauth/TQRequestVerifier.h>

#if TQOAUTH_WITH_REDIS
#include <hiredis/hiredis.h>

#include "verify/redis/RedisNonceStore.h"
#endif

namespace tqoauth {

#if TQOAUTH_WITH_REDIS
namespace detail {
namespace {

// The value of `field` in INFO's "field:value" lines; "" when it has none.
std::string infoField(std::string_view info, std::string_view field) {
    std::size_t at = 0;
    while ((at = info.find(field, at)) != std::string_view::npos) {
        // A match counts only at the start of a line and directly before a colon. Looking for
        // "maxmemory" therefore passes over "maxmemory_policy:noeviction", where the next
        // character is '_', and the search goes on behind the match.
        if ((at == 0 || info[at - 1] == '\n') && info.substr(at + field.size(), 1) == ":") {
            const std::size_t start = at + field.size() + 1;
            const std::size_t end = info.find_first_of("\r\n", start);
            // On a last line without a line break `end` is npos; the length is then huge and
            // substr cuts it to what is left.
            return std::string(info.substr(start, end - start));
        }
        at += field.size();
    }
    return {};
}

// The view points into the reply, so it is valid only as long as the reply is. Null and other
// reply types give an empty view.
std::string_view textOf(const redisReply* reply) {
    if (reply == nullptr ||
        (reply->type != REDIS_REPLY_STRING && reply->type != REDIS_REPLY_STATUS)) {
        return {};
    }
    return {reply->str, reply->len};
}

void add(std::string& report, const std::string& sentence) {
    if (!report.empty()) report += "; ";
    report += sentence;
}

}  // namespace

bool RedisNonceStore::checkHealth(std::string& report) {
    const TQRedisOptions& options = _pool.options();
    const RedisPool::Clock::time_point deadline =
        RedisPool::Clock::now() + options.connectTimeout + options.commandTimeout;
    std::optional<RedisPool::Lease> lease = _pool.acquire(deadline, report);
    if (!lease) return false;
    // GET of a key of the store's own answers MOVED from a node of Redis Cluster.
    std::vector<RedisOutcome> replies = (*lease)->pipeline(
        {{"ROLE"}, {"GET", _marker}, {"INFO"}, {"CONFIG", "GET", "save"}}, options.commandTimeout);
    // Only ROLE, GET and INFO must succeed. CONFIG may be refused without failing the check, so
    // its outcome is looked at further down, and only when AOF is off.
    for (std::size_t i = 0; i < 3; ++i) {
        if (replies[i].failure.empty()) continue;
        _pool.failed(*lease, replies[i]);
        report = replies[i].failure;
        return false;
    }
    const redisReply* role = replies[0].reply.get();
    const std::string_view roleName =
        role->type == REDIS_REPLY_ARRAY && role->elements > 0 ? textOf(role->element[0]) : "";
    if (roleName != "master") {
        report = "the server is not a primary (ROLE " + std::string(roleName) + ")";
        return false;
    }
    const std::string_view info = textOf(replies[2].reply.get());
    if (infoField(info, "cluster_enabled") == "1") {
        report = "the server is a node of Redis Cluster, which is not supported";
        return false;
    }

    const std::string policy = infoField(info, "maxmemory_policy");
    if (!policy.empty() && policy != "noeviction" && policy.rfind("volatile-", 0) != 0) {
        add(report, "maxmemory-policy is " + policy +
                        ": when memory fills Redis evicts nonces, and their replays pass "
                        "(noeviction or a volatile-* policy keeps them)");
    }
    if (infoField(info, "aof_enabled") != "1") {
        const RedisOutcome& save = replies[3];
        const redisReply* pair = save.reply.get();
        if (!save.failure.empty()) {
            // CONFIG GET answers with a name and value pair: "save" and "3600 1" means there are
            // save points, "save" and "" that there are none.
            add(report,
                "AOF is off and the RDB save points could not be read (" + save.failure + ")");
        } else if (pair != nullptr && pair->type == REDIS_REPLY_ARRAY && pair->elements == 2 &&
                   textOf(pair->element[1]).empty()) {
            add(report,
                "the server persists nothing (no AOF, no RDB save points): a restart forgets "
                "every nonce, and requests signed before it are refused for one window");
        }
    }
    return true;
}

}  // namespace detail

bool pingNonceStore(TQNonceStore& store, std::string* error) {
    std::string report;
    auto* redis = dynamic_cast<detail::RedisNonceStore*>(&store);
    // The text can be non-empty although the result is true: it then holds warnings, so callers
    // must judge by the return value.
    const bool answers = redis == nullptr || redis->checkHealth(report);
    if (error != nullptr) *error = std::move(report);
    return answers;
}
#else
bool pingNonceStore(TQNonceStore&, std::string* error) {
    if (error != nullptr) error->clear();
    return true;
}
#endif

}  // namespace tqoauth
