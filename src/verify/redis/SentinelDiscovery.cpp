/*
 * Finds the current primary by asking the configured sentinels, one after another, for the
 * master's address and then checking with ROLE that the server named really is a primary. The
 * first address that passes is returned; until then each setback is noted as a cause, and the
 * causes are joined into one failure text if no sentinel leads to a primary. Connections here are
 * blocking hiredis ones, opened for a single exchange and closed when their owner leaves scope.
 * One deadline runs through it all and shortens the timeouts of later connections.
 */
#include "verify/redis/SentinelDiscovery.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace tqoauth::detail {
namespace {

// Lets a unique_ptr close the connection on each of the early returns below.
struct ContextFree {
    void operator()(redisContext* context) const { redisFree(context); }
};
using Context = std::unique_ptr<redisContext, ContextFree>;
// Frees a reply with its owner. Views made by textOf point into the reply, so text that must
// outlive it is copied into a std::string first.
struct ReplyFree {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

timeval timevalOf(std::chrono::milliseconds duration) {
    // A negative duration counts as zero. 1500 ms becomes 1 second and 500000 microseconds, which
    // keeps the second field below a million.
    const long long milliseconds = duration.count() < 0 ? 0 : duration.count();
    return {static_cast<time_t>(milliseconds / 1000),
            static_cast<suseconds_t>(milliseconds % 1000 * 1000)};
}

std::string endpoint(std::string_view host, int port) {
    return std::string(host) + ":" + std::to_string(port);
}

// A broken connection in a few words. hiredis reports a reply that did not come within the
// socket's timeout as the read's EAGAIN.
std::string connectionFailure(const redisContext* context) {
    if (context == nullptr) return "out of memory";
    if (context->err == REDIS_ERR_EOF) return "connection closed";
    if (context->err == REDIS_ERR_IO && std::strcmp(context->errstr, std::strerror(EAGAIN)) == 0) {
        return "timed out";
    }
    return context->errstr;
}

using Clock = std::chrono::steady_clock;

// `limit`, or less when less is left before `deadline` (at least a millisecond).
std::chrono::milliseconds within(std::chrono::milliseconds limit, Clock::time_point deadline) {
    // Rounded up, so that a fraction of a millisecond still counts as one. With a limit of 500 ms
    // and 120 ms left the result is 120; past the deadline `left` is zero or negative and the
    // result is 1, because a socket timeout of zero would mean waiting without limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(std::chrono::milliseconds(1), std::min(limit, left));
}

// Returns a connected context with its command timeout set, or nullptr with the cause in
// `failure`. The time left is worked out anew for the second timeout, as connecting has used some
// of it. The cause is read before the return, which frees the context that holds its text.
Context connectTo(const std::string& host, int port, const TQRedisOptions& options,
                  Clock::time_point deadline, std::string& failure) {
    Context context(redisConnectWithTimeout(host.c_str(), port,
                                            timevalOf(within(options.connectTimeout, deadline))));
    if (context == nullptr || context->err != 0) {
        failure = connectionFailure(context.get());
        return nullptr;
    }
    if (redisSetTimeout(context.get(), timevalOf(within(options.commandTimeout, deadline))) !=
        REDIS_OK) {
        failure = connectionFailure(context.get());
        return nullptr;
    }
    return context;
}

// One command as a binary-safe argument vector; nullptr (and `failure`) when no reply came.
Reply command(redisContext* context, const std::vector<std::string_view>& arguments,
              std::string& failure) {
    // A string_view need not end in a NUL, so the lengths go along with the pointers; this also
    // lets a password hold any byte.
    std::vector<const char*> values;
    std::vector<std::size_t> sizes;
    for (const std::string_view argument : arguments) {
        values.push_back(argument.data());
        sizes.push_back(argument.size());
    }
    Reply reply(static_cast<redisReply*>(
        redisCommandArgv(context, static_cast<int>(values.size()), values.data(), sizes.data())));
    // A null reply means that the exchange itself failed. An error sent by Redis is a reply like
    // others, which the callers have to check by its type.
    if (reply == nullptr) failure = connectionFailure(context);
    return reply;
}

std::string_view textOf(const redisReply* reply) { return {reply->str, reply->len}; }

// Empty when `address` answers ROLE as a primary, with the options' credentials; else why not.
std::string whyNotPrimary(const RedisAddress& address, const TQRedisOptions& options,
                          Clock::time_point deadline) {
    std::string failure;
    const Context context = connectTo(address.host, address.port, options, deadline, failure);
    if (context == nullptr) return failure;
    // AUTH has to come before ROLE, which a server with a password refuses otherwise. With a user
    // name it takes two arguments, without one just the password; a user name alone sends no AUTH.
    if (options.password) {
        std::vector<std::string_view> auth{"AUTH"};
        if (options.username) auth.emplace_back(*options.username);
        auth.emplace_back(*options.password);
        const Reply reply = command(context.get(), auth, failure);
        if (reply == nullptr) return failure;
        if (reply->type == REDIS_REPLY_ERROR) {
            return "authentication refused (" + std::string(textOf(reply.get())) + ")";
        }
    }
    const Reply reply = command(context.get(), {"ROLE"}, failure);
    if (reply == nullptr) return failure;
    if (reply->type == REDIS_REPLY_ERROR) return std::string(textOf(reply.get()));
    // ROLE answers with an array whose first element is the role's name. The count is tested
    // before element[0] is touched.
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements == 0 ||
        reply->element[0]->type != REDIS_REPLY_STRING) {
        return "is not a primary (no role in its answer to ROLE)";
    }
    const std::string_view role = textOf(reply->element[0]);
    // "master" is the protocol's word for a primary. A sentinel may still name the old one for a
    // while after a failover, and a replica would refuse writes.
    if (role != "master") return "is not a primary (ROLE says " + std::string(role) + ")";
    return {};
}

// The port of a sentinel's answer, 0 unless it is one.
int portOf(const redisReply* reply) {
    if (reply->type != REDIS_REPLY_STRING) return 0;
    int port = 0;
    const char* const end = reply->str + reply->len;
    const auto [stop, error] = std::from_chars(reply->str, end, port);
    // The port comes as text and has to be a number to its last character: "6379" gives 6379,
    // while "6379x", "0" and "70000" give 0.
    return error == std::errc() && stop == end && port > 0 && port <= 65535 ? port : 0;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& piece : pieces) {
        if (!text.empty()) text += ", ";
        text += piece;
    }
    return text;
}

}  // namespace

std::optional<RedisAddress> askSentinelsForPrimary(const TQRedisOptions& options,
                                                   Clock::time_point deadline,
                                                   std::string& failure) {
    // Causes are kept apart from `failure` until the end, so it stays empty when a later sentinel
    // succeeds after earlier ones failed.
    failure.clear();
    if (options.sentinels.empty()) {
        failure = "no sentinels given";
        return std::nullopt;
    }
    // What each sentinel did, in the order asked, for the failure's text.
    std::vector<std::string> causes;
    // These two record how far any sentinel got, which picks the failure's wording at the end.
    bool someAnswered = false;
    bool someNamedAnAddress = false;
    for (const auto& [host, port] : options.sentinels) {
        const std::string sentinel = endpoint(host, port);
        // Checked before each sentinel; the loop ends here because those after it would be late
        // too.
        if (Clock::now() >= deadline) {
            causes.push_back(sentinel + " not asked: out of time");
            break;
        }
        std::string cause;
        const Context context = connectTo(host, port, options, deadline, cause);
        if (context == nullptr) {
            causes.push_back(sentinel + " " + cause);
            continue;
        }
        const Reply reply = command(
            context.get(), {"SENTINEL", "get-master-addr-by-name", options.sentinelMaster}, cause);
        if (reply == nullptr) {
            causes.push_back(sentinel + " " + cause);
            continue;
        }
        // Set for any reply, even nil or an error: the sentinel was reached, so the failure must
        // not say that none answered.
        someAnswered = true;
        if (reply->type == REDIS_REPLY_NIL) {
            causes.push_back(sentinel + " knows no such master");
            continue;
        }
        if (reply->type == REDIS_REPLY_ERROR) {
            causes.push_back(sentinel + " answered " + std::string(textOf(reply.get())));
            continue;
        }
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 2 ||
            reply->element[0]->type != REDIS_REPLY_STRING || portOf(reply->element[1]) == 0) {
            causes.push_back(sentinel + " gave no address");
            continue;
        }
        someNamedAnAddress = true;
        // The host is copied, since the reply is freed at the end of this turn while the address
        // may be returned.
        RedisAddress address{std::string(textOf(reply->element[0])), portOf(reply->element[1])};
        const std::string whyNot = whyNotPrimary(address, options, deadline);
        if (whyNot.empty()) return address;
        // The search goes on after a wrong address, as another sentinel may already know the new
        // primary.
        causes.push_back(endpoint(address.host, address.port) + " (named by " + sentinel + ") " +
                         whyNot);
    }
    const std::string master = "\"" + options.sentinelMaster + "\"";
    // The furthest stage reached decides: with one sentinel unreachable and another that knows no
    // such master, the text says that the sentinels do not know it, and lists both causes.
    if (someNamedAnAddress) {
        failure = "no primary found for master " + master + ": " + joined(causes);
    } else if (someAnswered) {
        failure = "sentinels do not know master " + master + ": " + joined(causes);
    } else {
        failure = "no sentinel answered: " + joined(causes);
    }
    return std::nullopt;
}

}  // namespace tqoauth::detail
