// TQOAuthSession against servers on 127.0.0.1 that the test starts (session_servers.py):
// python3-oauthlib's provider for the whole token flow, answers chosen by the test, a TLS
// server with a certificate of its own and a server that never answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tqoauth/TQOAuthSession.h>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace tqoauth {
namespace {

constexpr const char* kClientKey = "tqoauthflowclientkey";
constexpr const char* kClientSecret = "flow-client-secret";

// Set when a test needed the servers and they could not start: the run then exits 77.
bool serversMissing = false;

// The servers of session_servers.py, running until the test program ends.
struct Servers {
    std::string http;    // "http://127.0.0.1:PORT"
    std::string https;   // "https://127.0.0.1:PORT"
    std::string silent;  // "http://127.0.0.1:PORT", never answering
    // Path of a certificate file, handed to setCAFile to make the TLS server trusted.
    std::string certificate;
    std::string skipReason;  // set when they could not start
    // Stays -1 when no process was started, and the destructor then waits for nothing.
    pid_t pid = -1;
    // The write end of the script's standard input, held open for as long as the servers are
    // needed.
    int input = -1;

    // Starts the script with a pipe in each direction and blocks until it has written one line,
    // which holds either the ports and the certificate path or "skip" and a reason. Nothing is
    // thrown on failure: skipReason is set and the fixture turns it into a skipped test.
    Servers() {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) {
            skipReason = "no pipe";
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::execl(TQOAUTH_TEST_PYTHON, TQOAUTH_TEST_PYTHON, TQOAUTH_SESSION_SERVERS, nullptr);
            // Reached only when execl failed. Standard output is the pipe by now, so the parent
            // reads this as the script's own skip line.
            std::printf("skip cannot run " TQOAUTH_TEST_PYTHON "\n");
            // _exit does not flush the stdio buffers, so without this the line would be lost.
            std::fflush(stdout);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input = toChild[1];
        std::string line;
        char c = 0;
        while (::read(fromChild[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(fromChild[0]);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the reason begins after the five characters of "skip ".
        if (line.rfind("skip ", 0) == 0) {
            skipReason = line.substr(5);
            return;
        }
        unsigned httpPort = 0, httpsPort = 0, silentPort = 0;
        char cert[4096] = "";
        // The width 4095 leaves one byte of cert for the closing NUL. %s stops at white space, so
        // the path must not contain any. An empty line, as left by a script that ends without a
        // word, fails here too and is reported as a failure, not just as a skip.
        if (std::sscanf(line.c_str(), "http=%u https=%u silent=%u cert=%4095s", &httpPort,
                        &httpsPort, &silentPort, cert) != 4) {
            ADD_FAILURE() << "session_servers.py said: " << line;
            skipReason = "the servers did not start";
            return;
        }
        http = "http://127.0.0.1:" + std::to_string(httpPort);
        https = "https://127.0.0.1:" + std::to_string(httpsPort);
        silent = "http://127.0.0.1:" + std::to_string(silentPort);
        certificate = cert;
    }

    ~Servers() {
        // Closing must come before the wait: the script would otherwise keep running and waitpid
        // would never return.
        if (input >= 0) ::close(input);  // the script ends when its input closes
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
};

// Base of the tests that need the servers. They share one set of servers, so whatever a server
// remembers, such as its count of hits, carries over from one test to the next.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A local static starts the servers when the first test of this fixture runs and ends them
        // at program exit. A run that selects only tests without the fixture starts no process.
        static Servers started;
        if (!started.skipReason.empty()) {
            serversMissing = true;
            // A skip in SetUp keeps the test body from running, so a body can rely on servers not
            // being null.
            GTEST_SKIP() << started.skipReason;
        }
        servers = &started;
    }
    const Servers* servers = nullptr;
};

// Write callback for curl, which may call it several times for one body with data that has no
// closing NUL. Returning another number than the bytes received would make curl abort the
// transfer.
size_t keep(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// The browser: a plain GET, nothing signed, no redirect followed.
std::string browse(const std::string& url) {
    std::string body;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    // Not fatal: on an error the caller still gets what arrived, and its own comparison fails as
    // well.
    EXPECT_EQ(curl_easy_perform(curl.get()), CURLE_OK) << url;
    return body;
}

// A file that cannot be opened gives an empty text, not an error.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One combination to run the token flow with. The name becomes part of the test's name, so it must
// be unique and made of letters and digits.
struct FlowCase {
    const char* name;
    TQParameterPlacement placement;
    TQSignatureMethod method;
};

// GoogleTest finds this by its name and prints a parameter with it, instead of dumping the bytes
// of the struct.
void PrintTo(const FlowCase& flow, std::ostream* out) { *out << flow.name; }

class TokenFlow : public SessionTest, public ::testing::WithParamInterface<FlowCase> {};

// Goes through request token, approval and access token, then sends requests signed with the
// result. The order is fixed: the session keeps the token of each fetch in its credential, and the
// next step uses it from there.
TEST_P(TokenFlow, ThreeLegsThenProtectedRequests) {
    const FlowCase& flow = GetParam();
    TQOAuthSession session(kClientKey, std::string(kClientSecret));
    session.signer().setParameterPlacement(flow.placement);
    session.signer().setSignatureMethod(flow.method);
    // The HMAC cases sign with the client secret given above; only RSA needs a private key, which
    // must have loaded before the first request.
    if (flow.method == TQSignatureMethodRSASHA256) {
        session.credential().setRSAPrivateKey(readFile(TQOAUTH_TEST_KEYS "/rsa2048-pkcs8.pem"));
        ASSERT_FALSE(session.credential().rsaPrivateKeyError());
    }
    std::string error;
    // The callback "oob" means that there is no address to return to, so the verifier is read from
    // the approval page below.
    const auto temporary =
        session.fetchRequestToken(servers->http + "/request_token", "oob", &error);
    ASSERT_TRUE(temporary) << error;
    EXPECT_TRUE(temporary->callbackConfirmed);
    EXPECT_EQ(session.credential().oauthToken(), temporary->token);

    const std::string approval = browse(session.authorizationURL(servers->http + "/authorize"));
    // Fatal, because the next line relies on the equals sign being there.
    ASSERT_EQ(approval.rfind("oauth_verifier=", 0), 0u) << approval;
    const std::string verifier = approval.substr(approval.find('=') + 1);

    const auto access = session.fetchAccessToken(servers->http + "/access_token", verifier, &error);
    ASSERT_TRUE(access) << error;
    EXPECT_NE(access->token, temporary->token);
    EXPECT_EQ(session.credential().oauthToken(), access->token);
    EXPECT_EQ(session.credential().oauthTokenSecret(), access->tokenSecret);

    const auto got = session.get(servers->http + "/photos?size=original", &error);
    if (flow.placement == TQParameterPlacementBody) {
        // A GET has no body to carry them: refused before anything is sent.
        EXPECT_FALSE(got);
        EXPECT_NE(error.find("cannot sign the request: the body placement needs a form body"),
                  std::string::npos)
            << error;
    } else {
        ASSERT_TRUE(got) << error;
        EXPECT_EQ(got->status, 200);
        EXPECT_EQ(got->body, "ok");
    }
    // The body is already form-encoded: "a+day%21" stands for "a day!" and "x%2Fy" for "x/y". A
    // status of 200 shows that session and provider agree on how such values enter the signature.
    const auto posted =
        session.post(servers->http + "/photos", "caption=a+day%21&album=x%2Fy", &error);
    ASSERT_TRUE(posted) << error;
    EXPECT_EQ(posted->status, 200);
    EXPECT_EQ(posted->body, "ok");

    // The provider checks: the same request with a token it never issued is refused.
    session.credential().setOauthToken("notissuedtoken");
    const auto refused = session.post(servers->http + "/photos", "caption=a+day%21", &error);
    // A 401 is still a response here: get and post hand over the status as it is, while the two
    // fetch methods turn a refusal into an error.
    ASSERT_TRUE(refused) << error;
    EXPECT_EQ(refused->status, 401);
}

// Each of the three placements with each of the two signature methods, six runs of the flow.
INSTANTIATE_TEST_SUITE_P(
    Placements, TokenFlow,
    ::testing::Values(
        FlowCase{"HeaderHMACSHA256", TQParameterPlacementHeader, TQSignatureMethodHMACSHA256},
        FlowCase{"QueryHMACSHA256", TQParameterPlacementQuery, TQSignatureMethodHMACSHA256},
        FlowCase{"BodyHMACSHA256", TQParameterPlacementBody, TQSignatureMethodHMACSHA256},
        FlowCase{"HeaderRSASHA256", TQParameterPlacementHeader, TQSignatureMethodRSASHA256},
        FlowCase{"QueryRSASHA256", TQParameterPlacementQuery, TQSignatureMethodRSASHA256},
        FlowCase{"BodyRSASHA256", TQParameterPlacementBody, TQSignatureMethodRSASHA256}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// The values are decoded before use: "tmp%2Ftoken" matches the token "tmp/token", and "v%2B1"
// gives "v+1". A callback that names no token is accepted if it has a verifier, but one that names
// a different token is refused.
TEST(Session, ParseAuthorizationResponse) {
    struct Case {
        const char* callback;
        std::optional<std::string> verifier;
        const char* error;  // a part of the reason when refused
    };
    const Case cases[] = {
        {"http://127.0.0.1:8/ready?oauth_token=tmp%2Ftoken&oauth_verifier=v%2B1", "v+1", ""},
        {"http://127.0.0.1:8/ready?state=s&oauth_verifier=v2", "v2", ""},
        {"http://127.0.0.1:8/ready?denied=tmp%2Ftoken", std::nullopt, "refused"},
        {"http://127.0.0.1:8/ready?oauth_token=other&oauth_verifier=v3", std::nullopt,
         "another oauth_token"},
        {"http://127.0.0.1:8/ready?oauth_token=tmp%2Ftoken", std::nullopt, "no oauth_verifier"},
        {"http://127.0.0.1:8/ready", std::nullopt, "no oauth_verifier"},
    };
    TQOAuthSession session(kClientKey, std::string(kClientSecret));
    session.credential().setOauthToken("tmp/token");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        std::string error;
        EXPECT_EQ(session.parseAuthorizationResponse(c.callback, &error), c.verifier);
        // An empty text is found in any string, so this says nothing for the accepted rows; the
        // check below holds their error to be empty.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (c.verifier) {
            EXPECT_EQ(error, "");
        }
    }
}

// The token goes at the end of the query and before the fragment. It is joined by ? when there is
// no query, by & after a filled one and by nothing after a bare ?. In "#a?b" the question mark
// belongs to the fragment and does not count as a query.
TEST(Session, AuthorizationURLKeepsQueryAndFragment) {
    struct Case {
        const char* authorize;
        const char* expected;
    };
    const Case cases[] = {
        {"https://p.example/authorize", "https://p.example/authorize?oauth_token=t%20k%2F%2B%3D"},
        {"https://p.example/authorize?lang=en&x=%2F#top",
         "https://p.example/authorize?lang=en&x=%2F&oauth_token=t%20k%2F%2B%3D#top"},
        {"https://p.example/authorize?", "https://p.example/authorize?oauth_token=t%20k%2F%2B%3D"},
        {"https://p.example/authorize#a?b",
         "https://p.example/authorize?oauth_token=t%20k%2F%2B%3D#a?b"},
    };
    TQOAuthSession session(kClientKey, std::string(kClientSecret));
    EXPECT_EQ(session.authorizationURL("https://p.example/authorize?a=1"),
              "https://p.example/authorize?a=1");  // no token yet
    // Holds characters with a meaning in a query, so each must be escaped: "t k/+=" becomes
    // "t%20k%2F%2B%3D".
    session.credential().setOauthToken("t k/+=");
    for (const Case& c : cases) {
        EXPECT_EQ(session.authorizationURL(c.authorize), c.expected);
    }
}

// The error of a refused fetch must carry the endpoint's name, the status and the text the server
// sent, since the caller gets no response object to read them from.
TEST_F(SessionTest, RefusalBodyReachesTheCaller) {
    TQOAuthSession session(kClientKey, std::string(kClientSecret));
    std::string error;
    EXPECT_FALSE(session.fetchRequestToken(servers->http + "/refuse", "oob", &error));
    EXPECT_NE(error.find("the request-token endpoint refused: HTTP 401: Timestamp given is "
                         "invalid, differ from allowed by over 600 seconds."),
              std::string::npos)
        << error;

    // oauthlib's own refusal of a verifier it never issued.
    ASSERT_TRUE(session.fetchRequestToken(servers->http + "/request_token", "oob", &error))
        << error;
    // The request token fetched just before is valid, which leaves the verifier as the thing to
    // refuse.
    EXPECT_FALSE(session.fetchAccessToken(servers->http + "/access_token",
                                          "notissuedverifier1234567", &error));
    EXPECT_NE(error.find("the access-token endpoint refused: HTTP 401"), std::string::npos)
        << error;
}

// A redirect comes back as an ordinary response with its status and Location, and the decision is
// left to the caller.
TEST_F(SessionTest, RedirectIsReturnedNotFollowed) {
    TQOAuthSession session(kClientKey, std::string(kClientSecret));
    std::string error;
    const auto response = session.get(servers->http + "/redirect", &error);
    ASSERT_TRUE(response) << error;
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(response->header("location"), servers->http + "/target");
    // The server's own counts prove it: one request for the first path and none for the target.
    // They are asked for with browse, outside the session under test.
    EXPECT_EQ(browse(servers->http + "/hits?path=/redirect"), "1");
    EXPECT_EQ(browse(servers->http + "/hits?path=/target"), "0");
}

// The two variables can name a file of trusted certificates, so they are removed first; a value
// left by the environment could change the outcome of the System case.
TEST_F(SessionTest, TLSCertificateChecked) {
    ::unsetenv("CURL_CA_BUNDLE");
    ::unsetenv("SSL_CERT_FILE");
    // System sets neither option and must fail, because the test server's certificate is its own.
    // CAFile trusts just that certificate, and Insecure accepts it without trust.
    enum Trust { System, CAFile, Insecure };
    for (const Trust trust : {System, CAFile, Insecure}) {
        SCOPED_TRACE(trust);
        TQOAuthSession session(kClientKey, std::string(kClientSecret));
        if (trust == CAFile) session.setCAFile(servers->certificate);
        if (trust == Insecure) session.setInsecure(true);
        std::string error;
        const auto response = session.get(servers->https + "/hits?path=/", &error);
        if (trust == System) {
            EXPECT_FALSE(response);
            EXPECT_NE(error.find("SSL certificate problem"), std::string::npos) << error;
        } else {
            ASSERT_TRUE(response) << error;
            EXPECT_EQ(response->status, 200);
        }
    }
}

// The bound is inclusive: with 1000, a body of 1000 bytes passes and one of 1001 fails. Zero is a
// real bound and does not mean unlimited, so only an empty body passes it.
TEST_F(SessionTest, ResponseSizeBounded) {
    struct Case {
        std::optional<std::size_t> bound;  // absent: the default
        std::size_t size;
        bool accepted;
    };
    // 16777216 bytes. The two last rows hold the session's built-in default to this value from
    // both sides, so the two must change together.
    constexpr std::size_t kDefault = std::size_t{16} * 1024 * 1024;
    const Case cases[] = {
        {1000, 1000, true},
        {1000, 1001, false},
        {1000, 200000, false},
        {0, 0, true},
        {0, 1, false},
        {std::nullopt, kDefault, true},
        {std::nullopt, kDefault + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bound.value_or(kDefault)) + " " + std::to_string(c.size));
        TQOAuthSession session(kClientKey, std::string(kClientSecret));
        // Left uncalled for an absent bound, so that the default is what gets tested.
        if (c.bound) session.setMaxResponseSize(*c.bound);
        std::string error;
        const auto response =
            session.get(servers->http + "/sized?size=" + std::to_string(c.size), &error);
        if (c.accepted) {
            ASSERT_TRUE(response) << error;
            EXPECT_EQ(response->body.size(), c.size);
        } else {
            EXPECT_FALSE(response);
            EXPECT_NE(
                error.find("larger than " + std::to_string(c.bound.value_or(kDefault)) + " bytes"),
                std::string::npos)
                << error;
        }
    }
}

// The limit of 5 seconds is far above the timeout of 300 milliseconds, which leaves room for a
// slow machine but still fails if the setting has no effect. The steady clock is not disturbed by
// changes to the system time.
TEST_F(SessionTest, TimeoutOnASilentServer) {
    TQOAuthSession session(kClientKey, std::string(kClientSecret));
    session.setTimeout(std::chrono::milliseconds(300));
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.get(servers->silent + "/", &error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;
}

}  // namespace
}  // namespace tqoauth

// SIGPIPE is ignored so that writing to a connection the other side has closed gives an error
// instead of ending the test program.
int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A failed test takes precedence: 77 is returned only when nothing failed and the servers were
    // missing, so a skip cannot hide a failure.
    return result == 0 && tqoauth::serversMissing ? 77 : result;
}
