// The whole signing flow on a request built from the input: the result differs from the
// request only in "Authorization" (and where the application identifier goes), the header is
// one line, and signing again with the same nonce gives the same result.
#include <fuzzer/FuzzedDataProvider.h>
#include <tqoauth/tqoauth.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The flag is drawn before the text, so an absent value and a present but empty one are both
// reached.
tqoauth::Text optionalText(FuzzedDataProvider& input, std::size_t maxLength) {
    if (!input.ConsumeBool()) return std::nullopt;
    return input.ConsumeRandomLengthString(maxLength);
}

}  // namespace

// The order of the draws below gives each input its meaning: moving, adding or removing one makes
// the kept inputs build different requests.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const char* const kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"};
    // Text that does not parse leaves the request without a URL, and signing is still run on it.
    tqoauth::URLRequest request(tqoauth::URL::parse(input.ConsumeRandomLengthString(256)));
    request.setMethod(input.ConsumeBool() ? std::string(input.PickValueInArray(kMethods))
                                          : input.ConsumeRandomLengthString(16));
    const int fieldCount = input.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < fieldCount; ++i) {
        // Random bytes would seldom spell this name, so a flag supplies it outright, which lets
        // the content type and the body vary together.
        std::string name =
            input.ConsumeBool() ? std::string("Content-Type") : input.ConsumeRandomLengthString(16);
        request.setHeaderField(name, input.ConsumeRandomLengthString(64));
    }
    auto credential = std::make_shared<tqoauth::TQCredential>();
    credential->setConsumerKey(optionalText(input, 32));
    credential->setConsumerSecret(optionalText(input, 32));
    credential->setOauthToken(optionalText(input, 32));
    credential->setOauthTokenSecret(optionalText(input, 32));
    tqoauth::TQURLRequestSigner signer(credential);
    // Whatever number is drawn, signing with header placement must still produce a request; the
    // check of a missing result below aborts otherwise.
    signer.setSignatureMethod(input.ConsumeIntegralInRange<std::int32_t>(-1, 7));
    signer.setParameterNormalization(input.ConsumeBool() ? tqoauth::TQParameterNormalizationRFC5849
                                                         : tqoauth::TQParameterNormalizationLegacy);
    signer.setRealm(optionalText(input, 16));
    signer.setIncludesVersion(input.ConsumeBool());
    // The setters' return values are dropped: the run goes on to sign whatever they answer.
    if (input.ConsumeBool()) (void)signer.setCallback(input.ConsumeRandomLengthString(64));
    if (input.ConsumeBool()) {
        (void)signer.setProtocolParameter("xoauth_" + input.ConsumeRandomLengthString(8),
                                          input.ConsumeRandomLengthString(32));
    }
    // 3 is no placement: signing must refuse it with a reason.
    const auto placement =
        static_cast<tqoauth::TQParameterPlacement>(input.ConsumeIntegralInRange(0, 3));
    signer.setParameterPlacement(placement);
    const tqoauth::Text applicationID = optionalText(input, 32);
    // The draw spans the finite doubles, negative and enormous ones included, so the signer meets
    // times no clock would give.
    const double timestamp = input.ConsumeFloatingPoint<double>();
    const std::string nonce = input.ConsumeRandomLengthString(40);
    // The body takes all the bytes that are left, so it has to be the last draw; a later one would
    // find the input empty.
    request.setBody(input.ConsumeBool() ? tqoauth::Data(input.ConsumeRemainingBytesAsString())
                                        : std::nullopt);

    // The checks below use the request as the unsigned original, which holds only if signing left
    // it untouched.
    const tqoauth::URLRequest before = request;
    const tqoauth::TQSigningResult result =
        signer.signingResultForRequest(request, applicationID, timestamp, nonce);
    if (request != before) std::abort();
    if (!result.request) {
        // Only a placement that cannot take the parameters refuses, and it says why.
        if (placement == tqoauth::TQParameterPlacementHeader || !result.error) std::abort();
        return 0;
    }
    // At least one of URL and body must differ from the original, or the parameters were put
    // nowhere. Query placement also needs a URL to carry them.
    if (placement != tqoauth::TQParameterPlacementHeader) {
        // The parameters went to the query or the body; the header fields stay as they were.
        if (result.request->headerFields() != request.headerFields() ||
            (placement == tqoauth::TQParameterPlacementQuery && !result.request->url()) ||
            (result.request->url() == request.url() && result.request->body() == request.body())) {
            std::abort();
        }
        return 0;
    }
    const tqoauth::Text header = result.request->headerField("Authorization");
    // The length 3 is needed to search for the NUL byte too; a plain literal would end before it.
    if (!header || header->find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        std::abort();

    // Setting the signed value on a copy, over an Authorization field the input may have supplied,
    // lets one comparison show that no other header field changed.
    tqoauth::URLRequest expected = request;
    expected.setHeaderField("Authorization", header);
    if (result.request->method() != expected.method() ||
        result.request->headerFields() != expected.headerFields()) {
        std::abort();
    }
    const bool sameURL = result.request->url() == expected.url();
    const bool sameBody = result.request->body() == expected.body();
    // With an application identifier, one of URL and body may change but not both: a new URL with
    // the old body passes, two changes abort. Without one, both must stay as they were.
    if (applicationID ? !(sameURL || sameBody) : !(sameURL && sameBody)) std::abort();

    // The timestamp and nonce are repeated, so a difference here means the signer carried state
    // over from the first call or used something besides its arguments.
    const tqoauth::TQSigningResult again =
        signer.signingResultForRequest(request, applicationID, timestamp, nonce);
    if (again.request != result.request ||
        again.signatureBaseString != result.signatureBaseString ||
        again.signature != result.signature) {
        std::abort();
    }
    return 0;
}
