/// @file
/// The versions of tqoauth and of the libraries it signs with, for a program's --version.
#ifndef TQOAUTH_TQVERSION_H
#define TQOAUTH_TQVERSION_H

#include <tqoauth/export.h>

#include <string>

namespace tqoauth {

/// "tqoauth X.Y.Z, OpenSSL ..., uriparser ...": the library's version and those of the
/// OpenSSL it runs with and the uriparser it was built with.
[[nodiscard]] TQOAUTH_API std::string libraryVersions();

}  // namespace tqoauth

#endif  // TQOAUTH_TQVERSION_H
