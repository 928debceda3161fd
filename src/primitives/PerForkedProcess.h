// A value made at most once in each process, the one the library was loaded in and each one
// forked from it, for the threads of that process to share.
#ifndef TQOAUTH_SRC_PRIMITIVES_PERFORKEDPROCESS_H
#define TQOAUTH_SRC_PRIMITIVES_PERFORKEDPROCESS_H

#include <atomic>
#include <memory>

#include "primitives/ProcessGeneration.h"

namespace tqoauth::detail {

// Without a lock, which a child could find held. A descendant makes its own value and keeps its
// ancestor's, never destroying it: destroying an OpenSSL object takes its locks, which a thread of
// the ancestor may have held at the fork. `Value` is a pointer, to a heap object or an OpenSSL one.
template <typename Value>
class PerForkedProcess {
public:
    PerForkedProcess() = default;
    PerForkedProcess(const PerForkedProcess&) = delete;
    PerForkedProcess& operator=(const PerForkedProcess&) = delete;

    // The value made in the calling process, made by `make()` if there is none yet. Threads that
    // ask at once may each make one: all but the one kept are given to `discard`.
    template <typename Make, typename Discard>
    [[nodiscard]] Value get(Make make, Discard discard) const {
        const ProcessGeneration here = currentProcessGeneration();
        const Made* held = _made.load(std::memory_order_acquire);
        while (held == nullptr || held->madeIn != here) {
            auto made = std::make_unique<Made>(Made{here, make(), held});
            if (_made.compare_exchange_strong(held, made.get(), std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
                return made.release()->value;
            }
            discard(made->value);
        }
        return held->value;
    }

    // The value made in the calling process, which the caller then destroys, or a null one when
    // none was made here; this object is spent. For the owner's destructor.
    [[nodiscard]] Value takeMadeHere() {
        const Made* held = _made.exchange(nullptr, std::memory_order_acq_rel);
        if (held == nullptr || held->madeIn != currentProcessGeneration()) return Value{};
        const Value value = held->value;
        delete held;
        return value;
    }

private:
    struct Made {
        ProcessGeneration madeIn;
        Value value;
        const Made* earlier;  // an ancestor's, kept
    };

    mutable std::atomic<const Made*> _made{nullptr};
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_PERFORKEDPROCESS_H
