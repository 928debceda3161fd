// tqoauth signing requests as a client calls it, with allocation counts per call.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "AllocationCounter.h"
#include "vectors/Workloads.h"

namespace tqoauth::bench {
namespace {

// Signs `request` with `signer` once per iteration; reports allocations and peak heap bytes per
// call.
void signRepeatedly(benchmark::State& state, const TQURLRequestSigner& signer,
                    const URLRequest& request, bool reportPeak) {
    std::size_t allocations = 0;
    std::size_t peakBytes = 0;
    for (auto _ : state) {
        startCountingAllocations();
        std::optional<URLRequest> signed_ = signer.signedURLRequestWithRequest(request);
        benchmark::DoNotOptimize(signed_);
        signed_.reset();
        const AllocationCounts counts = allocationCounts();
        allocations += counts.allocations;
        if (counts.peakBytes > peakBytes) peakBytes = counts.peakBytes;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    if (reportPeak) state.counters["peak_bytes"] = static_cast<double>(peakBytes);
}

void signRepeatedly(benchmark::State& state, const URLRequest& request, bool reportPeak) {
    signRepeatedly(state, TQURLRequestSigner(workloads::credential()), request, reportPeak);
}

// The signature of the normal path must equal HMAC-SHA1 over the whole base string, so that
// a faster path can never sign something else.
void checkSignatureAgainstFullBaseString(const URLRequest& request) {
    const auto credential = workloads::credential();
    const TQURLRequestSigner signer(credential);
    const TQSigningResult result =
        signer.signingResultForRequest(request, std::nullopt, 1318622958, "fixed-nonce");
    if (result.signature !=
        TQHMAC_SHA1Signer::signatureForText(result.signatureBaseString, credential->signingKey())) {
        std::cerr << "signature differs from HMAC-SHA1 of the full base string\n";
        std::abort();
    }
}

void BM_Sign_TypicalGet(benchmark::State& state) {
    const URLRequest request = workloads::typicalGet();
    checkSignatureAgainstFullBaseString(request);
    signRepeatedly(state, request, false);
}
BENCHMARK(BM_Sign_TypicalGet);

// The same request with the SHA-256 and RSA methods, which providers that sign JSON use.
void BM_Sign_TypicalGet_HMACSHA256(benchmark::State& state) {
    TQURLRequestSigner signer(workloads::credential());
    signer.setSignatureMethod(TQSignatureMethodHMACSHA256);
    signRepeatedly(state, signer, workloads::typicalGet(), false);
}
BENCHMARK(BM_Sign_TypicalGet_HMACSHA256);

void BM_Sign_TypicalGet_RSASHA256(benchmark::State& state) {
    const auto credential = workloads::rsaCredential();
    TQURLRequestSigner signer(credential);
    signer.setSignatureMethod(TQSignatureMethodRSASHA256);
    const URLRequest request = workloads::typicalGet();
    const TQSigningResult result =
        signer.signingResultForRequest(request, std::nullopt, 1318622958, "fixed-nonce");
    if (result.signature != TQRSA_SHA256Signer::signatureForText(result.signatureBaseString,
                                                                 credential->rsaPrivateKey())) {
        std::cerr << "RSA-SHA256 signature differs from the plain signer's\n";
        std::abort();
    }
    signRepeatedly(state, signer, request, false);
}
BENCHMARK(BM_Sign_TypicalGet_RSASHA256)->Unit(benchmark::kMicrosecond);

void BM_Sign_Form1MiB(benchmark::State& state) {
    const URLRequest request = workloads::form1MiB();
    checkSignatureAgainstFullBaseString(request);
    signRepeatedly(state, request, true);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(request.body()->size()));
}
BENCHMARK(BM_Sign_Form1MiB)->Unit(benchmark::kMillisecond);

void BM_Sign_FormBytes(benchmark::State& state) {
    const URLRequest request = workloads::formPost(workloads::formBody(state.range(0)));
    signRepeatedly(state, request, true);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sign_FormBytes)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 24)
    ->Unit(benchmark::kMicrosecond);

// A POST whose query repeats every piece of its form body: the check "query piece already
// signed" meets a match for every piece. It compares pieces by their bytes, never by a hash,
// so pieces built to share one hash value cost no more than these. Time per piece must stay
// flat as N grows.
void BM_Sign_QueryInBodyColliding(benchmark::State& state) {
    const auto pieces = static_cast<std::size_t>(state.range(0));
    std::string body;
    for (std::size_t i = 0; i < pieces; ++i) {
        if (i != 0) body += '&';
        body += "p" + std::to_string(i) + "=v";
    }
    URLRequest request = workloads::formPost(body);
    request.setURL(URL::parse(std::string(workloads::kFormURL) + "?" + body));
    checkSignatureAgainstFullBaseString(request);
    // Each call allocates and frees a few blocks of 16 bytes per piece. Beyond 128 KiB glibc
    // maps them fresh and trims them back on every call, a cost per call that a long-running
    // server, whose heap stays grown, does not pay; the row keeps the heap grown so that it
    // measures the signer. The defaults come back afterwards.
    constexpr int kGrownHeap = 64 << 20;
    constexpr int kDefaultThreshold = 128 << 10;
    mallopt(M_MMAP_THRESHOLD, kGrownHeap);
    mallopt(M_TRIM_THRESHOLD, kGrownHeap);
    signRepeatedly(state, request, false);
    mallopt(M_MMAP_THRESHOLD, kDefaultThreshold);
    mallopt(M_TRIM_THRESHOLD, kDefaultThreshold);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sign_QueryInBodyColliding)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tqoauth::bench
