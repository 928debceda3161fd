// Spans of OpenSSL calls that fork() waits for, so that a child finds none of their locks held.
#ifndef TQOAUTH_SRC_PRIMITIVES_FORKEXCLUSION_H
#define TQOAUTH_SRC_PRIMITIVES_FORKEXCLUSION_H

namespace tqoauth::detail {

// While one lives, fork() on another thread waits for its end (through pthread_atfork), and
// one made while a fork is under way waits for the fork to end. Some locks OpenSSL takes are the
// whole process's, whichever context a child does its own work in (that of its RSA methods among
// them): a child must not inherit them held. It takes no lock itself. For short spans that
// neither fork nor open another span: a fork waits for them, and a nested one for the fork.
class ForkExclusion {
public:
    ForkExclusion();
    ~ForkExclusion();
    ForkExclusion(const ForkExclusion&) = delete;
    ForkExclusion& operator=(const ForkExclusion&) = delete;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_FORKEXCLUSION_H
