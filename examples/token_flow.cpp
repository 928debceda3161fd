// The three legs of the OAuth 1.0a token flow with TQOAuthSession, then a signed GET and a signed
// form POST of a protected resource. The provider's endpoints are BASE-URL/request_token,
// BASE-URL/authorize and BASE-URL/access_token, its resource BASE-URL/photos. Standard input
// gives the PIN the provider showed, or the whole URL the browser ended on after approving.
//   token_flow BASE-URL CONSUMER-KEY CONSUMER-SECRET [CALLBACK-URL]
#include <tqoauth/TQOAuthSession.h>

#include <iostream>
#include <optional>
#include <string>

namespace {

int fail(const std::string& error) {
    std::cerr << "token_flow: " << error << "\n";
    return 1;
}

// Prints "GET 200: body" and returns 0, or the reason no answer came and 1.
int print(const char* what, const std::optional<tqoauth::TQHTTPResponse>& response,
          const std::string& error) {
    if (!response) return fail(error);
    std::cout << what << " " << response->status << ": " << response->body << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::cerr << "usage: token_flow BASE-URL CONSUMER-KEY CONSUMER-SECRET [CALLBACK-URL]\n";
        return 2;
    }
    const std::string base = argv[1];
    tqoauth::TQOAuthSession session(argv[2], std::string(argv[3]));
    std::string error, line;
    if (!session.fetchRequestToken(base + "/request_token", argc == 5 ? argv[4] : "oob", &error))
        return fail(error);
    std::cout << "Open this URL to authorize: " << session.authorizationURL(base + "/authorize")
              << "\nThen enter the PIN, or the URL your browser ended on:" << std::endl;
    if (!std::getline(std::cin, line)) return fail("no PIN given");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::optional<std::string> verifier =
        line.find("://") == std::string::npos ? line
                                              : session.parseAuthorizationResponse(line, &error);
    if (!verifier) return fail(error);
    if (!session.fetchAccessToken(base + "/access_token", *verifier, &error)) return fail(error);
    if (print("GET", session.get(base + "/photos?size=original", &error), error) != 0) return 1;
    return print("POST", session.post(base + "/photos", "title=Sunset+%231", &error), error);
}
