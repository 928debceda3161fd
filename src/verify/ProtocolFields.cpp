/*
 * Sorts a request's protocol pairs into named fields by a table and checks them for repeated and
 * missing names. readProtocolFields comes first: it sets the nameIsEncoded marks that
 * holdsRepeatedName relies on and fills the fields that checkMandatoryParameters tests.
 * removeSignature takes the signature's pair out of the list, so it has to follow the reading.
 */
#include "verify/ProtocolFields.h"

#include <algorithm>
#include <array>
#include <vector>

#include "signing/ProtocolNames.h"

namespace tqoauth::detail {
namespace {

struct Field {
    std::string_view name;
    // A pointer to member, so that one loop can fill whichever field a name belongs to.
    std::optional<std::string_view> ProtocolFields::*slot;
    bool valueIsOwnEncoding;
};

constexpr std::array<Field, 8> kFields{{
    {kConsumerKeyName, &ProtocolFields::consumer, false},
    {kSignatureMethodName, &ProtocolFields::methodName, true},
    {kSignatureName, &ProtocolFields::signature, false},
    {kTimestampName, &ProtocolFields::timestamp, true},
    {kNonceName, &ProtocolFields::nonce, false},
    {kTokenName, &ProtocolFields::token, false},
    {kVersionName, &ProtocolFields::version, true},
    {kBodyHashName, &ProtocolFields::bodyHash, false},
}};

}  // namespace

std::optional<ProtocolFields> readProtocolFields(DecodedPairs& pairs) {
    ProtocolFields fields;
    bool repeated = false;
    for (DecodedPair& pair : pairs) {
        const auto field = std::find_if(kFields.begin(), kFields.end(),
                                        [&pair](const Field& f) { return f.name == pair.name; });
        if (field == kFields.end()) continue;
        std::optional<std::string_view>& slot = fields.*(field->slot);
        // Tested before the slot is overwritten: a name's second pair finds it filled, even if the
        // first value was empty.
        repeated |= slot.has_value();
        // A view, which must not outlive the text of the pair's value.
        slot = pair.value;
        pair.nameIsEncoded = true;
        pair.valueIsEncoded = field->valueIsOwnEncoding;
    }
    if (repeated) return std::nullopt;
    return fields;
}

// By comparing each other name with each for the few a request usually has, by sorting the names
// beyond.
bool holdsRepeatedName(const DecodedPairs& pairs) {
    // Sixteen pairs take at most 16 * 15 / 2 = 120 comparisons.
    constexpr std::size_t kFewPairs = 16;
    if (pairs.size() <= kFewPairs) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i].nameIsEncoded) continue;
            for (std::size_t j = i + 1; j < pairs.size(); ++j) {
                if (!pairs[j].nameIsEncoded && pairs[i].name == pairs[j].name) return true;
            }
        }
        return false;
    }
    // Marked names are sorted in too: readProtocolFields gives no fields when one of them repeats,
    // so equal neighbours here are other names.
    std::vector<std::string_view> names;
    names.reserve(pairs.size());
    for (const DecodedPair& pair : pairs) names.push_back(pair.name);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

TQVerification checkMandatoryParameters(const ProtocolFields& fields) {
    if (!fields.consumer || !fields.methodName || !fields.signature) {
        return TQVerification::MissingParameter;
    }
    // Case counts: "plaintext" is another method here and needs timestamp and nonce.
    const bool plainText = *fields.methodName == "PLAINTEXT";
    if (!plainText && (!fields.timestamp || !fields.nonce)) return TQVerification::MissingParameter;
    return TQVerification::Accepted;
}

void removeSignature(DecodedPairs& pairs) {
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [](const DecodedPair& pair) { return pair.name == kSignatureName; }),
                pairs.end());
}

}  // namespace tqoauth::detail
