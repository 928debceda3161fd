// The in-memory nonce store when it is full: inserts while its entries expire second by second,
// and refusals, in all and for one consumer. None passes over a shard's entries: at a million
// entries each still costs a few cache misses, not a scan of fifteen thousand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include <tqoauth/tqoauth.h>

namespace tqoauth::bench {
namespace {

constexpr std::int64_t kStart = 1318622958;
constexpr std::int64_t kWindow = 300;  // the verifier's default

// New keys shaped as the verifier's are, 64 hexadecimal digits: a count in the last sixteen.
class KeyMaker {
public:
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

}  // namespace
}  // namespace tqoauth::bench
