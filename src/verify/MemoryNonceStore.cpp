#include <tqoauth/TQRequestVerifier.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "primitives/SecureRandom.h"
#include "primitives/SipHash.h"
#include "verify/ConsumerShares.h"
#include "verify/ExpiringKeys.h"
#include "verify/ShardLock.h"

namespace tqoauth {
namespace {

using detail::ConsumerShares;

// Threads that verify at once mostly meet different shards; each has its own lock. The top bits
// of a key's hash pick its shard, the others its bucket.
constexpr int kShardBits = 6;
constexpr std::size_t kShardCount = std::size_t{1} << kShardBits;

// A key of up to 64 bytes held in place, so that looking one up allocates nothing: the verifier's
// keys are 64 hexadecimal digits. Longer keys, which other callers may use, are kept as strings.
// The key's hash, which also picked its shard, is kept beside it rather than computed again.
struct ShortKey {
    static constexpr std::size_t kCapacity = 64;
    std::array<char, kCapacity> bytes{};
    std::size_t size = 0;
    std::uint64_t hash = 0;

    ShortKey(std::string_view key, std::uint64_t keyHash) : size(key.size()), hash(keyHash) {
        std::copy(key.begin(), key.end(), bytes.begin());
    }
    [[nodiscard]] std::string_view view() const { return {bytes.data(), size}; }
    bool operator==(const ShortKey& other) const { return view() == other.view(); }
};

struct LongKey {
    std::string bytes;
    std::uint64_t hash = 0;
    bool operator==(const LongKey& other) const { return bytes == other.bytes; }
};

// A key no one outside the process can know, so that no client can choose nonces that meet in
// one shard or bucket. Drawn for each store, which spares a process-wide one made on first use.
detail::SipHashKey randomHashKey() {
    std::array<unsigned char, 16> bytes{};
    detail::secureRandomBytes(bytes.data(), bytes.size());
    return detail::sipHashKeyFromBytes(bytes);
}

class MemoryNonceStore final : public TQNonceStore {
public:
    MemoryNonceStore(std::size_t maxEntries, std::size_t entriesPerConsumer)
        : _hashKey(randomHashKey()),
          _maxEntries(maxEntries),
          // A share as large as the store bounds nothing the total does not.
          _shares(entriesPerConsumer < maxEntries
                      ? std::make_unique<ConsumerShares>(entriesPerConsumer, _hashKey)
                      : nullptr) {}

    std::optional<bool> insertIfNew(std::string_view key, std::int64_t expiresAt) override {
        return insert(key, expiresAt, std::nullopt, static_cast<std::int64_t>(std::time(nullptr)));
    }

    std::optional<bool> insertIfNewForConsumer(std::string_view key, std::int64_t expiresAt,
                                               std::string_view consumerKey,
                                               std::int64_t now) override {
        return insert(key, expiresAt, consumerKey, now);
    }

private:
    using Tally = ConsumerShares::Tally;

    struct alignas(detail::kCacheLineBytes) Shard {
        detail::ShardLock mutex;
        // Read without the lock, to find the shards that hold expired entries; beside the lock,
        // on the line its holder has already.
        std::atomic<std::int64_t> soonestExpiry{std::numeric_limits<std::int64_t>::max()};
        detail::ExpiringKeys<ShortKey, Tally*> shortKeys;
        detail::ExpiringKeys<LongKey, Tally*> longKeys;
    };

    // A refusal first drops what expired in the other shards, whose entries count against the
    // total (and their consumers' shares) until then, and tries once more; a store full of
    // live entries refuses at once.
    std::optional<bool> insert(std::string_view key, std::int64_t expiresAt,
                               std::optional<std::string_view> consumer, std::int64_t now) {
        const std::uint64_t hash = detail::sipHash24(_hashKey, key);
        Shard& shard = _shards[hash >> (64 - kShardBits)];
        for (bool reclaimed = false;; reclaimed = true) {
            {
                const std::lock_guard<detail::ShardLock> lock(shard.mutex);
                const std::optional<bool> answer =
                    key.size() <= ShortKey::kCapacity
                        ? insertInto(shard, shard.shortKeys, ShortKey(key, hash), expiresAt,
                                     consumer, now)
                        : insertInto(shard, shard.longKeys, LongKey{std::string(key), hash},
                                     expiresAt, consumer, now);
                noteSoonestExpiry(shard);
                if (answer || reclaimed) return answer;
            }
            if (!dropExpiredEverywhere(now)) return std::nullopt;
        }
    }

    // Under the shard's lock, in O(1) but for the expired entries it drops.
    template <typename Keys, typename Key>
    std::optional<bool> insertInto(Shard& shard, Keys& keys, Key key, std::int64_t expiresAt,
                                   std::optional<std::string_view> consumer, std::int64_t now) {
        // A key already there is a replay whatever its expiry: the verifier lets only timestamps
        // inside the window reach the store, and the same key means the same timestamp. Expiry
        // decides only what may be dropped to make room.
        if (keys.contains(key)) return false;
        dropExpired(shard, now);
        if (!takeRoom()) return std::nullopt;
        Tally* tally = nullptr;
        if (consumer && _shares) {
            tally = _shares->take(*consumer);
            if (tally == nullptr) {
                _held.fetch_sub(1, std::memory_order_relaxed);
                return std::nullopt;
            }
        }
        keys.insert(std::move(key), expiresAt, tally);
        return true;
    }

    // One more entry, unless that would pass the total: a compare-and-swap, so that threads
    // racing for the last room never hold more than the total even for a moment.
    bool takeRoom() {
        std::size_t held = _held.load(std::memory_order_relaxed);
        do {
            if (held >= _maxEntries) return false;
        } while (!_held.compare_exchange_weak(held, held + 1, std::memory_order_relaxed));
        return true;
    }

    void dropExpired(Shard& shard, std::int64_t now) {
        const auto forget = [this](Tally* tally) {
            _held.fetch_sub(1, std::memory_order_relaxed);
            if (tally != nullptr) _shares->giveBack(*tally);
        };
        shard.shortKeys.dropExpired(now, forget);
        shard.longKeys.dropExpired(now, forget);
    }

    // Written only when it changes: a replay, which changes nothing, leaves the line clean for
    // the threads that read it without the lock.
    static void noteSoonestExpiry(Shard& shard) {
        const std::int64_t soonest =
            std::min(shard.shortKeys.soonestExpiry(), shard.longKeys.soonestExpiry());
        if (shard.soonestExpiry.load(std::memory_order_relaxed) != soonest) {
            shard.soonestExpiry.store(soonest, std::memory_order_relaxed);
        }
    }

    // Whether any shard held expired entries, now dropped. Takes one shard's lock at a time.
    bool dropExpiredEverywhere(std::int64_t now) {
        bool dropped = false;
        for (Shard& shard : _shards) {
            if (shard.soonestExpiry.load(std::memory_order_relaxed) >= now) continue;
            const std::lock_guard<detail::ShardLock> lock(shard.mutex);
            dropExpired(shard, now);
            noteSoonestExpiry(shard);
            dropped = true;
        }
        return dropped;
    }

    detail::SipHashKey _hashKey;
    std::size_t _maxEntries;
    std::unique_ptr<ConsumerShares> _shares;  // none when the share bounds nothing
    // Entries in all shards, the expired included; changed by every insertion and expiry, so on
    // a line apart from the fields every call reads.
    alignas(detail::kCacheLineBytes) std::atomic<std::size_t> _held{0};
    std::array<Shard, kShardCount> _shards;
};

}  // namespace

std::shared_ptr<TQNonceStore> makeMemoryNonceStore(std::size_t maxEntries) {
    // A tenth of the store for each consumer, at least one entry.
    return makeMemoryNonceStore(maxEntries, std::max<std::size_t>(1, maxEntries / 10));
}

std::shared_ptr<TQNonceStore> makeMemoryNonceStore(std::size_t maxEntries,
                                                   std::size_t entriesPerConsumer) {
    return std::make_shared<MemoryNonceStore>(maxEntries, entriesPerConsumer);
}

}  // namespace tqoauth
