// The key a per-thread MAC state was last derived from, so that a computation with the same key
// can start from that state instead of deriving it again.
#ifndef TQOAUTH_SRC_PRIMITIVES_REMEMBEREDKEY_H
#define TQOAUTH_SRC_PRIMITIVES_REMEMBEREDKEY_H

#include <openssl/crypto.h>

#include <string>
#include <string_view>

#include "primitives/ConstantTime.h"

namespace tqoauth::detail {

// A copy of a key, compared in constant time and wiped when replaced, forgotten or destroyed.
class RememberedKey {
public:
    RememberedKey() = default;
    ~RememberedKey() { forget(); }
    RememberedKey(const RememberedKey&) = delete;
    RememberedKey& operator=(const RememberedKey&) = delete;

    // Whether a key is remembered and it is `key` (the empty key counts as one).
    [[nodiscard]] bool is(std::string_view key) const {
        return _held && equalInConstantTime(_key, key);
    }
    void remember(std::string_view key) {
        forget();
        _key.assign(key);
        _held = true;
    }
    void forget() {
        OPENSSL_cleanse(_key.data(), _key.size());
        _key.clear();
        _held = false;
    }

private:
    std::string _key;
    bool _held = false;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_REMEMBEREDKEY_H
