// The Redis nonce store against a real redis-server that the test starts on a free 127.0.0.1
// port, with no persistence, and stops. Exits 77 (skipped) when redis-server is missing or the
// library was built without Redis support.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeRedis.h"
#include "support/RedisServer.h"
#include "vectors/Credentials.h"

namespace tqoauth {
namespace {

using support::freePort;
using support::RedisServer;

TQSecretLookup lookup() {
    return [](std::string_view, TextView token) -> std::optional<TQVerifierSecrets> {
        return TQVerifierSecrets{"kd94hf93k423kf44",
                                 token ? Text("pfkkdhi9sl3r4s00") : std::nullopt, std::nullopt};
    };
}

URLRequest signedRequest() {
    TQURLRequestSigner signer(vectors::photosCredential());
    signer.setParameterNormalization(TQParameterNormalizationRFC5849);
    return *signer.signedURLRequestWithRequest(
        URLRequest(URL::parse("https://photos.example.net/photos?size=original")), std::nullopt,
        1700000000);
}

TQRequestVerifier verifierWith(std::shared_ptr<TQNonceStore> store) {
    TQRequestVerifier verifier(lookup(), std::move(store));
    verifier.setClock([] { return std::int64_t{1700000000}; });
    return verifier;
}

TEST(RedisNonceStore, RemembersAcrossProcessesAndFailsClosed) {
    const int port = freePort();
    const URLRequest request = signedRequest();
    {
        const RedisServer server(port);
        const auto store = makeRedisNonceStore("127.0.0.1", port, "tqoauth-test:");
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->insertIfNew("a", std::time(nullptr) + 60), true);
        EXPECT_EQ(store->insertIfNew("a", std::time(nullptr) + 60), false);
        EXPECT_EQ(store->insertIfNew("b\r\n*1\r\n$8\r\nFLUSHALL\r\n", std::time(nullptr) + 60),
                  true);
        EXPECT_EQ(store->insertIfNew("a", std::time(nullptr) + 60), false);  // nothing flushed

        // Four servers of a fleet, one process each, get the same request at once: one accepts.
        std::vector<pid_t> children;
        for (int i = 0; i < 4; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                const TQRequestVerifier verifier =
                    verifierWith(makeRedisNonceStore("127.0.0.1", port, "tqoauth-test:"));
                const TQVerification answer = verifier.verify(request);
                ::_exit(answer == TQVerification::Accepted        ? 0
                        : answer == TQVerification::ReplayedNonce ? 1
                                                                  : 2);
            }
            children.push_back(child);
        }
        int accepted = 0;
        int replayed = 0;
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++accepted;
            if (WIFEXITED(status) && WEXITSTATUS(status) == 1) ++replayed;
        }
        EXPECT_EQ(accepted, 1);
        EXPECT_EQ(replayed, 3);
    }
    // The server is gone: the verifier refuses rather than accept a possible replay, and works
    // again once a server is back.
    const auto store = makeRedisNonceStore("127.0.0.1", port, "tqoauth-test:");
    const TQRequestVerifier verifier = verifierWith(store);
    EXPECT_EQ(verifier.verify(signedRequest()), TQVerification::NonceStoreUnavailable);
    std::optional<RedisServer> again(std::in_place, port);
    EXPECT_EQ(verifier.verify(signedRequest()), TQVerification::Accepted);

    // The server restarts under the store's open connection: the call that finds the connection
    // broken refuses, the next connects again, and what it stores is remembered.
    again.reset();
    again.emplace(port);
    EXPECT_EQ(verifier.verify(signedRequest()), TQVerification::NonceStoreUnavailable);
    const URLRequest afterRestart = signedRequest();
    EXPECT_EQ(verifier.verify(afterRestart), TQVerification::Accepted);
    EXPECT_EQ(verifier.verify(afterRestart), TQVerification::ReplayedNonce);
}

// An entry as the verifier makes it: a window of 300 seconds after the timestamp.
struct Entry {
    std::string key;
    std::int64_t timestamp;
    std::int64_t now;
    [[nodiscard]] TQNonceEntry view() const {
        return {key, "consumer", timestamp, timestamp + 300, now};
    }
};

std::int64_t wallClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string uniqueKey(const std::string& label) {
    static std::atomic<unsigned> counter{0};
    return label + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

TQNonceAnswer rememberNow(TQNonceStore& store, const std::string& key) {
    return store.remember(Entry{key, wallClock(), wallClock()}.view());
}

TQRedisOptions optionsFor(int port) {
    TQRedisOptions options;
    options.port = port;
    options.keyPrefix = "tqoauth-test:";
    return options;
}

TEST(RedisAuthentication, PasswordOrACLUserAndTheCauseOfARefusal) {
    support::RedisServerOptions setup;
    setup.requirepass = "default-secret-1";
    setup.users = {{"alice", "on", ">alice-secret-2", "~*", "&*", "+@all"}};
    const RedisServer server(setup);
    struct Case {
        const char* name;
        Text username;
        Text password;
        std::optional<bool> inserted;
        std::string failure;
    };
    const Case kCases[] = {
        {"requirepass", std::nullopt, "default-secret-1", true, ""},
        {"ACL user", "alice", "alice-secret-2", true, ""},
        {"no password", std::nullopt, std::nullopt, std::nullopt,
         "authentication failed: the server asks for a password (NOAUTH Authentication "
         "required.)"},
        {"wrong password", std::nullopt, "wrong-secret-3", std::nullopt,
         "authentication failed (WRONGPASS invalid username-password pair or user is disabled.)"},
        {"ACL user, wrong password", "alice", "wrong-secret-4", std::nullopt,
         "authentication failed (WRONGPASS invalid username-password pair or user is disabled.)"},
        {"unknown user", "mallory", "alice-secret-2", std::nullopt,
         "authentication failed (WRONGPASS invalid username-password pair or user is disabled.)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TQRedisOptions options = optionsFor(server.port());
        options.username = c.username;
        options.password = c.password;
        const auto store = makeRedisNonceStore(options);
        const std::string key = uniqueKey("auth");
        const TQNonceAnswer first = rememberNow(*store, key);
        EXPECT_EQ(first.inserted, c.inserted);
        EXPECT_EQ(first.failure, c.failure);
        if (c.inserted) {
            EXPECT_EQ(rememberNow(*store, key).inserted, false);
        }
        std::string error;
        EXPECT_EQ(pingNonceStore(*store, &error), c.inserted.has_value());
        if (!c.inserted) {
            EXPECT_EQ(error, c.failure);
        }
    }
}

TEST(RedisUnixSocket, RemembersOverTheSocketOfAURL) {
    support::RedisServerOptions setup;
    setup.unixSocket = true;
    const RedisServer server(setup);
    const std::optional<TQRedisOptions> options =
        parseRedisURL("unix://" + server.socketPath() + "?db=3");
    ASSERT_TRUE(options.has_value());
    TQRedisOptions socketOnly = *options;
    socketOnly.port = freePort();  // nothing listens there: only the socket can answer
    const auto store = makeRedisNonceStore(socketOnly);
    const std::string key = uniqueKey("unix");
    EXPECT_EQ(rememberNow(*store, key).inserted, true);
    EXPECT_EQ(rememberNow(*store, key).inserted, false);
    const auto client = server.client();
    EXPECT_EQ(client->text({"SELECT", "3"}), "OK");
    EXPECT_EQ(client->text({"EXISTS", "tqoauth:nonce:" + key}), "1");
}

TEST(RedisDatabase, SelectKeepsDatabasesApart) {
    const RedisServer server;
    TQRedisOptions inOne = optionsFor(server.port());
    inOne.database = 1;
    TQRedisOptions inTwo = inOne;
    inTwo.database = 2;
    const auto one = makeRedisNonceStore(inOne);
    const auto two = makeRedisNonceStore(inTwo);
    const auto zero = makeRedisNonceStore(optionsFor(server.port()));
    const std::string key = uniqueKey("db");
    EXPECT_EQ(rememberNow(*one, key).inserted, true);
    EXPECT_EQ(rememberNow(*two, key).inserted, true);
    EXPECT_EQ(rememberNow(*one, key).inserted, false);
    EXPECT_EQ(rememberNow(*zero, key).inserted, true);
    const auto client = server.client();
    EXPECT_EQ(client->text({"SELECT", "1"}), "OK");
    EXPECT_EQ(client->text({"EXISTS", "tqoauth-test:" + key}), "1");
    EXPECT_EQ(client->text({"SELECT", "5"}), "OK");
    EXPECT_EQ(client->text({"EXISTS", "tqoauth-test:" + key}), "0");
}

// Sixteen threads through a pool of eight: every nonce answered, each shared one accepted once,
// the threads sending together through four connections, not one each.
TEST(RedisPool, SixteenThreadsShareFourConnections) {
    const RedisServer server;
    TQRedisOptions options = optionsFor(server.port());
    options.connections = 8;
    options.commandTimeout = std::chrono::milliseconds(5000);  // answers, not timings, here
    const auto store = makeRedisNonceStore(options);
    constexpr int kThreads = 16;
    constexpr int kShared = 300;
    const std::string shared = uniqueKey("shared");
    std::atomic<int> accepted{0};
    std::atomic<int> unanswered{0};
    std::atomic<int> wrong{0};
    std::atomic<int> mostClients{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kShared; ++i) {
                const std::string own =
                    shared + "-own-" + std::to_string(t) + "-" + std::to_string(i);
                const TQNonceAnswer mine = rememberNow(*store, own);
                if (!mine.inserted) ++unanswered;
                if (mine.inserted == false) ++wrong;
                const TQNonceAnswer answer = rememberNow(*store, shared + "-" + std::to_string(i));
                if (!answer.inserted) ++unanswered;
                if (answer.inserted == true) ++accepted;
            }
        });
    }
    const auto client = server.client();
    for (int probe = 0; probe < 20; ++probe) {
        const std::string info = client->text({"INFO", "clients"});
        const std::size_t at = info.find("connected_clients:");
        if (at != std::string::npos) {
            const int clients = std::atoi(info.c_str() + at + 18) - 1;  // less this client
            mostClients = std::max(mostClients.load(), clients);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(unanswered.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(accepted.load(), kShared);
    EXPECT_LE(mostClients.load(), 4);
    EXPECT_GE(mostClients.load(), 2);  // the threads did not all queue behind one
}

// A thread that stopped waiting leaves the connection to the others: its reply, when it comes,
// goes to no one, and the next thread reads its own replies after it.
TEST(RedisPool, ALateReplyGoesToNoOtherThread) {
    support::FakeRedis fake([](const std::vector<std::string>& command) {
        if (command[0] == "INFO") return support::FakeRedis::bulk("redis_version:7.0.15\r\n");
        if (command[0] == "EVAL") return std::string(":1\r\n");
        if (command[0] == "SET" && command[1] == "tqoauth-test:slow") {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return support::FakeRedis::status("OK");
        }
        if (command[0] == "SET" && command[1] == "tqoauth-test:seen") return std::string("$-1\r\n");
        return support::FakeRedis::status("OK");  // the marker's SET NX and GET
    });
    TQRedisOptions options = optionsFor(fake.port());
    options.connections = 1;
    options.commandTimeout = std::chrono::milliseconds(200);
    const auto store = makeRedisNonceStore(options);
    ASSERT_EQ(rememberNow(*store, "warm").inserted, true);
    EXPECT_EQ(rememberNow(*store, "slow").failure, "timed out");
    // The late OK of "slow" is there first, and must not count for "seen".
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const TQNonceAnswer seen = rememberNow(*store, "seen");
    EXPECT_EQ(seen.failure, "");
    EXPECT_EQ(seen.inserted, false);
    EXPECT_EQ(fake.connections(), 1);
}

// A pool of 0 connections is a pool of one: four threads are answered through one connection.
TEST(RedisPool, NoConnectionsCountsAsOne) {
    const RedisServer server;
    TQRedisOptions options = optionsFor(server.port());
    options.connections = 0;
    options.commandTimeout = std::chrono::milliseconds(2000);
    const auto store = makeRedisNonceStore(options);
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                // A thread left without an answer stops, rather than wait again.
                if (rememberNow(*store, uniqueKey("one")).inserted != true) return;
                ++accepted;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(accepted.load(), 400);
    const std::string clients = server.client()->text({"INFO", "clients"});
    EXPECT_EQ(std::atoi(clients.c_str() + clients.find("connected_clients:") + 18), 2);  // and ours
}

// A restarted server has closed every connection of the pool: the first nonce to find that
// out has no answer, and the idle connections go with it, so the next nonce connects again
// rather than try another closed one.
TEST(RedisPool, ARestartCostsOneAnswerNotOnePerConnection) {
    RedisServer server;
    const auto store = makeRedisNonceStore(optionsFor(server.port()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) (void)rememberNow(*store, uniqueKey("warm"));
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string clients = server.client()->text({"INFO", "clients"});
    ASSERT_GE(std::atoi(clients.c_str() + clients.find("connected_clients:") + 18), 3);
    ASSERT_TRUE(server.restart());
    EXPECT_EQ(rememberNow(*store, uniqueKey("after")).inserted, std::nullopt);
    EXPECT_EQ(rememberNow(*store, uniqueKey("after")).inserted, true);
}

// The key lives until the nonce's own timestamp plus the window plus the skew allowance, by
// Redis's clock, whatever the verifier's clock said.
TEST(RedisExpiry, SetsExatFromTheNoncesOwnTimestamp) {
    const RedisServer server;
    const auto store = makeRedisNonceStore(optionsFor(server.port()));
    const auto client = server.client();
    struct Case {
        const char* name;
        std::int64_t age;          // how long before now the request was signed
        std::int64_t clockOffset;  // the verifier's clock against the real one
    };
    const Case kCases[] = {
        {"signed now", 0, 0},
        {"signed 100 s ago", 100, 0},
        {"signed 250 s ahead of the verifier's clock", -250, 0},
        {"verifier clock 3 hours behind", 100, -10800},
        {"verifier clock 40 s ahead", 0, 40},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string key = uniqueKey("ttl");
        const std::int64_t now = wallClock();
        ASSERT_EQ(store->remember(Entry{key, now - c.age, now + c.clockOffset}.view()).inserted,
                  true);
        const long long ttl = std::atoll(client->text({"TTL", "tqoauth-test:" + key}).c_str());
        const long long expected = (now - c.age) + 300 + 60 - wallClock();
        EXPECT_GE(ttl, expected - 2);
        EXPECT_LE(ttl, expected);
        // EXPIRETIME (Redis 7) gives the absolute moment: the EXAT the store sent.
        EXPECT_EQ(client->text({"EXPIRETIME", "tqoauth-test:" + key}),
                  std::to_string(now - c.age + 300 + 60));
    }
}

// A server before 6.2 has no EXAT: a relative EX, from the verifier's clock, with the allowance.
TEST(RedisExpiry, SetsRelativeExOnRedisBeforeSixPointTwo) {
    support::FakeRedis fake([](const std::vector<std::string>& command) {
        if (command[0] == "INFO")
            return support::FakeRedis::bulk("# Server\r\nredis_version:6.0.16\r\n");
        if (command[0] == "SET" && command[1] == "tqoauth-test:started")
            return support::FakeRedis::status("OK");
        if (command[0] == "GET") return support::FakeRedis::bulk("1700000000 x");
        return support::FakeRedis::status("OK");
    });
    const auto store = makeRedisNonceStore(optionsFor(fake.port()));
    EXPECT_EQ(store->remember(Entry{"k", 1700000000, 1700000100}.view()).inserted, true);
    std::vector<std::string> set;
    for (const std::vector<std::string>& command : fake.commands()) {
        if (command[0] == "SET" && command[1] == "tqoauth-test:k") set = command;
    }
    ASSERT_EQ(set.size(), 6U);
    EXPECT_EQ(set[3], "NX");
    EXPECT_EQ(set[4], "EX");
    EXPECT_EQ(set[5], "260");  // 1700000000 + 300 + 60 - 1700000100
}

// A connection's first commands wait no longer than the time left to them, however short: with
// a connect timeout of a few milliseconds, the handshake's socket timeout is those milliseconds,
// not none at all, while the server takes a second to answer.
TEST(RedisTimeouts, AHandshakeWaitsNoLongerThanTheConnectTimeout) {
    support::FakeRedis slow([](const std::vector<std::string>&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return support::FakeRedis::bulk("# Server\r\nredis_version:7.0.15\r\n");
    });
    for (const int connectMilliseconds : {3, 19, 20, 100}) {
        SCOPED_TRACE(connectMilliseconds);
        TQRedisOptions options = optionsFor(slow.port());
        options.connectTimeout = std::chrono::milliseconds(connectMilliseconds);
        options.commandTimeout = std::chrono::milliseconds(300);
        const auto store = makeRedisNonceStore(options);
        const auto sent = std::chrono::steady_clock::now();
        const TQNonceAnswer answer = store->remember(Entry{"k", 1700000000, 1700000000}.view());
        const auto waited = std::chrono::steady_clock::now() - sent;
        EXPECT_EQ(answer.inserted, std::nullopt);
        EXPECT_EQ(answer.failure, "timed out");
        EXPECT_LE(waited, std::chrono::milliseconds(connectMilliseconds + 150));
    }
}

// Each failure's cause, as the verifier's detail will show it.
TEST(RedisCauses, NameEachFailure) {
    support::FakeRedis cluster([](const std::vector<std::string>& command) {
        if (command[0] == "INFO") return support::FakeRedis::bulk("redis_version:7.0.15\r\n");
        return support::FakeRedis::error("MOVED 3999 127.0.0.1:6381");
    });
    support::FakeRedis hangsUp([](const std::vector<std::string>&) { return std::string(); });
    support::RedisServerOptions replicaSetup;
    replicaSetup.extra = {"--replicaof", "127.0.0.1", std::to_string(freePort())};
    const RedisServer replica(replicaSetup);
    support::RedisServerOptions fullSetup;
    fullSetup.extra = {"--maxmemory", "1", "--maxmemory-policy", "noeviction"};
    const RedisServer full(fullSetup);
    struct Case {
        const char* name;
        int port;
        std::string failure;
    };
    const Case kCases[] = {
        {"nothing listens", freePort(), "connection refused"},
        {"hangs up", hangsUp.port(), "the server closed the connection"},
        {"a replica", replica.port(), "READONLY: the server is a replica"},
        {"Redis Cluster", cluster.port(),
         "MOVED 3999 127.0.0.1:6381: Redis Cluster is not supported"},
        {"out of memory", full.port(), "out of memory (OOM): Redis is at its maxmemory"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto store = makeRedisNonceStore(optionsFor(c.port));
        const TQNonceAnswer answer = rememberNow(*store, uniqueKey("cause"));
        EXPECT_EQ(answer.inserted, std::nullopt);
        EXPECT_EQ(answer.failure, c.failure);
    }
}

// With replicas to acknowledge, a nonce counts only once WAIT says they have it: alone, the
// primary gives no answer, and the nonce is deleted again so that the same request can pass
// once a replica acknowledges.
TEST(RedisWait, RemembersOnlyWhatReplicasAcknowledged) {
    support::RedisServerOptions primarySetup;
    primarySetup.extra = {"--repl-diskless-sync-delay", "0"};  // a replica syncs at once
    const RedisServer primary(primarySetup);
    TQRedisOptions options = optionsFor(primary.port());
    options.replicasToAcknowledge = 1;
    // WAIT gets three quarters of it: room for a replica's acknowledgement on a busy machine.
    options.commandTimeout = std::chrono::milliseconds(2000);
    const auto store = makeRedisNonceStore(options);
    const Entry alone{uniqueKey("wait"), wallClock(), wallClock()};
    const TQNonceAnswer unacknowledged = store->remember(alone.view());
    EXPECT_EQ(unacknowledged.inserted, std::nullopt);
    EXPECT_EQ(unacknowledged.failure.rfind("0 of 1 replicas acknowledged within ", 0), 0U)
        << unacknowledged.failure;

    support::RedisServerOptions replicaSetup;
    replicaSetup.extra = {"--replicaof", "127.0.0.1", std::to_string(primary.port())};
    const RedisServer replica(replicaSetup);
    const auto replicaClient = replica.client();
    const auto primaryClient = primary.client();
    bool synced = false;
    for (int attempt = 0; attempt < 2000 && !synced; ++attempt) {
        // Synced as both see it: the replica's link up, and the primary streaming to it.
        synced =
            replicaClient->text({"INFO", "replication"}).find("master_link_status:up") !=
                std::string::npos &&
            primaryClient->text({"INFO", "replication"}).find("state=online") != std::string::npos;
        if (!synced) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(synced);
    EXPECT_EQ(store->remember(alone.view()).inserted, true);  // not taken for a replay
    const Entry acknowledged{uniqueKey("wait"), wallClock(), wallClock()};
    EXPECT_EQ(store->remember(acknowledged.view()).inserted, true);
    EXPECT_EQ(replicaClient->text({"EXISTS", "tqoauth-test:" + acknowledged.key}), "1");
    EXPECT_EQ(store->remember(acknowledged.view()).inserted, false);
}

TEST(PingNonceStore, AnswersAndWarnsOfWhatLetsReplaysThrough) {
    support::FakeRedis cluster([](const std::vector<std::string>& command) {
        if (command[0] == "INFO") return support::FakeRedis::bulk("redis_version:7.0.15\r\n");
        if (command[0] == "ROLE") return std::string("*3\r\n$6\r\nmaster\r\n:0\r\n*0\r\n");
        return support::FakeRedis::error("MOVED 12 127.0.0.1:7002");
    });
    const std::string lru =
        "maxmemory-policy is allkeys-lru: when memory fills Redis evicts nonces, and their "
        "replays pass (noeviction or a volatile-* policy keeps them)";
    const std::string nothing =
        "the server persists nothing (no AOF, no RDB save points): a restart forgets every "
        "nonce, and requests signed before it are refused for one window";
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        bool persist;
        bool answers;
        std::string report;
    };
    const Case kCases[] = {
        {"noeviction with RDB", {"--maxmemory-policy", "noeviction"}, true, true, ""},
        {"volatile-lru with AOF",
         {"--maxmemory-policy", "volatile-lru", "--appendonly", "yes"},
         false,
         true,
         ""},
        {"allkeys-lru with RDB", {"--maxmemory-policy", "allkeys-lru"}, true, true, lru},
        {"noeviction, no persistence", {"--maxmemory-policy", "noeviction"}, false, true, nothing},
        {"allkeys-random, no persistence",
         {"--maxmemory-policy", "allkeys-random"},
         false,
         true,
         "maxmemory-policy is allkeys-random: when memory fills Redis evicts nonces, and their "
         "replays pass (noeviction or a volatile-* policy keeps them); " +
             nothing},
        {"a replica",
         {"--replicaof", "127.0.0.1", std::to_string(freePort())},
         true,
         false,
         "the server is not a primary (ROLE slave)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        support::RedisServerOptions setup;
        setup.extra = c.extra;
        setup.persist = c.persist;
        const RedisServer server(setup);
        const auto store = makeRedisNonceStore(optionsFor(server.port()));
        std::string report = "untouched";
        EXPECT_EQ(pingNonceStore(*store, &report), c.answers);
        EXPECT_EQ(report, c.report);
    }
    {
        SCOPED_TRACE("Redis Cluster");
        const auto store = makeRedisNonceStore(optionsFor(cluster.port()));
        std::string report;
        EXPECT_EQ(pingNonceStore(*store, &report), false);
        EXPECT_EQ(report, "MOVED 12 127.0.0.1:7002: Redis Cluster is not supported");
    }
    {
        SCOPED_TRACE("down");
        const auto store = makeRedisNonceStore(optionsFor(freePort()));
        std::string report;
        EXPECT_EQ(pingNonceStore(*store, &report), false);
        EXPECT_EQ(report, "connection refused");
    }
    {
        SCOPED_TRACE("not Redis");
        const auto store = makeMemoryNonceStore();
        std::string report = "untouched";
        EXPECT_EQ(pingNonceStore(*store, &report), true);
        EXPECT_EQ(report, "");
        EXPECT_EQ(pingNonceStore(*store), true);
    }
}

}  // namespace
}  // namespace tqoauth

int main(int argc, char** argv) {
    if (const char* cannotRun = tqoauth::support::whyRedisTestsCannotRun()) {
        std::printf("%s: skipped\n", cannotRun);
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
