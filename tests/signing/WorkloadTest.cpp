#include <gtest/gtest.h>

#include <algorithm>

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

// Streaming the base string into the MAC must sign exactly what building it would.
TEST(Workloads, StreamedSignatureEqualsHmacOfTheWholeBaseString) {
    const auto credential = workloads::credential();
    const TQURLRequestSigner signer(credential);
    for (const URLRequest& request : {workloads::typicalGet(), workloads::form1MiB()}) {
        const TQSigningResult result =
            signer.signingResultForRequest(request, std::nullopt, 1318622958, "fixed-nonce");
        EXPECT_EQ(result.signature, TQHMAC_SHA1Signer::signatureForText(result.signatureBaseString,
                                                                        credential->signingKey()));
    }
}

}  // namespace
}  // namespace tqoauth
