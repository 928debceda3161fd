// Fuzzes the verifier with requests a hostile client could send: any Authorization header,
// query and body. Checks that every request gets one of the answers, that verifyRequest gives
// verify's answer with a sentence exactly for a refusal, one that holds no control byte, and that
// a request the verifier accepts is refused as a replay the second time.
#include <tqoauth/tqoauth.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const char* const kMethods[] = {"GET", "POST", "PUT"};
    tqoauth::URLRequest request(tqoauth::URL::parse(input.ConsumeRandomLengthString(256)));
    request.setMethod(input.PickValueInArray(kMethods));
    if (input.ConsumeBool()) {
        request.setHeaderField("Authorization", "OAuth " + input.ConsumeRandomLengthString(512));
    }
    if (input.ConsumeBool()) {
        request.setHeaderField(
            "Content-Type", input.ConsumeBool() ? std::string("application/x-www-form-urlencoded")
                                                : input.ConsumeRandomLengthString(32));
    }
    const bool knownToken = input.ConsumeBool();
    request.setBody(input.ConsumeBool() ? tqoauth::Data(input.ConsumeRemainingBytesAsString())
                                        : std::nullopt);

    const auto makeVerifier = [knownToken] {
        tqoauth::TQRequestVerifier verifier(
            [knownToken](std::string_view,
                         tqoauth::TextView token) -> std::optional<tqoauth::TQVerifierSecrets> {
                if (token && !knownToken) return std::nullopt;
                return tqoauth::TQVerifierSecrets{"cs", "ts", std::nullopt};
            });
        verifier.setTimestampWindow(1 << 30);
        verifier.setClock([] { return std::int64_t{1 << 30}; });
        return verifier;
    };
    const tqoauth::TQVerificationResult result = makeVerifier().verifyRequest(request);
    const tqoauth::TQRequestVerifier verifier = makeVerifier();
    const tqoauth::TQVerification answer = verifier.verify(request);
    if (tqoauth::verificationText(answer).empty()) std::abort();
    if (result.verdict != answer) std::abort();
    if (result.detail.empty() != (answer == tqoauth::TQVerification::Accepted)) std::abort();
    for (const char c : result.detail) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') std::abort();
    }
    if (answer == tqoauth::TQVerification::Accepted &&
        verifier.verify(request) == tqoauth::TQVerification::Accepted &&
        request.headerField("Authorization")) {
        // Only PLAINTEXT without a nonce may be accepted twice: it has nothing to replay.
        const std::string header = *request.headerField("Authorization");
        if (header.find("oauth_nonce") != std::string::npos) std::abort();
    }
    return 0;
}
