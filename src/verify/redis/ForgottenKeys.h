// Keys that SETs which timed out may have set, each with the value it would have: to be deleted
// if they still hold it, by commands sent after those SETs through the same connection, which
// Redis carries out after them. Guarded by the lock of the pool that holds it; whether it is
// empty can be asked without the lock, on every nonce.
#ifndef TQOAUTH_SRC_VERIFY_REDIS_FORGOTTENKEYS_H
#define TQOAUTH_SRC_VERIFY_REDIS_FORGOTTENKEYS_H

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tqoauth::detail {

class ForgottenKeys {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    // Enough for a burst, bounded if Redis stays away: past it, keys are not kept.
    static constexpr std::size_t kMostKept = 10000;

    void add(std::string key, std::string value) {
        if (_entries.size() >= kMostKept) return;
        _entries.emplace_back(std::move(key), std::move(value));
        _count.store(_entries.size(), std::memory_order_relaxed);
    }
    // Moves every entry of `other` here, up to the bound.
    void addAll(ForgottenKeys& other) {
        for (auto& [key, value] : other.take()) add(std::move(key), std::move(value));
    }
    [[nodiscard]] Entries take() {
        Entries taken;
        taken.swap(_entries);
        _count.store(0, std::memory_order_relaxed);
        return taken;
    }
    [[nodiscard]] bool empty() const { return _count.load(std::memory_order_relaxed) == 0; }

private:
    Entries _entries;
    std::atomic<std::size_t> _count{0};
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_REDIS_FORGOTTENKEYS_H
