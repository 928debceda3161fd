// A protected resource: verifying_server PORT [REDIS-URL] listens on 127.0.0.1 (port 0: any).
#include <httplib.h>
#include <tqoauth/tqoauth.h>
#include <iostream>
#include <map>

using namespace tqoauth;
// The secrets by consumer key and token (absent: none); a real server asks its database.
const std::map<std::pair<std::string_view, std::optional<std::string_view>>, TQVerifierSecrets>
    kSecrets{{{"test-client-key", std::nullopt}, {"test-client-secret", {}, {}}},
             {{"test-client-key", "test-token"}, {"test-client-secret", "test-token-secret", {}}}};
// A pair is found only whole: a request without a token matches the entry whose second half is
// nullopt, and a known key with an unlisted token gives nullopt, the same as an unknown key.
std::optional<TQVerifierSecrets> lookup(std::string_view key, TextView token) {
    return kSecrets.count({key, token}) ? std::optional(kSecrets.at({key, token})) : std::nullopt;
}
int main(int argc, char** argv) {
    std::string error = "usage: verifying_server PORT [REDIS-URL]";
    // The text starts as the usage line and is handed to the URL parser, so the single exit below
    // serves both a missing port and a Redis URL that gives no store.
    const auto redis = argc > 2 ? parseRedisURL(argv[2], &error) : std::nullopt;
    auto store = argc < 3 ? makeMemoryNonceStore() : redis ? makeRedisNonceStore(*redis) : nullptr;
    if (argc < 2 || !store) return std::cerr << error << '\n', 2;
    const TQRequestVerifier verifier(lookup, store);
    httplib::Server server;
    const auto resource = [&](const httplib::Request& in, httplib::Response& out) {
        TQVerificationResult result;  // BadSyntax, and why, when no absolute URL results
        // The target is passed as it arrived together with the Host field, because the signature
        // covers the URL and its query.
        const auto request =
            receivedRequest(in.method, "http", in.get_header_value("Host"), in.target,
                            {in.headers.begin(), in.headers.end()}, in.body, &result.detail);
        // Without a request the verifier is skipped, and the result's initial verdict goes through
        // the same mapping to a status.
        if (request) result = verifier.verifyRequest(*request);
        out.status = httpStatusFor(result.verdict);
        // Integer division picks the whole 4xx class: 401 / 100 is 4, while 200 and 500 get no
        // challenge.
        if (out.status / 100 == 4)
            out.set_header("WWW-Authenticate", wwwAuthenticateChallenge("api"));
        std::cerr << std::string(verificationText(result.verdict)) + ": " + result.detail + '\n';
        if (out.status == 200) out.body = result.consumerKey + " " + result.token.value_or("");
    };
    server.Get(".*", resource).Post(".*", resource).Put(".*", resource).Delete(".*", resource);
    const int wanted = std::atoi(argv[1]);
    // A failed bind becomes -1, which is still printed and then ends in exit code 1. The port is
    // printed between binding and listening, and std::endl flushes it, so whoever started the
    // server can read the port chosen for 0.
    const int port = wanted ? (server.bind_to_port("127.0.0.1", wanted) ? wanted : -1)
                            : server.bind_to_any_port("127.0.0.1");
    std::cout << "port " << port << std::endl;
    return port > 0 && server.listen_after_bind() ? 0 : 1;
}
