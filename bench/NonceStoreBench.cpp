// The in-memory nonce store when it is full: inserts while its entries expire second by second,
// and refusals, in all and for one consumer. None passes over a shard's entries: at a million
// entries each still costs a few cache misses, not a scan of fifteen thousand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

#include <tqoauth/tqoauth.h>

namespace tqoauth::bench {
namespace {

constexpr std::int64_t kStart = 1318622958;
constexpr std::int64_t kWindow = 300;  // the verifier's default

// New keys shaped as the verifier's are, 64 hexadecimal digits: a count in the last sixteen,
// and in the first sixteen a stream that makers running at once tell apart by.
class KeyMaker {
public:
    KeyMaker() = default;
    explicit KeyMaker(std::uint64_t stream) {
        for (std::size_t at = 16; at-- > 0; stream >>= 4)
            _key[at] = "0123456789abcdef"[stream & 0xf];
    }

    std::string_view next() {
        std::uint64_t count = _count++;
        for (std::size_t at = _key.size(); at-- > _key.size() - 16; count >>= 4) {
            _key[at] = "0123456789abcdef"[count & 0xf];
        }
        return {_key.data(), _key.size()};
    }

private:
    std::array<char, 64> _key = {};
    std::uint64_t _count = 0;
};

void fail(const char* what) {
    std::cerr << what << '\n';
    std::abort();
}

// A store of state.range(0) entries, full, whose entries expire over a window, a second's worth
// at a time; each insert comes as the clock has moved past as many as it adds, so that it
// finds room only by dropping the expired.
void BM_NonceStore_InsertIntoFullExpiringStore(benchmark::State& state) {
    const auto maxEntries = static_cast<std::size_t>(state.range(0));
    const auto store = makeMemoryNonceStore(maxEntries, maxEntries);
    const std::size_t perSecond = std::max<std::size_t>(1, maxEntries / kWindow);
    const auto expiryOf = [&](std::size_t entry) {
        return kStart + static_cast<std::int64_t>(entry / perSecond);
    };
    KeyMaker keys;
    for (std::size_t entry = 0; entry < maxEntries; ++entry) {
        if (store->insertIfNewForConsumer(keys.next(), expiryOf(entry), "consumer", kStart) !=
            true) {
            fail("the store refused while it filled");
        }
    }
    std::size_t inserted = 0;
    for (auto _ : state) {
        const std::int64_t now = kStart + 1 + static_cast<std::int64_t>(inserted / perSecond);
        if (store->insertIfNewForConsumer(keys.next(), expiryOf(maxEntries + inserted), "consumer",
                                          now) != true) {
            fail("the store refused with expired entries to drop");
        }
        ++inserted;
    }
}
BENCHMARK(BM_NonceStore_InsertIntoFullExpiringStore)
    ->RangeMultiplier(16)
    ->Range(1 << 10, 1 << 20)
    ->Unit(benchmark::kMicrosecond);

// A store full of live entries refusing a new one.
void BM_NonceStore_RefuseWhenFull(benchmark::State& state) {
    const auto maxEntries = static_cast<std::size_t>(state.range(0));
    const auto store = makeMemoryNonceStore(maxEntries, maxEntries);
    KeyMaker keys;
    for (std::size_t i = 0; i < maxEntries; ++i) {
        if (store->insertIfNewForConsumer(keys.next(), kStart + kWindow, "consumer", kStart) !=
            true) {
            fail("the store refused while it filled");
        }
    }
    for (auto _ : state) {
        if (store->insertIfNewForConsumer(keys.next(), kStart + kWindow, "consumer", kStart)) {
            fail("a full store took a nonce");
        }
    }
}
BENCHMARK(BM_NonceStore_RefuseWhenFull)
    ->RangeMultiplier(16)
    ->Range(1 << 10, 1 << 20)
    ->Unit(benchmark::kMicrosecond);

// A default store in which one consumer holds its share (a tenth) refusing that consumer.
void BM_NonceStore_RefuseOverShare(benchmark::State& state) {
    const auto maxEntries = static_cast<std::size_t>(state.range(0));
    const auto store = makeMemoryNonceStore(maxEntries);
    KeyMaker keys;
    for (std::size_t i = 0; i < maxEntries / 10; ++i) {
        if (store->insertIfNewForConsumer(keys.next(), kStart + kWindow, "greedy", kStart) !=
            true) {
            fail("the store refused a consumer within its share");
        }
    }
    for (auto _ : state) {
        if (store->insertIfNewForConsumer(keys.next(), kStart + kWindow, "greedy", kStart)) {
            fail("a consumer took more than its share");
        }
    }
}
BENCHMARK(BM_NonceStore_RefuseOverShare)
    ->RangeMultiplier(16)
    ->Range(1 << 10, 1 << 20)
    ->Unit(benchmark::kMicrosecond);

// New nonces of one consumer from every thread, each accepted, as a server's threads bring
// them: into one store that all threads share, and into a store of each thread's own, which
// shares nothing. What the first loses beyond the second with threads, they lose to each other.
// Each store first holds as many nonces as the run brings, all expired by the run's clock, so
// that it neither grows nor fills: its entries are replaced, as in a server whose load is steady.
// The iterations are fixed for that; a tenth of the store, one consumer's share, takes them all.
constexpr std::int64_t kInsertsPerThread = 25000;
constexpr int kMostThreads = 8;
constexpr std::size_t kRoomForAll = std::size_t{1} << 24;
std::atomic<std::uint64_t> keyStreams{0};

std::shared_ptr<TQNonceStore> expiredStore(std::size_t entries) {
    const auto store = makeMemoryNonceStore(kRoomForAll);
    KeyMaker keys(keyStreams.fetch_add(1) + 1);
    for (std::size_t i = 0; i < entries; ++i) {
        if (store->insertIfNewForConsumer(keys.next(), kStart, "consumer", kStart) != true) {
            fail("the store refused while it filled");
        }
    }
    return store;
}

void insertNewNonces(benchmark::State& state, TQNonceStore& store) {
    KeyMaker keys(keyStreams.fetch_add(1) + 1);
    for (auto _ : state) {
        if (store.insertIfNewForConsumer(keys.next(), kStart + 1 + kWindow, "consumer",
                                         kStart + 1) != true) {
            fail("the store refused a new nonce with room to spare");
        }
    }
}

std::shared_ptr<TQNonceStore> sharedStore;

void BM_NonceStore_InsertNew_Threads(benchmark::State& state) {
    insertNewNonces(state, *sharedStore);
}
BENCHMARK(BM_NonceStore_InsertNew_Threads)
    ->Setup([](const benchmark::State& state) {
        sharedStore = expiredStore(static_cast<std::size_t>(state.threads() * kInsertsPerThread));
    })
    ->Teardown([](const benchmark::State&) { sharedStore.reset(); })
    ->Iterations(kInsertsPerThread)
    ->Threads(1)
    ->Threads(kMostThreads);

void BM_NonceStore_InsertNew_ThreadsUnshared(benchmark::State& state) {
    const auto store = expiredStore(static_cast<std::size_t>(kInsertsPerThread));
    insertNewNonces(state, *store);
}
BENCHMARK(BM_NonceStore_InsertNew_ThreadsUnshared)
    ->Iterations(kInsertsPerThread)
    ->Threads(1)
    ->Threads(kMostThreads);

}  // namespace
}  // namespace tqoauth::bench
