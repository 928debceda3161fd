// Signs the requests of a table read from standard input and prints what was signed, so that
// a script can compare tqoauth with another OAuth 1.0 implementation.
//
// Input, one request per line, fields separated by tabs, "-" for an absent value:
//   method url content-type body consumer-key consumer-secret token token-secret nonce timestamp
//   [normalization: legacy (the default) or rfc5849] [option ...]
// where each option is one of: callback=URL, verifier=V, param=NAME=VALUE, noversion,
// placement=header|query|body, realm=REALM, method=NAME (a signature method's name),
// rsakey=PEM-FILE, bodyhash.
// Output, one line per request, tab-separated, "-" for absent: the signature base string, the
// signature, the signed request's URL, its body and its Authorization header, or "error" and
// the reason.
// A line "parse", a tab and a token endpoint's response body is read with parseTokenResponse
// instead: the output is the token, the token secret and "confirmed" or "unconfirmed", or
// "error" and the reason.
#include <tqoauth/tqoauth.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

tqoauth::Text field(const std::vector<std::string>& fields, std::size_t index) {
    if (index >= fields.size() || fields[index] == "-") return std::nullopt;
    return fields[index];
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Applies one option field; false for an option it does not know.
bool applyOption(tqoauth::TQURLRequestSigner& signer, tqoauth::TQCredential& credential,
                 const std::string& option) {
    const std::size_t equals = option.find('=');
    const std::string name = option.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
    if (name == "callback") return signer.setCallback(value);
    if (name == "verifier") return signer.setVerifier(value);
    if (name == "realm") {
        signer.setRealm(value);
        return true;
    }
    if (name == "method") {
        for (std::int32_t method = 0; method <= tqoauth::TQSignatureMethodRSASHA512; ++method) {
            signer.setSignatureMethod(method);
            if (signer.signatureMethodString() == value) return true;
        }
        return false;
    }
    if (name == "rsakey") {
        credential.setRSAPrivateKey(fileText(value));
        return !credential.rsaPrivateKeyError();
    }
    if (name == "bodyhash") {
        signer.setBodyHash(true);
        return true;
    }
    if (name == "noversion") {
        signer.setIncludesVersion(false);
        return true;
    }
    if (name == "param") {
        const std::size_t split = value.find('=');
        return split != std::string::npos &&
               signer.setProtocolParameter(value.substr(0, split), value.substr(split + 1));
    }
    if (name == "placement") {
        if (value == "query") signer.setParameterPlacement(tqoauth::TQParameterPlacementQuery);
        if (value == "body") signer.setParameterPlacement(tqoauth::TQParameterPlacementBody);
        return value == "header" || value == "query" || value == "body";
    }
    return false;
}

}  // namespace

tqoauth::Text orDash(const tqoauth::Text& text) { return text ? text : tqoauth::Text("-"); }

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string value; std::getline(stream, value, '\t');) fields.push_back(value);
        if (fields.size() == 2 && fields[0] == "parse") {
            std::string error;
            const auto response = tqoauth::parseTokenResponse(fields[1], &error);
            if (response) {
                std::cout << response->token << '\t' << response->tokenSecret << '\t'
                          << (response->callbackConfirmed ? "confirmed" : "unconfirmed") << '\n';
            } else {
                std::cout << "error\t" << error << '\n';
            }
            continue;
        }
        if (fields.size() < 10) {
            std::cerr << "sign_table: expected at least 10 fields, got " << fields.size() << "\n";
            return 2;
        }
        auto credential = std::make_shared<tqoauth::TQCredential>();
        credential->setConsumerKey(field(fields, 4));
        credential->setConsumerSecret(field(fields, 5));
        credential->setOauthToken(field(fields, 6));
        credential->setOauthTokenSecret(field(fields, 7));
        tqoauth::TQURLRequestSigner signer(credential);
        if (fields.size() > 10 && fields[10] == "rfc5849") {
            signer.setParameterNormalization(tqoauth::TQParameterNormalizationRFC5849);
        }
        for (std::size_t i = 11; i < fields.size(); ++i) {
            if (!applyOption(signer, *credential, fields[i])) {
                std::cerr << "sign_table: refused option " << fields[i] << "\n";
                return 2;
            }
        }

        tqoauth::URLRequest request(tqoauth::URL::parse(fields[1]));
        request.setMethod(fields[0]);
        request.setHeaderField("Content-Type", field(fields, 2));
        request.setBody(field(fields, 3));
        const tqoauth::TQSigningResult result =
            signer.signingResultForRequest(request, std::nullopt, std::stod(fields[9]), fields[8]);
        if (!result.request) {
            std::cout << "error\t" << result.error.value_or("") << '\n';
            continue;
        }
        const auto& url = result.request->url();
        std::cout << result.signatureBaseString.value_or("-") << '\t'
                  << result.signature.value_or("-") << '\t'
                  << (url ? url->absoluteText() : std::string("-")) << '\t'
                  << *orDash(result.request->body()) << '\t'
                  << *orDash(result.request->headerField("Authorization")) << '\n';
    }
    return 0;
}
