// What the fork tests need to know about the machine and the build before they fork.
#ifndef TQOAUTH_TESTS_SIGNING_FORKSUPPORT_H
#define TQOAUTH_TESTS_SIGNING_FORKSUPPORT_H

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace tqoauth::tests {

// Whether a forked child can run at all: under some qemu-user set-ups every child crashes or
// hangs, so it gets five seconds.
inline bool forkWorks() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    if (child < 0) return false;
    int status = 0;
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace tqoauth::tests

#endif  // TQOAUTH_TESTS_SIGNING_FORKSUPPORT_H
