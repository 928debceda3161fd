/// @file
/// Symbol visibility for the tqoauth library: TQOAUTH_API marks what the library exports.
#ifndef TQOAUTH_EXPORT_H
#define TQOAUTH_EXPORT_H

/// The library is built with hidden visibility; only declarations marked TQOAUTH_API are
/// exported, and TQOAUTH_HIDDEN keeps a private member of an exported class out of the export
/// list. Consumers see both macros as empty, which is all a shared library needs on ELF.
#if defined(TQOAUTH_BUILDING_LIBRARY) && defined(__GNUC__)
#define TQOAUTH_API __attribute__((visibility("default")))
#define TQOAUTH_HIDDEN __attribute__((visibility("hidden")))
#else
#define TQOAUTH_API
/// Keeps a member of an exported class out of the export list.
#define TQOAUTH_HIDDEN
#endif

#endif  // TQOAUTH_EXPORT_H
