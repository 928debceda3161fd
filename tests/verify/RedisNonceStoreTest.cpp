// The Redis nonce store against a real redis-server that the test starts on a free 127.0.0.1
// port, with no persistence, and stops. Exits 77 (skipped) when redis-server is missing or the
// library was built without Redis support.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "vectors/Credentials.h"

namespace tqoauth {
namespace {

constexpr const char* kRedisServer = "/usr/bin/redis-server";

int freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

bool accepts(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

// A redis-server of the test's own, stopped when it goes.
class RedisServer {
public:
    explicit RedisServer(int port) : _port(port) {
        _pid = ::fork();
        if (_pid == 0) {
            const std::string portText = std::to_string(port);
            ::execl(kRedisServer, kRedisServer, "--port", portText.c_str(), "--bind", "127.0.0.1",
                    "--save", "", "--appendonly", "no", "--daemonize", "no", "--loglevel",
                    "warning", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int attempt = 0; attempt < 500 && !accepts(port); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~RedisServer() {
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

private:
    int _port;
    pid_t _pid = -1;
};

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

}  // namespace
}  // namespace tqoauth

int main(int argc, char** argv) {
    if (::access(tqoauth::kRedisServer, X_OK) != 0) {
        std::printf("redis-server is not installed: skipped\n");
        return 77;
    }
    if (tqoauth::makeRedisNonceStore("127.0.0.1", 1) == nullptr) {
        std::printf("built without Redis support: skipped\n");
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
