#include "primitives/HMACOverLowLevelHashes.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>

#include "primitives/RememberedKey.h"

namespace tqoauth::detail {
namespace {

constexpr std::size_t kDigestCount = 3;
constexpr std::size_t kLargestBlock = 128;  // SHA-512's
constexpr unsigned char kInnerPad = 0x36;
constexpr unsigned char kOuterPad = 0x5C;

// The states a key leads to (RFC 2104): the hash having taken the key, padded to a block, XOR
// the inner and the outer pad. A signer signs with one key over and over, so each thread keeps
// those of the last key for each digest, and the key beside them to tell; both are wiped when
// replaced and at the thread's end.
struct KeyedStates {
    explicit KeyedStates(DigestAlgorithm algorithm) : inner(algorithm), outer(algorithm) {}
    ~KeyedStates() { forget(); }
    KeyedStates(const KeyedStates&) = delete;
    KeyedStates& operator=(const KeyedStates&) = delete;

    void forget() {
        key.forget();
        inner.wipe();
        outer.wipe();
    }

    void rekey(DigestAlgorithm algorithm, std::string_view newKey) {
        forget();
        // A key longer than a block is replaced by its digest; the block is the key, zero-padded.
        std::array<unsigned char, kLargestBlock> block{};
        const std::size_t blockSize = HashState::blockSize(algorithm);
        if (newKey.size() > blockSize) {
            HashState digest(algorithm);
            digest.update(newKey);
            digest.finish(block.data());
        } else {
            std::copy(newKey.begin(), newKey.end(), block.begin());
        }
        std::array<unsigned char, kLargestBlock> padded;
        const auto hashPadded = [&](HashState& state, unsigned char pad) {
            for (std::size_t i = 0; i < blockSize; ++i) padded[i] = block[i] ^ pad;
            state = HashState(algorithm);
            state.update(padded.data(), blockSize);
        };
        hashPadded(inner, kInnerPad);
        hashPadded(outer, kOuterPad);
        OPENSSL_cleanse(block.data(), block.size());
        OPENSSL_cleanse(padded.data(), padded.size());
        key.remember(newKey);
    }

    HashState inner;
    HashState outer;
    RememberedKey key;
};

thread_local std::array<KeyedStates, kDigestCount> threadStates = {
    KeyedStates(DigestAlgorithm::SHA1), KeyedStates(DigestAlgorithm::SHA256),
    KeyedStates(DigestAlgorithm::SHA512)};

KeyedStates& threadStatesFor(DigestAlgorithm algorithm) {
    return threadStates[static_cast<std::size_t>(algorithm)];
}

// The states for `key`, derived again unless they are this thread's last for the digest.
const KeyedStates& keyedStates(DigestAlgorithm algorithm, std::string_view key) {
    KeyedStates& states = threadStatesFor(algorithm);
    if (!states.key.is(key)) states.rekey(algorithm, key);
    return states;
}

}  // namespace

// Each computation copies the states it starts from, so that one started while another is open
// on the same thread, with another key, leaves that one's alone. The inner state is copied
// first, after the states were made for `key`.
LowLevelHMAC::LowLevelHMAC(DigestAlgorithm algorithm, std::string_view key)
    : _inner(keyedStates(algorithm, key).inner), _outer(threadStatesFor(algorithm).outer) {}

LowLevelHMAC::~LowLevelHMAC() {
    _inner.wipe();
    _outer.wipe();
}

std::optional<Digest> LowLevelHMAC::finish() {
    Digest inner;
    inner.size = _inner.finish(inner.bytes.data());
    _outer.update(inner.bytes.data(), inner.size);
    Digest digest;
    digest.size = _outer.finish(digest.bytes.data());
    return digest;
}

}  // namespace tqoauth::detail
