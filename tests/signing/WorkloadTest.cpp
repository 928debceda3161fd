#include <gtest/gtest.h>

#include <algorithm>

#include "vectors/FullBaseStringCheck.h"
#include "vectors/Workloads.h"

namespace tqoauth {
namespace {

// The benchmarks time these requests; the tests pin down what they are.
TEST(Workloads, TypicalGetSignsAsOauthlibDoes) {
    const TQURLRequestSigner signer(workloads::credential());
    // python3-oauthlib: Client(<workload credentials>, nonce="fixed-nonce",
    // timestamp="1318622958").sign(kTypicalGetURL, "GET")
    EXPECT_EQ(signer
                  .signingResultForRequest(workloads::typicalGet(), std::nullopt, 1318622958,
                                           "fixed-nonce")
                  .signature,
              "r4Bgb9tqxKdjI8DmuVH8LcUI1DM=");
}

TEST(Workloads, FormBodiesHaveTheirStatedShape) {
    const std::string body = *workloads::form1MiB().body();
    EXPECT_EQ(body.size(), 1u << 20);
    EXPECT_EQ(std::count(body.begin(), body.end(), '&'), 9999);
    EXPECT_EQ(body.substr(0, 6), "k0000=");
    for (const std::size_t size : {std::size_t{1} << 10, std::size_t{1} << 16}) {
        EXPECT_EQ(workloads::formBody(size).size(), size);
    }
}

// Streaming the base string into the MAC must sign exactly what building it would, with every
// method in both normalizations, also for bodies made of escapes or of the shortest pieces.
TEST(Workloads, StreamedSignatureEqualsThePlainSignerOverTheWholeBaseString) {
    for (const std::string& mismatch : vectors::fullBaseStringMismatchesOverWorkloads()) {
        ADD_FAILURE() << mismatch;
    }
}

}  // namespace
}  // namespace tqoauth
