// Fault drills of the Redis nonce store against servers the test starts and breaks: killed and
// restarted under load, frozen with SIGSTOP, restarted without its data, down while threads
// keep asking, and shared with the children of a pre-fork server. Figures the drills measure
// are printed for the README.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeRedis.h"
#include "support/RedisServer.h"

namespace tqoauth {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using support::RedisServer;

std::int64_t wallClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

TQNonceEntry entryFor(const std::string& key, std::int64_t timestamp) {
    return {key, "consumer", timestamp, timestamp + 300, wallClock()};
}

std::string keyOf(const std::string& label, int thread, int i) {
    return label + "-" + std::to_string(::getpid()) + "-" + std::to_string(thread) + "-" +
           std::to_string(i);
}

TQNonceEntry entryAt(const std::string& key, std::int64_t timestamp, std::int64_t now) {
    return {key, "consumer", timestamp, timestamp + 300, now};
}

TQRedisOptions optionsFor(int port) {
    TQRedisOptions options;
    options.port = port;
    options.keyPrefix = "tqoauth-drill:";
    return options;
}

// Each drill thread asks about once a millisecond, as a server's busy thread might, so that the
// counts of unanswered nonces measure the time without answers.
constexpr milliseconds kPace{1};

long long millisecondsSince(steady_clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// Eight threads remember nonces while the server is killed and, a second later, started again on
// the same port: the store answers again within the command timeout of the server being back, and
// no new nonce is ever taken for a replay.
TEST(RedisDrill, KilledAndRestartedUnderLoad) {
    RedisServer server;
    TQRedisOptions options = optionsFor(server.port());
    const auto store = makeRedisNonceStore(options);
    constexpr int kThreads = 8;
    std::atomic<bool> stop{false};
    std::atomic<long long> lastFailure{-1};  // ms since start of the last unanswered nonce
    std::atomic<int> failed{0};
    std::atomic<int> answered{0};
    std::atomic<int> replayed{0};
    const steady_clock::time_point start = steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                const TQNonceAnswer answer =
                    store->remember(entryFor(keyOf("kill", t, i), wallClock()));
                if (!answer.inserted) {
                    ++failed;
                    lastFailure = std::max(lastFailure.load(), millisecondsSince(start));
                } else {
                    ++answered;
                }
                if (answer.inserted == false) ++replayed;
                std::this_thread::sleep_for(kPace);
            }
        });
    }
    std::this_thread::sleep_for(milliseconds(500));
    server.kill();
    std::this_thread::sleep_for(milliseconds(1000));
    ASSERT_TRUE(server.start());
    const long long back = millisecondsSince(start);
    std::this_thread::sleep_for(milliseconds(1500));
    stop = true;
    for (std::thread& thread : threads) thread.join();
    const long long recovery = std::max(0LL, lastFailure.load() - back);
    std::printf(
        "killed and restarted: %d of %d nonces unanswered, answering again %lld ms "
        "after the server was back\n",
        failed.load(), failed.load() + answered.load(), recovery);
    EXPECT_GT(failed.load(), 0);
    EXPECT_EQ(replayed.load(), 0);
    EXPECT_LE(recovery, options.commandTimeout.count());
}

// The server frozen for five seconds: no thread waits longer than the command timeout (and a
// little scheduling), each then has no answer, "timed out"; once it thaws, a timed-out nonce sent
// again unchanged is new, not a replay.
TEST(RedisDrill, StoppedForFiveSeconds) {
    RedisServer server;
    TQRedisOptions options = optionsFor(server.port());
    // Connecting may take longer than a nonce may wait: the nonce's wait still bounds it.
    options.connectTimeout = milliseconds(2000);
    const auto store = makeRedisNonceStore(options);
    constexpr int kThreads = 16;
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    std::atomic<long long> longest{0};
    std::atomic<int> timedOut{0};
    std::atomic<int> otherCause{0};
    std::mutex mutex;
    std::vector<TQNonceEntry> unanswered;
    std::vector<std::string> keys(kThreads * 100000);  // the entries' keys stay alive
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; !stop && i < 100000; ++i) {
                std::string& key = keys[static_cast<std::size_t>(t * 100000 + i)];
                key = keyOf("stop", t, i);
                const TQNonceEntry entry = entryFor(key, wallClock());
                const steady_clock::time_point sent = steady_clock::now();
                const TQNonceAnswer answer = store->remember(entry);
                const long long waited = millisecondsSince(sent);
                longest = std::max(longest.load(), waited);
                if (!answer.inserted && paused) {
                    (answer.failure.find("timed out") == 0 ? timedOut : otherCause)++;
                    // Those that reached Redis (the others failed at once, while the pool
                    // waited to connect again) are the ones a frozen server may still apply.
                    if (waited >= options.commandTimeout.count() / 2) {
                        const std::lock_guard<std::mutex> lock(mutex);
                        unanswered.push_back(entry);
                    }
                }
                std::this_thread::sleep_for(kPace);
            }
        });
    }
    std::this_thread::sleep_for(milliseconds(300));
    paused = true;
    server.pause();
    std::this_thread::sleep_for(milliseconds(5000));
    server.resume();
    std::this_thread::sleep_for(milliseconds(1000));
    paused = false;
    stop = true;
    for (std::thread& thread : threads) thread.join();
    std::printf("stopped for 5 s: %d nonces timed out, longest wait %lld ms\n", timedOut.load(),
                longest.load());
    EXPECT_GT(timedOut.load(), kThreads);
    EXPECT_EQ(otherCause.load(), 0);
    EXPECT_LE(longest.load(), options.commandTimeout.count() + 150);
    ASSERT_FALSE(unanswered.empty());
    // The client's unchanged retries, after the server thawed.
    int retriedAsNew = 0;
    int retriedAsReplay = 0;
    for (const TQNonceEntry& entry : unanswered) {
        const TQNonceAnswer answer = store->remember(entry);
        retriedAsNew += answer.inserted == true ? 1 : 0;
        retriedAsReplay += answer.inserted == false ? 1 : 0;
    }
    EXPECT_EQ(retriedAsReplay, 0);
    EXPECT_EQ(retriedAsNew, static_cast<int>(unanswered.size()));
}

// Redis restarted without persistence forgets every nonce: the store finds its marker gone and
// refuses requests signed before that moment (an earlier request's replay among them), in
// this process and in another store of the fleet, and accepts those signed since.
TEST(RedisDrill, RestartWithoutDataRefusesOlderRequests) {
    RedisServer server;
    const auto store = makeRedisNonceStore(optionsFor(server.port()));
    const auto fleetmate = makeRedisNonceStore(optionsFor(server.port()));
    const std::int64_t signedAt = wallClock() - 20;
    const std::string first = keyOf("lost", 0, 0);
    ASSERT_EQ(store->remember(entryFor(first, signedAt)).inserted, true);
    ASSERT_EQ(fleetmate->remember(entryFor(keyOf("lost", 0, 1), signedAt)).inserted, true);
    ASSERT_EQ(fleetmate->remember(entryFor(first, signedAt)).inserted, false);

    ASSERT_TRUE(server.restart());
    // The connection the restart broke answers nothing once; the next connects again and finds
    // the marker gone at its verifier's clock reading, `found`.
    const std::int64_t found = wallClock() + 5;
    std::optional<bool> fresh;
    for (int attempt = 0; attempt < 3 && !fresh; ++attempt) {
        fresh = store->remember(entryAt(keyOf("lost", 1, attempt), found, found)).inserted;
    }
    EXPECT_EQ(fresh, true);
    const TQNonceAnswer replay = store->remember(entryFor(first, signedAt));
    EXPECT_EQ(replay.inserted, std::nullopt);
    EXPECT_NE(replay.failure.find("the nonce store lost its data at "), std::string::npos)
        << replay.failure;
    EXPECT_NE(replay.failure.find(": requests signed before it are refused until "),
              std::string::npos);
    // One second before that moment is refused; the moment itself is not.
    EXPECT_EQ(store->remember(entryAt(keyOf("lost", 2, 0), found - 1, found)).inserted,
              std::nullopt);
    EXPECT_EQ(store->remember(entryAt(keyOf("lost", 2, 1), found, found)).inserted, true);

    // The other store of the fleet finds the marker set again by another, and refuses too.
    std::optional<bool> fleetmateFresh;
    for (int attempt = 0; attempt < 3 && !fleetmateFresh; ++attempt) {
        fleetmateFresh =
            fleetmate->remember(entryAt(keyOf("lost", 3, attempt), found, found)).inserted;
    }
    EXPECT_EQ(fleetmateFresh, true);
    EXPECT_EQ(fleetmate->remember(entryFor(first, signedAt)).inserted, std::nullopt);
    // insertIfNew has no timestamp to compare: it answers as before.
    EXPECT_EQ(store->insertIfNew(keyOf("lost", 4, 0), wallClock() + 60), true);
}

// While the server is down, sixteen threads keep asking for two seconds: the connects it sees
// stay few, because the pool backs off and tries one at a time.
TEST(RedisDrill, ConnectsBackOffWhileTheServerIsDown) {
    support::FakeRedis down([](const std::vector<std::string>&) { return std::string(); });
    const auto store = makeRedisNonceStore(optionsFor(down.port()));
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                answered += store->remember(entryFor(keyOf("storm", t, i), wallClock()))
                                .inserted.has_value();
                ++calls;
            }
        });
    }
    std::this_thread::sleep_for(milliseconds(2000));
    stop = true;
    for (std::thread& thread : threads) thread.join();
    std::printf("down for 2 s: %d connects for %d nonces\n", down.connections(), calls.load());
    EXPECT_EQ(answered.load(), 0);
    EXPECT_GE(down.connections(), 5);
    // Doubling from 10 ms to the cap of 250 ms: about 15 in two seconds.
    EXPECT_LE(down.connections(), 30);
}

// A pre-fork server: the parent uses the store, then forks eight workers that verify at once.
// Each child opens its own connections, so no child reads another's replies: every answer is
// right, and a nonce all of them see is accepted by one.
TEST(RedisDrill, ForkedChildrenOpenTheirOwnConnections) {
    RedisServer server;
    const auto store = makeRedisNonceStore(optionsFor(server.port()));
    const std::string label = keyOf("fork", 0, 0);
    ASSERT_EQ(store->remember(entryFor(label + "-parent", wallClock())).inserted, true);
    constexpr int kChildren = 8;
    constexpr int kEach = 500;
    constexpr int kShared = 100;
    int pipes[kChildren][2];
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        if (::pipe(pipes[c]) != 0) FAIL();
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(30);  // a child that hangs on replies meant for another is ended
            int wrong = 0;
            int sharedAccepted = 0;
            for (int i = 0; i < kEach; ++i) {
                const std::string own = label + "-" + std::to_string(c) + "-" + std::to_string(i);
                wrong += store->remember(entryFor(own, wallClock())).inserted != true;
                wrong += store->remember(entryFor(own, wallClock())).inserted != false;
                if (i < kShared) {
                    const std::string shared = label + "-shared-" + std::to_string(i);
                    const std::optional<bool> answer =
                        store->remember(entryFor(shared, wallClock())).inserted;
                    wrong += !answer.has_value();
                    sharedAccepted += answer == true;
                }
            }
            const int report[2] = {wrong, sharedAccepted};
            [[maybe_unused]] const ssize_t n = ::write(pipes[c][1], report, sizeof report);
            ::_exit(0);
        }
        ::close(pipes[c][1]);
        children.push_back(child);
    }
    int wrong = 0;
    int sharedAccepted = 0;
    for (int c = 0; c < kChildren; ++c) {
        int report[2] = {kEach, 0};
        EXPECT_EQ(::read(pipes[c][0], report, sizeof report), static_cast<ssize_t>(sizeof report));
        ::close(pipes[c][0]);
        wrong += report[0];
        sharedAccepted += report[1];
        int status = 0;
        ::waitpid(children[static_cast<std::size_t>(c)], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(sharedAccepted, kShared);
    // The parent's own connections still work after its children went.
    EXPECT_EQ(store->remember(entryFor(label + "-parent", wallClock())).inserted, false);
    EXPECT_EQ(store->remember(entryFor(label + "-after", wallClock())).inserted, true);
}

}  // namespace
}  // namespace tqoauth
