// Spans of OpenSSL calls that fork() waits for, so that a child finds none of their locks held.
#ifndef TQOAUTH_SRC_PRIMITIVES_FORKEXCLUSION_H
#define TQOAUTH_SRC_PRIMITIVES_FORKEXCLUSION_H

namespace tqoauth::detail {

// Keeps fork() out of a short span of OpenSSL work, so that a child never inherits its locks held.
// While one lives, fork() on another thread waits for its end (through pthread_atfork).
// One made while a fork is under way waits for the fork to end.
// Some of OpenSSL's locks belong to the whole process, whatever context a child uses.
// It takes no lock itself. A span must neither fork nor open another span.
class ForkExclusion {
public:
    ForkExclusion();
    ~ForkExclusion();
    ForkExclusion(const ForkExclusion&) = delete;
    ForkExclusion& operator=(const ForkExclusion&) = delete;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_FORKEXCLUSION_H
