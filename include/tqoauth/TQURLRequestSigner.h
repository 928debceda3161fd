/// @file
/// The request signer: turns an HTTP request into a copy carrying an OAuth 1.0 "Authorization"
/// header (RFC 5849 section 3), and the protocol texts it uses.
#ifndef TQOAUTH_TQURLREQUESTSIGNER_H
#define TQOAUTH_TQURLREQUESTSIGNER_H

#include <tqoauth/OAuthSigner.h>
#include <tqoauth/TQCredential.h>
#include <tqoauth/Types.h>
#include <tqoauth/URLRequest.h>
#include <tqoauth/export.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqoauth {

/// The values of TQURLRequestSigner::signatureMethod. Any other integer is accepted and means
/// "no signature method": it sends no method name and computes no signature.
/// The HMAC methods sign with the credential's signing key, the RSA methods with its RSA
/// private key (TQCredential::setRSAPrivateKey).
enum TQSignatureMethod : std::int32_t {
    TQSignatureMethodHMACSHA1 = 0,    ///< "HMAC-SHA1", TQHMAC_SHA1Signer
    TQSignatureMethodRSASHA1 = 1,     ///< "RSA-SHA1", TQRSA_SHA1Signer
    TQSignatureMethodPlainText = 2,   ///< "PLAINTEXT", TQPlainTextSigner
    TQSignatureMethodHMACSHA256 = 3,  ///< "HMAC-SHA256", TQHMAC_SHA256Signer
    TQSignatureMethodHMACSHA512 = 4,  ///< "HMAC-SHA512", TQHMAC_SHA512Signer
    TQSignatureMethodRSASHA256 = 5,   ///< "RSA-SHA256", TQRSA_SHA256Signer
    TQSignatureMethodRSASHA512 = 6,   ///< "RSA-SHA512", TQRSA_SHA512Signer
};

/// How the signer normalizes the parameters of the signature base string.
enum TQParameterNormalization : std::int32_t {
    /// The default: pieces signed as written, sorted as whole "name=value" texts by their bytes;
    /// scheme, host, port and method as written; the secrets joined unencoded.
    TQParameterNormalizationLegacy = 0,
    /// RFC 5849 sections 3.4.1 to 3.4.4 to the letter, as RFC servers such as python oauthlib
    /// verify: names and values decoded and re-encoded, sorted by name then value; scheme and
    /// host in lower case without a default port; the method in upper case; the form body
    /// read whenever the content type is a form; the secrets encoded in the key.
    TQParameterNormalizationRFC5849 = 1,
};

/// Where the signer sends the protocol parameters and the signature (RFC 5849 section 3.5).
/// The signature is the same in all three; only where the parameters go differs.
enum TQParameterPlacement : std::int32_t {
    /// The default: an "Authorization: OAuth ..." header (section 3.5.1).
    TQParameterPlacementHeader = 0,
    /// Appended to the URL's query, encoded, in front of any fragment (section 3.5.3).
    TQParameterPlacementQuery = 1,
    /// Appended to a form body (section 3.5.2): only for a request whose content type is
    /// application/x-www-form-urlencoded and that is not multipart.
    TQParameterPlacementBody = 2,
};

/// The form of the fresh nonces a signer makes; both come from a cryptographically secure
/// generator.
enum TQNonceForm : std::int32_t {
    /// The default: an RFC 4122 version 4 UUID in its 36-character text form, lower-case hex.
    TQNonceFormUUID = 0,
    /// 24 letters and digits (about 142 bits), which servers that take only letters and digits
    /// accept (python oauthlib's stock check wants 20 to 30 of them).
    TQNonceFormAlphanumeric = 1,
};

/// The protocol texts: the version "1.0" and the names of the protocol parameters.
TQOAUTH_API extern const std::string_view oauth_version;         ///< "1.0"
TQOAUTH_API extern const std::string_view TQConsumerKeyKey;      ///< "oauth_consumer_key"
TQOAUTH_API extern const std::string_view TQSignatureMethodKey;  ///< "oauth_signature_method"
TQOAUTH_API extern const std::string_view TQTimestampKey;        ///< "oauth_timestamp"
TQOAUTH_API extern const std::string_view TQNonceKey;            ///< "oauth_nonce"
TQOAUTH_API extern const std::string_view TQVersionKey;          ///< "oauth_version"
TQOAUTH_API extern const std::string_view TQAuthTokenKey;        ///< "oauth_token"
TQOAUTH_API extern const std::string_view TQSignatureKey;        ///< "oauth_signature"

/// Everything one signing call produced: the signed request and the intermediate texts a
/// server compares when it rejects a signature.
struct TQSigningResult {
    /// The signed copy of the request; std::nullopt when the request was absent.
    std::optional<URLRequest> request;
    /// The sorted protocol, query and body parameters joined with "&", before encoding.
    Text normalizedParameters;
    /// METHOD&encoded-base-URL&encoded-parameters, as signed.
    Text signatureBaseString;
    /// The signature before percent-encoding; std::nullopt when there is none (no signature
    /// method, or PLAINTEXT without a consumer secret).
    Text signature;
    /// Absent on success; otherwise why no request could be signed (the placement cannot
    /// apply to the request, or OpenSSL failed to compute the signature), and `request` is
    /// std::nullopt.
    Text error;
};

/// Signs requests with one credential. Create it with the credential, optionally choose the
/// signature method, then call signedURLRequestWithRequest for each request.
///
/// The token flow of RFC 5849 section 2 is three signed requests:
///   1. temporary credentials: setCallback("https://client.example/ready") (or "oob") on a
///      signer whose credential has only the consumer key and secret; the answer's
///      parseTokenResponse gives the temporary token and secret;
///   2. the user approves at the provider, which hands back an oauth_verifier;
///   3. token credentials: put the temporary token and secret in the credential, setVerifier
///      on the signer, sign the token request; parseTokenResponse gives the token credentials
///      that sign every later request.
/// Threads: the const calls (signing among them) may run on several threads at once while
/// nobody changes the signer or its credential; a setter, or a change to the credential, must
/// not overlap any other call.
class TQOAUTH_API TQURLRequestSigner {
public:
    /// Keeps a shared reference to `credential` (no copy) and reads its fields anew on every
    /// call, so later changes to the credential reach later signatures. A null credential acts
    /// as one whose four fields are absent. The signature method starts as HMAC-SHA1.
    explicit TQURLRequestSigner(std::shared_ptr<TQCredential> credential);

    /// The signature method, a TQSignatureMethod value; any integer is accepted.
    [[nodiscard]] std::int32_t signatureMethod() const { return _signatureMethod; }
    /// Sets the signature method for later calls; every integer is accepted.
    void setSignatureMethod(std::int32_t method) { _signatureMethod = method; }

    /// The parameter normalization; TQParameterNormalizationLegacy unless set.
    [[nodiscard]] TQParameterNormalization parameterNormalization() const {
        return _parameterNormalization;
    }
    /// Sets the parameter normalization for later calls.
    void setParameterNormalization(TQParameterNormalization normalization) {
        _parameterNormalization = normalization;
    }

    /// The realm the header names first (RFC 5849 section 3.5.1); std::nullopt (the default)
    /// for none. The realm never enters the signature.
    [[nodiscard]] const Text& realm() const { return _realm; }
    /// Sets the realm for later calls; std::nullopt removes it, "" sends an empty realm.
    void setRealm(Text realm) { _realm = std::move(realm); }
    /// As above; a null pointer removes it.
    void setRealm(const char* realm) { setRealm(textFromCString(realm)); }

    /// Adds or replaces (a value) or removes (std::nullopt) a protocol parameter beyond the
    /// signer's own, such as "oauth_callback", "oauth_verifier", "oauth_session_handle" or a
    /// provider's "xoauth_..." parameter. Each enters the signature as RFC 5849 section
    /// 3.4.1.3.2 says, name and value percent-encoded, in both normalizations, and is sent after
    /// the signer's own parameters. A replaced parameter keeps its place; new ones come last.
    /// Returns false and changes nothing for a name that does not begin with "oauth_" or
    /// "xoauth_", for the signer's own names (oauth_consumer_key, oauth_signature_method,
    /// oauth_timestamp, oauth_nonce, oauth_version, oauth_token), for "oauth_signature" and
    /// for "realm".
    [[nodiscard]] bool setProtocolParameter(std::string_view name, Text value);
    /// As above; a null pointer removes the parameter.
    [[nodiscard]] bool setProtocolParameter(std::string_view name, const char* value) {
        return setProtocolParameter(name, textFromCString(value));
    }
    /// The value of a parameter set with setProtocolParameter; std::nullopt when it is not set.
    [[nodiscard]] Text protocolParameter(std::string_view name) const;
    /// The parameters set with setProtocolParameter as (name, value), values unencoded.
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>&
    additionalProtocolParameters() const {
        return _additionalProtocolParameters;
    }
    /// oauth_callback for a temporary-credential request (RFC 5849 section 2.1): an absolute
    /// URL, or "oob" for out-of-band; std::nullopt removes it. Always returns true.
    bool setCallback(Text callback);
    /// As above; a null pointer removes it.
    bool setCallback(const char* callback) { return setCallback(textFromCString(callback)); }
    /// oauth_verifier for a token request (RFC 5849 section 2.3); std::nullopt removes it.
    /// Always returns true.
    bool setVerifier(Text verifier);
    /// As above; a null pointer removes it.
    bool setVerifier(const char* verifier) { return setVerifier(textFromCString(verifier)); }

    /// Whether oauth_version="1.0" is sent and signed; true unless set (RFC 5849 section 3.1
    /// makes it optional, and some servers sign without it).
    [[nodiscard]] bool includesVersion() const { return _includesVersion; }
    /// Sends and signs oauth_version, or leaves it out of the parameters and the header.
    void setIncludesVersion(bool includes) { _includesVersion = includes; }

    /// Where the parameters are sent; TQParameterPlacementHeader unless set.
    [[nodiscard]] TQParameterPlacement parameterPlacement() const { return _parameterPlacement; }
    /// Whether requests whose body is not a form get oauth_body_hash (the OAuth Request Body
    /// Hash extension); false unless set.
    [[nodiscard]] bool bodyHash() const { return _bodyHash; }
    /// With `on`, a request whose Content-Type is not application/x-www-form-urlencoded gets
    /// oauth_body_hash: the Base64 of the hash of its exact body bytes (an absent body hashes
    /// as the empty text, also for GET), signed and sent like any protocol parameter. The hash
    /// is SHA-1 for HMAC-SHA1 and RSA-SHA1, as the extension says, and the method's own digest
    /// for the SHA-256 and SHA-512 methods, as providers that sign JSON with RSA-SHA256 expect
    /// (python oauthlib hashes with SHA-1 whatever the method). Form bodies never get one (the
    /// extension forbids it), and neither does PLAINTEXT (it gains nothing).
    void setBodyHash(bool on) { _bodyHash = on; }

    /// Sets where later calls send the parameters. A value outside TQParameterPlacement makes
    /// signing fail with a reason.
    void setParameterPlacement(TQParameterPlacement placement) { _parameterPlacement = placement; }

    /// The name of the current method ("HMAC-SHA1", "RSA-SHA1", "PLAINTEXT", "HMAC-SHA256",
    /// "HMAC-SHA512", "RSA-SHA256", "RSA-SHA512"); std::nullopt for any other value.
    [[nodiscard]] Text signatureMethodString() const;

    /// The implementation of the current method, such as &TQHMAC_SHA1Signer::signatureForText
    /// or &TQRSA_SHA256Signer::signatureForText; nullptr for a value without a name.
    [[nodiscard]] OAuthSigner signer() const;

    /// The form of fresh nonces; TQNonceFormUUID unless set.
    [[nodiscard]] TQNonceForm nonceForm() const { return _nonceForm; }
    /// Sets the form of later fresh nonces; a value outside TQNonceForm gives UUIDs.
    void setNonceForm(TQNonceForm form) { _nonceForm = form; }

    /// A fresh random nonce in nonceForm(): by default an RFC 4122 version 4 UUID in its
    /// 36-character text form, with lower-case hexadecimal digits, from a cryptographically
    /// secure generator.
    [[nodiscard]] std::string oauthNonce() const;

    /// Whole seconds since 1970 of `date` (the current time when absent) in decimal, rounded
    /// toward zero: 0.5 gives "0", -1.9 gives "-1". Beyond the signed 64-bit range the value
    /// saturates at its limits; NaN gives "0".
    [[nodiscard]] std::string timestamp(std::optional<Date> date) const;

    /// The protocol parameters that enter the signature, as "name=value" with values unencoded:
    /// oauth_consumer_key, oauth_signature_method, oauth_timestamp, oauth_nonce, oauth_version,
    /// and oauth_token when the credential has a token (also an empty one); oauth_version is
    /// left out when includesVersion() is false. An absent value (a consumer key never set, an
    /// unknown method) is written as the empty text. The additional parameters
    /// (setProtocolParameter) follow as "name=value", unencoded too.
    [[nodiscard]] std::vector<std::string> oauthParametersWithNonce(TextView nonce,
                                                                    TextView timeStamp) const;

    /// The "Authorization" header value:
    ///   OAuth oauth_nonce="...", oauth_signature_method="...", oauth_timestamp="...",
    ///   oauth_consumer_key="...", oauth_token="...", oauth_signature="...", oauth_version="1.0"
    /// The token entry appears only when the credential has a token; with a realm, a
    /// realm="..." entry comes first; the version entry is left out when includesVersion() is
    /// false; the additional parameters (setProtocolParameter) follow last, encoded too. The nonce,
    /// method name, timestamp, consumer key and token are percent-encoded (RFC 5849 section 3.5.1),
    /// so no value can break out of its quotes; `signature` is inserted as given, since signing
    /// passes it already encoded. Absent values are written as the empty text.
    [[nodiscard]] std::string oauthAuthorizationHeaderWithSignature(TextView signature,
                                                                    TextView nonce,
                                                                    TextView timestamp) const;

    /// A copy of `request` with an "application_id" parameter appended: to the body when the
    /// method carries a form body (POST, PUT, PATCH, PROPFIND, REPORT, OPTIONS, PROPPATCH, not
    /// multipart, and a form content type or no header fields at all), otherwise to the URL's
    /// query, before any fragment. The identifier is escaped as RFC 2396 requires (space,
    /// controls, "\"#%<>{}|\\^[]`" and non-ASCII bytes become %XX); "&" and "=" stay.
    /// Returns std::nullopt for an absent request; an absent identifier or a request without a
    /// URL that would take it leaves the copy unchanged. The given request is never modified.
    [[nodiscard]] std::optional<URLRequest> applyApplicationID(
        TextView applicationID, const std::optional<URLRequest>& request,
        bool containsMultiPartData) const;

    /// Returns a copy of `request` carrying an "Authorization" header (replacing any present),
    /// signed with the credential and signature method. With an application identifier (an
    /// empty one too) the request first passes through applyApplicationID. `timestamp` fixes
    /// oauth_timestamp; without it the current time is used. Every call uses a fresh nonce.
    /// Returns std::nullopt for an absent request, and when OpenSSL fails to compute the
    /// signature (signingResultForRequest says why); the given request is never modified.
    [[nodiscard]] std::optional<URLRequest> signedURLRequestWithRequest(
        const std::optional<URLRequest>& request, TextView applicationID,
        std::optional<Date> timestamp) const;
    /// The same with no application identifier and the current time.
    [[nodiscard]] std::optional<URLRequest> signedURLRequestWithRequest(
        const std::optional<URLRequest>& request) const;
    /// The same, without copying the caller's request into a temporary std::optional.
    [[nodiscard]] std::optional<URLRequest> signedURLRequestWithRequest(
        const URLRequest& request, TextView applicationID = std::nullopt,
        std::optional<Date> timestamp = std::nullopt) const;

    /// Signs exactly as signedURLRequestWithRequest does, with `nonce` as oauth_nonce (a fresh
    /// one when absent), and also returns the normalized parameters, the signature base string
    /// and the signature. For debugging rejected signatures and for reproducible signing.
    [[nodiscard]] TQSigningResult signingResultForRequest(const std::optional<URLRequest>& request,
                                                          TextView applicationID,
                                                          std::optional<Date> timestamp,
                                                          TextView nonce) const;

private:
    [[nodiscard]] TQOAUTH_HIDDEN const TQCredential& credential() const;
    /// The one signing path behind every public signing call. The intermediate texts are kept
    /// in the result only when `keepTexts` is set.
    [[nodiscard]] TQOAUTH_HIDDEN TQSigningResult signRequest(const URLRequest& request,
                                                             TextView applicationID,
                                                             std::optional<Date> timestamp,
                                                             std::string_view nonce,
                                                             bool keepTexts) const;

    std::shared_ptr<TQCredential> _credential;
    std::int32_t _signatureMethod = TQSignatureMethodHMACSHA1;
    TQParameterNormalization _parameterNormalization = TQParameterNormalizationLegacy;
    Text _realm;
    std::vector<std::pair<std::string, std::string>> _additionalProtocolParameters;
    bool _includesVersion = true;
    TQParameterPlacement _parameterPlacement = TQParameterPlacementHeader;
    bool _bodyHash = false;
    TQNonceForm _nonceForm = TQNonceFormUUID;
};

}  // namespace tqoauth

#endif  // TQOAUTH_TQURLREQUESTSIGNER_H
