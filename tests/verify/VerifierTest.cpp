// The verifier against the signer: every method, both normalizations, every placement; each
// check with the refusal it gives; hostile headers; replays from many threads.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "vectors/Credentials.h"
#include "vectors/Keys.h"

namespace tqoauth {
namespace {

// Signs requests with TQURLRequestSigner at one fixed moment and hands them, untouched or altered,
// to a TQRequestVerifier whose clock is set relative to that moment. formPost gives the usual
// request, signedWith signs it, photosLookup supplies the secrets that match the signing
// credential, and verifierAt joins lookup, clock and normalization into a verifier. A verifier
// remembers the nonces it accepted, so altered copies go to new verifiers, while one verifier is
// kept where replays or kept keys are the subject. Other tests write Authorization headers by hand
// to reach particular refusals. RecordingNonceStore shows what the verifier passes to its store,
// and the last test drives the memory store directly.
constexpr Date kNow = 1700000000;

// The RSA private key is added to the shared-secret credential so that one client can sign with
// the HMAC, RSA and PLAINTEXT methods alike. Its public half is the key photosLookup returns.
struct Client {
    std::shared_ptr<TQCredential> credential = vectors::photosCredential();
    Client() { credential->setRSAPrivateKey(vectors::testKey("rsa2048-pkcs8.pem")); }
};

// An unknown consumer and an unknown token both give nullopt. RefusesWithTheFirstCheckThatFails
// still expects the verifier to tell them apart, as UnknownConsumer and UnknownToken. Without a
// token the consumer's secrets are returned with no token secret.
TQSecretLookup photosLookup() {
    return [](std::string_view consumer, TextView token) -> std::optional<TQVerifierSecrets> {
        if (consumer != "dpf43f3p2l4k3l03") return std::nullopt;
        if (token && *token != "nnpp935s01sl7vtp") return std::nullopt;
        return TQVerifierSecrets{"kd24iq12o263ja94",
                                 token ? Text("pfsferu6ol9j7j98") : std::nullopt,
                                 vectors::testKey("rsa2048-public.pem")};
    };
}

// Each call builds a separate verifier, so a nonce accepted by an earlier one is unknown to it.
// Signer and verifier must use the same normalization, as the two can give different base strings
// for one request; callers that name none verify what was signed under RFC 5849.
TQRequestVerifier verifierAt(
    Date now, TQParameterNormalization normalization = TQParameterNormalizationRFC5849) {
    TQRequestVerifier verifier(photosLookup());
    verifier.setClock([now] { return static_cast<std::int64_t>(now); });
    verifier.setParameterNormalization(normalization);
    return verifier;
}

// The query holds escaped non-ASCII bytes and the form body holds a "+" for a space and a bare
// comma, so decoding and encoding again is exercised in both places. Several tests search for
// these exact texts to alter them, "size=original" among them.
URLRequest formPost() {
    URLRequest request(URL::parse("https://photos.example.net/photos?size=original&x=caf%C3%A9"));
    request.setMethod("POST");
    request.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
    request.setBody(std::string("title=Hello+World&tags=a,b"));
    return request;
}

// The nonce is left to the signer, so two calls give requests a single verifier can accept one
// after the other. The timestamp is fixed at kNow. The signer's result is dereferenced unchecked,
// so the request must be one it can sign in the given placement.
URLRequest signedWith(std::int32_t method, TQParameterNormalization normalization,
                      TQParameterPlacement placement, const URLRequest& request,
                      bool bodyHash = false) {
    // Built on the first call and shared by the later ones, so the private key's file is read once
    // for the many combinations the tests loop over.
    static const Client client;
    TQURLRequestSigner signer(client.credential);
    signer.setSignatureMethod(method);
    signer.setParameterNormalization(normalization);
    signer.setParameterPlacement(placement);
    signer.setNonceForm(TQNonceFormAlphanumeric);
    // Off unless asked for: formPost's body is a form, and a form body with a body hash is
    // refused, as ChecksTheTimestampWindowAndTheBodyHash shows.
    signer.setBodyHash(bodyHash);
    (void)signer.setCallback("http://printer.example.com/ready?a=1");
    return *signer.signedURLRequestWithRequest(request, std::nullopt, kNow);
}

TEST(TQRequestVerifier, AcceptsWhatTheSignerSignsAndRefusesAnyChange) {
    for (const auto normalization :
         {TQParameterNormalizationRFC5849, TQParameterNormalizationLegacy}) {
        // Counts through the method values, so it relies on them running without gaps from 0 to
        // TQSignatureMethodRSASHA512. A method numbered above that would not be covered.
        for (std::int32_t method = 0; method <= TQSignatureMethodRSASHA512; ++method) {
            for (const auto placement : {TQParameterPlacementHeader, TQParameterPlacementQuery,
                                         TQParameterPlacementBody}) {
                SCOPED_TRACE(std::to_string(normalization) + " method " + std::to_string(method) +
                             " placement " + std::to_string(placement));
                const URLRequest sent = signedWith(method, normalization, placement, formPost());
                // Ten seconds after signing is well inside the default window of 300 seconds.
                const TQRequestVerifier verifier = verifierAt(kNow + 10, normalization);
                EXPECT_EQ(verifier.verify(sent), TQVerification::Accepted);
                // The same verifier is used on purpose: its first answer stored the nonce, so the
                // identical request is now a replay. This holds for PLAINTEXT too, since the
                // signer sends a nonce with it.
                EXPECT_EQ(verifier.verify(sent), TQVerification::ReplayedNonce);
                // A PLAINTEXT signature is just the two secrets, so the altered requests below
                // would still be accepted under it.
                if (method == TQSignatureMethodPlainText) continue;  // signs no request

                // The HTTP method is part of the base string. This and the following changes go to
                // new verifiers, so that the nonce remembered above cannot influence the answer.
                URLRequest otherMethod = sent;
                otherMethod.setMethod("PUT");
                EXPECT_EQ(verifierAt(kNow, normalization).verify(otherMethod),
                          TQVerification::BadSignature);
                // In the body placement the protocol parameters are in the body. Replacing it
                // would remove them, and the answer would no longer be about the signature.
                if (placement != TQParameterPlacementBody) {
                    URLRequest otherBody = sent;
                    otherBody.setBody(std::string("title=Hello+World&tags=a,c"));
                    EXPECT_EQ(verifierAt(kNow, normalization).verify(otherBody),
                              TQVerification::BadSignature);
                }
                if (placement == TQParameterPlacementHeader) {
                    // One character of the timestamp, of the signature, of a query value.
                    for (const char* from : {"oauth_timestamp=\"170000000", "oauth_signature=\""}) {
                        // The first search text stops after nine of the timestamp's ten digits, so
                        // `at` is its last digit and 1700000000 becomes 1700000001. That is still
                        // inside the window, so the signature has to refuse it and not the
                        // timestamp check.
                        URLRequest flipped = sent;
                        std::string header = *sent.headerField("Authorization");
                        const std::size_t at = header.find(from) + std::string(from).size();
                        // Whatever stands there is replaced by a different character. For the
                        // signature this is the first one, whose bits all count; the last
                        // character of a Base64 text can hold spare bits that change nothing when
                        // decoded.
                        header[at] = header[at] == '0' ? '1' : header[at] == 'A' ? 'B' : 'A';
                        flipped.setHeaderField("Authorization", header);
                        EXPECT_EQ(verifierAt(kNow, normalization).verify(flipped),
                                  TQVerification::BadSignature)
                            << from;
                    }
                    URLRequest otherQuery = sent;
                    std::string text = sent.url()->absoluteText();
                    // 13 is the length of "size=original". The new value differs in the case of
                    // one letter, so values must be signed with their case kept.
                    text.replace(text.find("size=original"), 13, "size=originaL");
                    otherQuery.setURL(URL::parse(text));
                    EXPECT_EQ(verifierAt(kNow, normalization).verify(otherQuery),
                              TQVerification::BadSignature);
                }
                URLRequest otherPath = sent;
                std::string url = sent.url()->absoluteText();
                url.replace(url.find("/photos"), 7, "/photoz");
                otherPath.setURL(URL::parse(url));
                EXPECT_EQ(verifierAt(kNow, normalization).verify(otherPath),
                          TQVerification::BadSignature);
            }
        }
    }
}

// A consumer key and a token that need escaping: RFC 5849 signs them encoded, the default
// normalization as written, wherever the client placed them; a "+" or a "%" in them is no escape
// of a form.
TEST(TQRequestVerifier, AcceptsAConsumerKeyAndTokenThatNeedEscaping) {
    // Read as form text, "a+b%41" would become "a bA" and "key+plus" would become "key plus". The
    // second pair therefore fails in the lookup if either value is decoded once too often.
    const struct {
        const char* consumer;
        const char* token;
    } kCredentials[] = {{"key/with space", "a/b=c"}, {"key+plus", "a+b%41"}};
    for (const auto& c : kCredentials) {
        const auto credential = vectors::makeCredential(c.consumer, "cs", c.token, "ts");
        TQSecretLookup lookup = [&c](std::string_view consumer,
                                     TextView token) -> std::optional<TQVerifierSecrets> {
            // The comparison is with the raw credential values, so a key or token that arrives
            // still encoded, or decoded twice, gives nullopt and the request is refused before its
            // signature matters.
            if (consumer != c.consumer || !token || *token != c.token) return std::nullopt;
            return TQVerifierSecrets{"cs", "ts", std::nullopt};
        };
        for (const auto normalization :
             {TQParameterNormalizationRFC5849, TQParameterNormalizationLegacy}) {
            for (const auto placement : {TQParameterPlacementHeader, TQParameterPlacementQuery,
                                         TQParameterPlacementBody}) {
                SCOPED_TRACE(std::string(c.consumer) + " " + std::to_string(normalization) +
                             " placement " + std::to_string(placement));
                // No signature method is set. The signer's default is HMAC-SHA1, as the base
                // string in AcceptsTheQueryPlacementAfterALoneQuestionMark shows, so the lookup
                // needs to return no RSA key.
                TQURLRequestSigner signer(credential);
                signer.setParameterNormalization(normalization);
                signer.setParameterPlacement(placement);
                const URLRequest sent =
                    *signer.signedURLRequestWithRequest(formPost(), std::nullopt, kNow);
                TQRequestVerifier verifier(lookup);
                verifier.setClock([] { return static_cast<std::int64_t>(kNow); });
                verifier.setParameterNormalization(normalization);
                EXPECT_EQ(verifier.verify(sent), TQVerification::Accepted);
            }
        }
    }
}

// Parsed public keys are kept by their text for later verifications: each text must stand for
// its own key, whichever was read before, and a text that is no key must leave no trace.
TEST(TQRequestVerifier, VerifiesEachRSARequestWithTheKeyTheLookupGivesNow) {
    // Both signers use the same consumer and token and differ in their private key, so nothing but
    // the public key text can tell the verifier which key to use.
    const auto clientWith = [](const std::string& privateKey) {
        auto credential = vectors::photosCredential();
        credential->setRSAPrivateKey(privateKey);
        TQURLRequestSigner signer(credential);
        signer.setSignatureMethod(TQSignatureMethodRSASHA256);
        signer.setParameterNormalization(TQParameterNormalizationRFC5849);
        return signer;
    };
    // The two keys differ in size as well as in value: a 2048-bit key gives signatures of 256
    // bytes and a 1024-bit key signatures of 128. Their private keys also come in two encodings,
    // PKCS#8 and PKCS#1.
    const TQURLRequestSigner large = clientWith(vectors::testKey("rsa2048-pkcs8.pem"));
    const TQURLRequestSigner small = clientWith(vectors::testKey("rsa1024-pkcs1.pem"));
    const std::string largePublic = vectors::testKey("rsa2048-public.pem");
    const std::string smallPublic = vectors::testKey("rsa1024-public.pem");
    std::string current;
    // `current` is captured by reference, so assigning it between steps changes the key that this
    // one verifier is given. A new verifier for each step would have no keys kept from earlier and
    // would prove nothing here.
    TQRequestVerifier verifier([&current](std::string_view, TextView) {
        return std::optional<TQVerifierSecrets>(
            TQVerifierSecrets{"kd24iq12o263ja94", "pfsferu6ol9j7j98", current});
    });
    verifier.setClock([] { return static_cast<std::int64_t>(kNow); });
    // The order matters. Step two would be accepted if the large key were reused for the small
    // key's text. Step four follows a success with the small key, so a text that fails to parse
    // must not fall back on it. Step six returns to the first text after a failed parse and a
    // mismatch, and must still find the right key. The struct holds references, so both signers
    // must outlive the array.
    const struct {
        const TQURLRequestSigner& signer;
        std::string publicKey;
        TQVerification expected;
    } kSteps[] = {
        {large, largePublic, TQVerification::Accepted},
        {large, smallPublic, TQVerification::BadSignature},
        {small, smallPublic, TQVerification::Accepted},
        {small, "-----BEGIN PUBLIC KEY-----\nnone\n-----END PUBLIC KEY-----\n",
         TQVerification::BadSignature},
        {small, largePublic, TQVerification::BadSignature},
        {large, largePublic, TQVerification::Accepted},
    };
    for (const auto& step : kSteps) {
        current = step.publicKey;
        // Signed anew in each step, because the shared verifier would answer ReplayedNonce if the
        // last step sent the first step's request again.
        const URLRequest request =
            *step.signer.signedURLRequestWithRequest(formPost(), std::nullopt, kNow);
        EXPECT_EQ(verifier.verify(request), step.expected);
    }
}

// A form piece whose name begins "oauth_" only as written, with an escape that does not decode,
// is an ordinary parameter: it is signed with the others and is no second place of the protocol
// parameters.
TEST(TQRequestVerifier, TakesAnUndecodableOAuthNameAsAnOrdinaryParameter) {
    URLRequest form = formPost();
    // "%zz" is no escape, so the name stays as written. If it counted as a protocol parameter in
    // the body beside those in the header, the answer would be BadSyntax, as for parameters in two
    // places.
    form.setBody(std::string("oauth_%zz=1&title=Hello"));
    const URLRequest request =
        signedWith(TQSignatureMethodHMACSHA1, TQParameterNormalizationRFC5849,
                   TQParameterPlacementHeader, form);
    EXPECT_EQ(verifierAt(kNow).verify(request), TQVerification::Accepted);
}

// The base string's URI holds no user information (RFC 5849 section 3.4.1.2): a request signed
// without it still holds with it added, in every placement.
TEST(TQRequestVerifier, LeavesTheUserInformationOutOfTheBaseString) {
    // The last value is a lone "@", user information that is present but empty. It has to be
    // dropped from the base string together with its "@", like the longer ones.
    for (const std::string userInformation : {"user:password@", "user@", "@"}) {
        for (const auto normalization :
             {TQParameterNormalizationRFC5849, TQParameterNormalizationLegacy}) {
            for (const auto placement : {TQParameterPlacementHeader, TQParameterPlacementQuery,
                                         TQParameterPlacementBody}) {
                SCOPED_TRACE(userInformation + " normalization " + std::to_string(normalization) +
                             " placement " + std::to_string(placement));
                URLRequest sent =
                    signedWith(TQSignatureMethodHMACSHA1, normalization, placement, formPost());
                std::string url = sent.url()->absoluteText();
                url.insert(url.find("//") + 2, userInformation);
                sent.setURL(URL::parse(url));
                // Stops the test if the changed text is no URL, since a request without a URL
                // would be refused for that reason and say nothing about user information.
                ASSERT_NE(sent.url(), std::nullopt) << url;
                EXPECT_EQ(verifierAt(kNow, normalization).verify(sent), TQVerification::Accepted);
            }
        }
    }
}

// Names of additional parameters that need escaping are sent encoded, in the header too
// (RFC 5849 section 3.5.1), and must be read back decoded.
TEST(TQRequestVerifier, AcceptsAdditionalParameterNamesThatNeedEncoding) {
    struct Case {
        const char* name;
        std::string inHeader;  // the name as the header writes it
    };
    // Each name needs a different kind of encoding: a reserved mark, a space that must become
    // "%20" and not "+", two UTF-8 bytes, and a final "%" that would be a broken escape if it were
    // sent as it is.
    const Case kCases[] = {
        {"oauth_x!", "oauth_x%21"},
        {"xoauth_a b", "xoauth_a%20b"},
        {"oauth_caf\xC3\xA9", "oauth_caf%C3%A9"},
        {"oauth_100%", "oauth_100%25"},
    };
    for (const Case& c : kCases) {
        for (const auto normalization :
             {TQParameterNormalizationRFC5849, TQParameterNormalizationLegacy}) {
            for (const auto placement : {TQParameterPlacementHeader, TQParameterPlacementQuery,
                                         TQParameterPlacementBody}) {
                SCOPED_TRACE(std::string(c.name) + " normalization " +
                             std::to_string(normalization) + " placement " +
                             std::to_string(placement));
                TQURLRequestSigner signer(Client().credential);
                signer.setParameterNormalization(normalization);
                signer.setParameterPlacement(placement);
                // The value needs escaping as well as the name. The assertion guards the rest: if
                // the signer refused the name, the request would be signed without it and the
                // check would pass for nothing.
                ASSERT_TRUE(signer.setProtocolParameter(c.name, "v!"));
                const URLRequest sent =
                    *signer.signedURLRequestWithRequest(formPost(), std::nullopt, kNow);
                if (placement == TQParameterPlacementHeader) {
                    // The ", " in front and the "=\"" behind pin the whole encoded name, so a
                    // longer name that merely contains it would not match.
                    EXPECT_NE(sent.headerField("Authorization")->find(", " + c.inHeader + "=\""),
                              std::string::npos);
                }
                EXPECT_EQ(verifierAt(kNow, normalization).verify(sent), TQVerification::Accepted);
            }
        }
    }
}

// In the query placement a URL ending in a lone "?" is sent with the protocol parameters as its
// whole query, so the empty piece the "?" alone stands for is neither sent nor signed.
TEST(TQRequestVerifier, AcceptsTheQueryPlacementAfterALoneQuestionMark) {
    // Written out by hand: the method, the encoded URL without its "?", and the parameters in
    // sorted order. An empty piece taken from the lone "?" would add a stray "%26" to the last
    // part. Both normalizations must give this same text.
    const std::string kBaseString =
        "GET&https%3A%2F%2Fphotos.example.net%2Fr&oauth_consumer_key%3Ddpf43f3p2l4k3l03%26"
        "oauth_nonce%3Dn%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1700000000%26"
        "oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0";
    for (const auto normalization :
         {TQParameterNormalizationLegacy, TQParameterNormalizationRFC5849}) {
        // The second URL adds a fragment. It takes no part in the signature, but the signed URL
        // must keep it, after the new query.
        for (const char* url :
             {"https://photos.example.net/r?", "https://photos.example.net/r?#f"}) {
            SCOPED_TRACE(std::string(url) + " normalization " + std::to_string(normalization));
            TQURLRequestSigner signer(Client().credential);
            signer.setParameterNormalization(normalization);
            signer.setParameterPlacement(TQParameterPlacementQuery);
            // Passing the nonce "n" and the time makes the result repeatable, which the comparison
            // with fixed texts needs.
            const TQSigningResult result = signer.signingResultForRequest(
                URLRequest(URL::parse(url)), std::nullopt, kNow, "n");
            EXPECT_EQ(result.signatureBaseString, kBaseString);
            // The signature is computed from the expected base string and the two secrets joined
            // by "&", not taken from the signer's result, so a wrong signature in the request
            // cannot confirm itself.
            const Text signature = TQHMAC_SHA1Signer::signatureForText(
                kBaseString, "kd24iq12o263ja94&pfsferu6ol9j7j98");
            ASSERT_NE(result.request, std::nullopt);
            // The order sent is not the order signed: here the nonce comes first and the signature
            // stands before the version, while the base string is sorted by name. The signature is
            // encoded because Base64 can contain "+", "/" and "=".
            EXPECT_EQ(result.request->url()->absoluteText(),
                      "https://photos.example.net/r?oauth_nonce=n&oauth_signature_method=HMAC-SHA1&"
                      "oauth_timestamp=1700000000&oauth_consumer_key=dpf43f3p2l4k3l03&"
                      "oauth_token=nnpp935s01sl7vtp&oauth_signature=" +
                          *urlEncodedString(signature) + "&oauth_version=1.0" +
                          (std::string_view(url).back() == 'f' ? "#f" : ""));
            EXPECT_EQ(verifierAt(kNow, normalization).verify(*result.request),
                      TQVerification::Accepted);
        }
    }
}

// Empty pieces, which are only counted, still enter the default normalization one by one: one
// more "&" is another request there (but where the query's empty pieces stood for the body's
// missing one), and the same one in RFC 5849's, where they carry nothing.
TEST(TQRequestVerifier, SignsEachEmptyPieceInTheDefaultNormalizationOnly) {
    // Starts from formPost, so the method and the form content type stay in place and the given
    // body is read as form pieces.
    const auto post = [](const char* url, const char* body) {
        URLRequest request = formPost();
        request.setURL(URL::parse(url));
        request.setBody(std::string(body));
        return request;
    };
    struct Case {
        const char* name;
        URLRequest request;
        TQVerification oneMoreInLegacy;  // one more "&" in the body, or in front of the query
    };
    // In "?&a=1&&" the empty pieces stand before "a=1" and after it. "separators" has a body of
    // nothing but empty pieces. In the last case the query has empty pieces and the body has none,
    // so the "&" added to the body is expected to leave even the legacy request as it was.
    const Case kCases[] = {
        {"query", URLRequest(URL::parse("https://photos.example.net/photos?&a=1&&")),
         TQVerification::BadSignature},
        {"query and body", post("https://photos.example.net/photos?q=1&&", "&&title=Hello&"),
         TQVerification::BadSignature},
        {"separators", post("https://photos.example.net/photos", "&&"),
         TQVerification::BadSignature},
        {"the query's for the body's", post("https://photos.example.net/photos?q=1&&", "title=a"),
         TQVerification::Accepted},
    };
    for (const Case& c : kCases) {
        for (const auto normalization :
             {TQParameterNormalizationLegacy, TQParameterNormalizationRFC5849}) {
            for (const auto placement : {TQParameterPlacementHeader, TQParameterPlacementQuery,
                                         TQParameterPlacementBody}) {
                // A request without a body has no form in which to place the protocol parameters.
                if (!c.request.body() && placement == TQParameterPlacementBody) continue;
                SCOPED_TRACE(std::string(c.name) + " normalization " +
                             std::to_string(normalization) + " placement " +
                             std::to_string(placement));
                const URLRequest sent =
                    signedWith(TQSignatureMethodHMACSHA1, normalization, placement, c.request);
                EXPECT_EQ(verifierAt(kNow, normalization).verify(sent), TQVerification::Accepted);
                URLRequest oneMore = sent;
                // With a body the extra "&" goes to its end. Otherwise it goes directly after the
                // "?", in front of whatever the query holds, which works equally when the signer
                // has added its parameters there.
                if (c.request.body()) {
                    oneMore.setBody(*sent.body() + "&");
                } else {
                    std::string url = sent.url()->absoluteText();
                    url.insert(url.find('?') + 1, "&");
                    oneMore.setURL(URL::parse(url));
                }
                // The legacy answer comes from the case, while RFC 5849 accepts throughout. A new
                // verifier is needed because the request still carries the nonce accepted just
                // above.
                EXPECT_EQ(verifierAt(kNow, normalization).verify(oneMore),
                          normalization == TQParameterNormalizationLegacy
                              ? c.oneMoreInLegacy
                              : TQVerification::Accepted);
            }
        }
    }
}

// The query's pieces sign as the signer wrote them, whichever way the verifier holds them (as
// offsets into the query when no form body takes that place): repeats each time, escapes to
// decode among canonical pieces, empty ones, and enough of them to be sorted as a long list. A
// changed piece is another request; a protocol parameter named twice among them a duplicate.
TEST(TQRequestVerifier, SignsEveryPieceOfALongQuery) {
    // The text begins "&t=a+b%7e&k0=0&a=1&k1=1&". The 3000 rounds give 6000 named pieces and 273
    // empty ones, one for each multiple of 11 from 0. The names k0 to k96 with the values 0 to 4
    // make 485 different pairs, so they repeat too, and sorting meets many equal pieces.
    std::string longQuery;
    for (int i = 0; i < 3000; ++i) {
        longQuery += i % 11 == 0 ? "&" : "";
        // "%7e" is an unreserved "~" in lower-case hexadecimal and "+" is a space, so RFC 5849
        // normalization must decode and encode this piece again. "a=1" is already in its final
        // form and can be signed as it stands.
        longQuery += i % 7 == 0 ? "t=a+b%7e&" : "a=1&";
        longQuery += "k" + std::to_string(i % 97) + "=" + std::to_string(i % 5) + "&";
    }
    longQuery += "a=1";
    // Replaces the whole URL and keeps the method, headers and body of the request passed in, so
    // one query can be tried beside different bodies.
    const auto withQuery = [](URLRequest request, const std::string& query) {
        request.setURL(URL::parse("https://photos.example.net/photos?" + query));
        return request;
    };
    // A JSON body contributes no pieces to the base string. This request therefore has a body and
    // still leaves the query as the one source of signed pieces.
    URLRequest jsonPost(URL::parse("https://photos.example.net/photos"));
    jsonPost.setMethod("POST");
    jsonPost.setHeaderField("Content-Type", "application/json");
    jsonPost.setBody(std::string("{}"));
    const URLRequest get(URL::parse("https://photos.example.net/photos"));
    struct Case {
        const char* name;
        URLRequest request;
    };
    // The first two are short and can be checked by eye: one has repeats of the same name and
    // value, the other mixes escapes with empty pieces. The long query is then tried without a
    // body, beside a body that is no form, and beside a form body whose pieces must be sorted in
    // with it.
    const Case kCases[] = {
        {"repeats", withQuery(get, "a=1&a=1&b&a=1&b&a=2")},
        {"escapes and empty pieces", withQuery(get, "x=caf%C3%A9&&y=a+b&z=%7e&w=%2F&a=1&&")},
        {"long", withQuery(get, longQuery)},
        {"long beside a body of another type", withQuery(jsonPost, longQuery)},
        {"long beside a form body", withQuery(formPost(), longQuery)},
    };
    for (const Case& c : kCases) {
        for (const auto normalization :
             {TQParameterNormalizationLegacy, TQParameterNormalizationRFC5849}) {
            // The body placement is left out because the GET and JSON requests have no form body.
            for (const auto placement : {TQParameterPlacementHeader, TQParameterPlacementQuery}) {
                SCOPED_TRACE(std::string(c.name) + " normalization " +
                             std::to_string(normalization) + " placement " +
                             std::to_string(placement));
                const URLRequest sent =
                    signedWith(TQSignatureMethodHMACSHA1, normalization, placement, c.request);
                EXPECT_EQ(verifierAt(kNow, normalization).verify(sent), TQVerification::Accepted);
                const std::string url = sent.url()->absoluteText();
                const auto withURL = [&sent](const std::string& text) {
                    URLRequest changed = sent;
                    changed.setURL(URL::parse(text));
                    return changed;
                };
                std::string changedPiece = url;
                // Changes the first "a=1" alone and leaves its repeats. A base string that counted
                // equal pieces once would still contain "a=1" but would gain "a=0", so the request
                // must be refused.
                changedPiece.replace(changedPiece.find("a=1"), 3, "a=0");
                EXPECT_EQ(verifierAt(kNow, normalization).verify(withURL(changedPiece)),
                          TQVerification::BadSignature);
                // With the header placement an "oauth_nonce" in the query would be a second place
                // for protocol parameters, answered with BadSyntax. Here the real nonce is already
                // in the query, so the added one is a duplicate.
                if (placement == TQParameterPlacementQuery) {
                    std::string nonceTwice = url;
                    nonceTwice.insert(nonceTwice.find('?') + 1, "oauth_nonce=m&");
                    EXPECT_EQ(verifierAt(kNow, normalization).verify(withURL(nonceTwice)),
                              TQVerification::DuplicateParameter);
                }
            }
        }
    }
}

TEST(TQRequestVerifier, ChecksTheTimestampWindowAndTheBodyHash) {
    const URLRequest sent = signedWith(TQSignatureMethodHMACSHA1, TQParameterNormalizationRFC5849,
                                       TQParameterPlacementHeader, formPost());
    // Exactly the window away, behind the clock or ahead of it, is still inside.
    const struct {
        // Seconds by which the verifier's clock is ahead of the request's timestamp; negative when
        // the clock is behind.
        std::int64_t clockAhead;
        TQVerification expected;
    } kWindowEdges[] = {
        {300, TQVerification::Accepted},
        {-300, TQVerification::Accepted},
        {301, TQVerification::StaleTimestamp},
        {-301, TQVerification::StaleTimestamp},
    };
    for (const auto& edge : kWindowEdges) {
        SCOPED_TRACE(edge.clockAhead);
        // The same request is verified each time, so a new verifier is needed; the second accepted
        // edge would otherwise be a replay.
        EXPECT_EQ(verifierAt(static_cast<Date>(kNow + edge.clockAhead)).verify(sent),
                  edge.expected);
    }
    TQRequestVerifier wide = verifierAt(kNow + 3000);
    // The request is 3000 seconds old, which the default window of 300 would refuse and one of
    // 3600 accepts.
    wide.setTimestampWindow(3600);
    EXPECT_EQ(wide.verify(sent), TQVerification::Accepted);
    // A window of any size, the largest one included, still remembers the nonce.
    TQRequestVerifier unbounded = verifierAt(kNow + 3000);
    // Timestamp plus window, 1700000000 + 9223372036854775807, is beyond the 64-bit range. If the
    // expiry wrapped to a negative number, the nonce would look expired and the replay checked
    // below could pass.
    unbounded.setTimestampWindow(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(unbounded.verify(sent), TQVerification::Accepted);
    EXPECT_EQ(unbounded.verify(sent), TQVerification::ReplayedNonce);

    URLRequest json(URL::parse("https://photos.example.net/pay"));
    json.setMethod("POST");
    json.setHeaderField("Content-Type", "application/json");
    json.setBody(std::string("{\"amount\": \"10.00\"}"));
    // A JSON body is not part of the base string, so the body hash, itself a signed parameter, is
    // what ties the body to the request. One HMAC and one RSA method are tried.
    for (const std::int32_t method : {TQSignatureMethodHMACSHA256, TQSignatureMethodRSASHA256}) {
        SCOPED_TRACE(method);
        const URLRequest hashed = signedWith(method, TQParameterNormalizationRFC5849,
                                             TQParameterPlacementHeader, json, true);
        EXPECT_EQ(verifierAt(kNow).verify(hashed), TQVerification::Accepted);
        URLRequest tampered = hashed;
        tampered.setBody(std::string("{\"amount\": \"99.00\"}"));
        // The header is unchanged, so its signature still holds over the old hash. The refusal has
        // to come from comparing that hash with the new body, hence BadBodyHash and not
        // BadSignature.
        EXPECT_EQ(verifierAt(kNow).verify(tampered), TQVerification::BadBodyHash);
    }

    // A form body is signed piece by piece and takes no body hash: even a matching one is
    // refused. PLAINTEXT, which signs no request, leaves the hash the only check; the hashes are
    // the SHA-1 of the bodies from openssl dgst.
    const struct {
        const char* contentType;
        const char* body;
        const char* bodyHash;
        TQVerification expected;
    } kBodyHashes[] = {
        {"application/json", "{\"amount\": \"10.00\"}", "keWJtQeOKX6v5Wt6D4u5E%2FZ8xYM%3D",
         TQVerification::Accepted},
        {"application/x-www-form-urlencoded", "title=Hello+World&tags=a,b",
         "XAxtKBS7UACwiStUga1PEQ6s8mA%3D", TQVerification::BadBodyHash},
    };
    for (const auto& c : kBodyHashes) {
        SCOPED_TRACE(c.contentType);
        URLRequest request(URL::parse("https://photos.example.net/photos"));
        request.setMethod("POST");
        request.setHeaderField("Content-Type", c.contentType);
        request.setBody(std::string(c.body));
        // The header has no timestamp, nonce or token, and the first case is still accepted:
        // PLAINTEXT can do without them, while an HMAC request without a nonce is a
        // MissingParameter. The signature is the consumer's secret followed by an encoded "&" and
        // an empty token secret.
        request.setHeaderField("Authorization",
                               R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", )"
                               R"(oauth_signature_method="PLAINTEXT", )"
                               R"(oauth_signature="kd94hf93k423kf44%26", oauth_body_hash=")" +
                                   std::string(c.bodyHash) + "\"");
        EXPECT_EQ(verifierAt(kNow).verify(request), c.expected);
    }
}

// A nonce is remembered under its consumer, token and timestamp together, and only for a request
// that holds, by a verifier that has a store: each case is two requests, verified one after the
// other by one verifier.
TEST(TQRequestVerifier, RemembersANonceUnderItsTokenAndTimestampOnceTheRequestHolds) {
    // Unlike photosLookup this accepts every token of the consumer, an empty one included, and
    // gives them one secret. Two tokens can then be valid with the same nonce and timestamp, and
    // just the remembered key tells them apart.
    TQSecretLookup lookup = [](std::string_view consumer,
                               TextView token) -> std::optional<TQVerifierSecrets> {
        if (consumer != "dpf43f3p2l4k3l03") return std::nullopt;
        return TQVerifierSecrets{"kd24iq12o263ja94",
                                 token ? Text("pfsferu6ol9j7j98") : std::nullopt, std::nullopt};
    };
    // A PLAINTEXT request with nonce "n"; `token` is written as the header's text for it.
    const auto plainText = [](const char* token, const char* timestamp, const char* signature) {
        URLRequest request(URL::parse("https://photos.example.net/photos"));
        // `token` is pasted in front of oauth_signature, so it must be empty or bring its own ", "
        // at the end, as the constants below do.
        request.setHeaderField(
            "Authorization",
            R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", oauth_signature_method="PLAINTEXT", )"
            R"(oauth_nonce="n", oauth_timestamp=")" +
                std::string(timestamp) + "\", " + token + R"(oauth_signature=")" + signature +
                "\"");
        return request;
    };
    const char* const kTokenA = R"(oauth_token="nnch734d00sl2jdk", )";
    const char* const kTokenB = R"(oauth_token="hh5s93j4hdidpola", )";
    const char* const kEmptyToken = R"(oauth_token="", )";
    // "%26" is the encoded "&" between the two secrets. It stays at the end when there is no token
    // secret, so the text without a token is not simply the consumer's secret.
    const char* const kWithToken = "kd24iq12o263ja94%26pfsferu6ol9j7j98";
    const char* const kWithoutToken = "kd24iq12o263ja94%26";
    const char* const kTime = "1700000000";
    struct Case {
        const char* name;
        URLRequest first;
        TQVerification firstExpected;
        URLRequest second;
        TQVerification secondExpected;
        // The one case that sets this passes a null store, with which the verifier accepts the
        // same nonce twice.
        bool withoutStore = false;
    };
    // The empty token needs the signature with a token secret, because the lookup sees a token
    // that is present. The second timestamp is one second ahead and so inside the window. The
    // forged copy must not use up the nonce, or the genuine request after it would be refused as a
    // replay.
    const Case kCases[] = {
        {"the same request again", plainText(kTokenA, kTime, kWithToken), TQVerification::Accepted,
         plainText(kTokenA, kTime, kWithToken), TQVerification::ReplayedNonce},
        {"two tokens of one consumer", plainText(kTokenA, kTime, kWithToken),
         TQVerification::Accepted, plainText(kTokenB, kTime, kWithToken), TQVerification::Accepted},
        {"no token, then an empty one", plainText("", kTime, kWithoutToken),
         TQVerification::Accepted, plainText(kEmptyToken, kTime, kWithToken),
         TQVerification::Accepted},
        {"two timestamps", plainText(kTokenA, kTime, kWithToken), TQVerification::Accepted,
         plainText(kTokenA, "1700000001", kWithToken), TQVerification::Accepted},
        {"a forged copy first", plainText(kTokenA, kTime, "forged"), TQVerification::BadSignature,
         plainText(kTokenA, kTime, kWithToken), TQVerification::Accepted},
        {"the same request again, to a verifier without a store",
         plainText(kTokenA, kTime, kWithToken), TQVerification::Accepted,
         plainText(kTokenA, kTime, kWithToken), TQVerification::Accepted, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TQRequestVerifier verifier =
            c.withoutStore ? TQRequestVerifier(lookup, nullptr) : TQRequestVerifier(lookup);
        verifier.setClock([] { return static_cast<std::int64_t>(kNow); });
        // Both calls must go to this verifier and in this order, since the second answer depends
        // on what the first one stored.
        EXPECT_EQ(verifier.verify(c.first), c.firstExpected);
        EXPECT_EQ(verifier.verify(c.second), c.secondExpected);
    }
}

// What the nonce store is handed, for the test of the clock below.
class RecordingNonceStore : public TQNonceStore {
public:
    // Records nothing, so a verifier that used this form of the call would leave the vectors empty
    // and fail the comparisons in the tests.
    std::optional<bool> insertIfNew(std::string_view, std::int64_t) override { return true; }
    // Notes what it is given and reports the nonce as new, so the verifier goes on to accept. In
    // this interface true means new and false means already held; an empty optional means the
    // store could not remember it.
    std::optional<bool> insertIfNewForConsumer(std::string_view key, std::int64_t expiresAt,
                                               std::string_view, std::int64_t now) override {
        keys.emplace_back(key);
        nows.push_back(now);
        expiries.push_back(expiresAt);
        return true;
    }
    // The three vectors grow together, one element for each call, so their length also tells how
    // often the store was asked.
    std::vector<std::string> keys;
    std::vector<std::int64_t> nows;
    std::vector<std::int64_t> expiries;
};

// The timestamp window and the store's clock come from one reading per request, even from a
// clock that moves between readings: a request accepted within the window is remembered at the
// same moment, to expire when its timestamp leaves the window, whatever the clock read.
TEST(TQRequestVerifier, ReadsItsClockOncePerRequest) {
    // The first case leaves the window at its default of 300 seconds. The second puts the clock 7
    // seconds ahead of the timestamp and sets a window of 600, so that an expiry counted from the
    // clock differs from one counted from the timestamp.
    const struct {
        std::int64_t clockAhead;  // of the timestamp, at the first reading
        std::optional<std::int64_t> window;
    } kClocks[] = {{0, std::nullopt}, {7, 600}};
    for (const auto& clock : kClocks) {
        for (const TQParameterPlacement placement :
             {TQParameterPlacementHeader, TQParameterPlacementQuery}) {
            SCOPED_TRACE(std::to_string(clock.clockAhead) + " placement " +
                         std::to_string(placement));
            const URLRequest sent = signedWith(
                TQSignatureMethodHMACSHA1, TQParameterNormalizationRFC5849, placement, formPost());
            const auto store = std::make_shared<RecordingNonceStore>();
            TQRequestVerifier verifier(photosLookup(), store);
            if (clock.window) verifier.setTimestampWindow(*clock.window);
            const std::int64_t start = static_cast<std::int64_t>(kNow) + clock.clockAhead;
            int readings = 0;
            // Every reading moves the clock by 1000 seconds, more than either window. A second
            // reading would therefore show up as a stale timestamp or as a wrong time handed to
            // the store, and in the count.
            verifier.setClock([&readings, start] { return start + 1000 * readings++; });
            EXPECT_EQ(verifier.verify(sent), TQVerification::Accepted);
            EXPECT_EQ(readings, 1);
            // A vector of one element, so this checks the value and also that the store was asked
            // exactly once.
            EXPECT_EQ(store->nows, std::vector<std::int64_t>{start});
            // The expiry is the timestamp plus the window. In the second case that is 1700000600,
            // although the clock read 1700000007.
            EXPECT_EQ(store->expiries, std::vector<std::int64_t>{static_cast<std::int64_t>(kNow) +
                                                                 clock.window.value_or(300)});
        }
    }
}

// A nonce's key is the SHA-256, in lower-case hexadecimal, of the consumer key, the token, the
// timestamp and the nonce, each after its length and ":" ("0-" for no token), so that verifiers
// sharing a store find each other's nonces under the same keys. The keys are python3's
// hashlib.sha256 of those texts.
TEST(TQRequestVerifier, HandsTheStoreTheSHA256OfTheNoncesValues) {
    // These pieces end in ", " so that any selection of them can be joined in front of
    // oauth_signature.
    const std::string kToken = R"(oauth_token="nnch734d00sl2jdk", )";
    const std::string kTime = R"(oauth_timestamp="1700000000", )";
    const auto nonce = [](std::size_t size) {
        return R"(oauth_nonce=")" + std::string(size, 'n') + "\", ";
    };
    const struct {
        const char* name;
        std::string parameters;
        const char* key;
    } kCases[] = {
        {"a token", kToken + kTime + nonce(1),
         "78537a31e7bd6f7f5babb5a4330e0df53b6ea7178dc32f7c7693f791ba44b13d"},
        {"no token", kTime + nonce(1),
         "b8023466bb54ac799bda2f913595917cde1217cd1880a1f2bf9fef6ad47a7ad0"},
        {"an empty token", R"(oauth_token="", )" + kTime + nonce(1),
         "d30d588b11f5c86e33a2004e63543de5d0fc9cce0fbef3375f1336aafe28db05"},
        {"no timestamp", kToken + nonce(1),
         "6717926d9750f29112b48cc60f37ed407c6e1f53a35fea0581f54614a7ae1b08"},
        // The texts written out, with room for each length's digits, fill 512 bytes: the most
        // written on the stack; one byte more.
        {"values of 428 bytes", kToken + kTime + nonce(386),
         "39c862ed4af52a215476eb0026cee16e4c582df8581f83f3c7d216c99050c846"},
        {"values of 429 bytes", kToken + kTime + nonce(387),
         "0a826aee4405543ff3a7474ab13163dc1d3e96081c767fc2106c5744902bce89"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        URLRequest request(URL::parse("https://photos.example.net/photos"));
        request.setHeaderField("Authorization", R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", )"
                                                R"(oauth_signature_method="PLAINTEXT", )" +
                                                    c.parameters +
                                                    R"(oauth_signature="kd94hf93k423kf44%26")");
        const auto store = std::make_shared<RecordingNonceStore>();
        // Any token, with no secret of its own.
        TQRequestVerifier verifier(
            [](std::string_view, TextView) {
                // With no token secret, one signature text is right for the cases with a token,
                // without one and with an empty one, so they differ just in the values that enter
                // the key.
                return std::optional<TQVerifierSecrets>(
                    TQVerifierSecrets{"kd24iq12o263ja94", std::nullopt, std::nullopt});
            },
            store);
        verifier.setClock([] { return static_cast<std::int64_t>(kNow); });
        EXPECT_EQ(verifier.verify(request), TQVerification::Accepted);
        // The request must reach the store once, under exactly this key. A change to how the text
        // is built would separate verifiers that share a store, so these values have to stay
        // fixed.
        EXPECT_EQ(store->keys, std::vector<std::string>{c.key});
    }
}

TEST(TQRequestVerifier, RefusesWithTheFirstCheckThatFails) {
    const auto header = [](const std::string& parameters) {
        URLRequest request(URL::parse("https://photos.example.net/photos"));
        request.setHeaderField("Authorization", "OAuth " + parameters);
        return request;
    };
    // Complete and well formed, but its signature is forged. A header made from it passes the
    // earlier checks and ends in BadSignature unless a case adds something that is refused sooner.
    const std::string valid =
        R"(oauth_consumer_key="dpf43f3p2l4k3l03", oauth_signature_method="HMAC-SHA1", )"
        R"(oauth_timestamp="1700000000", oauth_nonce="n", oauth_signature="x")";
    struct Case {
        const char* name;
        URLRequest request;
        TQVerification expected;
    };
    // Puts a query beside the protocol parameters in the header, to test which names in it count
    // as protocol parameters in a second place.
    const auto withQuery = [&header, &valid](const char* query) {
        URLRequest request = header(valid);
        request.setURL(URL::parse(std::string("https://photos.example.net/photos?") + query));
        return request;
    };
    const auto withoutURL = [](URLRequest request) {
        request.setURL(std::nullopt);
        return request;
    };
    // All cases but the first carry the forged signature "x", so the other refusals also show that
    // their check comes before the signature's. The two MissingParameter cases have the old
    // timestamp "1", and one has the unknown consumer "c": completeness is checked before either.
    // A consumer that is unknown is reported as such even when it comes with a known token.
    const Case kCases[] = {
        {"no signature",
         header(
             R"(oauth_consumer_key="dpf43f3p2l4k3l03", oauth_signature_method="HMAC-SHA1", oauth_timestamp="1", oauth_nonce="n")"),
         TQVerification::MissingParameter},
        {"no nonce for HMAC",
         header(
             R"(oauth_consumer_key="c", oauth_signature_method="HMAC-SHA1", oauth_timestamp="1", oauth_signature="x")"),
         TQVerification::MissingParameter},
        {"a name twice", header(valid + R"(, oauth_nonce="m")"),
         TQVerification::DuplicateParameter},
        {"parameters in two places", withQuery("oauth_nonce=m"), TQVerification::BadSyntax},
        // Names are read decoded: an escape anywhere in "oauth_", its first byte too, still
        // names a protocol parameter; "+" decodes to a space, which names none.
        {"in two places, the first byte escaped", withQuery("%6Fauth_nonce=m"),
         TQVerification::BadSyntax},
        {"in two places, the last byte escaped", withQuery("oauth%5Fnonce=m"),
         TQVerification::BadSyntax},
        {"a space before the name", withQuery("+oauth_nonce=m"), TQVerification::BadSignature},
        {"version 2.0", header(valid + R"(, oauth_version="2.0")"), TQVerification::BadVersion},
        {"unknown method",
         header(
             R"(oauth_consumer_key="dpf43f3p2l4k3l03", oauth_signature_method="MD5", oauth_timestamp="1700000000", oauth_nonce="n", oauth_signature="x")"),
         TQVerification::UnsupportedMethod},
        {"unknown consumer",
         header(
             R"(oauth_consumer_key="someone", oauth_signature_method="HMAC-SHA1", oauth_timestamp="1700000000", oauth_nonce="n", oauth_signature="x")"),
         TQVerification::UnknownConsumer},
        {"unknown token", header(valid + R"(, oauth_token="stolen")"),
         TQVerification::UnknownToken},
        {"unknown consumer with a known token",
         header(
             R"(oauth_consumer_key="someone", oauth_token="nnch734d00sl2jdk", oauth_signature_method="HMAC-SHA1", oauth_timestamp="1700000000", oauth_nonce="n", oauth_signature="x")"),
         TQVerification::UnknownConsumer},
        {"stale",
         header(
             R"(oauth_consumer_key="dpf43f3p2l4k3l03", oauth_signature_method="HMAC-SHA1", oauth_timestamp="1", oauth_nonce="n", oauth_signature="x")"),
         TQVerification::StaleTimestamp},
        {"forged signature", header(valid), TQVerification::BadSignature},
        {"forged, with no URL", withoutURL(header(valid)), TQVerification::BadSyntax},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Several cases share the nonce "n", so each gets its own verifier.
        EXPECT_EQ(verifierAt(kNow).verify(c.request), c.expected);
    }
}

// The timestamp is checked before the signature: one read as a time inside the window leaves the
// forged signature to refuse, any other text is stale. The largest values are those a request can
// send to overflow a parser of 64-bit numbers.
TEST(TQRequestVerifier, ReadsTheTimestampAsDigitsOnly) {
    struct Case {
        const char* name;
        std::string timestamp;
        // The clock is part of the case so that "+1" and "-1" can be tried at time 0. Read as
        // numbers they would be inside the window and end in BadSignature, so StaleTimestamp
        // proves they were not read.
        Date now;
        TQVerification expected;
    };
    // 18446744075409551616 is 2 to the 64th plus 1700000000, so a sum that wraps would land
    // exactly on kNow. Twenty digits are refused even when leading zeros keep the value small.
    // Nineteen digits can still overflow, as 9999999999999999999 exceeds the largest signed 64-bit
    // value. "0" at time 0 shows that zero is a time like any other and does not mean a missing
    // one.
    const Case kCases[] = {
        {"in the window", "1700000000", kNow, TQVerification::BadSignature},
        {"19 digits, leading zeros", "0000000001700000000", kNow, TQVerification::BadSignature},
        {"20 digits, leading zeros", "00000000001700000000", kNow, TQVerification::StaleTimestamp},
        {"largest 64-bit value", "9223372036854775807", kNow, TQVerification::StaleTimestamp},
        {"one past the largest", "9223372036854775808", kNow, TQVerification::StaleTimestamp},
        {"largest 19 digits", "9999999999999999999", kNow, TQVerification::StaleTimestamp},
        {"20 digits wrapping to the window", "18446744075409551616", kNow,
         TQVerification::StaleTimestamp},
        {"zero at zero", "0", 0, TQVerification::BadSignature},
        {"plus sign", "+1", 0, TQVerification::StaleTimestamp},
        {"minus sign", "-1", 0, TQVerification::StaleTimestamp},
        {"trailing letter", "1700000000x", kNow, TQVerification::StaleTimestamp},
        {"space before", " 1700000000", kNow, TQVerification::StaleTimestamp},
        {"empty", "", kNow, TQVerification::StaleTimestamp},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        URLRequest request(URL::parse("https://photos.example.net/photos"));
        request.setHeaderField(
            "Authorization",
            R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", oauth_signature_method="HMAC-SHA1", )"
            R"(oauth_nonce="n", oauth_signature="x", oauth_timestamp=")" +
                c.timestamp + "\"");
        EXPECT_EQ(verifierAt(c.now).verify(request), c.expected);
    }
}

// A header of twenty parameters, more than are compared name by name, in which `repeated` stands
// twice.
std::string manyNamesRepeating(const std::string& repeated) {
    std::string header = "OAuth oauth_nonce=\"n\"";
    for (int i = 0; i < 18; ++i) header += ", oauth_x" + std::to_string(i) + "=\"v\"";
    // The name must be "oauth_nonce" or one of "oauth_x0" to "oauth_x17" to be a repeat. Its value
    // differs from the first one, so the name alone has to make it a duplicate.
    return header + ", " + repeated + "=\"again\"";
}

TEST(TQRequestVerifier, RefusesHostileHeaders) {
    struct Case {
        const char* name;
        std::string header;
        TQVerification expected;
    };
    // The NUL case gives its length, 23, because a string built from the bare literal would end at
    // the NUL. The value of 64 KiB is read without complaint and fails just for the parameters
    // that are absent. The duplicates also lack a signature, so DuplicateParameter is decided
    // before MissingParameter. In the last case UnknownConsumer is the proof of parsing: the
    // lower-case scheme, double space, missing space and tab were all accepted.
    const Case kCases[] = {
        {"unterminated quote", R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03)",
         TQVerification::BadSyntax},
        {"no commas", R"(OAuth a="1" b="2")", TQVerification::BadSyntax},
        {"no equals", R"(OAuth oauth_nonce)", TQVerification::BadSyntax},
        {"bad escape", R"(OAuth oauth_nonce="%zz")", TQVerification::BadSyntax},
        {"bad escape in a name", R"(OAuth oauth_%zz="1")", TQVerification::BadSyntax},
        {"escape cut short in a name", R"(OAuth oauth_x%2="1")", TQVerification::BadSyntax},
        {"NUL", std::string("OAuth oauth_nonce=\"a\0b\"", 23), TQVerification::BadSyntax},
        {"non-ASCII", "OAuth oauth_nonce=\"caf\xC3\xA9\"", TQVerification::BadSyntax},
        {"name that is no token", R"(OAuth oauth(nonce)="1")", TQVerification::BadSyntax},
        {"64 KiB value", "OAuth oauth_nonce=\"" + std::string(64 * 1024, 'a') + "\"",
         TQVerification::MissingParameter},
        {"OAuth without parameters", "OAuth", TQVerification::MissingParameter},
        {"duplicate names", R"(OAuth oauth_nonce="1", oauth_nonce="2")",
         TQVerification::DuplicateParameter},
        {"duplicate names, one encoded", R"(OAuth oauth_%6Eonce="1", oauth_nonce="2")",
         TQVerification::DuplicateParameter},
        {"duplicate other names",
         R"(OAuth oauth_callback="a", oauth_nonce="1", oauth_callback="b")",
         TQVerification::DuplicateParameter},
        {"duplicate among many", manyNamesRepeating("oauth_nonce"),
         TQVerification::DuplicateParameter},
        {"duplicate other name among many", manyNamesRepeating("oauth_x3"),
         TQVerification::DuplicateParameter},
        {"another scheme", "Basic dXNlcjpwYXNz", TQVerification::NoCredentials},
        {"scheme run into a name",
         R"(OAuthoauth_consumer_key="x", oauth_signature_method="HMAC-SHA1", oauth_signature="s", oauth_nonce="n", oauth_timestamp="1700000000")",
         TQVerification::NoCredentials},
        {"scheme in other case",
         R"(oauth  oauth_consumer_key="x",oauth_signature_method="HMAC-SHA1",	oauth_signature="s", oauth_nonce="n", oauth_timestamp="1700000000")",
         TQVerification::UnknownConsumer},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        URLRequest request(URL::parse("https://photos.example.net/photos"));
        request.setHeaderField("Authorization", c.header);
        EXPECT_EQ(verifierAt(kNow).verify(request), c.expected);
    }
    EXPECT_EQ(verificationText(TQVerification::ReplayedNonce), "replayed nonce");
    EXPECT_EQ(verificationText(TQVerification::NonceStoreUnavailable), "nonce store unavailable");
}

// What a header may write otherwise without changing the request: a realm, which is not signed,
// added after signing, and a "+", which is no space in a header, unescaped beside an escape.
TEST(TQRequestVerifier, AcceptsASignedHeaderWrittenAnotherWay) {
    TQURLRequestSigner signer(Client().credential);
    signer.setParameterNormalization(TQParameterNormalizationRFC5849);
    // The value has a "+" and a space, which a header must keep apart: they are sent as "%2B" and
    // "%20".
    ASSERT_TRUE(signer.setProtocolParameter("oauth_x", "a+b c"));
    const URLRequest sent = *signer.signedURLRequestWithRequest(formPost(), std::nullopt, kNow);
    const std::string header = *sent.headerField("Authorization");
    const std::string kEscapedPlus = R"(oauth_x="a%2Bb%20c")";
    // The third header below is made by replacing this text, so the test stops here if the signer
    // wrote the value differently.
    ASSERT_NE(header.find(kEscapedPlus), std::string::npos) << header;
    // Replaces the first occurrence, which for "OAuth " is the scheme. `from` must occur in the
    // header, because std::string::replace throws when given the position of a failed find.
    const auto replaced = [&header](const std::string& from, const std::string& to) {
        std::string changed = header;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // In the last header the "%20" forces the value to be decoded while the "+" must survive.
    // Decoding it as form text would give "a b c" instead of "a+b c", and the signature would no
    // longer match.
    const struct {
        const char* name;
        std::string header;
    } kHeaders[] = {
        {"a realm first", replaced("OAuth ", R"(OAuth realm="Photos", )")},
        {"a realm last", header + R"(, realm="http://photos.example.net/")"},
        {"\"+\" unescaped", replaced(kEscapedPlus, R"(oauth_x="a+b%20c")")},
    };
    for (const auto& c : kHeaders) {
        SCOPED_TRACE(c.name);
        URLRequest request = sent;
        request.setHeaderField("Authorization", c.header);
        // The three requests share the nonce of `sent`, so each needs a new verifier to be
        // accepted.
        EXPECT_EQ(verifierAt(kNow).verify(request), TQVerification::Accepted);
    }
}

// Every position after the scheme, in a header the verifier accepts: in names, values (long and
// short, read sixteen bytes at a time and after them), separators and spaces.
TEST(TQRequestVerifier, RefusesAControlOrNonAsciiByteAnywhereInTheHeader) {
    const URLRequest sent = signedWith(TQSignatureMethodHMACSHA1, TQParameterNormalizationRFC5849,
                                       TQParameterPlacementHeader, formPost());
    const std::string header = *sent.headerField("Authorization");
    // The unchanged header must be accepted first; then each refusal below is caused by the one
    // byte that was replaced.
    ASSERT_EQ(verifierAt(kNow).verify(sent), TQVerification::Accepted);
    // The scheme and its space are left alone, since damage there can make the header one of
    // another scheme, which is answered with NoCredentials and not BadSyntax.
    const std::size_t afterScheme = std::string_view("OAuth ").size();
    for (std::size_t at = afterScheme; at < header.size(); ++at) {
        // These are the edges of the refused ranges: the lowest and highest control codes, DEL,
        // the first and last bytes above ASCII, and a line feed. The tab is not among them because
        // it is accepted as space between parameters.
        for (const char bad : {'\0', '\x1f', '\x7f', '\x80', '\xff', '\n'}) {
            URLRequest request = sent;
            std::string changed = header;
            changed[at] = bad;
            request.setHeaderField("Authorization", changed);
            // The byte is printed as a number, since the raw character could not be read in the
            // output. Where char is signed, 0x80 appears as -128.
            EXPECT_EQ(verifierAt(kNow).verify(request), TQVerification::BadSyntax)
                << "byte " << int(bad) << " at " << at << " in " << header;
        }
    }
}

TEST(TQRequestVerifier, AcceptsOneOfManyReplaysAtOnce) {
    const URLRequest sent = signedWith(TQSignatureMethodHMACSHA1, TQParameterNormalizationRFC5849,
                                       TQParameterPlacementHeader, formPost());
    // One const verifier is shared by the threads, so verify must be callable from several at
    // once, and looking up and storing the nonce must be a single step. If they were separate, two
    // threads could both find the nonce new and both accept.
    const TQRequestVerifier verifier = verifierAt(kNow);
    std::atomic<int> accepted{0};
    std::atomic<int> replayed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        // The lambda captures by reference, which is sound because the threads are joined before
        // the request, the verifier and the counters go out of scope.
        threads.emplace_back([&] {
            const TQVerification answer = verifier.verify(sent);
            if (answer == TQVerification::Accepted) ++accepted;
            if (answer == TQVerification::ReplayedNonce) ++replayed;
        });
    }
    // The counters are compared after the join, when each thread has added its answer.
    for (std::thread& thread : threads) thread.join();
    // One and fifteen add up to the sixteen threads, so these two checks together also rule out
    // any other answer.
    EXPECT_EQ(accepted.load(), 1);
    EXPECT_EQ(replayed.load(), 15);
}

TEST(MemoryNonceStore, RefusesToForgetLiveNoncesWhenFull) {
    const auto store = makeMemoryNonceStore(64);  // one entry in each shard
    // The latest expiry there is, so no entry can time out during the test and free its place.
    const std::int64_t live = std::numeric_limits<std::int64_t>::max();
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        // The keys are all different, so with room for 64 entries at most 64 can be stored and the
        // others must get an empty optional. Answering true without storing the nonce, or dropping
        // a live one to make room, would let a replay through.
        const std::optional<bool> answer = store->insertIfNew("key" + std::to_string(i), live);
        if (!answer) ++refused;
    }
    EXPECT_GT(refused, 0);
    // Expired entries make room.
    const auto expiring = makeMemoryNonceStore(64);
    for (int i = 0; i < 1000; ++i) {
        // An expiry of 1 is long past, so each full shard can give up its old entry and all 1000
        // keys are stored. An empty optional does not compare equal to true, so a refusal would
        // fail here.
        EXPECT_EQ(expiring->insertIfNew("key" + std::to_string(i), 1), true);
    }
    // The last key inserted has not been displaced, so it is still reported as held although its
    // expiry is past. Expired entries give way when room is needed; the passing of time alone does
    // not make the key new here.
    EXPECT_EQ(expiring->insertIfNew("key999", 1), false);
}

}  // namespace
}  // namespace tqoauth
