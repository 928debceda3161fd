// tqoauth signing requests as a client calls it, with allocation counts per call.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "vectors/FullBaseStringCheck.h"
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

TQURLRequestSigner rfc5849Signer() {
    TQURLRequestSigner signer(workloads::credential());
    signer.setParameterNormalization(TQParameterNormalizationRFC5849);
    return signer;
}

void requireFullBaseStringSignature(const TQURLRequestSigner& signer,
                                    const TQCredential& credential, const URLRequest& request) {
    const std::string mismatch = vectors::fullBaseStringMismatch(signer, credential, request);
    if (!mismatch.empty()) {
        std::cerr << mismatch << '\n';
        std::abort();
    }
}

// Every fast path must sign what its method's plain signer signs over the whole base string, in
// both normalizations, so that a faster path can never sign something else. Run once, before the
// first row.
void checkEveryPathAgainstFullBaseString() {
    static const bool checked = [] {
        const std::vector<std::string> mismatches =
            vectors::fullBaseStringMismatchesOverWorkloads();
        for (const std::string& mismatch : mismatches) std::cerr << mismatch << '\n';
        if (!mismatches.empty()) std::abort();
        return true;
    }();
    benchmark::DoNotOptimize(checked);
}

void BM_Sign_TypicalGet(benchmark::State& state) {
    checkEveryPathAgainstFullBaseString();
    signRepeatedly(state, workloads::typicalGet(), false);
}
BENCHMARK(BM_Sign_TypicalGet);

void BM_Sign_TypicalGet_RFC5849(benchmark::State& state) {
    signRepeatedly(state, rfc5849Signer(), workloads::typicalGet(), false);
}
BENCHMARK(BM_Sign_TypicalGet_RFC5849);

// Each thread with a signer of its own over one shared credential, as the threads of a client
// share its credential.
void BM_Sign_TypicalGet_Threads(benchmark::State& state) {
    static const auto credential = workloads::credential();
    const TQURLRequestSigner signer(credential);
    signRepeatedly(state, signer, workloads::typicalGet(), false);
}
BENCHMARK(BM_Sign_TypicalGet_Threads)->Threads(1)->Threads(2)->Threads(4)->Threads(8);

// The same request with the SHA-256 and RSA methods, which providers that sign JSON use.
void BM_Sign_TypicalGet_HMACSHA256(benchmark::State& state) {
    TQURLRequestSigner signer(workloads::credential());
    signer.setSignatureMethod(TQSignatureMethodHMACSHA256);
    signRepeatedly(state, signer, workloads::typicalGet(), false);
}
BENCHMARK(BM_Sign_TypicalGet_HMACSHA256);

void BM_Sign_TypicalGet_RSASHA256(benchmark::State& state) {
    TQURLRequestSigner signer(workloads::rsaCredential());
    signer.setSignatureMethod(TQSignatureMethodRSASHA256);
    signRepeatedly(state, signer, workloads::typicalGet(), false);
}
BENCHMARK(BM_Sign_TypicalGet_RSASHA256)->Unit(benchmark::kMicrosecond);

// A POST of three form pieces with two query pieces, signed in the default normalization.
void BM_Sign_SmallFormPostWithQuery(benchmark::State& state) {
    const URLRequest request = workloads::smallFormPostWithQuery();
    const auto credential = workloads::credential();
    requireFullBaseStringSignature(TQURLRequestSigner(credential), *credential, request);
    signRepeatedly(state, request, false);
}
BENCHMARK(BM_Sign_SmallFormPostWithQuery);

void signForm(benchmark::State& state, const TQURLRequestSigner& signer, std::string body) {
    const URLRequest request = workloads::formPost(std::move(body));
    signRepeatedly(state, signer, request, true);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(request.body()->size()));
}

void BM_Sign_Form1MiB(benchmark::State& state) {
    signForm(state, TQURLRequestSigner(workloads::credential()), *workloads::form1MiB().body());
}
BENCHMARK(BM_Sign_Form1MiB)->Unit(benchmark::kMillisecond);

void BM_Sign_Form1MiB_RFC5849(benchmark::State& state) {
    signForm(state, rfc5849Signer(), *workloads::form1MiB().body());
}
BENCHMARK(BM_Sign_Form1MiB_RFC5849)->Unit(benchmark::kMillisecond);

void BM_Sign_FormBytes(benchmark::State& state) {
    signForm(state, TQURLRequestSigner(workloads::credential()),
             workloads::formBody(state.range(0)));
}
BENCHMARK(BM_Sign_FormBytes)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 24)
    ->Unit(benchmark::kMicrosecond);

void BM_Sign_FormBytes_RFC5849(benchmark::State& state) {
    signForm(state, rfc5849Signer(), workloads::formBody(state.range(0)));
}
BENCHMARK(BM_Sign_FormBytes_RFC5849)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 24)
    ->Unit(benchmark::kMicrosecond);

constexpr std::size_t kLargeFormBytes = std::size_t{16} << 20;

// 16 MiB of bytes that all need escaping, encoded twice in the base string.
void BM_Sign_FormEscapes_RFC5849(benchmark::State& state) {
    signForm(state, rfc5849Signer(), workloads::formEscapesBody(kLargeFormBytes));
}
BENCHMARK(BM_Sign_FormEscapes_RFC5849)->Unit(benchmark::kMillisecond);

// 16 MiB of "a=1&": the most pieces a body of that size can hold, where what a signature keeps
// per piece shows in the peak heap.
void BM_Sign_FormShortPieces(benchmark::State& state) {
    signForm(state, TQURLRequestSigner(workloads::credential()),
             workloads::formShortPiecesBody(kLargeFormBytes));
}
BENCHMARK(BM_Sign_FormShortPieces)->Unit(benchmark::kMillisecond);

void BM_Sign_FormShortPieces_RFC5849(benchmark::State& state) {
    signForm(state, rfc5849Signer(), workloads::formShortPiecesBody(kLargeFormBytes));
}
BENCHMARK(BM_Sign_FormShortPieces_RFC5849)->Unit(benchmark::kMillisecond);

// The same body with a query of one piece, which the default normalization signs only where
// the body does not hold it already: the peak heap must stay that of the body alone.
void BM_Sign_FormShortPiecesWithQuery(benchmark::State& state) {
    URLRequest request = workloads::formPost(workloads::formShortPiecesBody(kLargeFormBytes));
    request.setURL(URL::parse(std::string(workloads::kFormURL) + "?x=1"));
    signRepeatedly(state, request, true);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(request.body()->size()));
}
BENCHMARK(BM_Sign_FormShortPiecesWithQuery)->Unit(benchmark::kMillisecond);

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
    const auto credential = workloads::credential();
    requireFullBaseStringSignature(TQURLRequestSigner(credential), *credential, request);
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
