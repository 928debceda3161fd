// The RSA private key of --rsa-key: read, and judged by its strength.
#ifndef TQOAUTH_TOOLS_RSAKEYFILE_H
#define TQOAUTH_TOOLS_RSAKEYFILE_H

#include <tqoauth/TQCredential.h>

#include <string>

namespace tqoauth::cli {

// Sets the RSA private key in the file at `path`, read as readPrivateFile reads it, on
// `credential`. A key that signs but is shorter than 2048 bits gets the library's warning on
// stderr; a key shorter than 1024 bits is refused. A text that is no usable key is set all the
// same: rsaPrivateKeyError() then says why. Throws BadInput for a file readPrivateFile refuses
// and for a key under 1024 bits.
void setRSAPrivateKeyFromFile(TQCredential& credential, const std::string& path);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_RSAKEYFILE_H
