// How many nonces each consumer key holds in a store, each kept to the same share of it, so that
// one client cannot take the room of all others.
#ifndef TQOAUTH_SRC_VERIFY_CONSUMERSHARES_H
#define TQOAUTH_SRC_VERIFY_CONSUMERSHARES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "primitives/SipHash.h"
#include "verify/ShardLock.h"

namespace tqoauth::detail {

class ConsumerShares {
public:
    // One consumer's count; its address stays the same while the consumer holds any nonce.
    struct Tally {
        std::string consumer;
        std::uint64_t hash = 0;
        std::size_t held = 0;
    };

    // `share` nonces for each consumer (0: none); consumer keys are hashed under `hashKey`.
    ConsumerShares(std::size_t share, SipHashKey hashKey) : _share(share), _hashKey(hashKey) {}

    // Counts one more nonce of `consumer` (the empty key included): its tally, or nullptr when it
    // holds its share already. Safe to call from many threads.
    [[nodiscard]] Tally* take(std::string_view consumer);

    // Gives back a nonce that take counted; a consumer left with none is forgotten.
    void giveBack(Tally& tally);

private:
    struct Name {
        std::string_view consumer;  // a tally's own text
        std::uint64_t hash;
        bool operator==(const Name& other) const { return consumer == other.consumer; }
    };
    struct StoredHash {
        std::size_t operator()(const Name& name) const noexcept {
            return static_cast<std::size_t>(name.hash);
        }
    };
    // The threads of one busy consumer meet on one lock, held for a lookup and a count.
    struct alignas(kCacheLineBytes) Shard {
        ShardLock mutex;
        std::unordered_map<Name, std::unique_ptr<Tally>, StoredHash> tallies;
    };
    static constexpr int kShardBits = 6;

    Shard& shardFor(std::uint64_t hash) { return _shards[hash >> (64 - kShardBits)]; }

    std::size_t _share;
    SipHashKey _hashKey;
    std::array<Shard, std::size_t{1} << kShardBits> _shards;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_CONSUMERSHARES_H
