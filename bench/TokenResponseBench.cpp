// Reading token endpoints' answers that carry many pairs beside the credentials.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "vectors/Workloads.h"

namespace tqoauth::bench {
namespace {

// Every name is compared with those before it, so the figure per pair shows whether that
// comparison grows with the answer.
void BM_ParseTokenResponse(benchmark::State& state) {
    const auto extra = static_cast<std::size_t>(state.range(0));
    const std::string body = workloads::tokenResponseBody(extra);
    for (auto _ : state) {
        const std::optional<TQTokenResponse> answer = parseTokenResponse(body);
        if (!answer || answer->otherParameters.size() != extra) {
            std::cerr << "the token response was not read\n";
            std::abort();
        }
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
// The sizes of the answers a provider flooded the command with: 5,000 to 80,000 pairs.
BENCHMARK(BM_ParseTokenResponse)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tqoauth::bench
