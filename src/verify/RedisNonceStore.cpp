/*
 * Remembers nonce keys in a Redis server, so that processes using the same server and prefix share
 * what they have seen. One SET with NX and EX tests for the key and stores it in a single atomic
 * step, and Redis itself drops it at expiry. Built without Redis support, the factory returns null
 * instead of a store.
 */
#include <tqoauth/TQRequestVerifier.h>

#if TQOAUTH_WITH_REDIS
#include <hiredis/hiredis.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#endif

namespace tqoauth {

#if TQOAUTH_WITH_REDIS
namespace {

// One connection, used by one thread at a time; reconnected on the call after a failure.
class RedisNonceStore final : public TQNonceStore {
public:
    // Does not connect: the first insertIfNew does.
    RedisNonceStore(std::string host, int port, std::string keyPrefix)
        : _host(std::move(host)), _port(port), _prefix(std::move(keyPrefix)) {}
    ~RedisNonceStore() override {
        if (_context != nullptr) redisFree(_context);
    }
    RedisNonceStore(const RedisNonceStore&) = delete;
    RedisNonceStore& operator=(const RedisNonceStore&) = delete;

    std::optional<bool> insertIfNew(std::string_view key, std::int64_t expiresAt) override {
        // Held until the reply has been read, since threads must not use one hiredis context at
        // once.
        const std::lock_guard<std::mutex> lock(_mutex);
        if (!connected()) return std::nullopt;
        // With expiresAt 1000 and the clock at 990, the key lives 11 s. At 1005 the sum is -4 and
        // is raised to 1, because Redis refuses an EX of 0 or less.
        const std::string name = _prefix + std::string(key);
        // Redis keeps it a little past its expiry rather than a second too short.
        const long long seconds =
            std::max<long long>(1, static_cast<long long>(expiresAt - std::time(nullptr)) + 1);
        // Arguments go as a binary-safe argument vector, never through a command text.
        auto* reply = static_cast<redisReply*>(
            redisCommand(_context, "SET %b 1 NX EX %lld", name.data(), name.size(), seconds));
        // No reply means the connection failed, after which hiredis allows no further use of the
        // context. The key may or may not have been stored, hence no answer.
        if (reply == nullptr) {
            disconnect();
            return std::nullopt;
        }
        // Stays empty for an error reply, which says nothing about the nonce. The connection is
        // kept, for the server did answer.
        std::optional<bool> inserted;
        if (reply->type == REDIS_REPLY_STATUS) inserted = true;  // "OK"
        if (reply->type == REDIS_REPLY_NIL) inserted = false;    // already there
        freeReplyObject(reply);
        return inserted;
    }

private:
    bool connected() {
        if (_context != nullptr) return true;
        const timeval timeout{2, 0};
        _context = redisConnectWithTimeout(_host.c_str(), _port, timeout);
        // hiredis reports a failed connection in a context that is not null and still has to be
        // freed, which disconnect() does.
        if (_context == nullptr || _context->err != 0 ||
            redisSetTimeout(_context, timeout) != REDIS_OK) {
            disconnect();
            return false;
        }
        return true;
    }
    void disconnect() {
        if (_context != nullptr) redisFree(_context);
        _context = nullptr;
    }

    std::string _host;
    int _port;
    std::string _prefix;
    std::mutex _mutex;
    redisContext* _context = nullptr;
};

}  // namespace

std::shared_ptr<TQNonceStore> makeRedisNonceStore(std::string host, int port,
                                                  std::string keyPrefix) {
    return std::make_shared<RedisNonceStore>(std::move(host), port, std::move(keyPrefix));
}
#else
std::shared_ptr<TQNonceStore> makeRedisNonceStore(std::string, int, std::string) { return nullptr; }
#endif

}  // namespace tqoauth
