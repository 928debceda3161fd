// The RSA and EC test keys of tests/vectors/keys/, read from the source tree. They were made
// once with OpenSSL 3.0 and are test fixtures only:
//   openssl genrsa -traditional -out rsa2048-pkcs1.pem 2048
//   openssl pkey -in rsa2048-pkcs1.pem -out rsa2048-pkcs8.pem
//   openssl pkey -in rsa2048-pkcs1.pem -pubout -out rsa2048-public.pem
//   openssl genrsa -traditional -out rsa1024-pkcs1.pem 1024
//   openssl pkey -in rsa1024-pkcs1.pem -pubout -out rsa1024-public.pem
//   openssl ecparam -name prime256v1 -genkey -noout -out ec-p256.pem
//   openssl pkey -in ec-p256.pem -pubout -out ec-p256-public.pem
//   openssl pkey -in rsa2048-pkcs8.pem -aes256 -passout pass:test-passphrase -out
//       rsa2048-encrypted.pem
#ifndef TQOAUTH_TESTS_VECTORS_KEYS_H
#define TQOAUTH_TESTS_VECTORS_KEYS_H

#include <fstream>
#include <sstream>
#include <string>

namespace tqoauth::vectors {

inline std::string testKey(const std::string& name) {
    std::ifstream file(std::string(TQOAUTH_TEST_KEYS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace tqoauth::vectors

#endif  // TQOAUTH_TESTS_VECTORS_KEYS_H
