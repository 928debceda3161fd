#include "RSAKeyFile.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <iostream>
#include <new>

#include "Credentials.h"
#include "Errors.h"
#include "Printable.h"

namespace tqoauth::cli {
namespace {

// RSA-512 was factored in 1999 and RSA-768 in 2009; 1024 bits is the least a provider that
// still takes weak keys accepts, so anything shorter signs for no one.
constexpr int kSmallestRSABits = 1024;

// The size of the key the library already read; it asks for no passphrase, as the library
// does not.
int keyBits(const std::string& pem) {
    // A key file holds at most 64 KiB, whose size fits an int.
    BIO* text = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (text == nullptr) throw std::bad_alloc();
    EVP_PKEY* key = PEM_read_bio_PrivateKey(
        text, nullptr, [](char*, int, int, void*) { return 0; }, nullptr);
    BIO_free(text);
    ERR_clear_error();
    const int bits = key == nullptr ? 0 : EVP_PKEY_get_bits(key);
    EVP_PKEY_free(key);
    return bits;
}

}  // namespace

void setRSAPrivateKeyFromFile(TQCredential& credential, const std::string& path) {
    credential.setRSAPrivateKey(readPrivateFile(path, "RSA key file"));
    if (credential.rsaPrivateKeyError()) return;
    const int bits = keyBits(*credential.rsaPrivateKey());
    if (bits < kSmallestRSABits) {
        throw BadInput("RSA key file " + printable(path) + " has only " + std::to_string(bits) +
                       " bits; keys under " + std::to_string(kSmallestRSABits) +
                       " bits are refused");
    }
    if (const Text warning = credential.rsaPrivateKeyWarning()) {
        std::cerr << "tqoauth: warning: " << *warning << '\n';
    }
}

}  // namespace tqoauth::cli
