#include "primitives/RSAKey.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <mutex>
#include <new>
#include <unordered_map>

#include "primitives/ForkExclusion.h"
#include "primitives/ForkedOpenSSLContext.h"
#include "primitives/OpenSSLError.h"

namespace tqoauth::detail {
namespace {

// Refuses every passphrase request: a library has no terminal to prompt on, and an encrypted
// key is refused with a reason instead.
int refusePassphrase(char*, int, int, void* asked) {
    *static_cast<bool*>(asked) = true;
    return -1;
}

std::string keyTypeName(const EVP_PKEY* key) {
    if (EVP_PKEY_is_a(key, "EC")) return "an EC key";
    if (EVP_PKEY_is_a(key, "ED25519")) return "an Ed25519 key";
    if (EVP_PKEY_is_a(key, "DSA")) return "a DSA key";
    return "not an RSA key";
}

// Public keys parsed from PEM, kept by their exact text.
// A provider verifies many requests with a few keys, and parsing one costs some 200 µs.
// A text that is no key is not kept.
// The cache holds at most kCapacity texts and starts again when full.
// A parsed key is only read, which OpenSSL allows from many threads at once.
class PublicKeyCache {
public:
    std::shared_ptr<EVP_PKEY> find(std::string_view pem) {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            const auto found = _keys.find(std::string(pem));
            if (found != _keys.end()) return found->second;
        }
        std::shared_ptr<EVP_PKEY> parsed = parse(pem);
        if (!parsed) return parsed;
        const std::lock_guard<std::mutex> lock(_mutex);
        if (_keys.size() >= kCapacity) _keys.clear();
        return _keys.emplace(std::string(pem), std::move(parsed)).first->second;
    }

private:
    static constexpr std::size_t kCapacity = 256;

    static std::shared_ptr<EVP_PKEY> parse(std::string_view pem) {
        BIO* text = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        if (text == nullptr) throw std::bad_alloc();
        EVP_PKEY* key = PEM_read_bio_PUBKEY(text, nullptr, nullptr, nullptr);
        BIO_free(text);
        if (key == nullptr || !EVP_PKEY_is_a(key, "RSA")) {
            EVP_PKEY_free(key);
            return nullptr;
        }
        return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
    }

    std::mutex _mutex;
    std::unordered_map<std::string, std::shared_ptr<EVP_PKEY>> _keys;
};

PublicKeyCache& publicKeys() {
    // OpenSSL is set up before the cache, so that its clean-up at exit runs after the cache has
    // freed its keys.
    static const bool openSSLReady = OPENSSL_init_crypto(0, nullptr) == 1;
    (void)openSSLReady;
    static PublicKeyCache cache;
    return cache;
}

// The private key in `pem` (at most INT_MAX bytes), of any type, read in `context`; null when
// there is none.
EVP_PKEY* readPrivateKey(std::string_view pem, OSSL_LIB_CTX* context, bool& askedForPassphrase) {
    BIO* text = BIO_new_ex(context, BIO_s_mem());
    if (text == nullptr) throw std::bad_alloc();
    EVP_PKEY* key =
        BIO_write(text, pem.data(), static_cast<int>(pem.size())) == static_cast<int>(pem.size())
            ? PEM_read_bio_PrivateKey_ex(text, nullptr, refusePassphrase, &askedForPassphrase,
                                         context, nullptr)
            : nullptr;
    BIO_free(text);
    return key;
}

}  // namespace

// In a process forked from the one that parsed it, `key` is left alone: freeing takes its locks,
// which a thread of an ancestor may have held at the fork.
RSAKey::~RSAKey() {
    if (_parsedIn == currentProcessGeneration()) EVP_PKEY_free(key);
    EVP_PKEY_free(_forkedCopies.takeMadeHere());
    OPENSSL_cleanse(_pem.data(), _pem.size());
}

EVP_PKEY* RSAKey::keyForThisProcess() const {
    if (key == nullptr || _parsedIn == currentProcessGeneration()) return key;
    return _forkedCopies.get(
        [this] {
            bool askedForPassphrase = false;
            return readPrivateKey(_pem, openSSLContextForThisProcess(), askedForPassphrase);
        },
        [](EVP_PKEY* unused) { EVP_PKEY_free(unused); });
}

std::shared_ptr<const RSAKey> parseRSAPrivateKey(std::string_view pem) {
    auto parsed = std::make_shared<RSAKey>();
    if (pem.empty()) {
        parsed->error = "the RSA private key is empty";
        return parsed;
    }
    if (pem.size() > INT_MAX) {
        parsed->error = "the RSA private key text is too large";
        return parsed;
    }
    bool askedForPassphrase = false;
    EVP_PKEY* key = nullptr;
    {
        const ForkExclusion noForkMeanwhile;
        key = readPrivateKey(pem, nullptr, askedForPassphrase);
    }
    if (key == nullptr) {
        const std::string reason = takeOpenSSLFailure("reading the RSA private key");
        parsed->error = askedForPassphrase || pem.find("ENCRYPTED") != std::string_view::npos
                            ? "the RSA private key is encrypted; give it unencrypted "
                              "(openssl pkey -in KEY -out PLAIN)"
                            : "the RSA private key is no PEM private key (" + reason + ")";
        return parsed;
    }
    if (!EVP_PKEY_is_a(key, "RSA")) {
        parsed->error = "the RSA private key is " + keyTypeName(key);
        EVP_PKEY_free(key);
        return parsed;
    }
    parsed->key = key;
    parsed->bits = EVP_PKEY_get_bits(key);
    parsed->_parsedIn = currentProcessGeneration();
    parsed->_pem.assign(pem);
    return parsed;
}

RSASignature::RSASignature(const RSAKey& key, DigestAlgorithm digest) {
    _context = EVP_MD_CTX_new();
    if (_context == nullptr) throw std::bad_alloc();
    const std::string name(digestName(digest));
    const ForkExclusion noForkMeanwhile;
    EVP_PKEY* const signingKey = key.keyForThisProcess();
    if (signingKey == nullptr) {
        fail("reading the RSA private key in this process");
        return;
    }
    if (EVP_DigestSignInit_ex(_context, nullptr, name.c_str(), openSSLContextForThisProcess(),
                              nullptr, signingKey, nullptr) != 1) {
        fail("starting RSA-" + name);
    }
}

RSASignature::~RSASignature() { EVP_MD_CTX_free(_context); }

void RSASignature::fail(std::string_view step) {
    if (_failure.empty()) _failure = takeOpenSSLFailure(step);
}

void RSASignature::update(std::string_view bytes) {
    if (bytes.empty() || !_failure.empty()) return;
    if (EVP_DigestSignUpdate(_context, bytes.data(), bytes.size()) != 1) fail("feeding RSA");
}

// Signing blinds the key with random numbers, which OpenSSL 3.0 draws under a lock of the whole
// process: a child forked meanwhile would wait for it in its first RSA signature.
std::optional<std::string> RSASignature::finish() {
    if (!_failure.empty()) return std::nullopt;
    const ForkExclusion noForkMeanwhile;
    std::size_t size = 0;
    if (EVP_DigestSignFinal(_context, nullptr, &size) != 1) {
        fail("sizing the RSA signature");
        return std::nullopt;
    }
    std::string signature(size, '\0');
    if (EVP_DigestSignFinal(_context, reinterpret_cast<unsigned char*>(signature.data()), &size) !=
        1) {
        fail("finishing RSA");
        return std::nullopt;
    }
    signature.resize(size);
    return signature;
}

bool verifyRSASignature(std::string_view publicKey, DigestAlgorithm digest,
                        std::string_view message, std::string_view signature) {
    if (publicKey.empty() || publicKey.size() > INT_MAX) return false;
    const std::shared_ptr<EVP_PKEY> key = publicKeys().find(publicKey);
    bool valid = false;
    if (key) {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        if (context == nullptr) throw std::bad_alloc();
        const std::string name(digestName(digest));
        valid = EVP_DigestVerifyInit_ex(context, nullptr, name.c_str(), nullptr, nullptr, key.get(),
                                        nullptr) == 1 &&
                EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()),
                                 signature.size(),
                                 reinterpret_cast<const unsigned char*>(message.data()),
                                 message.size()) == 1;
        EVP_MD_CTX_free(context);
    }
    ERR_clear_error();
    return valid;
}

}  // namespace tqoauth::detail
