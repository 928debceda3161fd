// Redis Sentinel against real servers the test starts on free 127.0.0.1 ports, each in a
// temporary directory: a primary and its replica, both with a password, and three sentinels
// that watch them (quorum 2, down after 500 ms). The primary is found through the sentinels, and
// followed by the Redis nonce store when a failover replaces it. Exits 77 (skipped) when
// redis-server or redis-sentinel is missing or the library was built without Redis support.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/RedisServer.h"
#include "verify/redis/SentinelDiscovery.h"

namespace tqoauth {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using support::freePort;
using support::RedisClient;
using support::RedisReply;
using support::RedisServer;
using support::RedisServerOptions;

constexpr const char* kRedisSentinel = "/usr/bin/redis-sentinel";
constexpr const char* kMaster = "drill";
constexpr const char* kPassword = "primary-secret-7f3a";
constexpr const char* kUser = "verifier";  // an ACL user beside the default one
constexpr const char* kUserPassword = "user-secret-91d0";

std::string endpoint(int port) { return "127.0.0.1:" + std::to_string(port); }

// The value of `field` in a reply of alternating names and values (SENTINEL master, INFO's
// lines are read by `infoField`).
std::string fieldOf(const RedisReply& reply, const std::string& field) {
    for (std::size_t i = 0; i + 1 < reply.elements.size(); i += 2) {
        if (reply.elements[i].text == field) return reply.elements[i + 1].text;
    }
    return {};
}

std::string infoField(const std::string& info, const std::string& field) {
    const std::size_t start = info.find(field + ":");
    if (start == std::string::npos) return {};
    const std::size_t value = start + field.size() + 1;
    return info.substr(value, info.find("\r\n", value) - value);
}

// Waits at most `limit` for `ready`, checking every 50 ms.
template <typename Ready>
bool waitFor(milliseconds limit, Ready ready) {
    const auto deadline = steady_clock::now() + limit;
    while (!ready()) {
        if (steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
}

// A redis-sentinel of the test's own, watching `kMaster` at 127.0.0.1:`primaryPort`.
class Sentinel {
public:
    explicit Sentinel(int primaryPort) : _port(freePort()) {
        char directory[] = "/tmp/tqoauth-sentinel-XXXXXX";
        if (::mkdtemp(directory) != nullptr) _directory = directory;
        const std::string config = _directory + "/sentinel.conf";
        std::ofstream(config) << "port " << _port << "\nbind 127.0.0.1\ndir " << _directory
                              << "\nlogfile " << _directory << "/sentinel.log\n"
                              << "sentinel monitor " << kMaster << " 127.0.0.1 " << primaryPort
                              << " 2\nsentinel auth-pass " << kMaster << " " << kPassword
                              << "\nsentinel down-after-milliseconds " << kMaster << " 500\n"
                              << "sentinel failover-timeout " << kMaster << " 3000\n"
                              << "sentinel parallel-syncs " << kMaster << " 1\n";
        _pid = ::fork();
        if (_pid == 0) {
            ::execl(kRedisSentinel, kRedisSentinel, config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        waitFor(milliseconds(5000), [this] { return support::accepts(_port); });
    }
    ~Sentinel() {
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        const std::string command = "rm -rf '" + _directory + "'";
        [[maybe_unused]] const int ignored = std::system(command.c_str());
    }
    Sentinel(const Sentinel&) = delete;
    Sentinel& operator=(const Sentinel&) = delete;

    [[nodiscard]] int port() const { return _port; }
    // What this sentinel says of the master, as SENTINEL master gives it.
    [[nodiscard]] RedisReply master() const {
        RedisClient client(support::connectTo(_port));
        return client.command({"SENTINEL", "master", kMaster}).value_or(RedisReply{});
    }
    // The port this sentinel gives for the master's address; 0 when it gives none.
    [[nodiscard]] int primaryPort() const {
        RedisClient client(support::connectTo(_port));
        const std::optional<RedisReply> reply =
            client.command({"SENTINEL", "get-master-addr-by-name", kMaster});
        if (!reply || reply->elements.size() != 2) return 0;
        return std::atoi(reply->elements[1].text.c_str());
    }

private:
    int _port;
    std::string _directory;
    pid_t _pid = -1;
};

RedisServerOptions serverOptions(std::optional<int> primaryPort) {
    RedisServerOptions options;
    options.requirepass = kPassword;
    options.users = {{kUser, "on", std::string(">") + kUserPassword, "~*", "&*", "+@all"}};
    options.extra = {"--masterauth", kPassword};
    if (primaryPort) {
        options.extra.insert(options.extra.end(),
                             {"--replicaof", "127.0.0.1", std::to_string(*primaryPort)});
    }
    return options;
}

// A primary, its replica and three sentinels that know both and each other.
class SentinelCluster {
public:
    SentinelCluster()
        : _primary(std::make_unique<RedisServer>(serverOptions(std::nullopt))),
          _replica(std::make_unique<RedisServer>(serverOptions(_primary->port()))) {
        for (int i = 0; i < 3; ++i) _sentinels.push_back(std::make_unique<Sentinel>(port(0)));
    }

    // Whether the replica copies the primary and every sentinel knows the replica and the other
    // two sentinels, within 20 seconds (sentinels announce themselves every two).
    bool ready() {
        return waitFor(milliseconds(20000), [this] {
            if (!replicaInSync(*_replica)) return false;
            for (const auto& sentinel : _sentinels) {
                const RedisReply master = sentinel->master();
                if (fieldOf(master, "num-slaves") != "1" ||
                    fieldOf(master, "num-other-sentinels") != "2") {
                    return false;
                }
            }
            return true;
        });
    }

    static bool replicaInSync(const RedisServer& server) {
        const std::string info = server.client()->text({"INFO", "replication"});
        return infoField(info, "role") == "slave" && infoField(info, "master_link_status") == "up";
    }

    // 0: the primary; 1: the replica, as the cluster started.
    [[nodiscard]] int port(int server) const {
        return server == 0 ? _primary->port() : _replica->port();
    }
    RedisServer& primary() { return *_primary; }
    RedisServer& replica() { return *_replica; }
    [[nodiscard]] int sentinelPort(std::size_t i) const { return _sentinels[i]->port(); }
    [[nodiscard]] const Sentinel& sentinel(std::size_t i) const { return *_sentinels[i]; }

    [[nodiscard]] TQRedisOptions options() const {
        TQRedisOptions options;
        for (const auto& sentinel : _sentinels) {
            options.sentinels.emplace_back("127.0.0.1", sentinel->port());
        }
        options.sentinelMaster = kMaster;
        options.password = kPassword;
        return options;
    }

private:
    std::unique_ptr<RedisServer> _primary;
    std::unique_ptr<RedisServer> _replica;
    std::vector<std::unique_ptr<Sentinel>> _sentinels;
};

// A listening socket that is never accepted from: connections complete in the kernel's
// backlog and no answer ever comes, as from a sentinel that hangs.
class SilentListener {
public:
    SilentListener() { _fd = support::listenOnLoopback(16, _port); }
    ~SilentListener() { ::close(_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    [[nodiscard]] int port() const { return _port; }

protected:
    int _fd = -1;
    int _port = 0;
};

// A sentinel that has not seen a failover: it names 127.0.0.1 and `portText` as the master's
// address to every command.
class StaleSentinel : public SilentListener {
public:
    explicit StaleSentinel(int port) : StaleSentinel(std::to_string(port)) {}
    explicit StaleSentinel(const std::string& portText) {
        _reply = "*2\r\n$9\r\n127.0.0.1\r\n$" + std::to_string(portText.size()) + "\r\n" +
                 portText + "\r\n";
        _thread = std::thread([this] { serve(); });
    }
    ~StaleSentinel() {
        _stop = true;
        _thread.join();
    }
    StaleSentinel(const StaleSentinel&) = delete;
    StaleSentinel& operator=(const StaleSentinel&) = delete;

private:
    void serve() {
        while (!_stop) {
            pollfd ready{_fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) != 1) continue;
            const int client = ::accept(_fd, nullptr, nullptr);
            if (client < 0) continue;
            pollfd request{client, POLLIN, 0};
            char buffer[512];
            if (::poll(&request, 1, 2000) == 1 && ::recv(client, buffer, sizeof buffer, 0) > 0) {
                [[maybe_unused]] const ssize_t sent =
                    ::send(client, _reply.data(), _reply.size(), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    std::string _reply;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

class RedisSentinel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cluster = new SentinelCluster();
        clusterReady = cluster->ready();
    }
    static void TearDownTestSuite() {
        delete cluster;
        cluster = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(clusterReady) << "the sentinels never saw the replica"; }

    static SentinelCluster* cluster;
    static bool clusterReady;
};
SentinelCluster* RedisSentinel::cluster = nullptr;
bool RedisSentinel::clusterReady = false;

TEST_F(RedisSentinel, AsksEachSentinelInTurnForAPrimary) {
    const SilentListener silent;
    const StaleSentinel stale(cluster->port(1));
    // Ports at the ends of the range and one past each; nothing listens on 1 and 65535.
    const StaleSentinel port0("0"), port1("1"), port65535("65535"), port65536("65536");
    const StaleSentinel portMinus1("-1"), notAPort("63x9");
    const StaleSentinel namingASentinel(cluster->sentinelPort(2));
    const int dead = freePort();
    const int dead2 = freePort();
    const int primary = cluster->port(0);
    const int replica = cluster->port(1);
    const std::string s0 = endpoint(cluster->sentinelPort(0));
    const std::string stalePart =
        endpoint(replica) + " (named by " + endpoint(stale.port()) + ") is not a primary";
    struct Case {
        const char* name;
        std::vector<int> sentinels;
        std::string master;
        Text password;
        int expectedPort;  // 0: none found
        std::string expectedFailure;
        Text username = std::nullopt;
        bool failureIsPrefix = false;  // for Redis's own words, which end differently by version
    };
    const Case kCases[] = {
        {"three sentinels",
         {cluster->sentinelPort(0), cluster->sentinelPort(1), cluster->sentinelPort(2)},
         kMaster,
         kPassword,
         primary,
         ""},
        {"a dead first sentinel is skipped",
         {dead, cluster->sentinelPort(1)},
         kMaster,
         kPassword,
         primary,
         ""},
        {"a sentinel that never answers is skipped",
         {silent.port(), cluster->sentinelPort(2)},
         kMaster,
         kPassword,
         primary,
         ""},
        {"a stale sentinel's replica is passed over",
         {stale.port(), cluster->sentinelPort(0)},
         kMaster,
         kPassword,
         primary,
         ""},
        {"only a stale sentinel",
         {stale.port()},
         kMaster,
         kPassword,
         0,
         "no primary found for master \"drill\": " + stalePart + " (ROLE says slave)"},
        {"an unknown master",
         {cluster->sentinelPort(0), dead},
         "elsewhere",
         kPassword,
         0,
         "sentinels do not know master \"elsewhere\": " + s0 + " knows no such master, " +
             endpoint(dead) + " Connection refused"},
        {"every sentinel down",
         {dead, dead2},
         kMaster,
         kPassword,
         0,
         "no sentinel answered: " + endpoint(dead) + " Connection refused, " + endpoint(dead2) +
             " Connection refused"},
        {"the only sentinel never answers",
         {silent.port()},
         kMaster,
         kPassword,
         0,
         "no sentinel answered: " + endpoint(silent.port()) + " timed out"},
        {"no sentinels", {}, kMaster, kPassword, 0, "no sentinels given"},
        // The primary is asked ROLE with the options' credentials.
        {"a wrong password",
         {cluster->sentinelPort(0)},
         kMaster,
         Text("not-it-5b2c"),
         0,
         "no primary found for master \"drill\": " + endpoint(primary) + " (named by " + s0 +
             ") authentication refused (WRONGPASS invalid username-password pair or user is "
             "disabled.)"},
        {"no password",
         {cluster->sentinelPort(0)},
         kMaster,
         std::nullopt,
         0,
         "no primary found for master \"drill\": " + endpoint(primary) + " (named by " + s0 +
             ") NOAUTH Authentication required."},
        {"a sentinel naming port 0",
         {port0.port()},
         kMaster,
         kPassword,
         0,
         "sentinels do not know master \"drill\": " + endpoint(port0.port()) + " gave no address"},
        {"a sentinel naming port 1",
         {port1.port()},
         kMaster,
         kPassword,
         0,
         "no primary found for master \"drill\": 127.0.0.1:1 (named by " + endpoint(port1.port()) +
             ") Connection refused"},
        {"a sentinel naming port 65535",
         {port65535.port()},
         kMaster,
         kPassword,
         0,
         "no primary found for master \"drill\": 127.0.0.1:65535 (named by " +
             endpoint(port65535.port()) + ") Connection refused"},
        {"a sentinel naming port 65536",
         {port65536.port()},
         kMaster,
         kPassword,
         0,
         "sentinels do not know master \"drill\": " + endpoint(port65536.port()) +
             " gave no address"},
        {"a sentinel naming port -1",
         {portMinus1.port()},
         kMaster,
         kPassword,
         0,
         "sentinels do not know master \"drill\": " + endpoint(portMinus1.port()) +
             " gave no address"},
        {"a sentinel naming no number",
         {notAPort.port()},
         kMaster,
         kPassword,
         0,
         "sentinels do not know master \"drill\": " + endpoint(notAPort.port()) +
             " gave no address"},
        {"a Redis that is no sentinel",
         {primary},
         kMaster,
         kPassword,
         0,
         "sentinels do not know master \"drill\": " + endpoint(primary) +
             " answered ERR unknown command 'SENTINEL'",
         std::nullopt,
         true},
        {"a stale sentinel naming a sentinel",
         {namingASentinel.port()},
         kMaster,
         std::nullopt,
         0,
         "no primary found for master \"drill\": " + endpoint(cluster->sentinelPort(2)) +
             " (named by " + endpoint(namingASentinel.port()) +
             ") is not a primary (ROLE says sentinel)"},
        {"an ACL user", {cluster->sentinelPort(0)}, kMaster, kUserPassword, primary, "", kUser},
        {"an ACL user's password for the default user",
         {cluster->sentinelPort(0)},
         kMaster,
         kUserPassword,
         0,
         "no primary found for master \"drill\": " + endpoint(primary) + " (named by " + s0 +
             ") authentication refused (WRONGPASS invalid username-password pair or user is "
             "disabled.)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TQRedisOptions options;
        for (const int port : c.sentinels) options.sentinels.emplace_back("127.0.0.1", port);
        options.sentinelMaster = c.master;
        options.username = c.username;
        options.password = c.password;
        options.connectTimeout = milliseconds(300);
        options.commandTimeout = milliseconds(300);
        std::string failure = "left from before";
        const auto started = steady_clock::now();
        const std::optional<detail::RedisAddress> address = detail::askSentinelsForPrimary(
            options, steady_clock::now() + std::chrono::seconds(10), failure);
        // Each sentinel that hangs costs one command timeout, not more.
        EXPECT_LT(steady_clock::now() - started, milliseconds(2000));
        EXPECT_EQ(address ? address->port : 0, c.expectedPort);
        EXPECT_EQ(address ? address->host : "", c.expectedPort == 0 ? "" : "127.0.0.1");
        EXPECT_EQ(c.failureIsPrefix ? failure.substr(0, c.expectedFailure.size()) : failure,
                  c.expectedFailure);
        EXPECT_EQ(failure.find("not-it-5b2c"), std::string::npos);
        EXPECT_EQ(failure.find(kUserPassword), std::string::npos);
    }
}

// Discovery ends at the nonce's deadline however long the sentinels' timeouts, and names the
// sentinels it did not ask: three silent ones at 1,000 ms each would take 3 s.
TEST(RedisSentinelDiscovery, EndsAtTheDeadline) {
    const SilentListener first;
    const SilentListener second;
    const SilentListener third;
    TQRedisOptions options;
    for (const SilentListener* sentinel : {&first, &second, &third}) {
        options.sentinels.emplace_back("127.0.0.1", sentinel->port());
    }
    options.sentinelMaster = kMaster;
    options.connectTimeout = milliseconds(1000);
    options.commandTimeout = milliseconds(1000);
    std::string failure;
    const auto started = steady_clock::now();
    EXPECT_FALSE(detail::askSentinelsForPrimary(options, started + milliseconds(500), failure));
    const auto took = steady_clock::now() - started;
    EXPECT_GE(took, milliseconds(450));
    EXPECT_LT(took, milliseconds(800));
    EXPECT_EQ(failure, "no sentinel answered: " + endpoint(first.port()) + " timed out, " +
                           endpoint(second.port()) + " not asked: out of time");
}

// What a failover under load did to the store's answers.
struct DrillFigures {
    long long acknowledgedBefore = 0;  // nonces remembered before the primary went
    long long acknowledgedAfter = 0;
    long long refused = 0;        // no answer: NonceStoreUnavailable for a verifier
    long long seenBefore = 0;     // "replayed" for a nonce never sent before: wrong
    long long acceptedAgain = 0;  // acknowledged nonces remembered anew after the failover
    long long replayRefused = 0;  // acknowledged nonces the new primary knew
    long long replayUnanswered = 0;
    milliseconds promoted{0};  // from the fault until every sentinel names the replica
    milliseconds recovery{0};  // from the fault to the first nonce remembered after a refusal
    int primaryAfter = 0;      // the port the sentinels name at the end
    std::vector<std::string> causes;        // the distinct causes of refusals
    std::vector<std::string> replayCauses;  // and of acknowledged nonces sent again, unanswered
};

enum class Fault { KillPrimary, Switchover };

// Four threads remember new nonces through a store that finds the primary with the sentinels;
// after a second of that the primary is killed (and, once the sentinels promoted the replica,
// started again, to come back as the new primary's replica) or handed over with SENTINEL
// failover. The load goes on until nonces have been remembered for a second after the fault,
// at most 25 seconds; then every acknowledged nonce is sent again.
DrillFigures failoverUnderLoad(SentinelCluster& cluster, int replicasToAcknowledge, Fault fault) {
    TQRedisOptions options = cluster.options();
    options.replicasToAcknowledge = replicasToAcknowledge;
    options.connections = 4;
    options.connectTimeout = milliseconds(300);
    options.commandTimeout = milliseconds(500);
    const std::shared_ptr<TQNonceStore> store = makeRedisNonceStore(options);

    struct Acknowledged {
        std::string key;
        std::int64_t timestamp;
        steady_clock::time_point at;
    };
    std::mutex mutex;
    DrillFigures figures;
    std::vector<Acknowledged> acknowledged;
    std::atomic<bool> stop{false};
    std::optional<steady_clock::time_point> faultAt;
    std::optional<steady_clock::time_point> firstRefusal;
    std::optional<steady_clock::time_point> lastRefusal;
    const auto since = [](steady_clock::time_point start) {
        return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    };
    const auto remember = [&store](const std::string& key, std::int64_t timestamp) {
        TQNonceEntry entry;
        entry.key = key;
        entry.consumerKey = "drill-consumer";
        entry.timestamp = timestamp;
        entry.expiresAt = timestamp + 300;
        entry.now = std::time(nullptr);
        return store->remember(entry);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (long long n = 0; !stop; ++n) {
                const std::string key = "thread" + std::to_string(t) + "-" + std::to_string(n);
                const std::int64_t timestamp = std::time(nullptr);
                const TQNonceAnswer answer = remember(key, timestamp);
                const auto at = steady_clock::now();
                const std::lock_guard<std::mutex> lock(mutex);
                if (answer.inserted == true) {
                    acknowledged.push_back({key, timestamp, at});
                } else if (answer.inserted == false) {
                    ++figures.seenBefore;
                } else {
                    ++figures.refused;
                    if (faultAt && !firstRefusal) firstRefusal = at;
                    lastRefusal = at;
                    if (figures.causes.size() < 8 &&
                        std::find(figures.causes.begin(), figures.causes.end(), answer.failure) ==
                            figures.causes.end()) {
                        figures.causes.push_back(answer.failure);
                    }
                    // A store without an answer is asked again soon, as clients retry.
                    std::this_thread::sleep_for(milliseconds(1));
                }
            }
        });
    }
    std::this_thread::sleep_for(milliseconds(1000));
    // The replica stops reading for the last 400 ms of the primary's life, while a writer of
    // 64 KB values fills the replication stream, so that the nonces of that time are still in
    // the primary's own buffer when it dies: a replica that lags, as one does under load.
    std::atomic<bool> filling{true};
    std::thread filler;
    if (fault == Fault::KillPrimary) {
        cluster.replica().pause();
        filler = std::thread([&cluster, &filling] {
            const std::unique_ptr<RedisClient> client = cluster.primary().client();
            const std::string value(65536, 'f');
            while (filling && client->command({"SET", "filler", value})) {
            }
        });
        std::this_thread::sleep_for(milliseconds(400));
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        faultAt = steady_clock::now();
    }
    const int replica = cluster.port(1);
    const auto promoted = [&cluster, replica] {
        for (std::size_t i = 0; i < 3; ++i) {
            if (cluster.sentinel(i).primaryPort() != replica) return false;
        }
        return true;
    };
    if (fault == Fault::KillPrimary) {
        cluster.primary().kill();
        filling = false;
        filler.join();
        cluster.replica().resume();
        if (waitFor(milliseconds(15000), promoted)) {
            figures.promoted = since(*faultAt);
            cluster.primary().start();
        }
    } else {
        RedisClient client(support::connectTo(cluster.sentinelPort(0)));
        client.command({"SENTINEL", "failover", kMaster});
        if (waitFor(milliseconds(15000), promoted)) figures.promoted = since(*faultAt);
    }
    // Until nonces have been remembered for a second since the last refusal, at most 25
    // seconds after the fault.
    waitFor(milliseconds(25000), [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        const steady_clock::time_point after = lastRefusal ? *lastRefusal : *faultAt;
        return figures.promoted.count() > 0 && !acknowledged.empty() &&
               acknowledged.back().at > after && steady_clock::now() - after > milliseconds(1000);
    });
    stop = true;
    for (std::thread& thread : threads) thread.join();

    figures.primaryAfter = cluster.sentinel(1).primaryPort();
    if (firstRefusal) {
        for (const Acknowledged& nonce : acknowledged) {
            if (nonce.at > *firstRefusal) {
                figures.recovery = std::chrono::duration_cast<milliseconds>(nonce.at - *faultAt);
                break;
            }
        }
    }
    for (const Acknowledged& nonce : acknowledged) {
        ++(nonce.at < *faultAt ? figures.acknowledgedBefore : figures.acknowledgedAfter);
        // Sent again: the new primary must know it. A store without an answer is asked again.
        std::optional<bool> inserted;
        std::string cause;
        for (int attempt = 0; attempt < 3 && !inserted; ++attempt) {
            TQNonceAnswer answer = remember(nonce.key, nonce.timestamp);
            inserted = answer.inserted;
            cause = std::move(answer.failure);
        }
        if (!inserted && figures.replayCauses.size() < 4 &&
            std::find(figures.replayCauses.begin(), figures.replayCauses.end(), cause) ==
                figures.replayCauses.end()) {
            figures.replayCauses.push_back(cause);
        }
        ++(inserted == true    ? figures.acceptedAgain
           : inserted == false ? figures.replayRefused
                               : figures.replayUnanswered);
    }
    std::printf(
        "%s, WAIT %d: %lld nonces remembered before, %lld after; %lld refused; the replica "
        "promoted after %lld ms; nonces remembered again %lld ms after the fault; %lld of the "
        "acknowledged accepted again, %lld refused as replays, %lld unanswered\n",
        fault == Fault::KillPrimary ? "primary killed" : "switchover", replicasToAcknowledge,
        figures.acknowledgedBefore, figures.acknowledgedAfter, figures.refused,
        static_cast<long long>(figures.promoted.count()),
        static_cast<long long>(figures.recovery.count()), figures.acceptedAgain,
        figures.replayRefused, figures.replayUnanswered);
    for (const std::string& cause : figures.causes) std::printf("  refused: %s\n", cause.c_str());
    for (const std::string& cause : figures.replayCauses) {
        std::printf("  sent again, unanswered: %s\n", cause.c_str());
    }
    return figures;
}

// With WAIT 1 a nonce counts as remembered only once the replica has it, so the replica the
// sentinels promote knows every nonce acknowledged before the primary was killed.
TEST(RedisSentinelFailover, FollowsTheNewPrimaryAndForgetsNoAcknowledgedNonce) {
    SentinelCluster cluster;
    ASSERT_TRUE(cluster.ready()) << "the sentinels never saw the replica";
    const DrillFigures figures = failoverUnderLoad(cluster, 1, Fault::KillPrimary);
    EXPECT_EQ(figures.primaryAfter, cluster.port(1));
    EXPECT_GT(figures.acknowledgedBefore, 0);
    EXPECT_GT(figures.acknowledgedAfter, 0);  // followed the new primary
    EXPECT_EQ(figures.seenBefore, 0);
    EXPECT_EQ(figures.acceptedAgain, 0);
    EXPECT_EQ(figures.replayUnanswered, 0);
    EXPECT_EQ(figures.replayRefused, figures.acknowledgedBefore + figures.acknowledgedAfter);
    for (const std::string& cause : figures.causes) {
        EXPECT_EQ(cause.find(kPassword), std::string::npos);
    }
}

// Without WAIT the store follows as well, and what the replica had not received when the
// primary died is accepted again (how many: a figure of this run, not a bound).
TEST(RedisSentinelFailover, FollowsTheNewPrimaryWithoutWaitingForReplicas) {
    SentinelCluster cluster;
    ASSERT_TRUE(cluster.ready()) << "the sentinels never saw the replica";
    const DrillFigures figures = failoverUnderLoad(cluster, 0, Fault::KillPrimary);
    EXPECT_EQ(figures.primaryAfter, cluster.port(1));
    EXPECT_GT(figures.acknowledgedBefore, 0);
    EXPECT_GT(figures.acknowledgedAfter, 0);
    EXPECT_EQ(figures.seenBefore, 0);
    // The replica lagged when the primary died: what it never received is accepted again.
    EXPECT_GT(figures.acceptedAgain, 0);
    EXPECT_LE(figures.acceptedAgain, figures.acknowledgedBefore);
    EXPECT_EQ(figures.replayUnanswered, 0);
}

// A switchover leaves the old primary running as a replica: the store's connections to it are
// answered READONLY, and the store asks the sentinels again.
TEST(RedisSentinelFailover, FollowsASwitchoverOnReadOnlyReplies) {
    SentinelCluster cluster;
    ASSERT_TRUE(cluster.ready()) << "the sentinels never saw the replica";
    const DrillFigures figures = failoverUnderLoad(cluster, 1, Fault::Switchover);
    EXPECT_EQ(figures.primaryAfter, cluster.port(1));
    EXPECT_GT(figures.acknowledgedAfter, 0);
    EXPECT_EQ(figures.seenBefore, 0);
    EXPECT_EQ(figures.acceptedAgain, 0);
    EXPECT_EQ(figures.replayUnanswered, 0);
}

}  // namespace
}  // namespace tqoauth

int main(int argc, char** argv) {
    const char* cannotRun = tqoauth::support::whyRedisTestsCannotRun();
    if (cannotRun == nullptr && ::access(tqoauth::kRedisSentinel, X_OK) != 0) {
        cannotRun = "redis-sentinel is not installed";
    }
    if (cannotRun != nullptr) {
        std::printf("%s: skipped\n", cannotRun);
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
