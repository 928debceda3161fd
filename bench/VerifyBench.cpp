// Verifying requests as a provider does, beside signing them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "vectors/Workloads.h"

namespace tqoauth::bench {
namespace {

constexpr Date kNow = 1318622958;

TQRequestVerifier workloadVerifier(std::shared_ptr<TQNonceStore> store,
                                   Text rsaPublicKey = std::nullopt) {
    TQRequestVerifier verifier(
        [rsaPublicKey](std::string_view, TextView token) -> std::optional<TQVerifierSecrets> {
            return TQVerifierSecrets{workloads::kConsumerSecret,
                                     token ? Text(workloads::kTokenSecret) : std::nullopt,
                                     rsaPublicKey};
        },
        std::move(store));
    verifier.setClock([] { return static_cast<std::int64_t>(kNow); });
    return verifier;
}

// Requests with different nonces, signed as a client of the workload would.
std::vector<URLRequest> signedRequests(
    std::size_t count, TQParameterNormalization normalization = TQParameterNormalizationRFC5849,
    std::int32_t method = TQSignatureMethodHMACSHA1,
    const URLRequest& request = workloads::typicalGet()) {
    TQURLRequestSigner signer(workloads::rsaCredential());
    signer.setParameterNormalization(normalization);
    signer.setSignatureMethod(method);
    std::vector<URLRequest> requests;
    for (std::size_t i = 0; i < count; ++i) {
        requests.push_back(*signer.signedURLRequestWithRequest(request, std::nullopt, kNow));
    }
    return requests;
}

// Each request is accepted once, then refused as a replay: every check runs each time, the
// nonce store's lookup last, so the figure is that of a full verification.
void verifyRepeatedly(benchmark::State& state, const TQRequestVerifier& verifier,
                      const std::vector<URLRequest>& requests) {
    std::size_t next = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        startCountingAllocations();
        const TQVerification answer = verifier.verify(requests[next]);
        allocations += allocationCounts().allocations;
        if (answer != TQVerification::Accepted && answer != TQVerification::ReplayedNonce) {
            std::cerr << "verification failed: " << verificationText(answer) << '\n';
            std::abort();
        }
        benchmark::DoNotOptimize(answer);
        next = next + 1 == requests.size() ? 0 : next + 1;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_Verify_TypicalGet(benchmark::State& state) {
    const TQRequestVerifier verifier = workloadVerifier(makeMemoryNonceStore());
    verifyRepeatedly(state, verifier, signedRequests(64));
}
BENCHMARK(BM_Verify_TypicalGet);

void BM_Verify_TypicalGet_Legacy(benchmark::State& state) {
    TQRequestVerifier verifier = workloadVerifier(makeMemoryNonceStore());
    verifier.setParameterNormalization(TQParameterNormalizationLegacy);
    verifyRepeatedly(state, verifier, signedRequests(64, TQParameterNormalizationLegacy));
}
BENCHMARK(BM_Verify_TypicalGet_Legacy);

void BM_Verify_SmallFormPostWithQuery_Legacy(benchmark::State& state) {
    TQRequestVerifier verifier = workloadVerifier(makeMemoryNonceStore());
    verifier.setParameterNormalization(TQParameterNormalizationLegacy);
    verifyRepeatedly(state, verifier,
                     signedRequests(64, TQParameterNormalizationLegacy, TQSignatureMethodHMACSHA1,
                                    workloads::smallFormPostWithQuery()));
}
BENCHMARK(BM_Verify_SmallFormPostWithQuery_Legacy);

// The client's public key comes with each lookup as PEM text, as a provider keeps it.
void BM_Verify_TypicalGet_RSASHA256(benchmark::State& state) {
    const TQRequestVerifier verifier =
        workloadVerifier(makeMemoryNonceStore(), vectors::testKey("rsa2048-public.pem"));
    verifyRepeatedly(
        state, verifier,
        signedRequests(64, TQParameterNormalizationRFC5849, TQSignatureMethodRSASHA256));
}
BENCHMARK(BM_Verify_TypicalGet_RSASHA256)->Unit(benchmark::kMicrosecond);

// One verifier and one in-memory store shared by every thread, each thread with requests of
// its own, as the threads of a server share them.
void BM_Verify_TypicalGet_Threads(benchmark::State& state) {
    static const TQRequestVerifier verifier = workloadVerifier(makeMemoryNonceStore());
    const std::vector<URLRequest> requests = signedRequests(64);
    verifyRepeatedly(state, verifier, requests);
}
BENCHMARK(BM_Verify_TypicalGet_Threads)->Threads(1)->Threads(2)->Threads(4)->Threads(8);

// The same work with nothing shared: each thread verifies its own requests with a verifier and
// a store of its own. What this row loses with threads the machine loses (caches, memory, the
// clock rate of busy cores); what the row above loses beyond it, the threads lose to each other.
void BM_Verify_TypicalGet_ThreadsUnshared(benchmark::State& state) {
    const TQRequestVerifier verifier = workloadVerifier(makeMemoryNonceStore());
    verifyRepeatedly(state, verifier, signedRequests(64));
}
BENCHMARK(BM_Verify_TypicalGet_ThreadsUnshared)->Threads(1)->Threads(2)->Threads(4)->Threads(8);

// What anyone who names a known consumer key, or any key, costs a provider: 16 MiB of "&", or of
// the shortest pieces, as a query or as a form body, with a forged signature. The verifier goes as
// far as comparing the signature (or, for an unknown key, as far as the lookup); the peak heap of a
// call is reported beside the input's size.
constexpr std::size_t kSeparatorBytes = std::size_t{16} << 20;

URLRequest forgedRequest(std::string_view consumerKey, std::string url, Data formBody) {
    URLRequest request(URL::parse(url));
    if (formBody) {
        request.setMethod("POST");
        request.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
        request.setBody(std::move(formBody));
    }
    request.setHeaderField("Authorization",
                           "OAuth oauth_consumer_key=\"" + std::string(consumerKey) +
                               "\", oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"" +
                               std::to_string(static_cast<std::int64_t>(kNow)) +
                               "\", oauth_nonce=\"n\", oauth_signature=\"forged\"");
    return request;
}

void verifyLargeInput(benchmark::State& state, const TQRequestVerifier& verifier,
                      const URLRequest& request, TQVerification expected) {
    std::size_t peakBytes = 0;
    for (auto _ : state) {
        startCountingAllocations();
        const TQVerification answer = verifier.verify(request);
        peakBytes = std::max(peakBytes, allocationCounts().peakBytes);
        if (answer != expected) {
            std::cerr << "unexpected verification: " << verificationText(answer) << '\n';
            std::abort();
        }
    }
    state.counters["peak_bytes"] = static_cast<double>(peakBytes);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSeparatorBytes));
}

const std::string& separatorsOnly() {
    static const std::string separators(kSeparatorBytes, '&');
    return separators;
}

void BM_Verify_QueryAmpersands(benchmark::State& state) {
    verifyLargeInput(
        state, workloadVerifier(nullptr),
        forgedRequest(workloads::kConsumerKey,
                      std::string(workloads::kFormURL) + "?" + separatorsOnly(), std::nullopt),
        TQVerification::BadSignature);
}
BENCHMARK(BM_Verify_QueryAmpersands)->Unit(benchmark::kMillisecond);

void BM_Verify_QueryAmpersands_UnknownConsumer(benchmark::State& state) {
    TQRequestVerifier verifier([](std::string_view, TextView) { return std::nullopt; }, nullptr);
    verifier.setClock([] { return static_cast<std::int64_t>(kNow); });
    verifyLargeInput(
        state, verifier,
        forgedRequest("someone", std::string(workloads::kFormURL) + "?" + separatorsOnly(),
                      std::nullopt),
        TQVerification::UnknownConsumer);
}
BENCHMARK(BM_Verify_QueryAmpersands_UnknownConsumer)->Unit(benchmark::kMillisecond);

// 16 MiB of the shortest pieces that are not empty, "a=1&" over and over, as a query.
const std::string& shortPiecesOnly() {
    static const std::string pieces = [] {
        std::string text;
        text.reserve(kSeparatorBytes);
        while (text.size() < kSeparatorBytes) text += "a=1&";
        return text;
    }();
    return pieces;
}

void BM_Verify_QueryShortPieces(benchmark::State& state) {
    verifyLargeInput(
        state, workloadVerifier(nullptr),
        forgedRequest(workloads::kConsumerKey,
                      std::string(workloads::kFormURL) + "?" + shortPiecesOnly(), std::nullopt),
        TQVerification::BadSignature);
}
BENCHMARK(BM_Verify_QueryShortPieces)->Unit(benchmark::kMillisecond);

void BM_Verify_QueryShortPieces_Legacy(benchmark::State& state) {
    TQRequestVerifier verifier = workloadVerifier(nullptr);
    verifier.setParameterNormalization(TQParameterNormalizationLegacy);
    verifyLargeInput(
        state, verifier,
        forgedRequest(workloads::kConsumerKey,
                      std::string(workloads::kFormURL) + "?" + shortPiecesOnly(), std::nullopt),
        TQVerification::BadSignature);
}
BENCHMARK(BM_Verify_QueryShortPieces_Legacy)->Unit(benchmark::kMillisecond);

void BM_Verify_QueryShortPieces_UnknownConsumer(benchmark::State& state) {
    TQRequestVerifier verifier([](std::string_view, TextView) { return std::nullopt; }, nullptr);
    verifier.setClock([] { return static_cast<std::int64_t>(kNow); });
    verifyLargeInput(
        state, verifier,
        forgedRequest("someone", std::string(workloads::kFormURL) + "?" + shortPiecesOnly(),
                      std::nullopt),
        TQVerification::UnknownConsumer);
}
BENCHMARK(BM_Verify_QueryShortPieces_UnknownConsumer)->Unit(benchmark::kMillisecond);

void BM_Verify_FormAmpersands(benchmark::State& state) {
    verifyLargeInput(state, workloadVerifier(nullptr),
                     forgedRequest(workloads::kConsumerKey, workloads::kFormURL, separatorsOnly()),
                     TQVerification::BadSignature);
}
BENCHMARK(BM_Verify_FormAmpersands)->Unit(benchmark::kMillisecond);

void BM_Verify_FormAmpersands_Legacy(benchmark::State& state) {
    TQRequestVerifier verifier = workloadVerifier(nullptr);
    verifier.setParameterNormalization(TQParameterNormalizationLegacy);
    verifyLargeInput(state, verifier,
                     forgedRequest(workloads::kConsumerKey, workloads::kFormURL, separatorsOnly()),
                     TQVerification::BadSignature);
}
BENCHMARK(BM_Verify_FormAmpersands_Legacy)->Unit(benchmark::kMillisecond);

// Through a Redis at 127.0.0.1:$TQOAUTH_BENCH_REDIS_PORT when that is set: a network round trip
// a request, reported without a target.
void BM_Verify_TypicalGet_Redis(benchmark::State& state) {
    const char* port = std::getenv("TQOAUTH_BENCH_REDIS_PORT");
    const auto store = port ? makeRedisNonceStore("127.0.0.1", std::atoi(port)) : nullptr;
    if (!store) {
        state.SkipWithError("no Redis: set TQOAUTH_BENCH_REDIS_PORT to a running server's port");
        return;
    }
    const TQRequestVerifier verifier = workloadVerifier(store);
    verifyRepeatedly(state, verifier, signedRequests(64));
}
BENCHMARK(BM_Verify_TypicalGet_Redis)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tqoauth::bench
