#include <tqoauth/TQRequestVerifier.h>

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
        Shard& shard = _shards[std::hash<std::string_view>{}(key) % kShardCount];
        const std::lock_guard<std::mutex> lock(shard.mutex);
        std::string name(key);
        if (shard.entries.count(name) != 0) return false;
        if (shard.entries.size() >= _entriesPerShard) shard.dropExpired(std::time(nullptr));
        if (shard.entries.size() >= _entriesPerShard) return std::nullopt;
        shard.entries.emplace(std::move(name), expiresAt);
        return true;
    }

private:
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, std::int64_t> entries;

        void dropExpired(std::int64_t now) {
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
