// The signing workloads shared by the benchmarks and the tests: a typical API GET, a small form
// post with a query, and form bodies of any size.
#ifndef TQOAUTH_TESTS_VECTORS_WORKLOADS_H
#define TQOAUTH_TESTS_VECTORS_WORKLOADS_H

#include <tqoauth/tqoauth.h>

#include "vectors/Credentials.h"
#include "vectors/Keys.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace tqoauth::workloads {

// The credentials of the Twitter developer documentation's "Creating a signature" example.
inline constexpr const char* kConsumerKey = "xvz1evFS4wEEPTGEFPHBog";
inline constexpr const char* kConsumerSecret = "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw";
inline constexpr const char* kToken = "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb";
inline constexpr const char* kTokenSecret = "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE";

inline constexpr const char* kTypicalGetURL =
    "https://api.example.com/1.1/statuses/home_timeline.json?count=20&include_entities=true&"
    "since_id=12345";
inline constexpr const char* kFormURL = "https://api.example.com/1.1/statuses/update.json";
inline constexpr std::size_t kForm1MiBBytes = 1 << 20;
inline constexpr int kForm1MiBPairs = 10000;

inline std::shared_ptr<TQCredential> credential() {
    return vectors::makeCredential(kConsumerKey, kConsumerSecret, kToken, kTokenSecret);
}

// The workload credential with the 2048-bit test key of tests/vectors/keys for the RSA methods.
inline std::shared_ptr<TQCredential> rsaCredential() {
    auto rsa = credential();
    rsa->setRSAPrivateKey(vectors::testKey("rsa2048-pkcs8.pem"));
    return rsa;
}

inline URLRequest typicalGet() { return URLRequest(URL::parse(kTypicalGetURL)); }

// A form body of exactly `bytes` bytes (at least 8 per pair): `pairs` pairs "kNNNN=value"
// joined by "&", whose values mix letters with canonical %XX escapes, so that every
// RFC 5849 implementation normalizes them alike.
inline std::string formBody(std::size_t bytes, int pairs) {
    static constexpr const char* kPieces[] = {"abc", "%20", "XYZ", "%2F", "q",   "%C3%A9", "Lm",
                                              "%3D", "n0",  "%26", "tuv", "%2B", "W",      "%7C"};
    constexpr std::size_t kNameSize = 6;  // "kNNNN="
    const std::size_t valueBytes = bytes - pairs * kNameSize - (pairs - 1);
    std::string body;
    body.reserve(bytes);
    std::uint32_t state = 12345;
    for (int pair = 0; pair < pairs; ++pair) {
        if (pair != 0) body += '&';
        char name[8];
        std::snprintf(name, sizeof name, "k%04d=", pair % 10000);
        body += name;
        // Spread the value bytes evenly; escapes are never cut, letters fill the rest.
        std::size_t size =
            valueBytes / pairs + (static_cast<std::size_t>(pair) < valueBytes % pairs);
        while (size > 0) {
            state = state * 1103515245u + 12345u;
            const std::string_view piece = kPieces[(state >> 16) % std::size(kPieces)];
            if (piece.size() <= size) {
                body += piece;
                size -= piece.size();
            } else {
                body.append(size, 'z');
                size = 0;
            }
        }
    }
    return body;
}

// A form body of `bytes` bytes with about 105 bytes per pair.
inline std::string formBody(std::size_t bytes) {
    const int pairs = static_cast<int>(bytes / 105 > 0 ? bytes / 105 : 1);
    return formBody(bytes, pairs);
}

inline URLRequest formPost(std::string body) {
    URLRequest request(URL::parse(kFormURL));
    request.setMethod("POST");
    request.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
    request.setBody(std::move(body));
    return request;
}

// A form body of `bytes` bytes of which every one needs escaping: NUL bytes, one piece.
inline std::string formEscapesBody(std::size_t bytes) { return std::string(bytes, '\0'); }

// A form body of about `bytes` bytes of the shortest pieces, "a=1" joined by "&".
inline std::string formShortPiecesBody(std::size_t bytes) {
    std::string body;
    body.reserve(bytes);
    while (body.size() + 4 <= bytes) body += "a=1&";
    body += "a=1";
    return body;
}

// The request most form posts are: three form pieces and two query pieces.
inline constexpr const char* kSmallFormPostURL =
    "https://api.example.com/1.1/statuses/update.json?include_entities=true&trim_user=1";
inline constexpr const char* kSmallFormPostBody =
    "status=Hello%20Ladies%20%2B%20Gentlemen%2C%20a%20signed%20OAuth%20request%21&lat=37.78&"
    "long=-122.40";

inline URLRequest smallFormPostWithQuery() {
    URLRequest request = formPost(kSmallFormPostBody);
    request.setURL(URL::parse(kSmallFormPostURL));
    return request;
}

inline URLRequest form1MiB() { return formPost(formBody(kForm1MiBBytes, kForm1MiBPairs)); }

// A token endpoint's answer of the workload's token credentials and `extra` more pairs
// "pN=vN" (N from 0, so pN is pair N + 3), as a provider that sends much along would answer.
inline std::string tokenResponseBody(std::size_t extra) {
    std::string body = std::string("oauth_token=") + kToken + "&oauth_token_secret=" + kTokenSecret;
    for (std::size_t pair = 0; pair < extra; ++pair) {
        body += "&p" + std::to_string(pair) + "=v" + std::to_string(pair);
    }
    return body;
}

}  // namespace tqoauth::workloads

#endif  // TQOAUTH_TESTS_VECTORS_WORKLOADS_H
