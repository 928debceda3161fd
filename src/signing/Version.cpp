/*
 * Builds one line naming this library's version, the OpenSSL loaded at run time and the uriparser
 * compiled against.
 */
#include <tqoauth/TQVersion.h>

#include <openssl/crypto.h>
#include <uriparser/UriBase.h>

namespace tqoauth {

std::string libraryVersions() {
    return std::string("tqoauth ") + TQOAUTH_VERSION + ", " + OpenSSL_version(OPENSSL_VERSION) +
           ", uriparser " + URI_VER_ANSI;
}

}  // namespace tqoauth
