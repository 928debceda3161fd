/*
 * Explains why a provider rejects a signature by comparing the base string signed here with the
 * one the provider reports. compareWithProvider decodes both into method, base URI and parameters,
 * gathers them in a Context and pairs every difference found by compareBaseStrings with a sentence
 * from advice. printComparison and comparisonJson then render that list for people or for scripts.
 * decodeBaseString and encodeBaseString convert between the joined text and its three parts.
 */
#include "ServerComparison.h"

#include "Explanation.h"
#include "primitives/FormDecoding.h"
#include "request/RequestKind.h"

namespace tqoauth::cli {
namespace {

// A base URI's scheme, host, port (empty when none is written) and path.
struct URIPieces {
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
};

// Splits by position without validating. Text without "://", such as the empty URI of a string
// that could not be decoded, gives four empty pieces rather than an error.
URIPieces uriPieces(const std::string& uri) {
    URIPieces pieces;
    const std::size_t schemeEnd = uri.find("://");
    if (schemeEnd == std::string::npos) return pieces;
    pieces.scheme = uri.substr(0, schemeEnd);
    const std::size_t authorityStart = schemeEnd + 3;
    // With no slash after the authority, find gives npos and min turns it into the end of the
    // text, leaving the path empty.
    const std::size_t pathStart = std::min(uri.find('/', authorityStart), uri.size());
    pieces.host = uri.substr(authorityStart, pathStart - authorityStart);
    pieces.path = uri.substr(pathStart);
    const std::size_t colon = pieces.host.rfind(':');
    const std::size_t bracket = pieces.host.rfind(']');
    // Colons inside an IPv6 literal are no port separator. In "[::1]" the last colon is at 2,
    // before the bracket at 4, so there is no port; in "[::1]:8443" it is at 5 and the port is
    // 8443.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        pieces.port = pieces.host.substr(colon + 1);
        pieces.host.erase(colon);
    }
    return pieces;
}

// What the advice is made of: both sides' base strings and the request as given.
struct Context {
    // The two references borrow the arguments of compareWithProvider, so a Context must not
    // outlive that call.
    const SignedRequest& signed_;
    const RequestOptions& options;
    DecodedBaseString ours;
    DecodedBaseString theirs;
    // The URL the provider signed, with the query of the URL given.
    std::string theirURL;
};

// There are two normalizations to choose from, so the advice is to try the one that was not used.
std::string otherNormalization(const Context& context) {
    return std::string(
        normalizationOption(context.signed_.normalization == TQParameterNormalizationRFC5849
                                ? TQParameterNormalizationLegacy
                                : TQParameterNormalizationRFC5849));
}

// An empty port means that none was written. If just the provider has one, such as 443 with https,
// repeating it in the URL would not help under RFC 5849, which drops default ports; hence
// --legacy. The last return covers two different ports, such as 8443 against 8080.
std::string portAdvice(const Context& context) {
    const URIPieces ours = uriPieces(context.ours.baseURI);
    const URIPieces theirs = uriPieces(context.theirs.baseURI);
    if (ours.port.empty() && !theirs.port.empty()) {
        return "the provider keeps the port " + theirs.port + " in its base string: sign " +
               context.theirURL + " with --legacy, which signs the URL as written";
    }
    if (!ours.port.empty() && theirs.port.empty()) {
        return "leave the :" + ours.port + " out of the URL: sign " + context.theirURL + " instead";
    }
    return "sign " + context.theirURL + " instead";
}

bool endsWith(std::string_view text, std::string_view end) {
    // The size test comes first because the unsigned subtraction would wrap for a longer end.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Goes from the most specific explanation to the most general. The slash tests precede the suffix
// tests because "/" against an empty path would also pass as a prefix.
std::string pathAdvice(const Context& context) {
    const std::string ours = uriPieces(context.ours.baseURI).path;
    const std::string theirs = uriPieces(context.theirs.baseURI).path;
    const std::string instead = ": sign " + context.theirURL + " instead";
    if (ours + "/" == theirs) return "add the trailing slash" + instead;
    if (theirs + "/" == ours) return "leave the trailing slash out" + instead;
    // With "/api/v1/me" here and "/v1/me" there, the sizes are 10 and 6, so the first 4
    // characters, "/api", are named as the prefix.
    if (ours.size() > theirs.size() && endsWith(ours, theirs)) {
        return "sign without the " + ours.substr(0, ours.size() - theirs.size()) +
               " prefix (the provider is mounted under it and does not see it)" + instead;
    }
    if (theirs.size() > ours.size() && endsWith(theirs, ours)) {
        return "sign with the " + theirs.substr(0, theirs.size() - ours.size()) +
               " prefix the provider sees" + instead;
    }
    return "sign the path the provider sees" + instead;
}

// Tells whether our side had form parameters in the body to sign: a body that is present, not
// empty and declared as a form.
bool signsFormBody(const SignedRequest& signed_) {
    const URLRequest& request = *signed_.result.request;
    return request.body() && !request.body()->empty() &&
           detail::isFormContentType(request.headerField("Content-Type"));
}

// Turns a kind of difference into one instruction, using both decoded strings and the options to
// tell which side has to change. The switch has no default, so a compiler can warn when a new kind
// is not handled.
std::string advice(const Context& context, TQBaseStringDifferenceKind kind) {
    using Kind = TQBaseStringDifferenceKind;
    switch (kind) {
        // Uses nothing from the context, since the decoded parts may be empty here.
        case Kind::NotABaseString:
            return "give the provider's base string whole, as it logged it: "
                   "METHOD&encoded-URL&encoded-parameters";
        case Kind::Method:
            return "sign with -X " + context.theirs.method;
        case Kind::Scheme:
            return "the provider signed the URL with " + uriPieces(context.theirs.baseURI).scheme +
                   ": sign " + context.theirURL +
                   " instead, or have the proxy in front of it pass the scheme on "
                   "(X-Forwarded-Proto)";
        case Kind::Host:
            return "sign " + context.theirURL +
                   " instead, or have the proxy in front of it pass the Host header on";
        case Kind::Port:
            return portAdvice(context);
        case Kind::Path:
            return pathAdvice(context);
        case Kind::MissingParameter:
            // The consumer key is in every set of protocol parameters, so its absence points to
            // the whole set being lost, not one parameter.
            if (context.theirs.parameters.find("oauth_consumer_key=") == std::string::npos) {
                return "the provider read none of the protocol parameters: try --placement "
                       "query or --placement body, or have the proxy pass the Authorization "
                       "header on";
            }
            return "make sure the parameter reaches the provider as signed (a proxy may drop "
                   "it from the URL or the body), or sign without it";
        case Kind::ExtraParameter:
            return "sign the request the provider receives: add the parameter to the URL, to "
                   "the body with -d, or with --oauth-param for an oauth_ one";
        // Values are encoded once on their own and again within the base string, so a space shows
        // as %2520 and a different first encoding changes the signature.
        case Kind::ValueEncoding:
            return "percent-encode the value as RFC 3986 does (a space as %20, never +) in the "
                   "URL or the body, or sign with " +
                   otherNormalization(context);
        case Kind::ParameterOrder:
            return "the provider sorts the parameters otherwise: sign with " +
                   otherNormalization(context);
        case Kind::BodyParameters:
            // A form body on our side means the provider missed it; otherwise the provider signed
            // one that we did not.
            if (signsFormBody(context.signed_)) {
                return "the provider did not read the form body: send it with -H "
                       "'Content-Type: application/x-www-form-urlencoded' and let nothing read "
                       "the body before the provider, or put the parameters in the URL";
            }
            return "the provider signed a form body: send it with -d, which adds the form "
                   "Content-Type";
        case Kind::Version:
            // The option shows which side has the parameter: if we left it out, the provider must
            // be the one that signs it.
            return context.options.noVersion
                       ? "the provider signs oauth_version: sign without --no-version"
                       : "the provider signs without oauth_version: sign with --no-version";
        case Kind::Realm:
            return "the provider signs the realm, which RFC 5849 leaves out: sign without "
                   "--realm, or ask the provider to follow RFC 5849 section 3.4.1.3.1";
    }
    // Reached for a value outside the enum.
    return {};
}

}  // namespace

// These names are the "kind" values of comparisonJson, so renaming one changes the output that
// scripts read.
std::string_view differenceKindName(TQBaseStringDifferenceKind kind) {
    using Kind = TQBaseStringDifferenceKind;
    switch (kind) {
        case Kind::NotABaseString:
            return "not_a_base_string";
        case Kind::Method:
            return "method";
        case Kind::Scheme:
            return "scheme";
        case Kind::Host:
            return "host";
        case Kind::Port:
            return "port";
        case Kind::Path:
            return "path";
        case Kind::MissingParameter:
            return "missing_parameter";
        case Kind::ExtraParameter:
            return "extra_parameter";
        case Kind::ValueEncoding:
            return "value_encoding";
        case Kind::ParameterOrder:
            return "parameter_order";
        case Kind::BodyParameters:
            return "body_parameters";
        case Kind::Version:
            return "version";
        case Kind::Realm:
            return "realm";
    }
    return "unknown";  // a value outside the enum
}

// A base string has exactly two raw ampersands, because those inside its parts are written %26.
// "GET&u&a%3D1%26b%3D2" splits at 3 and 5 into "GET", "u" and "a=1&b=2". Other counts, or an
// escape that cannot be decoded, give nullopt.
std::optional<DecodedBaseString> decodeBaseString(std::string_view text) {
    const std::size_t first = text.find('&');
    // With no ampersand at all this searches from 0 and fails too, so the test on second covers
    // both none and one.
    const std::size_t second = text.find('&', first == std::string_view::npos ? 0 : first + 1);
    if (second == std::string_view::npos || text.find('&', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<std::string> uri =
        detail::percentDecoded(text.substr(first + 1, second - first - 1), false);
    // Removes one layer of encoding; the values keep their own, so %2520 becomes %20.
    std::optional<std::string> parameters = detail::percentDecoded(text.substr(second + 1), false);
    if (!uri || !parameters) return std::nullopt;
    return DecodedBaseString{std::string(text.substr(0, first)), std::move(*uri),
                             std::move(*parameters)};
}

// The method goes in as it is and the other parts are encoded once, which leaves the two joining
// ampersands as the only raw ones outside the method: "a=1&b=2" becomes "a%3D1%26b%3D2".
std::string encodeBaseString(const DecodedBaseString& parts) {
    return parts.method + "&" + *urlEncodedString(parts.baseURI) + "&" +
           *urlEncodedString(parts.parameters);
}

std::vector<AdvisedDifference> compareWithProvider(const SignedRequest& signed_,
                                                   const RequestOptions& options,
                                                   std::string_view theirs) {
    const std::string ours = signed_.result.signatureBaseString.value_or("");
    // A string that cannot be decoded becomes empty parts, so advice can still run; the comparison
    // below works on the original texts.
    Context context{signed_, options, decodeBaseString(ours).value_or(DecodedBaseString{}),
                    decodeBaseString(theirs).value_or(DecodedBaseString{}), ""};
    const std::optional<URL> given = URL::parse(options.url);
    const Text query = given ? given->query() : std::nullopt;
    // The base URI carries no query, so the one from the given URL is put back to make the
    // suggested URL complete. A URL that does not parse adds nothing.
    context.theirURL = context.theirs.baseURI + (query ? "?" + *query : "");
    std::vector<AdvisedDifference> advised;
    for (TQBaseStringDifference& difference : compareBaseStrings(ours, theirs)) {
        // Taken before the difference is moved into the list.
        std::string change = advice(context, difference.kind);
        advised.push_back({std::move(difference), std::move(change)});
    }
    return advised;
}

// An empty list means that the texts match, which leaves the key or the signed bytes as the cause;
// otherwise each difference is followed by its change, in the order found.
void printComparison(std::ostream& out, std::string_view theirs,
                     const std::vector<AdvisedDifference>& differences) {
    printLabelled(out, "Provider base string", std::string(theirs));
    if (differences.empty()) {
        out << "The base strings are equal: the secrets differ (consumer secret, token secret), "
               "or the provider signed other bytes\n";
    }
    for (const AdvisedDifference& advised : differences) {
        printLabelled(out, "Difference", advised.difference.detail);
        printLabelled(out, "Change", advised.advice);
    }
}

nlohmann::json comparisonJson(const std::vector<AdvisedDifference>& differences) {
    // An explicit array makes equal strings print as [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const AdvisedDifference& advised : differences) {
        list.push_back({{"kind", std::string(differenceKindName(advised.difference.kind))},
                        {"detail", advised.difference.detail},
                        {"advice", advised.advice}});
    }
    return list;
}

}  // namespace tqoauth::cli
