// Children forked from a signer while its other threads sign: each child signs on its own,
// without waiting for a lock that one of the parent's threads held at the fork. A process of its
// own, since one case needs processes whose threads have not signed yet: it runs itself again
// for each of them.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "signing/ForkSupport.h"
#include "vectors/Credentials.h"
#include "vectors/Keys.h"

extern char** environ;

namespace tqoauth {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSigningThreads = 8;
constexpr int kForks = 100;
constexpr int kRequestsPerChild = 200;
// Far longer than one signature takes, an RSA one on a loaded 32-bit machine included: a child
// that makes no signature for that long waits for something that never comes. A child that is
// merely slow keeps making them, so its time is judged signature by signature.
constexpr auto kChildDeadline = std::chrono::seconds(5);
// Processes watched at once, so that hung ones cost a few deadlines, not one each.
constexpr std::size_t kWatchedAtOnce = 8;
// The exit code of a process killed at its deadline.
constexpr int kOverran = -1;

const char* programPath = nullptr;
constexpr std::string_view kTrialFlag = "--first-signing-calls-at-a-fork";

// How many signatures each child has made so far, in memory that the children share with the
// process that forked them.
class ChildProgress {
public:
    explicit ChildProgress(int children)
        : _size(sizeof(std::atomic<int>) * static_cast<std::size_t>(children)) {
        void* shared =
            mmap(nullptr, _size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        _counts = shared == MAP_FAILED ? nullptr : static_cast<std::atomic<int>*>(shared);
        for (int i = 0; _counts != nullptr && i < children; ++i)
            new (&_counts[i]) std::atomic<int>(0);
    }
    ~ChildProgress() {
        if (_counts != nullptr) munmap(_counts, _size);
    }
    ChildProgress(const ChildProgress&) = delete;
    ChildProgress& operator=(const ChildProgress&) = delete;

    void advance(int child) {
        if (_counts != nullptr) _counts[child].fetch_add(1, std::memory_order_relaxed);
    }
    [[nodiscard]] int made(int child) const {
        return _counts == nullptr ? 0 : _counts[child].load(std::memory_order_relaxed);
    }

private:
    std::size_t _size;
    std::atomic<int>* _counts;
};

// Starts `count` processes, `start(i)` making the i-th and returning its id, at most
// kWatchedAtOnce at a time, and gives each `allowed` from its start or, with `progress`, from
// the last signature it made. Returns their exit codes, kOverran for one killed at its deadline
// and 128 + the signal for one a signal ended.
std::vector<int> runWatched(int count, Clock::duration allowed,
                            const std::function<pid_t(int)>& start,
                            const ChildProgress* progress = nullptr) {
    struct Running {
        pid_t pid;
        int index;
        int made;
        Clock::time_point deadline;
    };
    std::vector<int> codes;
    std::vector<Running> running;
    int started = 0;
    while (started < count || !running.empty()) {
        if (started < count && running.size() < kWatchedAtOnce) {
            const int index = started++;
            const pid_t pid = start(index);
            if (pid < 0) {
                codes.push_back(127);
                continue;
            }
            running.push_back({pid, index, 0, Clock::now() + allowed});
            continue;
        }
        for (std::size_t i = 0; i < running.size();) {
            const int made = progress == nullptr ? 0 : progress->made(running[i].index);
            if (made != running[i].made) {
                running[i].made = made;
                running[i].deadline = Clock::now() + allowed;
            }
            int status = 0;
            const pid_t ended = waitpid(running[i].pid, &status, WNOHANG);
            if (ended == 0 && Clock::now() < running[i].deadline) {
                ++i;
                continue;
            }
            if (ended == 0) {
                kill(running[i].pid, SIGKILL);
                waitpid(running[i].pid, &status, 0);
                codes.push_back(kOverran);
            } else {
                codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            }
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
        usleep(200);
    }
    return codes;
}

int countOf(const std::vector<int>& codes, int code) {
    int count = 0;
    for (const int each : codes) count += each == code ? 1 : 0;
    return count;
}

// A child's whole work: kRequestsPerChild signatures, each counted as child `index` of
// `progress`, exit code 0 when each was made.
[[noreturn]] void signInChild(const TQURLRequestSigner& signer, const URLRequest& request,
                              ChildProgress& progress, int index) {
    for (int i = 0; i < kRequestsPerChild; ++i) {
        if (!signer.signedURLRequestWithRequest(request)) _exit(1);
        progress.advance(index);
    }
    _exit(0);
}

// kSigningThreads threads signing `request` in a loop, all released at once when made, until
// the object goes.
class BusySigners {
public:
    BusySigners(const TQURLRequestSigner& signer, const URLRequest& request) {
        for (int i = 0; i < kSigningThreads; ++i) {
            _threads.emplace_back([this, &signer, &request] {
                while (!_released.load()) std::this_thread::yield();
                while (!_stop.load(std::memory_order_relaxed)) {
                    (void)signer.signedURLRequestWithRequest(request);
                }
            });
        }
        _released = true;
    }
    ~BusySigners() {
        _stop = true;
        for (std::thread& thread : _threads) thread.join();
    }
    BusySigners(const BusySigners&) = delete;
    BusySigners& operator=(const BusySigners&) = delete;

private:
    std::atomic<bool> _released{false};
    std::atomic<bool> _stop{false};
    std::vector<std::thread> _threads;
};

std::shared_ptr<TQCredential> rsaCredential() {
    auto credential = vectors::photosCredential();
    credential->setRSAPrivateKey(vectors::testKey("rsa2048-pkcs1.pem"));
    return credential;
}

// Why the fork tests cannot run here, or nothing when they can.
const char* reasonToSkip() {
    if (!tests::forkWorks()) return "fork() children do not run on this machine";
    // GCC 12's AddressSanitizer takes no lock of its allocator around fork(): a child whose
    // malloc needs a size class that a parent thread was refilling waits for that thread
    // forever, whatever the child calls. glibc's allocator is fork-safe; the tests run without
    // the sanitizer.
    if (tests::kUnderAddressSanitizer) return "AddressSanitizer's allocator is not fork-safe";
    return nullptr;
}

TEST(ForkedSigner, ChildrenOfBusySigningThreadsSignWithoutWaiting) {
    if (const char* reason = reasonToSkip()) GTEST_SKIP() << reason;
    // A thread inside OpenSSL at the fork may hold a lock of its method store, of its random
    // generators or of the key itself: a child that takes it, to make a generator for its
    // nonces, to sign with the parent's RSA key or to blind an RSA signature, waits forever. The
    // forks begin with the threads' first signatures and go on while they sign.
    struct Case {
        const char* name;
        std::shared_ptr<TQCredential> credential;
        std::int32_t method;
    };
    const Case kCases[] = {
        {"HMAC-SHA1", vectors::photosCredential(), TQSignatureMethodHMACSHA1},
        {"RSA-SHA256, every thread with the same key", rsaCredential(), TQSignatureMethodRSASHA256},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TQURLRequestSigner signer(c.credential);
        signer.setSignatureMethod(c.method);
        const URLRequest request(URL::parse("http://h/p?a=1"));
        std::vector<int> codes;
        ChildProgress progress(kForks);
        {
            const BusySigners busy(signer, request);
            codes = runWatched(
                kForks, kChildDeadline,
                [&](int index) {
                    const pid_t child = fork();
                    if (child == 0) signInChild(signer, request, progress, index);
                    return child;
                },
                &progress);
        }
        EXPECT_EQ(countOf(codes, kOverran), 0) << "of " << kForks << " children hung";
        EXPECT_EQ(countOf(codes, 0), kForks) << "of " << kForks << " children signed";
    }
}

// The exit codes of a trial process.
enum TrialOutcome { kChildSigned = 0, kChildFailed = 1, kChildHung = 2 };

// One process whose kSigningThreads threads make its first signatures while it forks, `delay`
// after releasing them; the first signature sets up OpenSSL and the library's own state.
TrialOutcome forkDuringFirstSignatures(std::chrono::microseconds delay) {
    const TQURLRequestSigner signer(vectors::photosCredential());
    const URLRequest request(URL::parse("http://h/p?a=1"));
    ChildProgress progress(1);
    const BusySigners busy(signer, request);
    std::this_thread::sleep_for(delay);
    const std::vector<int> codes = runWatched(
        1, kChildDeadline,
        [&](int index) {
            const pid_t child = fork();
            if (child == 0) signInChild(signer, request, progress, index);
            return child;
        },
        &progress);
    if (codes[0] == kOverran) return kChildHung;
    return codes[0] == 0 ? kChildSigned : kChildFailed;
}

TEST(ForkedSigner, ChildrenOfThreadsMakingTheFirstSignaturesSignWithoutWaiting) {
    if (const char* reason = reasonToSkip()) GTEST_SKIP() << reason;
    // A child forked while a thread of the parent is inside OpenSSL's own set-up of the process
    // finds its global locks held, and any call into OpenSSL may wait for them: only where the
    // library signs HMAC-SHA1 without OpenSSL's EVP interfaces can a child sign at all then.
    if (!TQOAUTH_TEST_LOW_LEVEL_HASHES) {
        GTEST_SKIP() << "this build computes HMACs through OpenSSL's EVP interfaces";
    }
    // Each fork lands somewhere else in the first signatures: from their start to 3 ms in.
    const std::vector<int> codes = runWatched(kForks, 4 * kChildDeadline, [](int trial) -> pid_t {
        const std::string delay = std::to_string(trial * 30);
        const std::string flag(kTrialFlag);
        char* const argv[] = {const_cast<char*>(programPath), const_cast<char*>(flag.c_str()),
                              const_cast<char*>(delay.c_str()), nullptr};
        pid_t pid = -1;
        return posix_spawn(&pid, programPath, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
    });
    EXPECT_EQ(countOf(codes, kChildHung), 0) << "of " << kForks << " children hung";
    EXPECT_EQ(countOf(codes, kChildSigned), kForks) << "of " << kForks << " children signed";
}

}  // namespace
}  // namespace tqoauth

int main(int argc, char** argv) {
    tqoauth::programPath = argv[0];
    if (argc == 3 && argv[1] == tqoauth::kTrialFlag) {
        return tqoauth::forkDuringFirstSignatures(std::chrono::microseconds(std::atoi(argv[2])));
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
