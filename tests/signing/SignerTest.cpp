#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include "signing/ForkSupport.h"
#include "vectors/Credentials.h"
#include "vectors/Decoding.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>
#include <map>
#include <regex>
#include <set>

namespace tqoauth {
namespace {

using vectors::photosCredential;

using vectors::percentDecoded;

TEST(TQURLRequestSigner, SignatureMethodSelectsNameAndImplementation) {
    struct Case {
        std::int32_t method;
        Text name;
        OAuthSigner implementation;
    };
    const Case kCases[] = {
        {0, "HMAC-SHA1", &TQHMAC_SHA1Signer::signatureForText},
        {1, "RSA-SHA1", &TQRSA_SHA1Signer::signatureForText},
        {2, "PLAINTEXT", &TQPlainTextSigner::signatureForText},
        {3, "HMAC-SHA256", &TQHMAC_SHA256Signer::signatureForText},
        {4, "HMAC-SHA512", &TQHMAC_SHA512Signer::signatureForText},
        {5, "RSA-SHA256", &TQRSA_SHA256Signer::signatureForText},
        {6, "RSA-SHA512", &TQRSA_SHA512Signer::signatureForText},
        {7, std::nullopt, nullptr},
        {99, std::nullopt, nullptr},
        {-1, std::nullopt, nullptr},
    };
    TQURLRequestSigner signer(photosCredential());
    EXPECT_EQ(signer.signatureMethod(), TQSignatureMethodHMACSHA1);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.method);
        signer.setSignatureMethod(c.method);
        EXPECT_EQ(signer.signatureMethod(), c.method);
        EXPECT_EQ(signer.signatureMethodString(), c.name);
        EXPECT_EQ(signer.signer(), c.implementation);
    }
}

TEST(TQURLRequestSigner, NoncesAreFreshInTheChosenForm) {
    struct Case {
        const char* name;
        TQNonceForm form;
        const char* pattern;
    };
    const Case kCases[] = {
        {"UUID by default", TQNonceFormUUID,
         "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"},
        {"letters and digits", TQNonceFormAlphanumeric, "^[A-Za-z0-9]{24}$"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TQURLRequestSigner signer(photosCredential());
        if (c.form != TQNonceFormUUID) signer.setNonceForm(c.form);
        EXPECT_EQ(signer.nonceForm(), c.form);
        const std::regex shape(c.pattern);
        std::set<std::string> seen;
        std::set<char> characters;
        for (int i = 0; i < 1000; ++i) {
            const std::string nonce = signer.oauthNonce();
            EXPECT_TRUE(std::regex_match(nonce, shape)) << nonce;
            seen.insert(nonce);
            characters.insert(nonce.begin(), nonce.end());
        }
        EXPECT_EQ(seen.size(), 1000u);
        // The signed request carries a nonce of the same form.
        const auto signed_ =
            signer.signedURLRequestWithRequest(URLRequest(URL::parse("http://h/")));
        const std::string header = *signed_->headerField("Authorization");
        const std::size_t start = header.find("oauth_nonce=\"") + 13;
        EXPECT_TRUE(std::regex_match(header.substr(start, header.find('"', start) - start), shape));
        if (c.form == TQNonceFormAlphanumeric) {
            EXPECT_EQ(characters.size(), 62u);  // every letter and digit turns up
        }
    }
}

// Nonces come from a pool of random bytes that each thread refills: every byte must be as
// likely as any other in every nonce. The bounds lie more than six standard deviations away from
// what an even draw gives, so that they never fail by chance, and still well inside what a pool
// that hands out the same or zeroed bytes, or an alphabet drawn from all 256 byte values, gives.
TEST(TQURLRequestSigner, NoncesAreDrawnEvenly) {
    TQURLRequestSigner signer(photosCredential());
    // 1,000 UUIDs: each of their 256 possible leading bytes turns up 3.9 times on average, and
    // about 251 of them at all.
    std::set<unsigned long> leadingBytes;
    for (int i = 0; i < 1000; ++i) {
        leadingBytes.insert(std::stoul(signer.oauthNonce().substr(0, 2), nullptr, 16));
    }
    EXPECT_GE(leadingBytes.size(), 200u);

    // A million letters and digits: each of the 62 turns up 16,129 times on average, give or
    // take 126 (one standard deviation); 5 % is 806.
    signer.setNonceForm(TQNonceFormAlphanumeric);
    std::map<char, std::size_t> counts;
    std::size_t drawn = 0;
    while (drawn < 1000000) {
        for (const char character : signer.oauthNonce()) ++counts[character];
        drawn += 24;
    }
    ASSERT_EQ(counts.size(), 62u);
    const double share = static_cast<double>(drawn) / 62;
    for (const auto& [character, count] : counts) {
        EXPECT_NEAR(static_cast<double>(count), share, share * 0.05) << character;
    }
}

// Reads exactly `size` bytes from `fd`; fewer when the writer closed early.
std::string readAll(int fd, std::size_t size) {
    std::string text(size, '\0');
    std::size_t received = 0;
    while (received < size) {
        const ssize_t count = read(fd, &text[received], size - received);
        if (count <= 0) break;
        received += static_cast<std::size_t>(count);
    }
    text.resize(received);
    return text;
}

// 96 nonces take three pools of 512 bytes: the first would come from the pool the parent filled,
// were the child to keep it, and the others from refills that would repeat the parent's, were the
// child to go on with the generator the parent refills from.
constexpr int kNoncesPerProcess = 96;

std::set<std::string> noncesFrom(const TQURLRequestSigner& signer) {
    std::set<std::string> nonces;
    for (int i = 0; i < kNoncesPerProcess; ++i) nonces.insert(signer.oauthNonce());
    return nonces;
}

// Whether memory marked MADV_WIPEONFORK reads as zeros in a child made by the raw system call.
// Linux has done so since 4.14; qemu-user accepts the advice and ignores it.
bool wipeOnForkWorks() {
#ifdef MADV_WIPEONFORK
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return false;
    *static_cast<volatile char*>(page) = 1;
    bool wiped = false;
    if (madvise(page, 4096, MADV_WIPEONFORK) == 0) {
        const auto child = static_cast<pid_t>(syscall(SYS_fork));
        if (child == 0) _exit(*static_cast<volatile char*>(page) == 0 ? 0 : 1);
        int status = 0;
        wiped = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0;
    }
    munmap(page, 4096);
    return wiped;
#else
    return false;
#endif
}

TEST(TQURLRequestSigner, NoncesDifferBetweenParentAndChildAfterAnyFork) {
    if (!tests::forkWorks()) GTEST_SKIP() << "fork() children do not run on this machine";
    // The raw system call runs no pthread_atfork handler: only memory wiped on fork protects
    // the child there.
    const struct {
        const char* name;
        pid_t (*fork)();
        bool runsAtforkHandlers;
    } kForks[] = {
        {"fork()", [] { return fork(); }, true},
        {"syscall(SYS_fork)", [] { return static_cast<pid_t>(syscall(SYS_fork)); }, false},
    };
    const TQURLRequestSigner signer(nullptr);
    const bool rawForkIsCovered = wipeOnForkWorks();
    for (const auto& kind : kForks) {
        SCOPED_TRACE(kind.name);
        if (!kind.runsAtforkHandlers && !rawForkIsCovered) {
            std::cout << "skipping " << kind.name << ": MADV_WIPEONFORK has no effect here\n";
            continue;
        }
        (void)signer.oauthNonce();  // fills this thread's pool of random bytes
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = kind.fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            std::string nonces;
            for (const std::string& nonce : noncesFrom(signer)) nonces += nonce;
            const ssize_t written = write(pipeEnds[1], nonces.data(), nonces.size());
            _exit(written == static_cast<ssize_t>(nonces.size()) ? 0 : 1);
        }
        close(pipeEnds[1]);
        const std::set<std::string> parentNonces = noncesFrom(signer);
        const std::string childNonces = readAll(pipeEnds[0], 36 * kNoncesPerProcess);
        close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        ASSERT_EQ(childNonces.size(), 36u * kNoncesPerProcess);
        for (std::size_t i = 0; i < childNonces.size(); i += 36) {
            EXPECT_EQ(parentNonces.count(childNonces.substr(i, 36)), 0u)
                << childNonces.substr(i, 36);
        }
    }
}

TEST(TQURLRequestSigner, TimestampTruncatesAndSaturatesIn64Bits) {
    struct Case {
        Date date;
        std::string expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case kCases[] = {
        {0.5, "0"},
        {-1.9, "-1"},
        {1191242096.0, "1191242096"},
        {2147483647.9, "2147483647"},
        // Past 2038: 2^31 and -2^31 - 1 keep counting instead of freezing at the 32-bit limits.
        {2147483648.0, "2147483648"},
        {-2147483648.0, "-2147483648"},
        {-2147483649.0, "-2147483649"},
        {4102444800.0, "4102444800"},  // 2100-01-01T00:00:00Z
        {std::ldexp(1.0, 63), "9223372036854775807"},
        {-std::ldexp(1.0, 63), "-9223372036854775808"},
        {-std::ldexp(1.0, 64), "-9223372036854775808"},
        {inf, "9223372036854775807"},
        {-inf, "-9223372036854775808"},
        {std::nan(""), "0"},
    };
    const TQURLRequestSigner signer(nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(signer.timestamp(c.date), c.expected);
        // Signing writes the same text into the header.
        const TQSigningResult result = signer.signingResultForRequest(
            URLRequest(URL::parse("http://h/")), std::nullopt, c.date, "n");
        ASSERT_NE(result.request, std::nullopt);
        EXPECT_NE(result.request->headerField("Authorization")
                      ->find("oauth_timestamp=\"" + c.expected + "\""),
                  std::string::npos);
    }
    // 32-bit targets are built with a 64-bit time_t, or the current time wraps in 2038.
    EXPECT_EQ(sizeof(std::time_t), 8u);
    const long long now = std::stoll(signer.timestamp(std::nullopt));
    EXPECT_LE(std::abs(now - static_cast<long long>(std::time(nullptr))), 5);
}

TEST(TQURLRequestSigner, ProtocolParametersInOrderWithValuesUnencoded) {
    auto credential = photosCredential();
    credential->setConsumerKey("key with space&");
    TQURLRequestSigner signer(credential);
    EXPECT_EQ(signer.oauthParametersWithNonce("n", "1"),
              (std::vector<std::string>{"oauth_consumer_key=key with space&",
                                        "oauth_signature_method=HMAC-SHA1", "oauth_timestamp=1",
                                        "oauth_nonce=n", "oauth_version=1.0",
                                        "oauth_token=nnch734d00sl2jdk"}));

    credential->setOauthToken(std::nullopt);
    EXPECT_EQ(signer.oauthParametersWithNonce("n", "1").size(), 5u);

    credential->setOauthToken("");
    EXPECT_EQ(signer.oauthParametersWithNonce("n", "1").back(), "oauth_token=");
}

// More additional protocol parameters than the signer's own six: each is listed after them and
// signed with a request's query.
TEST(TQURLRequestSigner, SignsMoreAdditionalProtocolParametersThanItsOwn) {
    TQURLRequestSigner signer(photosCredential());
    std::vector<std::string> additional;
    for (char c = 'a'; c <= 'h'; ++c) {
        const std::string name = std::string("xoauth_") + c;
        ASSERT_TRUE(signer.setProtocolParameter(name, "v"));
        additional.push_back(name + "=v");
    }
    const std::vector<std::string> listed = signer.oauthParametersWithNonce("n", "1");
    ASSERT_EQ(listed.size(), 6u + additional.size());
    EXPECT_EQ(std::vector<std::string>(listed.begin() + 6, listed.end()), additional);

    const TQSigningResult result = signer.signingResultForRequest(
        URLRequest(URL::parse("http://photos.example.net/photos?size=original")), std::nullopt, 1,
        "n");
    ASSERT_NE(result.request, std::nullopt) << result.error.value_or("");
    for (const std::string& piece : additional) {
        EXPECT_NE(result.normalizedParameters.value_or("").find(piece), std::string::npos) << piece;
    }
}

TEST(TQURLRequestSigner, HeaderListsEntriesInFixedOrder) {
    TQURLRequestSigner signer(photosCredential());
    // OAuth Core 1.0 Appendix A.5.3, with the signature as the signing flow passes it.
    EXPECT_EQ(signer.oauthAuthorizationHeaderWithSignature("tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D",
                                                           "kllo9940pd9333jh", "1191242096"),
              "OAuth oauth_nonce=\"kllo9940pd9333jh\", oauth_signature_method=\"HMAC-SHA1\", "
              "oauth_timestamp=\"1191242096\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", "
              "oauth_token=\"nnch734d00sl2jdk\", "
              "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", oauth_version=\"1.0\"");
}

TEST(TQURLRequestSigner, HeaderNamesTheRealmFirstEncoded) {
    TQURLRequestSigner signer(photosCredential());
    signer.setRealm("Photos & \"Friends\"");
    EXPECT_EQ(signer.oauthAuthorizationHeaderWithSignature("sig", "n", "1"),
              "OAuth realm=\"Photos%20%26%20%22Friends%22\", oauth_nonce=\"n\", "
              "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1\", "
              "oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"nnch734d00sl2jdk\", "
              "oauth_signature=\"sig\", oauth_version=\"1.0\"");
}

TEST(TQURLRequestSigner, HeaderWritesAbsentValuesAsEmpty) {
    TQURLRequestSigner signer(nullptr);
    signer.setSignatureMethod(7);
    EXPECT_EQ(
        signer.oauthAuthorizationHeaderWithSignature(std::nullopt, std::nullopt, std::nullopt),
        "OAuth oauth_nonce=\"\", oauth_signature_method=\"\", oauth_timestamp=\"\", "
        "oauth_consumer_key=\"\", oauth_signature=\"\", oauth_version=\"1.0\"");
    EXPECT_EQ(signer.oauthParametersWithNonce("n", "1").front(), "oauth_consumer_key=");
}

TEST(TQURLRequestSigner, RejectsHeaderInjectionThroughToken) {
    auto credential = photosCredential();
    const std::string token = "t\"1\r\nX-Injected: yes\n \"";
    credential->setOauthToken(token);
    credential->setConsumerKey("key\"");
    const TQURLRequestSigner signer(credential);
    const std::string header = signer.oauthAuthorizationHeaderWithSignature("sig", "n", "1");
    EXPECT_EQ(header.find_first_of("\r\n"), std::string::npos) << header;

    const std::string tokenEntry = "oauth_token=\"";
    const std::size_t start = header.find(tokenEntry) + tokenEntry.size();
    const std::size_t end = header.find('"', start);
    EXPECT_EQ(percentDecoded(header.substr(start, end - start)), token);
    EXPECT_NE(header.find("oauth_consumer_key=\"key%22\""), std::string::npos) << header;
}

TEST(TQURLRequestSigner, ReadsTheSharedCredentialOnEveryCall) {
    auto credential = photosCredential();
    const TQURLRequestSigner signer(credential);
    credential->setConsumerKey("changed");
    credential->setOauthToken(std::nullopt);
    const std::string header = signer.oauthAuthorizationHeaderWithSignature("s", "n", "1");
    EXPECT_NE(header.find("oauth_consumer_key=\"changed\""), std::string::npos);
    EXPECT_EQ(header.find("oauth_token"), std::string::npos);
}

}  // namespace
}  // namespace tqoauth
