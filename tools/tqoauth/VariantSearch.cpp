/*
 * Finds which other way of signing the request gives the signature the provider computed.
 * searchVariants rebuilds the request as it was before signing, tries it as signed, then applies
 * the entries of kVariants alone and in pairs to fresh copies of that setup until signatureOf
 * gives a match. Nonce and timestamp stay the same throughout. Most changes go through the
 * signer's settings or the request; a signed realm, or a default port the signer would not write,
 * is edited into the finished base string, which is then signed directly. The advice is worded
 * from the setup that matched.
 */
#include "VariantSearch.h"

#include <cstdlib>
#include <iostream>
#include <iterator>

#include "Errors.h"
#include "Explanation.h"
#include "ServerComparison.h"
#include "TextCase.h"
#include "primitives/FormDecoding.h"
#include "request/RequestKind.h"

namespace tqoauth::cli {
namespace {

// One way of signing the request: what the signer is given, and the base-string changes it
// cannot make itself.
struct VariantSetup {
    URLRequest request;
    TQParameterNormalization normalization = TQParameterNormalizationRFC5849;
    bool includesVersion = true;
    // Either this flag or writesDefaultPort makes signatureOf edit the base string and sign it
    // itself instead of taking the signer's signature.
    bool signsRealm = false;
    bool writesDefaultPort = false;
};

// What the variants read besides their setup.
struct SearchContext {
    // Borrowed, so the context must not outlive the signed request.
    const SignedRequest& signed_;
    Text realm;
    Text nonce;
    Date timestamp = 0;
};

// The empty text for a request without a URL makes the scheme, default port and trailing slash
// variants decline: no default port is found, and the path starts and ends at 0.
std::string urlText(const VariantSetup& setup) {
    return setup.request.url() ? setup.request.url()->absoluteText() : std::string();
}

// The result points at a literal, not into `url`, and is empty for any other scheme.
std::string_view defaultPortOf(std::string_view url) {
    if (equalsIgnoringAsciiCase(url.substr(0, 7), "http://")) return "80";
    if (equalsIgnoringAsciiCase(url.substr(0, 8), "https://")) return "443";
    return {};
}

// Where the authority of `url` ends (its path, query or fragment begins).
std::size_t authorityEnd(const std::string& url) {
    const std::size_t start = url.find("://") + 3;
    return std::min(url.find_first_of("/?#", start), url.size());
}

// On text that does not parse the setup keeps its URL, and the false passed on by the caller makes
// the search skip the variant.
bool replaceURL(VariantSetup& setup, const std::string& text) {
    std::optional<URL> url = URL::parse(text);
    if (!url) return false;
    setup.request.setURL(std::move(url));
    return true;
}

// A toggle, so it works from whichever normalization the request was signed with. It has to
// precede otherDefaultPort in a pair, because that one chooses its method by the normalization in
// force.
bool otherNormalization(VariantSetup& setup, const SearchContext& /*context*/) {
    setup.normalization = setup.normalization == TQParameterNormalizationRFC5849
                              ? TQParameterNormalizationLegacy
                              : TQParameterNormalizationRFC5849;
    return true;
}
// Like the other advice functions, reads the setup after the change, so the normalization found
// here is the provider's, not the one first used.
std::string normalizationAdvice(const VariantSetup& setup) {
    return "the provider normalizes the parameters the " +
           std::string(normalizationName(setup.normalization)) + " way: sign with " +
           std::string(normalizationOption(setup.normalization));
}

bool otherVersion(VariantSetup& setup, const SearchContext& /*context*/) {
    setup.includesVersion = !setup.includesVersion;
    return true;
}
std::string versionAdvice(const VariantSetup& setup) {
    return setup.includesVersion ? "the provider signs oauth_version: sign without --no-version"
                                 : "the provider signs without oauth_version: sign with "
                                   "--no-version";
}

bool otherScheme(VariantSetup& setup, const SearchContext& /*context*/) {
    const std::string url = urlText(setup);
    const std::string_view port = defaultPortOf(url);
    if (port.empty()) return false;
    return replaceURL(setup, (port == "80" ? "https" : "http") + url.substr(url.find("://")));
}
std::string schemeAdvice(const VariantSetup& setup) {
    const std::string url = urlText(setup);
    return "the provider signed the URL with " + url.substr(0, url.find("://")) + ": sign " + url +
           " or put the proxy's scheme right (X-Forwarded-Proto)";
}

// The length of the ":80" or ":443" that `url` writes after its host; 0 when it writes none.
std::size_t writtenDefaultPortLength(const std::string& url) {
    const std::string written = ":" + std::string(defaultPortOf(url));
    const std::size_t end = authorityEnd(url);
    const bool writes = written.size() > 1 && end >= written.size() &&
                        url.compare(end - written.size(), written.size(), written) == 0;
    return writes ? written.size() : 0;
}

// The legacy normalization signs a written default port, which the URL can drop; the RFC 5849
// one never signs it, so only the base string can show it.
bool otherDefaultPort(VariantSetup& setup, const SearchContext& /*context*/) {
    const std::string url = urlText(setup);
    if (defaultPortOf(url).empty()) return false;
    const std::size_t written = writtenDefaultPortLength(url);
    // Here the URL itself changes and writesDefaultPort stays false, which is how
    // defaultPortAdvice knows that the port was dropped rather than added.
    if (written > 0 && setup.normalization == TQParameterNormalizationLegacy) {
        const std::size_t end = authorityEnd(url);
        return replaceURL(setup, url.substr(0, end - written) + url.substr(end));
    }
    // Reached under the RFC 5849 normalization, and under the legacy one when the URL writes no
    // default port; editedBaseString then inserts the port.
    setup.writesDefaultPort = true;
    return true;
}
std::string defaultPortAdvice(const VariantSetup& setup) {
    const std::string url = urlText(setup);
    const std::string port(defaultPortOf(url));
    if (!setup.writesDefaultPort) {
        return "leave the :" + port + " out of the URL: sign " + url + " instead";
    }
    const std::size_t end = authorityEnd(url);
    const std::string withPort =
        writtenDefaultPortLength(url) > 0 ? url : url.substr(0, end) + ":" + port + url.substr(end);
    return "the provider keeps the default port " + port + " in its base string: sign " + withPort +
           " with --legacy, which signs the URL as written";
}

bool otherTrailingSlash(VariantSetup& setup, const SearchContext& /*context*/) {
    const std::string url = urlText(setup);
    const std::size_t pathEnd = std::min(url.find_first_of("?#", authorityEnd(url)), url.size());
    const std::size_t pathStart = authorityEnd(url);
    // The + 1 spares a path that is only "/", whose removal would leave the signed URL the same.
    if (pathEnd > pathStart + 1 && url[pathEnd - 1] == '/') {
        return replaceURL(setup, url.substr(0, pathEnd - 1) + url.substr(pathEnd));
    }
    if (pathEnd == pathStart) return false;  // "http://host" signs as "http://host/" anyway
    return replaceURL(setup, url.substr(0, pathEnd) + "/" + url.substr(pathEnd));
}
std::string trailingSlashAdvice(const VariantSetup& setup) {
    return "the provider signed the path with the trailing slash toggled: sign " + urlText(setup) +
           " instead";
}

bool otherFormBody(VariantSetup& setup, const SearchContext& /*context*/) {
    // Without body bytes there are no form parameters to add or leave out, so the variant does not
    // apply.
    if (!setup.request.body() || setup.request.body()->empty()) return false;
    const bool form = detail::isFormContentType(setup.request.headerField("Content-Type"));
    // The body's bytes stay as they are; the media type alone decides whether its parameters are
    // signed.
    setup.request.setHeaderField("Content-Type",
                                 std::string(form ? "text/plain" : detail::kFormMediaType));
    return true;
}
std::string formBodyAdvice(const VariantSetup& setup) {
    if (detail::isFormContentType(setup.request.headerField("Content-Type"))) {
        return "the provider read the body as a form: sign with -H 'Content-Type: "
               "application/x-www-form-urlencoded'";
    }
    return "the provider did not read the form body: let nothing read the body before the "
           "provider and keep its form Content-Type, or put the parameters in the URL";
}

bool signedRealm(VariantSetup& setup, const SearchContext& context) {
    // Tests presence, not content: a realm given as an empty text is still tried, as "realm=".
    setup.signsRealm = context.realm.has_value();
    return setup.signsRealm;
}
std::string realmAdvice(const VariantSetup& /*setup*/) {
    return "the provider signs the realm, which RFC 5849 leaves out: sign without --realm, or "
           "ask the provider to follow RFC 5849 section 3.4.1.3.1";
}

// Plain function pointers let kVariants be constexpr. The search calls `advice` only on a setup
// that matched, after `apply` returned true for it.
struct Variant {
    std::string_view name;
    // Changes the setup; false when the variant does not apply to it.
    bool (*apply)(VariantSetup& setup, const SearchContext& context);
    // The change to the command line, told from the setup the variant made.
    std::string (*advice)(const VariantSetup& setup);
};

// In the order they are applied: the default port after the scheme it belongs to.
constexpr Variant kVariants[] = {
    {"normalization", otherNormalization, normalizationAdvice},
    {"oauth_version", otherVersion, versionAdvice},
    {"scheme", otherScheme, schemeAdvice},
    {"default port", otherDefaultPort, defaultPortAdvice},
    {"trailing slash", otherTrailingSlash, trailingSlashAdvice},
    {"form body", otherFormBody, formBodyAdvice},
    {"realm", signedRealm, realmAdvice},
};

// The key the signature method signs the base string with under `normalization`.
Text signingKeyFor(const SignedRequest& signed_, TQParameterNormalization normalization,
                   const TQURLRequestSigner& signer) {
    // Must give the same key the signer would use, since an edited base string is signed outside
    // it. Methods named "RSA-..." take the private key, the others a key made of the two secrets.
    const TQCredential& credential = *signed_.credential;
    if (signer.signatureMethodString().value_or("").rfind("RSA-", 0) == 0) {
        return credential.rsaPrivateKey();
    }
    if (normalization == TQParameterNormalizationLegacy) return credential.signingKey();
    // The "&" stays even when a secret is absent: consumer secret "s" without a token secret gives
    // "s&".
    return *urlEncodedString(credential.consumerSecret().value_or("")) + "&" +
           *urlEncodedString(credential.oauthTokenSecret().value_or(""));
}

// The base string with the realm among the parameters, in its sorted place, and the default
// port written.
std::string editedBaseString(const std::string& baseString, const VariantSetup& setup,
                             const SearchContext& context) {
    DecodedBaseString parts = decodeBaseString(baseString).value_or(DecodedBaseString{});
    if (setup.writesDefaultPort) {
        const std::size_t end = authorityEnd(parts.baseURI);
        parts.baseURI.insert(end, ":" + std::string(defaultPortOf(parts.baseURI)));
    }
    if (setup.signsRealm) {
        const std::string realm = "realm=" + *urlEncodedString(context.realm);
        std::size_t place = 0;
        // Steps from one parameter's start to the next while the remaining text sorts before the
        // realm pair. With "oauth_nonce=n&z=1" and "realm=r" the place moves from 0 to 14, giving
        // "oauth_nonce=n&realm=r&z=1".
        while (place < parts.parameters.size() &&
               parts.parameters.compare(place, std::string::npos, realm) < 0) {
            const std::size_t next = parts.parameters.find('&', place);
            place = next == std::string::npos ? parts.parameters.size() : next + 1;
        }
        // At the end the separator goes before the pair, elsewhere after it, and an empty list
        // needs none.
        const bool last = place >= parts.parameters.size();
        parts.parameters.insert(
            place, last ? (parts.parameters.empty() ? realm : "&" + realm) : realm + "&");
    }
    return encodeBaseString(parts);
}

// Credential, signature method, body hash and protocol parameters are taken from the signed
// request, so a different signature can come only from the setup. An absent result equals no
// provider signature and so counts as no match.
Text signatureOf(const VariantSetup& setup, const SearchContext& context) {
    const SignedRequest& signed_ = context.signed_;
    TQURLRequestSigner signer(signed_.credential);
    signer.setSignatureMethod(signed_.signatureMethod);
    signer.setParameterNormalization(setup.normalization);
    signer.setIncludesVersion(setup.includesVersion);
    signer.setBodyHash(signed_.bodyHash);
    for (const auto& [name, value] : signed_.additionalParameters) {
        (void)signer.setProtocolParameter(name, value);
    }
    const TQSigningResult result = signer.signingResultForRequest(setup.request, std::nullopt,
                                                                  context.timestamp, context.nonce);
    if (!setup.signsRealm && !setup.writesDefaultPort) return result.signature;
    // The signer offers no setting for these two changes, so its signing function is called
    // directly on the edited text.
    const OAuthSigner sign = signer.signer();
    if (sign == nullptr || !result.signatureBaseString) return std::nullopt;
    return sign(editedBaseString(*result.signatureBaseString, setup, context),
                signingKeyFor(signed_, setup.normalization, signer));
}

// The request before any parameter was placed: the signed request without its header, or
// the request signed again with the header placement when the parameters went elsewhere.
URLRequest unsignedRequest(const SignedRequest& signed_, const RequestOptions& options) {
    // With the header placement the URL and body are unchanged, and dropping the header at the end
    // is enough. Any other placement wrote the parameters into the request, so it is built afresh
    // from the options.
    URLRequest request = *signed_.result.request;
    if (signed_.placement != TQParameterPlacementHeader) {
        if (readsStandardInput(options)) {
            throw BadInput("--server-signature with --placement " +
                           std::string(placementName(signed_.placement)) +
                           " signs the body again: give it from a file, not from standard input");
        }
        RequestOptions headerPlacement = options;
        headerPlacement.placement = "header";
        // A stream without a buffer discards what is written to it. This silences std::cerr for
        // the whole process, so both ways out of the call below must put the buffer back.
        std::streambuf* const warnings = std::cerr.rdbuf(nullptr);  // said once already
        try {
            request = *signFromOptions(headerPlacement, false).result.request;
        } catch (...) {
            // Restored before rethrowing, or a message written later for this error would be lost
            // too.
            std::cerr.rdbuf(warnings);
            throw;
        }
        std::cerr.rdbuf(warnings);
    }
    request.setHeaderField("Authorization", std::nullopt);
    return request;
}

}  // namespace

SignatureSearch searchVariants(const SignedRequest& signed_, const RequestOptions& options,
                               const std::string& providerSignature) {
    if (options.nonceOption->count() == 0 || options.timestampOption->count() == 0) {
        throw BadInput(
            "--server-signature needs --nonce and --timestamp: the ones of the request the "
            "provider verified, since it signed the request it received");
    }
    SignatureSearch search;
    // As the Authorization header carries it, or decoded.
    search.providerSignature =
        detail::percentDecoded(providerSignature, false).value_or(providerSignature);
    SearchContext context{signed_, std::nullopt, options.nonce,
                          std::strtod(options.timestamp.c_str(), nullptr)};
    // Goes by whether the option was given, so that an empty realm still reaches the realm
    // variant.
    if (options.realmOption->count() > 0) context.realm = options.realm;
    // The baseline each attempt copies; it must reproduce the settings of the first signing, or a
    // match as signed would be missed.
    VariantSetup asSigned{unsignedRequest(signed_, options), signed_.normalization,
                          !options.noVersion};
    if (signatureOf(asSigned, context) == search.providerSignature) {
        search.matchesAsSigned = true;
        return search;
    }
    // With the 7 entries above there are at most 7 single tries and 21 pairs, 28 in all. Each pair
    // comes once, its earlier entry applied first, and a single change is preferred to a pair
    // because it is tried sooner.
    constexpr std::size_t kCount = std::size(kVariants);
    // Span 0 tries each variant alone; then come the pairs (i, i + span).
    for (std::size_t span = 0; span < kCount; ++span) {
        for (std::size_t first = 0; first + span < kCount; ++first) {
            const Variant& one = kVariants[first];
            const Variant& other = kVariants[first + span];
            // A fresh copy each time, so changes made by an earlier attempt, or by one that was
            // given up halfway, do not carry over.
            VariantSetup setup = asSigned;
            if (!one.apply(setup, context)) continue;
            if (span > 0 && !other.apply(setup, context)) continue;
            // Counts only combinations that apply; the check of the request as signed is not among
            // them.
            ++search.variantsTried;
            if (signatureOf(setup, context) != search.providerSignature) continue;
            search.variant = std::string(one.name);
            // Both pieces of advice are told after both changes, so a URL named in either already
            // carries the two of them.
            search.advice = one.advice(setup);
            if (span > 0) {
                search.variant += " and " + std::string(other.name);
                search.advice += "; and " + other.advice(setup);
            }
            return search;
        }
    }
    // An empty variant with matchesAsSigned false is how the two reporting functions see that
    // nothing matched.
    return search;
}

void printSearch(std::ostream& out, const SignatureSearch& search) {
    printLabelled(out, "Provider signature", search.providerSignature);
    // Tested first, because a match as signed also leaves the variant empty and would otherwise be
    // reported as a failed search.
    if (search.matchesAsSigned) {
        out << "The provider's signature is the one of the request as signed here: its refusal "
               "has another cause (the timestamp's window, a nonce used before, the token)\n";
        return;
    }
    printLabelled(out, "Variants tried", std::to_string(search.variantsTried));
    if (search.variant.empty()) {
        out << "none of " << search.variantsTried << " variants gives " << search.providerSignature
            << ": the secrets, the nonce or the timestamp differ\n";
        return;
    }
    printLabelled(out, "Matching variant", search.variant);
    printLabelled(out, "Change", search.advice);
}

// The variant is null both for a match as signed and for no match at all; "as_signed" tells the
// two apart. The provider's signature is left to the caller, which puts it beside this object.
nlohmann::json searchJson(const SignatureSearch& search) {
    auto textOrNull = [](const std::string& text) {
        return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
    };
    return {{"variants_tried", search.variantsTried},
            {"as_signed", search.matchesAsSigned},
            {"variant", textOrNull(search.variant)},
            {"advice", textOrNull(search.advice)}};
}

}  // namespace tqoauth::cli
