// RSA private keys for the RSA signature methods, parsed from PEM once and shared.
#ifndef TQOAUTH_SRC_PRIMITIVES_RSAKEY_H
#define TQOAUTH_SRC_PRIMITIVES_RSAKEY_H

#include <openssl/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "primitives/HMAC.h"
#include "primitives/PerForkedProcess.h"
#include "primitives/ProcessGeneration.h"

namespace tqoauth::detail {

// Below this many bits a key still signs, for old providers, but is weak.
inline constexpr int kRecommendedRSABits = 2048;

// A parsed key, or why the text is none. It may sign from many threads at once, and in processes
// forked from the one that parsed it, through keyForThisProcess().
struct RSAKey {
    RSAKey() = default;
    ~RSAKey();
    RSAKey(const RSAKey&) = delete;
    RSAKey& operator=(const RSAKey&) = delete;

    // The key to sign with in this process, in openSSLContextForThisProcess().
    // In the process that parsed it, that is `key`.
    // A forked child parses the text again, once, in its own context.
    // (A parent's thread may have held the key's locks at the fork; they stay held in the child.)
    // Null when `key` is null or parsing again fails.
    [[nodiscard]] EVP_PKEY* keyForThisProcess() const;

    EVP_PKEY* key = nullptr;  // null when `error` says why
    int bits = 0;
    std::string error;

private:
    friend std::shared_ptr<const RSAKey> parseRSAPrivateKey(std::string_view pem);

    ProcessGeneration _parsedIn;
    std::string _pem;  // kept for forked children when `key` is set; wiped when the key goes
    PerForkedProcess<EVP_PKEY*> _forkedCopies;
};

// Parses an unencrypted RSA private key in PEM, PKCS#1 ("BEGIN RSA PRIVATE KEY") or PKCS#8
// ("BEGIN PRIVATE KEY"). Never asks for a passphrase: an encrypted key is refused with a reason,
// like an empty text, a key of another type (EC, Ed25519) or text that is no key at all.
[[nodiscard]] std::shared_ptr<const RSAKey> parseRSAPrivateKey(std::string_view pem);

// The RSASSA-PKCS1-v1_5 signature (RFC 3447 section 8.2, as RFC 5849 section 3.4.3 uses) of
// everything fed to update(), with `digest`, from a parsed key. Allocation failures throw
// std::bad_alloc; any other failure of OpenSSL makes finish() return std::nullopt with
// failure() saying why.
class RSASignature {
public:
    RSASignature(const RSAKey& key, DigestAlgorithm digest);
    ~RSASignature();
    RSASignature(const RSASignature&) = delete;
    RSASignature& operator=(const RSASignature&) = delete;

    void update(std::string_view bytes);
    // The signature's bytes, or std::nullopt when OpenSSL failed at any step.
    [[nodiscard]] std::optional<std::string> finish();
    [[nodiscard]] const std::string& failure() const { return _failure; }

private:
    void fail(std::string_view step);

    EVP_MD_CTX* _context = nullptr;
    std::string _failure;
};

// Whether `signature` is the RSASSA-PKCS1-v1_5 signature with `digest` of `message` under the
// RSA public key in PEM `publicKey`; false for a key that is none, and for any failure. Keys
// are parsed once per text and kept for the next verification (up to 256 texts).
[[nodiscard]] bool verifyRSASignature(std::string_view publicKey, DigestAlgorithm digest,
                                      std::string_view message, std::string_view signature);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_RSAKEY_H
