// Which process runs the code: the one the library was loaded in, or a child forked from it.
#ifndef TQOAUTH_SRC_PRIMITIVES_PROCESSGENERATION_H
#define TQOAUTH_SRC_PRIMITIVES_PROCESSGENERATION_H

#include <sys/types.h>

namespace tqoauth::detail {

// A process told apart from its forked ancestors and descendants, by fork() or by the raw
// system call alike: a child has another process id, and fork() also counts in it.
struct ProcessGeneration {
    pid_t process = 0;
    unsigned forks = 0;

    [[nodiscard]] bool operator==(const ProcessGeneration& other) const {
        return process == other.process && forks == other.forks;
    }
    [[nodiscard]] bool operator!=(const ProcessGeneration& other) const {
        return !(*this == other);
    }
};

// How many fork() calls lie between the process the library was loaded in and this one: 0
// there, 1 in a child, 2 in a grandchild. A load of one atomic, for checks on every call; the
// raw system call is not counted.
[[nodiscard]] unsigned forksSinceLoad();

// The calling process's generation; one system call.
[[nodiscard]] ProcessGeneration currentProcessGeneration();

// Whether the calling process was forked from the one the library was loaded in, or from one of
// its children. A forked child cannot tell which locks the parent's other threads held at the
// fork: there they stay held for good. Also true before the library's own initialisation ran
// (a static library's, under another file's static constructors), which errs the safe way.
[[nodiscard]] bool isForkedChild();

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_PROCESSGENERATION_H
