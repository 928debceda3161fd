// Signs the requests of a table read from standard input and prints what was signed, so that
// a script can compare tqoauth with another OAuth 1.0 implementation.
//
// Input, one request per line, fields separated by tabs, "-" for an absent value:
//   method url content-type body consumer-key consumer-secret token token-secret nonce timestamp
//   [normalization: legacy (the default) or rfc5849]
// Output, one line per request: the signature base string, a tab, and the signature.
#include <tqoauth/tqoauth.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

tqoauth::Text field(const std::vector<std::string>& fields, std::size_t index) {
    if (index >= fields.size() || fields[index] == "-") return std::nullopt;
    return fields[index];
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string value; std::getline(stream, value, '\t');) fields.push_back(value);
        if (fields.size() != 10 && fields.size() != 11) {
            std::cerr << "sign_table: expected 10 or 11 fields, got " << fields.size() << "\n";
            return 2;
        }
        auto credential = std::make_shared<tqoauth::TQCredential>();
        credential->setConsumerKey(field(fields, 4));
        credential->setConsumerSecret(field(fields, 5));
        credential->setOauthToken(field(fields, 6));
        credential->setOauthTokenSecret(field(fields, 7));
        tqoauth::TQURLRequestSigner signer(credential);
        if (fields.size() == 11 && fields[10] == "rfc5849") {
            signer.setParameterNormalization(tqoauth::TQParameterNormalizationRFC5849);
        }

        tqoauth::URLRequest request(tqoauth::URL::parse(fields[1]));
        request.setMethod(fields[0]);
        request.setHeaderField("Content-Type", field(fields, 2));
        request.setBody(field(fields, 3));
        const tqoauth::TQSigningResult result =
            signer.signingResultForRequest(request, std::nullopt, std::stod(fields[9]), fields[8]);
        std::cout << result.signatureBaseString.value_or("-") << '\t'
                  << result.signature.value_or("-") << '\n';
    }
    return 0;
}
