// Verifications per second through the Redis nonce store: threads sharing one verifier and one
// store, as a server's do, for a fixed time, in one process or in several at once. Each thread
// signs a request with a fresh nonce and verifies it, so that every verification sets a new key;
// signing costs a microsecond or two, against a round trip to Redis of tens of them.
//
// tqoauth_redis_throughput --port P [--threads N] [--processes K] [--seconds S]
//                          [--connections C]
// prints one line: processes, threads (each process's), connections (each process's pool),
// verifications answered per second in all, and how many had no answer from the store.
// The pool has the default size unless --connections says otherwise.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vectors/Workloads.h"

namespace tqoauth::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int port = 0;
    int threads = 1;
    int processes = 1;
    double seconds = 2;
    std::size_t connections = TQRedisOptions().connections;
};

struct Counts {
    std::uint64_t answered = 0;
    std::uint64_t unanswered = 0;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "%s\nusage: tqoauth_redis_throughput --port P [--threads N] [--processes K] "
                 "[--seconds S] [--connections C]\n",
                 why);
    std::exit(2);
}

Options readOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 == argc) usage(("no value after " + name).c_str());
        const char* value = argv[++i];
        if (name == "--port") {
            options.port = std::atoi(value);
        } else if (name == "--threads") {
            options.threads = std::atoi(value);
        } else if (name == "--processes") {
            options.processes = std::atoi(value);
        } else if (name == "--seconds") {
            options.seconds = std::atof(value);
        } else if (name == "--connections") {
            options.connections = static_cast<std::size_t>(std::atoi(value));
        } else {
            usage(("unknown option " + name).c_str());
        }
    }
    if (options.port <= 0 || options.threads <= 0 || options.processes <= 0 ||
        options.seconds <= 0) {
        usage("--port, --threads, --processes and --seconds must be positive");
    }
    return options;
}

// One process's threads, from `start` to `end` (steady_clock, which all processes share).
Counts runThreads(const Options& options, Clock::time_point start, Clock::time_point end) {
    TQRedisOptions redis;
    redis.port = options.port;
    redis.connections = options.connections;
    const std::shared_ptr<TQNonceStore> store = makeRedisNonceStore(redis);
    std::string failure;
    if (!store || !pingNonceStore(*store, &failure)) {  // warnings alone are no failure
        std::fprintf(stderr, "no Redis store on port %d: %s\n", options.port, failure.c_str());
        std::exit(1);
    }
    const TQRequestVerifier verifier(
        [](std::string_view, TextView token) -> std::optional<TQVerifierSecrets> {
            return TQVerifierSecrets{workloads::kConsumerSecret,
                                     token ? Text(workloads::kTokenSecret) : std::nullopt,
                                     std::nullopt};
        },
        store);

    std::atomic<std::uint64_t> answered{0};
    std::atomic<std::uint64_t> unanswered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < options.threads; ++t) {
        threads.emplace_back([&] {
            const TQURLRequestSigner signer(workloads::credential());
            const URLRequest request = workloads::typicalGet();
            std::uint64_t mine = 0;
            std::uint64_t missed = 0;
            std::this_thread::sleep_until(start);
            while (Clock::now() < end) {
                const TQVerification answer =
                    verifier.verify(*signer.signedURLRequestWithRequest(request));
                if (answer == TQVerification::Accepted) {
                    ++mine;
                } else if (answer == TQVerification::NonceStoreUnavailable) {
                    ++missed;
                } else {
                    std::fprintf(stderr, "verification failed: %s\n",
                                 std::string(verificationText(answer)).c_str());
                    std::exit(1);
                }
            }
            answered += mine;
            unanswered += missed;
        });
    }
    for (std::thread& thread : threads) thread.join();
    return {answered.load(), unanswered.load()};
}

}  // namespace
}  // namespace tqoauth::bench

int main(int argc, char** argv) {
    using namespace tqoauth::bench;
    const Options options = readOptions(argc, argv);
    // Every process starts after all were forked and made their stores, and stops at once.
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(500);
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(options.seconds));
    Counts total;
    if (options.processes == 1) {
        total = runThreads(options, start, end);
    } else {
        std::vector<int> readers;
        for (int p = 0; p < options.processes; ++p) {
            int fds[2];
            if (pipe(fds) != 0) return 1;
            const pid_t child = fork();
            if (child < 0) return 1;
            if (child == 0) {
                close(fds[0]);
                const Counts counts = runThreads(options, start, end);
                const bool written = write(fds[1], &counts, sizeof counts) == sizeof counts;
                _exit(written ? 0 : 1);
            }
            close(fds[1]);
            readers.push_back(fds[0]);
        }
        for (const int reader : readers) {
            Counts counts;
            if (read(reader, &counts, sizeof counts) != sizeof counts) {
                std::fprintf(stderr, "a process gave no counts\n");
                return 1;
            }
            total.answered += counts.answered;
            total.unanswered += counts.unanswered;
            close(reader);
        }
        while (wait(nullptr) > 0) {
        }
    }
    std::printf("processes %d threads %d connections %zu verifications/s %.0f unanswered %llu\n",
                options.processes, options.threads, options.connections,
                static_cast<double>(total.answered) / options.seconds,
                static_cast<unsigned long long>(total.unanswered));
    return 0;
}
