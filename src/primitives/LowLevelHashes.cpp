#include "primitives/LowLevelHashes.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <atomic>
#include <string>
#include <string_view>

#include "primitives/ProcessGeneration.h"

namespace tqoauth::detail {
namespace {

// The answer for each digest, one bit each, above a bit that says it was found; zero until then.
constexpr unsigned kProbed = 1;
constexpr unsigned kAllServed = kProbed | 2 | 4 | 8;
std::atomic<unsigned> servedDigests{0};

const std::string kNoFailure;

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

// Threads asking at the same time may each probe; they find the same answer, and take no lock.
// A forked child whose parent had no answer yet does not probe: fetching takes OpenSSL's locks.
// A parent's thread may have held those at the fork, and in the child they stay held.
// Such a child takes the low-level functions, which give the same bytes and take no lock.
bool lowLevelHashesServe(DigestAlgorithm algorithm) {
    unsigned served = servedDigests.load(std::memory_order_acquire);
    if (served == 0) {
        served = isForkedChild() ? kAllServed : probeServedDigests();
        servedDigests.store(served, std::memory_order_release);
    }
    return (served & bitOf(algorithm)) != 0;
}

const std::string& noLowLevelFailure() { return kNoFailure; }

}  // namespace tqoauth::detail
