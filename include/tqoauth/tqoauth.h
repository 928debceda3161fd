/// @file
/// The whole public interface of tqoauth, an OAuth 1.0 (RFC 5849) request signer.
#ifndef TQOAUTH_TQOAUTH_H
#define TQOAUTH_TQOAUTH_H

#include <tqoauth/OAuthSigner.h>
#include <tqoauth/TQBase64.h>
#include <tqoauth/TQBaseStringDiff.h>
#include <tqoauth/TQBodyHash.h>
#include <tqoauth/TQCredential.h>
#include <tqoauth/TQOAuthSession.h>
#include <tqoauth/TQRequestVerifier.h>
#include <tqoauth/TQTokenResponse.h>
#include <tqoauth/TQURLEncode.h>
#include <tqoauth/TQURLRequestSigner.h>
#include <tqoauth/TQVersion.h>
#include <tqoauth/Types.h>
#include <tqoauth/URLRequest.h>

#endif  // TQOAUTH_TQOAUTH_H
