// The Redis nonce store against a real redis-server that the test starts on a free 127.0.0.1
// port, with no persistence, and stops. Exits 77 (skipped) when redis-server is missing or the
// library was built without Redis support.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace tqoauth

int main(int argc, char** argv) {
    if (!tqoauth::support::haveRedisServer()) {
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
