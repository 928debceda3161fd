// Keys remembered until they expire: found by value, and by time the soonest to expire first, so
// that dropping the expired costs O(log n) each instead of a pass over all.
#ifndef TQOAUTH_SRC_VERIFY_EXPIRINGKEYS_H
#define TQOAUTH_SRC_VERIFY_EXPIRINGKEYS_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <queue>
#include <unordered_map>
#include <vector>

namespace tqoauth::detail {

// `Key` carries the hash it was placed by as its member `hash`, which the table uses as it is:
// its maker computes it once, with a key of its own.
template <typename Key, typename Value>
class ExpiringKeys {
public:
    [[nodiscard]] bool contains(const Key& key) const { return _values.count(key) != 0; }

    // Remembers `key`, which must be new, with `value` until `expiresAt`.
    void insert(Key key, std::int64_t expiresAt, Value value) {
        const auto inserted = _values.emplace(std::move(key), value).first;
        _byExpiry.push({expiresAt, &inserted->first});  // a node's key never moves
    }

    // Drops the keys that expired before `now`, handing the value of each to `dropped`.
    template <typename Dropped>
    void dropExpired(std::int64_t now, Dropped&& dropped) {
        while (!_byExpiry.empty() && _byExpiry.top().expiresAt < now) {
            const auto entry = _values.find(*_byExpiry.top().key);
            _byExpiry.pop();
            dropped(entry->second);
            _values.erase(entry);
        }
    }

    // When the soonest of the keys held expires; the latest time there is when none is held.
    [[nodiscard]] std::int64_t soonestExpiry() const {
        return _byExpiry.empty() ? std::numeric_limits<std::int64_t>::max()
                                 : _byExpiry.top().expiresAt;
    }

private:
    struct StoredHash {
        std::size_t operator()(const Key& key) const noexcept {
            return static_cast<std::size_t>(key.hash);
        }
    };
    struct Expiry {
        std::int64_t expiresAt;
        const Key* key;
    };
    struct ExpiresLater {
        bool operator()(const Expiry& a, const Expiry& b) const {
            return a.expiresAt > b.expiresAt;
        }
    };

    std::unordered_map<Key, Value, StoredHash> _values;
    std::priority_queue<Expiry, std::vector<Expiry>, ExpiresLater> _byExpiry;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_EXPIRINGKEYS_H
