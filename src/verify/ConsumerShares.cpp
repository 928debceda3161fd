/*
 * Counts nonces per consumer in shards picked by the hash's top bits, each under its own lock.
 * Each successful take needs one giveBack with the tally it returned.
 */
#include "verify/ConsumerShares.h"

namespace tqoauth::detail {

ConsumerShares::Tally* ConsumerShares::take(std::string_view consumer) {
    if (_share == 0) return nullptr;  // and keeps no tally of a consumer that may hold none
    const std::uint64_t hash = sipHash24(_hashKey, consumer);
    Shard& shard = shardFor(hash);
    const std::lock_guard<ShardLock> lock(shard.mutex);
    auto found = shard.tallies.find(Name{consumer, hash});
    if (found == shard.tallies.end()) {
        auto tally = std::make_unique<Tally>(Tally{std::string(consumer), hash, 0});
        // The map's key views the tally's own string, not the caller's, so the tally must exist
        // first.
        const Name name{tally->consumer, hash};
        found = shard.tallies.emplace(name, std::move(tally)).first;
    }
    Tally& tally = *found->second;
    if (tally.held >= _share) return nullptr;
    ++tally.held;
    return &tally;
}

void ConsumerShares::giveBack(Tally& tally) {
    Shard& shard = shardFor(tally.hash);
    const std::lock_guard<ShardLock> lock(shard.mutex);
    // At zero the erase destroys the tally, so the caller's reference ends here.
    if (--tally.held == 0)
        shard.tallies.erase(shard.tallies.find(Name{tally.consumer, tally.hash}));
}

}  // namespace tqoauth::detail
