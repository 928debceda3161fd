#include <tqoauth/TQRequestVerifier.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tqoauth {
namespace {

// Threads that verify at once mostly meet different shards; each has its own lock.
constexpr std::size_t kShardCount = 64;

// A key of up to 64 bytes held in place, so that looking one up allocates nothing: the verifier's
// keys are 64 hexadecimal digits. Longer keys, which other callers may use, are kept as strings.
// The key's hash, which also picked its shard, is kept beside it rather than computed again.
struct ShortKey {
    static constexpr std::size_t kCapacity = 64;
    std::array<char, kCapacity> bytes{};
    std::size_t size = 0;
    std::size_t hash = 0;

    ShortKey(std::string_view key, std::size_t keyHash) : size(key.size()), hash(keyHash) {
        std::copy(key.begin(), key.end(), bytes.begin());
    }
    [[nodiscard]] std::string_view view() const { return {bytes.data(), size}; }
    bool operator==(const ShortKey& other) const { return view() == other.view(); }
};

struct ShortKeyHash {
    std::size_t operator()(const ShortKey& key) const { return key.hash; }
};

class MemoryNonceStore final : public TQNonceStore {
public:
    explicit MemoryNonceStore(std::size_t maxEntries)
        : _entriesPerShard(std::max<std::size_t>(1, (maxEntries + kShardCount - 1) / kShardCount)) {
    }

    // A key already there is a replay whatever its expiry: the verifier lets only timestamps
    // inside the window reach the store, and the same key means the same timestamp. Expiry
    // decides only what may be dropped to make room.
    std::optional<bool> insertIfNew(std::string_view key, std::int64_t expiresAt) override {
        // The keys are digests, spread evenly, so their hash picks a shard fairly.
        const std::size_t hash = std::hash<std::string_view>{}(key);
        Shard& shard = _shards[hash % kShardCount];
        const std::lock_guard<std::mutex> lock(shard.mutex);
        if (key.size() <= ShortKey::kCapacity) {
            return shard.insertIfNew(shard.shortKeys, ShortKey(key, hash), expiresAt,
                                     _entriesPerShard);
        }
        return shard.insertIfNew(shard.longKeys, std::string(key), expiresAt, _entriesPerShard);
    }

private:
    struct Shard {
        std::mutex mutex;
        std::unordered_map<ShortKey, std::int64_t, ShortKeyHash> shortKeys;
        std::unordered_map<std::string, std::int64_t> longKeys;

        template <typename Entries, typename Key>
        std::optional<bool> insertIfNew(Entries& entries, Key key, std::int64_t expiresAt,
                                        std::size_t capacity) {
            if (entries.count(key) != 0) return false;
            if (size() >= capacity) dropExpired(std::time(nullptr));
            if (size() >= capacity) return std::nullopt;
            entries.emplace(std::move(key), expiresAt);
            return true;
        }

        [[nodiscard]] std::size_t size() const { return shortKeys.size() + longKeys.size(); }

        void dropExpired(std::int64_t now) {
            dropExpiredFrom(shortKeys, now);
            dropExpiredFrom(longKeys, now);
        }

        template <typename Entries>
        static void dropExpiredFrom(Entries& entries, std::int64_t now) {
            for (auto entry = entries.begin(); entry != entries.end();) {
                entry = entry->second < now ? entries.erase(entry) : std::next(entry);
            }
        }
    };

    std::size_t _entriesPerShard;
    std::array<Shard, kShardCount> _shards;
};

}  // namespace

std::shared_ptr<TQNonceStore> makeMemoryNonceStore(std::size_t maxEntries) {
    return std::make_shared<MemoryNonceStore>(maxEntries);
}

}  // namespace tqoauth
