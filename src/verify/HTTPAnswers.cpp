// What a server answers a verification with: the HTTP status and the challenge of a 401.
#include <tqoauth/TQRequestVerifier.h>

namespace tqoauth {

int httpStatusFor(TQVerification verdict) {
    switch (verdict) {
        case TQVerification::Accepted:
            return 200;
        // RFC 5849 section 3.2: a request the server cannot read as OAuth is a bad request.
        case TQVerification::BadSyntax:
        case TQVerification::MissingParameter:
        case TQVerification::DuplicateParameter:
        case TQVerification::UnsupportedMethod:
        case TQVerification::BadVersion:
            return 400;
        // The client's credentials may well be good: the server is what failed.
        case TQVerification::NonceStoreUnavailable:
            return 503;
        case TQVerification::NoCredentials:
        case TQVerification::UnknownConsumer:
        case TQVerification::UnknownToken:
        case TQVerification::StaleTimestamp:
        case TQVerification::ReplayedNonce:
        case TQVerification::BadSignature:
        case TQVerification::BadBodyHash:
            break;
    }
    return 401;
}

// A quoted-string holds tab, space and visible bytes, and obs-text (0x80 to 0xFF); a quote and
// a backslash only as a quoted-pair. A control byte has no way in, and a CR or LF passed on
// would end the header.
std::string wwwAuthenticateChallenge(std::string_view realm) {
    constexpr std::string_view kStart = "OAuth realm=\"";
    std::string challenge;
    challenge.reserve(kStart.size() + realm.size() + 1);
    challenge += kStart;
    for (const char c : realm) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f) continue;
        if (c == '"' || c == '\\') challenge += '\\';
        challenge += c;
    }
    challenge += '"';
    return challenge;
}

}  // namespace tqoauth
