// OpenSSL 3 marks the low-level hash functions deprecated in favour of EVP_MD_CTX, which goes
// through a provider and allocates for each copy of a context; builds of OpenSSL without them
// use EVP. The mark is suppressed in this file alone.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "primitives/HashState.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/sha.h>

#include <atomic>
#include <string>

#include "primitives/ProcessGeneration.h"

namespace tqoauth::detail {

#if TQOAUTH_HAVE_LOW_LEVEL_HASHES

namespace {

// The answer for each digest, one bit each, above a bit that says it was found; zero until then.
constexpr unsigned kProbed = 1;
constexpr unsigned kAllServed = kProbed | 2 | 4 | 8;
std::atomic<unsigned> servedDigests{0};

constexpr unsigned bitOf(DigestAlgorithm algorithm) {
    return 2u << static_cast<unsigned>(algorithm);
}

unsigned probeServedDigests() {
    // A digest no provider has leaves errors behind: they are the probe's, not the caller's.
    ERR_set_mark();
    unsigned served = kProbed;
    for (const DigestAlgorithm each :
         {DigestAlgorithm::SHA1, DigestAlgorithm::SHA256, DigestAlgorithm::SHA512}) {
        const std::string name(digestName(each));
        EVP_MD* digest = EVP_MD_fetch(nullptr, name.c_str(), nullptr);
        const OSSL_PROVIDER* provider = digest != nullptr ? EVP_MD_get0_provider(digest) : nullptr;
        if (provider != nullptr &&
            std::string_view(OSSL_PROVIDER_get0_name(provider)) == "default") {
            served |= bitOf(each);
        }
        EVP_MD_free(digest);
    }
    ERR_pop_to_mark();
    return served;
}

}  // namespace

// Threads that ask at the same time may each probe, and find the same; there is no lock, nor a
// static's initialisation, that a child could find held. A forked child whose parent had not
// found the answer before the fork does not probe: fetching takes OpenSSL's locks, which a thread
// of the parent may have held at the fork, in its own first signature, and which then stay held.
// It takes the low-level functions, which give the same bytes as any provider and take no lock.
bool lowLevelHashesServe(DigestAlgorithm algorithm) {
    unsigned served = servedDigests.load(std::memory_order_acquire);
    if (served == 0) {
        served = isForkedChild() ? kAllServed : probeServedDigests();
        servedDigests.store(served, std::memory_order_release);
    }
    return (served & bitOf(algorithm)) != 0;
}

#else

bool lowLevelHashesServe(DigestAlgorithm) { return false; }

#endif

#if TQOAUTH_HAVE_LOW_LEVEL_HASHES

namespace {

template <typename Context>
constexpr bool fitsTheRoom() {
    return sizeof(Context) <= HashState::kStateBytes && alignof(Context) <= 8;
}
static_assert(fitsTheRoom<SHA_CTX>() && fitsTheRoom<SHA256_CTX>() && fitsTheRoom<SHA512_CTX>());

template <typename Context>
Context* as(unsigned char* state) {
    return reinterpret_cast<Context*>(state);
}

}  // namespace

// The low-level functions cannot fail on valid states, so their results are not checked.
HashState::HashState(DigestAlgorithm algorithm) : _algorithm(algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::SHA1:
            SHA1_Init(as<SHA_CTX>(_state));
            break;
        case DigestAlgorithm::SHA256:
            SHA256_Init(as<SHA256_CTX>(_state));
            break;
        case DigestAlgorithm::SHA512:
            SHA512_Init(as<SHA512_CTX>(_state));
            break;
    }
}

void HashState::update(const void* bytes, std::size_t size) {
    switch (_algorithm) {
        case DigestAlgorithm::SHA1:
            SHA1_Update(as<SHA_CTX>(_state), bytes, size);
            break;
        case DigestAlgorithm::SHA256:
            SHA256_Update(as<SHA256_CTX>(_state), bytes, size);
            break;
        case DigestAlgorithm::SHA512:
            SHA512_Update(as<SHA512_CTX>(_state), bytes, size);
            break;
    }
}

std::size_t HashState::finish(unsigned char* out) {
    switch (_algorithm) {
        case DigestAlgorithm::SHA1:
            SHA1_Final(out, as<SHA_CTX>(_state));
            return SHA_DIGEST_LENGTH;
        case DigestAlgorithm::SHA256:
            SHA256_Final(out, as<SHA256_CTX>(_state));
            return SHA256_DIGEST_LENGTH;
        case DigestAlgorithm::SHA512:
            SHA512_Final(out, as<SHA512_CTX>(_state));
            return SHA512_DIGEST_LENGTH;
    }
    return 0;
}

void HashState::wipe() {
    switch (_algorithm) {
        case DigestAlgorithm::SHA1:
            OPENSSL_cleanse(as<SHA_CTX>(_state), sizeof(SHA_CTX));
            break;
        case DigestAlgorithm::SHA256:
            OPENSSL_cleanse(as<SHA256_CTX>(_state), sizeof(SHA256_CTX));
            break;
        case DigestAlgorithm::SHA512:
            OPENSSL_cleanse(as<SHA512_CTX>(_state), sizeof(SHA512_CTX));
            break;
    }
}

std::size_t HashState::blockSize(DigestAlgorithm algorithm) {
    return algorithm == DigestAlgorithm::SHA512 ? SHA512_CBLOCK : SHA_CBLOCK;
}

#endif

}  // namespace tqoauth::detail
