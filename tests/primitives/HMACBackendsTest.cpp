// Each way this build computes HMACs, on its own, over what the per-thread key state must not
// confuse: the first computation on a thread, the empty key, keys that differ in one byte.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "primitives/HashBackends.h"

namespace tqoauth::detail {
namespace {

template <typename Variant>
struct TestTypesOf;
template <typename... Alternatives>
struct TestTypesOf<std::variant<Alternatives...>> {
    using Types = ::testing::Types<Alternatives...>;
};

template <typename Backend>
class HMACBackendTest : public ::testing::Test {};
TYPED_TEST_SUITE(HMACBackendTest, TestTypesOf<HMACBackend>::Types);

constexpr std::string_view kText = "keyed once per thread";
constexpr DigestAlgorithm kAlgorithms[] = {DigestAlgorithm::SHA1, DigestAlgorithm::SHA256,
                                           DigestAlgorithm::SHA512};

// The MAC of kText in lower-case hex, or what OpenSSL said when it failed.
template <typename Backend>
std::string hexMacOf(DigestAlgorithm algorithm, std::string_view key) {
    Backend mac(algorithm, key);
    mac.update(kText);
    const std::optional<Digest> digest = mac.finish();
    if (!digest) return "failed: " + mac.failure();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < digest->size; ++i) {
        hex += kHex[digest->bytes[i] >> 4];
        hex += kHex[digest->bytes[i] & 0xF];
    }
    return hex;
}

// The expected values here are python3's hmac module over the same bytes:
// hmac.new(KEY, b"keyed once per thread", hashlib.sha1).hexdigest() (and sha256, sha512).
struct Expected {
    const char* sha1;
    const char* sha256;
    const char* sha512;

    [[nodiscard]] std::string of(DigestAlgorithm algorithm) const {
        switch (algorithm) {
            case DigestAlgorithm::SHA1:
                return sha1;
            case DigestAlgorithm::SHA256:
                return sha256;
            case DigestAlgorithm::SHA512:
                return sha512;
        }
        return {};
    }
};

const Expected kEmptyKey = {"07be40ac8398f94d2bee92e452c91caec46e04d9",
                            "971d0e5c361791b60e9361b8ecce4f48a802ade23679a4a7fa01533cd3863273",
                            "7e53aa2eed715399b7e9172ca1b8522ea70ab1d41915b3016de7ce52fbdf1b60"
                            "26f93d60049ee458cd520e414eb39673f98bf41c307c16aed7a68c09d355607c"};
const Expected kJefe = {"3a0a8a2e4cabe7e44d1b146d73e18203eb0c9c75",
                        "e2a5fc6b52e771962fac843d42a38abee17947006584c581e7f5b0e9e3e75270",
                        "cd39c96c815c621fd2e711b96a1e6a7fa95dcc7031313f2474843481412653131"
                        "889d493e92bd180a1995c8777ac7844bf1ef46a57853c014a7f8bf028572587"};

// The first computation of each digest on a thread finds no key remembered, which the empty key
// must not be taken for.
TYPED_TEST(HMACBackendTest, FirstOnAThreadWithTheEmptyKey) {
    for (const DigestAlgorithm algorithm : kAlgorithms) {
        SCOPED_TRACE(std::string(digestName(algorithm)));
        std::string mac;
        std::thread([&] { mac = hexMacOf<TypeParam>(algorithm, ""); }).join();
        EXPECT_EQ(mac, kEmptyKey.of(algorithm));
    }
}

// The empty key after another one is the empty key, not the other one again.
TYPED_TEST(HMACBackendTest, TheEmptyKeyAfterAnother) {
    for (const DigestAlgorithm algorithm : kAlgorithms) {
        SCOPED_TRACE(std::string(digestName(algorithm)));
        EXPECT_EQ(hexMacOf<TypeParam>(algorithm, "Jefe"), kJefe.of(algorithm));
        EXPECT_EQ(hexMacOf<TypeParam>(algorithm, ""), kEmptyKey.of(algorithm));
        EXPECT_EQ(hexMacOf<TypeParam>(algorithm, "Jefe"), kJefe.of(algorithm));
    }
}

// Keys of one length that differ only in their last byte ("k" repeated, then "a" or "b"), one
// after the other on one thread: the last byte falls in the compare's byte-wise tail (1, 13) and
// ends one of its eight-byte steps (8, 64).
TYPED_TEST(HMACBackendTest, KeysDifferingInTheirLastByte) {
    struct Case {
        std::size_t size;
        Expected endingInA;
        Expected endingInB;
    };
    const Case kCases[] = {
        {1,
         {"df0114b61afd64622fd3c06c1539933f3efe33d5",
          "03db2f1104d7bff4f7194d85fbc6bfcb6cea1ec17f4fff481f2aefa88b656e90",
          "f4f75a17f9bf7cf5d9aee131c201cc4f2e0c07f251a8fd9b0e17f94ee3126f82"
          "cc26fb9e9cccf34d7bca6290df5153503a3dc24cd14a9652ee7dd553ac474429"},
         {"2ab1b80551e1f04e1189389c56d5a5135c295473",
          "c3b4767936252d921c2548a10c75ff08f99773390831ea91c8818fc7b91b8aa4",
          "21372af0656b1c09d0d5526ade9043b8830a8d843a3749beb02273838348140e"
          "eb64c133c04ce4393ce937142ca7ffc57c40bd478e8f54188c5bf739f35533c4"}},
        {8,
         {"5b25a43174860e8ba7caa907d3526103ad74e50b",
          "9e075cadd03d6db388be8129f3e75b5b2b2dfe8c923b7d50cb5f460ead422bdc",
          "372514c1a9afef964fc4f31cdf563400545debb070d0a0fc156f55a62a2958c1"
          "f00f277d3c04dbcebe2b6390014b1d1f7dc4a43cd548fc1799f5fc571928fc90"},
         {"cf523871bbf9c21b1286360f2b173b7be71ff51e",
          "efa25ef21659fe09bdf74df482ddceea8fe41d5311ad7230a83d44deaf00ee04",
          "ede3013f1a21ad047d2a37eb634f4ad84a5d58e982fc0211979145559aa76dca"
          "3e941dbc0a22b796ddb76756a2b3a57ad5d078a71436813ec0fac718d98a73d7"}},
        {13,
         {"59b58991d413e4610464c3f5948688b447de1e85",
          "19160032deef489568d3db48149f8b933a713bd7ea24b8f509fc56232d8fc8fe",
          "76905e12f5b4efb8ba2fcf2c1bb9d3f17b91dc05f1260592f62b0e69223134dc"
          "4dc34c919e9946198285b93c100e81b6f98fc879e03fed060cef4ef4f71d1854"},
         {"3ef0ac721d4317469d2c9cda79cbfa11c76a7a90",
          "d48568c0f866176e2773c1033abd40562dc4fbe4cd420aaf505e2aa103f1ee40",
          "b207756ab40208bf08afd31037414770dfbd2847bec98f8a67f1a9c16b278afa"
          "7f33886b23cb045441e60362218de83da60fefe836c314e7dd6280584381cdd0"}},
        {64,
         {"6428e501cde71a21e786e5d17d3abcbfc94b802d",
          "4d428e77e69315f615b6c349ed5e0b43306b05255b603bcca7949d93e361df1c",
          "c46bd6325c0c6b689ff3e22d0c71d078df955e6d6e38065530ac2d3c791480a4"
          "119612875ed323afc81f99ce1ab4d4c4ccd300f7e8aedc47ee27ee13c749a7aa"},
         {"a2eacf96289da08c73ff079531dddcc3793a46c9",
          "41a2c198063b9dfcc337733c5bbf2075b96c0233715ae2e31499d32842c3fe95",
          "5870a8e8a9665f3b245c780f9bcc70548ddff1614693bbb4403d97b18b481773"
          "21f452179f114071c428b50508694a325371f8e23f5b92e1d985ff8d58607670"}},
    };
    for (const Case& c : kCases) {
        const std::string endingInA = std::string(c.size - 1, 'k') + 'a';
        const std::string endingInB = std::string(c.size - 1, 'k') + 'b';
        for (const DigestAlgorithm algorithm : kAlgorithms) {
            SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::string(digestName(algorithm)));
            EXPECT_EQ(hexMacOf<TypeParam>(algorithm, endingInA), c.endingInA.of(algorithm));
            EXPECT_EQ(hexMacOf<TypeParam>(algorithm, endingInB), c.endingInB.of(algorithm));
            EXPECT_EQ(hexMacOf<TypeParam>(algorithm, endingInA), c.endingInA.of(algorithm));
        }
    }
}

// In a process whose default provider computes every digest, the first way this build has is
// taken for each: the low-level hash functions, where there are any, which take no lock a forked
// child could find held.
TEST(HMACBackends, TakeTheFirstWayForTheDefaultProvidersDigests) {
    for (const DigestAlgorithm algorithm : kAlgorithms) {
        SCOPED_TRACE(std::string(digestName(algorithm)));
        EXPECT_EQ(startFirstServing<HMACBackend>(algorithm, std::string_view("key")).index(), 0u);
    }
}

}  // namespace
}  // namespace tqoauth::detail
