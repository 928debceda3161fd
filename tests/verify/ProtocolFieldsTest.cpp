/*
 * Feeds lists of decoded name/value pairs to the functions that read, check and trim OAuth
 * protocol fields. Reading does two things at once: it returns the fields as optionals and writes
 * encoding marks into the list it was given, so the list is inspected again after the call. A
 * failed reading yields no fields, and the search for other repeated names is then skipped. The
 * mandatory check needs the fields alone, not the pairs they came from.
 */
#include "verify/ProtocolFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tqoauth::detail {
namespace {

// Keeps the order and any duplicates of the names, and gives each the same value, so cases differ
// only in which names they hold.
DecodedPairs pairsNamed(const std::vector<std::string_view>& names) {
    DecodedPairs pairs;
    for (const std::string_view name : names) pairs.push_back({name, "v"});
    return pairs;
}

// Names and the values of the method, the timestamp and the version are marked as their own
// encoding; every other value, the nonce's and the signature's among them, is left to be
// checked, and pairs that are no field are left alone.
TEST(ProtocolFields, ReadsEachFieldAndMarksWhatNeedsNoEncoding) {
    // The order counts: ownValues below is matched to these pairs by index, so a pair added or
    // moved here needs the same change there.
    DecodedPairs pairs = {
        {"oauth_consumer_key", "c"}, {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_signature", "s="},   {"oauth_timestamp", "1"},
        {"oauth_nonce", "n"},        {"oauth_token", ""},
        {"oauth_version", "1.0"},    {"oauth_body_hash", "h"},
        {"oauth_callback", "oob"},
    };
    const std::optional<ProtocolFields> fields = readProtocolFields(pairs);
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->consumer, "c");
    EXPECT_EQ(fields->methodName, "HMAC-SHA1");
    EXPECT_EQ(fields->signature, "s=");
    EXPECT_EQ(fields->timestamp, "1");
    EXPECT_EQ(fields->nonce, "n");
    // An empty value still counts as a field that was sent; a token that is absent reads as
    // nullopt, as in the second reading below.
    EXPECT_EQ(fields->token, "");
    EXPECT_EQ(fields->version, "1.0");
    EXPECT_EQ(fields->bodyHash, "h");
    // The true entries stand at indexes 1, 3 and 6: oauth_signature_method, oauth_timestamp and
    // oauth_version.
    const bool ownValues[] = {false, true, false, true, false, false, true, false, false};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(std::string(pairs[i].name));
        // oauth_callback shows that the "oauth_" prefix alone does not make a name a field: its
        // name stays unmarked.
        EXPECT_EQ(pairs[i].nameIsEncoded, pairs[i].name != "oauth_callback");
        EXPECT_EQ(pairs[i].valueIsEncoded, ownValues[i]);
    }
    // A list that holds no field is still read successfully; the result exists and its members are
    // nullopt.
    DecodedPairs none = pairsNamed({"oauth_callback"});
    const std::optional<ProtocolFields> empty = readProtocolFields(none);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->consumer, std::nullopt);
    EXPECT_EQ(empty->token, std::nullopt);
}

// A field named twice fails the reading; other names named twice are for holdsRepeatedName,
// which compares names one by one up to sixteen pairs and sorts them beyond.
TEST(ProtocolFields, FindsANameThatStandsTwice) {
    const std::vector<std::string_view> sixteen = {"a", "b", "c", "d", "e", "f", "g", "h",
                                                   "i", "j", "k", "l", "m", "n", "o", "p"};
    // Works on a copy, so the sixteen shared names stay unchanged; one added name gives seventeen,
    // the first size that is sorted.
    const auto plus = [&sixteen](std::vector<std::string_view> more) {
        std::vector<std::string_view> names = sixteen;
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    // `repeated` is compared only where the reading succeeds, so its value in the case "a field"
    // has no effect.
    const struct {
        const char* name;
        std::vector<std::string_view> names;
        bool fieldRepeated;
        bool repeated;
    } cases[] = {
        {"none", {}, false, false},
        {"distinct", {"oauth_nonce", "a", "oauth_token"}, false, false},
        {"a field", {"oauth_nonce", "a", "oauth_nonce"}, true, false},
        {"another name", {"oauth_callback", "oauth_nonce", "oauth_callback"}, false, true},
        {"sixteen distinct", sixteen, false, false},
        {"sixteen, the last again",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "a"},
         false,
         true},
        {"seventeen distinct", plus({"q"}), false, false},
        {"seventeen, the first again", plus({"a"}), false, true},
        {"seventeen with the fields", plus({"oauth_nonce"}), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedPairs pairs = pairsNamed(c.names);
        const std::optional<ProtocolFields> fields = readProtocolFields(pairs);
        EXPECT_EQ(!fields.has_value(), c.fieldRepeated);
        if (fields) {
            EXPECT_EQ(holdsRepeatedName(pairs), c.repeated);
        }
    }
}

TEST(ProtocolFields, RequiresTimestampAndNonceExceptForPlainText) {
    // Appends the method itself and dereferences the result unchecked, so `names` must hold no
    // field twice and no oauth_signature_method.
    const auto fieldsOf = [](std::vector<std::string_view> names, std::string_view method) {
        DecodedPairs pairs = pairsNamed(names);
        pairs.push_back({"oauth_signature_method", method});
        return *readProtocolFields(pairs);
    };
    const std::vector<std::string_view> all = {"oauth_consumer_key", "oauth_signature",
                                               "oauth_timestamp", "oauth_nonce"};
    const struct {
        const char* name;
        ProtocolFields fields;
        TQVerification expected;
    } cases[] = {
        {"all", fieldsOf(all, "HMAC-SHA1"), TQVerification::Accepted},
        {"no consumer key",
         fieldsOf({"oauth_signature", "oauth_timestamp", "oauth_nonce"}, "HMAC-SHA1"),
         TQVerification::MissingParameter},
        {"no signature",
         fieldsOf({"oauth_consumer_key", "oauth_timestamp", "oauth_nonce"}, "PLAINTEXT"),
         TQVerification::MissingParameter},
        {"no nonce",
         fieldsOf({"oauth_consumer_key", "oauth_signature", "oauth_timestamp"}, "HMAC-SHA1"),
         TQVerification::MissingParameter},
        {"no timestamp",
         fieldsOf({"oauth_consumer_key", "oauth_signature", "oauth_nonce"}, "RSA-SHA1"),
         TQVerification::MissingParameter},
        {"PLAINTEXT alone", fieldsOf({"oauth_consumer_key", "oauth_signature"}, "PLAINTEXT"),
         TQVerification::Accepted},
        {"plaintext in small letters",
         fieldsOf({"oauth_consumer_key", "oauth_signature"}, "plaintext"),
         TQVerification::MissingParameter},
    };
    // The exemption matches the method's exact spelling: with only a consumer key and a signature,
    // "PLAINTEXT" is accepted and "plaintext" is not. It does not extend to the signature, which
    // is required there too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkMandatoryParameters(c.fields), c.expected);
    }
    // Filled by hand because fieldsOf adds a method each time. An absent method is not taken for
    // PLAINTEXT, which would pass with these two fields.
    ProtocolFields noMethod;
    noMethod.consumer = "c";
    noMethod.signature = "s";
    EXPECT_EQ(checkMandatoryParameters(noMethod), TQVerification::MissingParameter);
}

TEST(ProtocolFields, RemovesTheSignatureAndKeepsTheOrderOfTheRest) {
    // The signature has neighbours on both sides, and "b" comes before "a", so a removal that
    // sorted the rest would show.
    DecodedPairs pairs = pairsNamed({"oauth_nonce", "oauth_signature", "b", "a"});
    removeSignature(pairs);
    // Stops the test here if the size is wrong, since the lines below index up to 2.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].name, "oauth_nonce");
    EXPECT_EQ(pairs[1].name, "b");
    EXPECT_EQ(pairs[2].name, "a");
}

}  // namespace
}  // namespace tqoauth::detail
