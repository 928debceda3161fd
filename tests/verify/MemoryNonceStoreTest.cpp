// The in-memory nonce store: its bound in all and for each consumer, expiry by the clock its
// caller gives, each entry kept until its own expiry; and the verifier over it.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "vectors/Credentials.h"

namespace tqoauth {
namespace {

// Clocks far from the system clock either way: a store that reads its own clock instead of the
// one it is given expires what it should keep, or keeps what it should drop.
constexpr std::int64_t kLongAgo = 1000000000;   // 2001
constexpr std::int64_t kFarAhead = 4000000000;  // 2096
constexpr std::int64_t kWindow = 300;           // the verifier's default

// New keys of hexadecimal digits from a seeded generator: by default 64, shaped as the
// verifier's are; else of the lengths given, taken in turn.
class KeyMaker {
public:
    explicit KeyMaker(std::uint64_t seed, std::vector<std::size_t> lengths = {64})
        : _random(seed), _lengths(std::move(lengths)) {}
    std::string next() {
        const std::size_t length = _lengths[_made++ % _lengths.size()];
        std::string key;
        while (key.size() < length) {
            std::array<char, 17> digits{};
            std::snprintf(digits.data(), digits.size(), "%016llx",
                          static_cast<unsigned long long>(_random()));
            key += digits.data();
        }
        key.resize(length);
        return key;
    }

private:
    std::mt19937_64 _random;
    std::vector<std::size_t> _lengths;
    std::size_t _made = 0;
};

struct Insertion {
    std::string_view consumer;
    std::int64_t now;
    std::int64_t expiresAt;
};

// How many of `count` new keys the store takes, offered one after another.
std::size_t newKeysTaken(TQNonceStore& store, KeyMaker& keys, std::size_t count,
                         const Insertion& at) {
    std::size_t taken = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<bool> answer =
            store.insertIfNewForConsumer(keys.next(), at.expiresAt, at.consumer, at.now);
        if (answer == true) ++taken;
    }
    return taken;
}

std::optional<bool> insertNew(TQNonceStore& store, KeyMaker& keys, const Insertion& at) {
    return store.insertIfNewForConsumer(keys.next(), at.expiresAt, at.consumer, at.now);
}

TEST(MemoryNonceStore, HoldsMaxEntriesUntilTheyExpireByTheGivenClock) {
    struct Case {
        const char* name;
        std::size_t maxEntries;
        std::int64_t now;
        std::vector<std::size_t> keyLengths;
    };
    // Keys of up to 64 bytes are held in place, longer ones apart: both count against the total.
    const Case kCases[] = {
        {"one, long ago", 1, kLongAgo, {64}},
        {"eight, long ago", 8, kLongAgo, {64}},
        {"eight, far ahead", 8, kFarAhead, {64}},
        {"a thousand, long ago", 1000, kLongAgo, {64}},
        {"a thousand, far ahead", 1000, kFarAhead, {64}},
        {"4096, long ago", 4096, kLongAgo, {64}},
        {"one key of 65 bytes, long ago", 1, kLongAgo, {65}},
        {"eight keys of 65 bytes, far ahead", 8, kFarAhead, {65}},
        {"a thousand keys of 200 bytes, long ago", 1000, kLongAgo, {200}},
        {"a thousand keys of 64 and 65 bytes in turn, far ahead", 1000, kFarAhead, {64, 65}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto store = makeMemoryNonceStore(c.maxEntries, c.maxEntries);
        KeyMaker keys(c.maxEntries, c.keyLengths);
        const std::int64_t expiresAt = c.now + kWindow;
        EXPECT_EQ(newKeysTaken(*store, keys, c.maxEntries, {"c", c.now, expiresAt}), c.maxEntries);
        EXPECT_EQ(insertNew(*store, keys, {"c", c.now, expiresAt}), std::nullopt);
        // An entry still lives at the second it expires: the verifier accepts its timestamp then.
        EXPECT_EQ(insertNew(*store, keys, {"c", expiresAt, expiresAt + kWindow}), std::nullopt);
        const std::int64_t later = expiresAt + 1;
        EXPECT_EQ(newKeysTaken(*store, keys, c.maxEntries, {"c", later, later + kWindow}),
                  c.maxEntries);
        EXPECT_EQ(insertNew(*store, keys, {"c", later, later + kWindow}), std::nullopt);
    }
}

TEST(MemoryNonceStore, MakesRoomFromExpiredEntriesOnly) {
    const auto store = makeMemoryNonceStore(8, 8);
    KeyMaker keys(1);
    std::vector<std::string> soon;
    std::vector<std::string> late;
    for (int i = 0; i < 4; ++i) {
        soon.push_back(keys.next());
        late.push_back(keys.next());
        EXPECT_EQ(store->insertIfNewForConsumer(soon.back(), kLongAgo + 10, "c", kLongAgo), true);
        EXPECT_EQ(store->insertIfNewForConsumer(late.back(), kLongAgo + 1000, "c", kLongAgo), true);
    }
    const std::int64_t now = kLongAgo + 11;
    EXPECT_EQ(newKeysTaken(*store, keys, 5, {"c", now, now + kWindow}), 4u);
    for (const std::string& key : late) {
        EXPECT_EQ(store->insertIfNewForConsumer(key, kLongAgo + 1000, "c", now), false);
    }
}

TEST(MemoryNonceStore, NeverHoldsMoreThanMaxEntriesUnderManyThreads) {
    constexpr std::size_t kMaxEntries = 1000;
    constexpr std::size_t kThreads = 8;
    constexpr std::size_t kEach = 500;
    const auto store = makeMemoryNonceStore(kMaxEntries, kMaxEntries);
    std::atomic<std::size_t> taken{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            KeyMaker keys(100 + t);
            taken += newKeysTaken(*store, keys, kEach, {"c", kLongAgo, kLongAgo + kWindow});
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(taken.load(), kMaxEntries);
}

TEST(MemoryNonceStore, KeepsEachConsumerToItsShare) {
    struct Case {
        const char* name;
        std::size_t maxEntries;
        std::optional<std::size_t> shareAsked;
        std::size_t share;
    };
    const Case kCases[] = {
        {"a tenth by default", 100, std::nullopt, 10},
        {"at least one by default", 8, std::nullopt, 1},
        {"as set", 100, 30, 30},
        {"none", 100, 0, 0},
        {"no more than the store", 10, 50, 10},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto store = c.shareAsked ? makeMemoryNonceStore(c.maxEntries, *c.shareAsked)
                                        : makeMemoryNonceStore(c.maxEntries);
        KeyMaker keys(7);
        const Insertion greedy{"greedy", kLongAgo, kLongAgo + kWindow};
        EXPECT_EQ(newKeysTaken(*store, keys, c.share, greedy), c.share);
        // Refused again and again, it takes no room from the others.
        EXPECT_EQ(newKeysTaken(*store, keys, c.maxEntries, greedy), 0u);
        // The others, each offered one more nonce than its share, fill the rest.
        std::size_t takenByOthers = 0;
        for (std::size_t other = 0; other < c.maxEntries; ++other) {
            const std::string consumer = "other" + std::to_string(other);
            takenByOthers +=
                newKeysTaken(*store, keys, c.share + 1, {consumer, kLongAgo, kLongAgo + kWindow});
        }
        EXPECT_EQ(takenByOthers, c.share == 0 ? 0 : c.maxEntries - c.share);
        // Its entries expired, the greedy consumer has its share again.
        const std::int64_t later = kLongAgo + kWindow + 1;
        EXPECT_EQ(newKeysTaken(*store, keys, c.share + 1, {"greedy", later, later + kWindow}),
                  c.share);
    }
}

TEST(MemoryNonceStore, InsertIfNewCountsAgainstNoShareAndExpiresByTheSystemClock) {
    const auto store = makeMemoryNonceStore(10);  // a share of one
    KeyMaker keys(3);
    const std::int64_t now = std::time(nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(store->insertIfNew(keys.next(), now + 3600), true);
    EXPECT_EQ(store->insertIfNew(keys.next(), now + 3600), std::nullopt);

    const auto expired = makeMemoryNonceStore(10);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(expired->insertIfNew(keys.next(), now - 10), true);
}

// The verifier over a store, with the secrets of the photos client of OAuth Core 1.0 Appendix A
// for every consumer key.
TQRequestVerifier verifierOver(std::shared_ptr<TQNonceStore> store, const std::int64_t& clock) {
    TQRequestVerifier verifier(
        [](std::string_view, TextView) -> std::optional<TQVerifierSecrets> {
            return TQVerifierSecrets{"kd94hf93k423kf44", "pfkkdhi9sl3r4s00", std::nullopt};
        },
        std::move(store));
    verifier.setClock([&clock] { return clock; });
    return verifier;
}

URLRequest signedAt(std::int64_t timestamp, Text consumerKey = "dpf43f3p2l4k3l03") {
    TQURLRequestSigner signer(vectors::makeCredential(std::move(consumerKey), "kd94hf93k423kf44",
                                                      "nnch734d00sl2jdk", "pfkkdhi9sl3r4s00"));
    signer.setParameterNormalization(TQParameterNormalizationRFC5849);
    return *signer.signedURLRequestWithRequest(
        URLRequest(URL::parse("https://photos.example.net/photos?size=original")), std::nullopt,
        static_cast<Date>(timestamp));
}

TEST(MemoryNonceStore, HoldsANonceForTheVerifierUntilItsTimestampPlusTheWindow) {
    std::int64_t clock = kLongAgo;
    const TQRequestVerifier verifier = verifierOver(makeMemoryNonceStore(1, 1), clock);
    const std::int64_t sentAt = clock - 250;
    ASSERT_EQ(verifier.verify(signedAt(sentAt)), TQVerification::Accepted);
    clock = sentAt + kWindow;
    EXPECT_EQ(verifier.verify(signedAt(clock)), TQVerification::NonceStoreUnavailable);
    clock = sentAt + kWindow + 1;
    EXPECT_EQ(verifier.verify(signedAt(clock)), TQVerification::Accepted);
}

TEST(MemoryNonceStore, KeepsEachClientOfTheVerifierToItsShare) {
    const std::int64_t clock = kLongAgo;
    const TQRequestVerifier verifier = verifierOver(makeMemoryNonceStore(20, 2), clock);
    EXPECT_EQ(verifier.verify(signedAt(clock, "greedy")), TQVerification::Accepted);
    EXPECT_EQ(verifier.verify(signedAt(clock, "greedy")), TQVerification::Accepted);
    EXPECT_EQ(verifier.verify(signedAt(clock, "greedy")), TQVerification::NonceStoreUnavailable);
    EXPECT_EQ(verifier.verify(signedAt(clock, "other")), TQVerification::Accepted);
}

TEST(MemoryNonceStore, RefusesAReplayToAVerifierWhoseClockIsBehind) {
    std::int64_t clock = static_cast<std::int64_t>(std::time(nullptr)) - 3600;
    const auto store = makeMemoryNonceStore(8, 8);
    const TQRequestVerifier verifier = verifierOver(store, clock);
    const URLRequest sent = signedAt(clock);
    ASSERT_EQ(verifier.verify(sent), TQVerification::Accepted);
    // Other clients' nonces fill the store.
    ++clock;
    KeyMaker keys(5);
    EXPECT_EQ(newKeysTaken(*store, keys, 1000, {"others", clock, clock + kWindow}), 7u);
    clock += 2;
    EXPECT_EQ(verifier.verify(sent), TQVerification::ReplayedNonce);
}

}  // namespace
}  // namespace tqoauth
