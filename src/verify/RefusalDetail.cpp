/*
 * Words the sentences that explain why a request was refused. The functions decide nothing: they
 * go over the places, fields and secrets the checks worked on and repeat the checks' conditions to
 * find what failed, so a changed condition has to change here too. Several read optional fields
 * without testing them and count on being called only for their own kind of refusal. Text from the
 * request goes in through appendQuoted, save the timestamp of a replay; secrets are only tested
 * for presence, and their values stay out.
 */
#include "verify/RefusalDetail.h"

#include "request/URLAccess.h"
#include "signing/ProtocolNames.h"
#include "verify/DetailText.h"

namespace tqoauth::detail {
namespace {

// The names of the methods a verifier has, in the order of their values.
std::string methodNames() {
    std::string names;
    // Counts up from 0 to the first value without a method, so the values must have no gap:
    // methods after one would be left out of the list.
    for (std::int32_t value = 0;; ++value) {
        const SignatureMethod* method = findSignatureMethod(value);
        if (method == nullptr) break;
        if (!names.empty()) names += ", ";
        names += method->name;
    }
    return names;
}

std::string_view digestTitle(DigestAlgorithm digest) {
    switch (digest) {
        case DigestAlgorithm::SHA1:
            return "SHA-1";
        case DigestAlgorithm::SHA256:
            return "SHA-256";
        case DigestAlgorithm::SHA512:
            return "SHA-512";
    }
    // Reached only by a value outside the three enumerators.
    return "";
}

}  // namespace

// Expects findProtocolParameters to have returned null: either the header is malformed or more
// than one place holds parameters.
std::string unreadableDetail(const ProtocolPlaces& places) {
    if (places.headerIsMalformed) {
        return "the Authorization header of the OAuth scheme is malformed (RFC 5849 section "
               "3.5.1)";
    }
    std::string places_;
    const auto add = [&places_](bool holds, std::string_view place) {
        if (!holds) return;
        if (!places_.empty()) places_ += " and ";
        places_ += place;
    };
    // The same three conditions by which findProtocolParameters counts the places. Pairs in both
    // the header and the query give "the Authorization header and the query".
    add(places.headerIsOAuth && !places.header.pairs.empty(), "the Authorization header");
    add(!places.query.pairs.empty(), "the query");
    add(!places.body.pairs.empty(), "the form body");
    return "protocol parameters stand in more than one place, " + places_ +
           ", where RFC 5849 section 3.5 allows one";
}

std::string duplicateDetail(const DecodedPairs& pairs) {
    // The first name that stands again later, counted from where it first stands.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        std::size_t times = 1;
        // The comparison adds 1 for each later pair of the same name. For the names a, b, b, a the
        // first round ends with 2, and the sentence names a, not b.
        for (std::size_t j = i + 1; j < pairs.size(); ++j) times += pairs[j].name == pairs[i].name;
        if (times == 1) continue;
        std::string detail = "the parameter ";
        appendQuoted(detail, pairs[i].name);
        detail += times == 2 ? " appears twice" : " appears " + std::to_string(times) + " times";
        return detail;
    }
    // Reached when no two names in the list are equal.
    return "a parameter appears twice";
}

// Names the first missing parameter, in the order checkMandatoryParameters tests them. It does not
// look for PLAINTEXT itself: called for such a request without a timestamp, it would wrongly call
// the timestamp required.
std::string missingDetail(const ProtocolFields& fields) {
    const std::pair<const std::optional<std::string_view>&, std::string_view> kRequired[] = {
        {fields.consumer, kConsumerKeyName},
        {fields.methodName, kSignatureMethodName},
        {fields.signature, kSignatureName},
    };
    for (const auto& [field, name] : kRequired) {
        if (!field) return std::string(name) + " is missing";
    }
    for (const auto& [field, name] :
         {std::pair(fields.timestamp, kTimestampName), std::pair(fields.nonce, kNonceName)}) {
        if (!field) {
            std::string detail(name);
            detail += " is missing, which the signature method ";
            // The method name is present here, since the first loop would have returned without
            // it.
            appendQuoted(detail, *fields.methodName);
            return detail + " requires (only PLAINTEXT goes without)";
        }
    }
    return "a required parameter is missing";
}

std::string versionDetail(std::string_view version) {
    std::string detail(kVersionName);
    detail += " is ";
    appendQuoted(detail, version);
    return detail + ", not \"1.0\"";
}

std::string methodDetail(std::string_view methodName) {
    std::string detail = "the signature method ";
    appendQuoted(detail, methodName);
    return detail + " is none of those the verifier has (" + methodNames() + ")";
}

// For UnknownToken the fields must hold a token, and for either verdict a consumer key. A verdict
// other than UnknownToken is worded as an unknown consumer.
std::string unknownDetail(TQVerification verdict, const ProtocolFields& fields) {
    std::string detail;
    if (verdict == TQVerification::UnknownToken) {
        detail = "the lookup knows no token ";
        appendQuoted(detail, *fields.token);
        detail += " for the consumer key ";
    } else {
        detail = "the lookup knows no consumer key ";
    }
    appendQuoted(detail, *fields.consumer);
    return detail;
}

std::string staleDetail(std::string_view text, std::optional<std::int64_t> sent, std::int64_t now,
                        std::int64_t window) {
    std::string detail(kTimestampName);
    detail += ' ';
    // An empty `sent` stands for a text that did not parse, which is then shown as it came.
    if (!sent) {
        appendQuoted(detail, text);
        return detail + " is no number of seconds (at most 19 decimal digits)";
    }
    // In unsigned arithmetic, which wraps: any two 64-bit times are less than 2^64 apart.
    const auto from = static_cast<std::uint64_t>(now);
    const auto to = static_cast<std::uint64_t>(*sent);
    // Subtracts the earlier time from the later, so the distance has no sign: sent 400 and now
    // 1000 give 600. With now at -1 and the largest signed time sent, it is 2^63, which a signed
    // result could not hold.
    const std::uint64_t distance = *sent >= now ? to - from : from - to;
    detail += std::to_string(*sent) + " is " + std::to_string(distance) +
              " s from the server's time " + std::to_string(now) + ", outside the window of " +
              std::to_string(window) + " s";
    return detail;
}

std::string notAbsoluteDetail(const std::optional<URL>& url) {
    constexpr std::string_view kStart = "the request's URL is not absolute: ";
    std::string detail(kStart);
    if (!url) return detail + "the request has none";
    // A password in the URL stays out of the sentence.
    const std::optional<URL> shown = URLAccess::hasUserInfo(*url) ? url->withoutUserInfo() : url;
    // If no URL is left once the user info is removed, an empty text is quoted rather than the URL
    // with its password.
    appendQuoted(detail, shown ? std::string_view(shown->absoluteText()) : std::string_view());
    const std::optional<URLAccess::AuthorityParts> parts = URLAccess::authorityParts(*url);
    return detail + (parts ? " names no host" : " names no scheme and host") +
           ", which the base string needs (build it with receivedRequest)";
}

// Goes from the most specific cause to the least: a computation that failed, a key the lookup did
// not give, a secret it did not give, and last a plain mismatch.
std::string signatureDetail(const SignatureMethod& method, const ProtocolFields& fields,
                            const TQVerifierSecrets& secrets, std::string_view failure) {
    std::string detail = "the ";
    detail += method.name;
    if (!failure.empty()) {
        return detail + " signature could not be computed: " + std::string(failure);
    }
    // RSA ends in this branch, as the shared secrets described further down play no part in
    // checking its signature.
    if (method.family == SignatureMethod::Family::RSA) {
        if (!secrets.rsaPublicKey) {
            detail +=
                " signature cannot be checked: the lookup gave no RSA public key for the "
                "consumer key ";
            appendQuoted(detail, *fields.consumer);
            return detail;
        }
        return detail + " signature does not verify with the RSA public key the lookup gave " +
               "for the base string the verifier rebuilt";
    }
    detail += method.family == SignatureMethod::Family::HMAC
                  ? " signature does not match the base string the verifier rebuilt"
                  : " signature does not match";
    std::string absent;
    if (!secrets.consumerSecret) absent = "no consumer secret";
    // A token secret is missed only when the request names a token. Without one, its absence is
    // normal and would mislead the reader.
    if (fields.token && !secrets.tokenSecret) {
        absent += absent.empty() ? "no token secret" : " and no token secret";
    }
    if (!absent.empty()) return detail + ", and the lookup gave " + absent + " (taken as empty)";
    // The two wordings continue the sentence begun above: "does not match the base string the
    // verifier rebuilt with the consumer secret the lookup gave" for HMAC, and "does not match the
    // consumer secret the lookup gave" for a method that is neither HMAC nor RSA.
    const std::string_view with =
        method.family == SignatureMethod::Family::HMAC ? " with the" : " the";
    return detail + std::string(with) +
           (fields.token ? " consumer and token secrets the lookup gave"
                         : " consumer secret the lookup gave");
}

std::string bodyHashDetail(const SignatureMethod& method, std::string_view sent, bool form,
                           std::size_t bodySize, std::string_view failure) {
    std::string detail(kBodyHashName);
    // With a form body the hash's presence is the error, so its value is not shown.
    if (form) return detail + " is sent with a form body, which takes none";
    detail += ' ';
    appendQuoted(detail, sent);
    detail += " is not the SHA-1";
    // A second digest is named only when it differs from SHA-1. For a method with SHA-256 and a
    // body of 12 bytes the sentence reads "is not the SHA-1 or the SHA-256 of the body's 12
    // bytes"; a method without a digest names SHA-1 alone.
    if (method.digest && *method.digest != DigestAlgorithm::SHA1) {
        detail += " or the ";
        detail += digestTitle(*method.digest);
    }
    detail += " of the body's " + std::to_string(bodySize) + " bytes";
    if (!failure.empty())
        detail += " (a digest could not be computed: " + std::string(failure) + ")";
    return detail;
}

// Names the values that make up the nonce's key, as the same nonce under another consumer, token
// or timestamp gives a different key. Nonce and consumer must be present.
std::string replayDetail(const ProtocolFields& fields) {
    std::string detail = "the nonce ";
    appendQuoted(detail, *fields.nonce);
    detail += " was seen before for the consumer key ";
    appendQuoted(detail, *fields.consumer);
    if (fields.token) {
        detail += ", the token ";
        appendQuoted(detail, *fields.token);
    }
    if (fields.timestamp) {
        detail += " and the timestamp ";
        // Put in without quoting, so it has to be checked as a number before this is called.
        detail += *fields.timestamp;
    }
    return detail;
}

std::string storeDetail(std::string_view failure, bool keyMade) {
    // Comes before `failure`: without a key there was nothing to ask the store.
    if (!keyMade) return "the nonce's key could not be computed: no SHA-256 digest";
    if (failure.empty()) return "the nonce store could not answer";
    return "the nonce store could not answer: " + std::string(failure);
}

}  // namespace tqoauth::detail
