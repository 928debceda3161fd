// The same requests signed by liboauth, the widely packaged C OAuth library.
#include <benchmark/benchmark.h>
#include <oauth.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "vectors/Workloads.h"

namespace tqoauth::bench {
namespace {

constexpr const char* kFixedNonce = "fixed-nonce";
constexpr const char* kFixedTimestamp = "1318622958";

struct LiboauthRequest {
    std::string method;
    std::string url;  // with the form body as its query, as liboauth takes POST parameters
    bool post;
};

LiboauthRequest liboauthForm(const URLRequest& request) {
    return {request.method(), request.url()->absoluteText() + "?" + *request.body(), true};
}

// Signs once; with `fixed` the nonce and timestamp are given, and the signature is returned.
std::string signWithLiboauth(const LiboauthRequest& request, bool fixed) {
    char** argv = nullptr;
    int argc = oauth_split_url_parameters(request.url.c_str(), &argv);
    if (fixed) {
        oauth_add_param_to_array(&argc, &argv, (std::string("oauth_nonce=") + kFixedNonce).c_str());
        oauth_add_param_to_array(&argc, &argv,
                                 (std::string("oauth_timestamp=") + kFixedTimestamp).c_str());
    }
    char* postArguments = nullptr;
    oauth_sign_array2_process(&argc, &argv, request.post ? &postArguments : nullptr, OA_HMAC,
                              request.method.c_str(), workloads::kConsumerKey,
                              workloads::kConsumerSecret, workloads::kToken,
                              workloads::kTokenSecret);
    char* header = oauth_serialize_url_sep(argc, 1, argv, const_cast<char*>(", "), 6);
    benchmark::DoNotOptimize(header);
    std::string signature;
    if (fixed) {
        for (int i = 0; i < argc; ++i) {
            if (std::strncmp(argv[i], "oauth_signature=", 16) == 0) {
                char* decoded = oauth_url_unescape(argv[i] + 16, nullptr);
                signature = decoded;
                std::free(decoded);
            }
        }
    }
    std::free(header);
    std::free(postArguments);
    oauth_free_array(&argc, &argv);
    return signature;
}

// Both libraries must compute the same signature, or they would not be doing the same work.
void checkSameSignature(const URLRequest& request, const LiboauthRequest& liboauthRequest) {
    const TQURLRequestSigner signer(workloads::credential());
    const Text ours =
        signer
            .signingResultForRequest(request, std::nullopt, std::atof(kFixedTimestamp), kFixedNonce)
            .signature;
    const std::string theirs = signWithLiboauth(liboauthRequest, true);
    if (ours != theirs) {
        std::cerr << "liboauth signs " << theirs << ", tqoauth " << ours.value_or("(none)") << "\n";
        std::abort();
    }
}

void BM_Liboauth_TypicalGet(benchmark::State& state) {
    const URLRequest request = workloads::typicalGet();
    const LiboauthRequest liboauthRequest{"GET", workloads::kTypicalGetURL, false};
    checkSameSignature(request, liboauthRequest);
    for (auto _ : state) signWithLiboauth(liboauthRequest, false);
}
BENCHMARK(BM_Liboauth_TypicalGet);

void BM_Liboauth_Form1MiB(benchmark::State& state) {
    const URLRequest request = workloads::form1MiB();
    const LiboauthRequest liboauthRequest = liboauthForm(request);
    checkSameSignature(request, liboauthRequest);
    for (auto _ : state) signWithLiboauth(liboauthRequest, false);
}
BENCHMARK(BM_Liboauth_Form1MiB)->Unit(benchmark::kMillisecond);

// Up to 4 MiB: liboauth's time grows with the square of the body (4 MiB takes seconds, 16 MiB
// half a minute a call).
void BM_Liboauth_FormBytes(benchmark::State& state) {
    const LiboauthRequest liboauthRequest =
        liboauthForm(workloads::formPost(workloads::formBody(state.range(0))));
    for (auto _ : state) signWithLiboauth(liboauthRequest, false);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Liboauth_FormBytes)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 22)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tqoauth::bench
