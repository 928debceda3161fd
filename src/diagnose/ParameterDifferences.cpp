/*
 * Pairs the parameters of two base strings and turns whatever does not pair into findings. An
 * exact pass comes first, then a pass over loosely decoded keys, and both record their pairs in
 * the matched flags of the two sides. What is still unmatched becomes a version, realm, body or
 * one-sided finding. The findings are sorted by name before they reach the caller's list, and the
 * order check, which rests on the exact pairs alone, is added after them.
 */
#include "diagnose/ParameterDifferences.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "diagnose/DifferenceText.h"
#include "diagnose/EncodingDifference.h"
#include "signing/ProtocolNames.h"

namespace tqoauth::detail {
namespace {

using Parameters = std::vector<WrittenParameter>;
using Kind = TQBaseStringDifferenceKind;

constexpr std::string_view kRealmName = "realm";

// One side's parameters with those matched on the other side marked.
struct Side {
    const Parameters& parameters;
    std::string_view name;  // "ours" or "theirs"
    // Sized from parameters, which therefore has to be declared, and so initialized, before this
    // member.
    std::vector<bool> matched = std::vector<bool>(parameters.size());

    // Looks at matched and unmatched parameters alike, by the name as written. A parameter that
    // both sides have with different values thus counts as present on each.
    [[nodiscard]] bool has(std::string_view parameterName) const {
        return std::any_of(
            parameters.begin(), parameters.end(),
            [parameterName](const WrittenParameter& p) { return p.name == parameterName; });
    }
    // The pieces matched, in this side's order.
    [[nodiscard]] std::vector<std::string_view> matchedPieces() const {
        std::vector<std::string_view> pieces;
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (matched[i]) pieces.push_back(parameters[i].piece);
        }
        return pieces;
    }
};

// Pairs up the parameters of `ours` and `theirs` not matched yet whose keys are equal, each at
// most once, the first on one side with the first on the other; marks them matched and calls
// `found(i, j)` with the places of each pair.
template <typename Key, typename Found>
void matchByKey(Side& ours, const std::vector<Key>& oursKeys, Side& theirs,
                const std::vector<Key>& theirsKeys, Found found) {
    // Sorts positions rather than parameters, so that matched and the keys can still be indexed by
    // the original place. Skipping matched places lets a second pass work on the leftovers of the
    // first. The stable sort keeps equal keys in written order, which pairs the first duplicate
    // with the first.
    const auto unmatchedByKey = [](const Side& side, const std::vector<Key>& keys) {
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!side.matched[i]) places.push_back(i);
        }
        std::stable_sort(places.begin(), places.end(),
                         [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        return places;
    };
    const std::vector<std::size_t> oursPlaces = unmatchedByKey(ours, oursKeys);
    const std::vector<std::size_t> theirsPlaces = unmatchedByKey(theirs, theirsKeys);
    std::size_t i = 0;
    std::size_t j = 0;
    // Walks both sorted lists like a merge and drops the smaller key, since nothing further on in
    // the other list can equal it. A pair uses up one place on each side: with a=1 twice in ours
    // and once in theirs, the second a=1 stays unmatched.
    while (i < oursPlaces.size() && j < theirsPlaces.size()) {
        const Key& oursKey = oursKeys[oursPlaces[i]];
        const Key& theirsKey = theirsKeys[theirsPlaces[j]];
        if (oursKey < theirsKey) {
            ++i;
        } else if (theirsKey < oursKey) {
            ++j;
        } else {
            ours.matched[oursPlaces[i]] = true;
            theirs.matched[theirsPlaces[j]] = true;
            found(oursPlaces[i], theirsPlaces[j]);
            ++i;
            ++j;
        }
    }
}

std::vector<std::string_view> piecesOf(const Parameters& parameters) {
    std::vector<std::string_view> pieces;
    pieces.reserve(parameters.size());
    for (const WrittenParameter& p : parameters) pieces.push_back(p.piece);
    return pieces;
}

// Name and value are decoded apart, so that an encoded "=" cannot move the border between them:
// a=b%3Dc gives (a, b=c) and a%3Db=c gives (a=b, c), which stay different keys.
std::vector<std::pair<std::string, std::string>> looseKeysOf(const Parameters& parameters) {
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(parameters.size());
    for (const WrittenParameter& p : parameters) {
        keys.emplace_back(looselyDecoded(p.name), looselyDecoded(p.value));
    }
    return keys;
}

// Expects a pair from the loose pass. The exact pass has already used up equal pieces, so when the
// names are equal the values must differ, as encodingDifference requires. If both differ, only the
// name is described.
std::string encodingDetail(const WrittenParameter& ours, const WrittenParameter& theirs) {
    if (ours.name != theirs.name) {
        return oursAgainstTheirs("the parameter name", ours.name, theirs.name) + ": " +
               encodingDifference(ours.name, theirs.name);
    }
    return oursAgainstTheirs("the value of " + quotedPart(ours.name) + " is", ours.value,
                             theirs.value) +
           ": " + encodingDifference(ours.value, theirs.value);
}

// A difference and the name of the parameter it concerns, by which differences are ordered.
struct Finding {
    std::string_view name;
    TQBaseStringDifference difference;
};

// The parameters `side` alone has, but for oauth_version and realm where the other side has
// none: those are added to `findings` as Version and Realm.
std::vector<std::size_t> onlyIn(const Side& side, const Side& other,
                                std::vector<Finding>& findings) {
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < side.parameters.size(); ++i) {
        if (side.matched[i]) continue;
        const WrittenParameter& p = side.parameters[i];
        const std::string signs = std::string(side.name) + " signs " + quotedPart(p.piece);
        if (p.name == kVersionName && !other.has(kVersionName)) {
            findings.push_back({p.name,
                                {Kind::Version, signs + ", which " + std::string(other.name) +
                                                    " leaves out (oauth_version is optional)"}});
        } else if (p.name == kRealmName && !other.has(kRealmName)) {
            findings.push_back(
                {p.name,
                 {Kind::Realm, signs + ", which RFC 5849 section 3.4.1.3.1 leaves out of the "
                                       "base string"}});
        } else {
            places.push_back(i);
        }
    }
    return places;
}

// True for an empty list too, which the caller relies on because one of its two lists is empty
// when it asks. For names under six bytes substr returns the whole name.
bool noneIsProtocolParameter(const Parameters& parameters, const std::vector<std::size_t>& places) {
    return std::none_of(places.begin(), places.end(), [&parameters](std::size_t i) {
        return parameters[i].name.substr(0, 6) == "oauth_";
    });
}

// One BodyParameters for the parameters at `places`, which `side` alone has, named once each.
Finding bodyFinding(const Side& side, const std::vector<std::size_t>& places) {
    std::string names;
    std::vector<std::string_view> named;
    for (const std::size_t i : places) {
        const std::string_view name = side.parameters[i].name;
        if (std::find(named.begin(), named.end(), name) != named.end()) continue;
        named.push_back(name);
        if (!names.empty()) names += ", ";
        names += quotedPart(name);
    }
    const bool ours = side.name == "ours";
    // Needs at least one place, or front() would have no element. The kind is the same for both
    // sides; only the text tells which one signed the extra parameters.
    return {named.front(),
            {Kind::BodyParameters, std::string(side.name) + " signs " + names + ", which " +
                                       (ours ? "theirs lacks: a form body the provider did not read"
                                             : "ours lacks: a form body the client did not sign")}};
}

// The kinds are seen from ours: a parameter only ours signs is missing in theirs, and one only
// theirs signs is extra.
void addOneSided(const Side& side, const std::vector<std::size_t>& places,
                 std::vector<Finding>& findings) {
    const bool ours = side.name == "ours";
    for (const std::size_t i : places) {
        const WrittenParameter& p = side.parameters[i];
        findings.push_back({p.name,
                            {ours ? Kind::MissingParameter : Kind::ExtraParameter,
                             std::string(side.name) + " signs " + quotedPart(p.piece) + ", which " +
                                 (ours ? "theirs" : "ours") + " lacks"}});
    }
}

}  // namespace

void appendParameterDifferences(const Parameters& ours, const Parameters& theirs,
                                std::vector<TQBaseStringDifference>& differences) {
    Side oursSide{ours, "ours"};
    Side theirsSide{theirs, "theirs"};
    // Exact pairs go first so that a loose match cannot take a partner from them. With a=%2B and
    // a=%20 in ours and a=%20 in theirs, all three have the same loose key, and a loose pass alone
    // would pair a=%2B with a=%20.
    matchByKey(oursSide, piecesOf(ours), theirsSide, piecesOf(theirs),
               [](std::size_t, std::size_t) {});
    // Taken before the loose pass marks more pairs. At this point both lists hold the same pieces,
    // each equally often, so they can differ in order only.
    const std::vector<std::string_view> oursOrder = oursSide.matchedPieces();
    const std::vector<std::string_view> theirsOrder = theirsSide.matchedPieces();

    std::vector<Finding> findings;
    matchByKey(oursSide, looseKeysOf(ours), theirsSide, looseKeysOf(theirs),
               [&](std::size_t i, std::size_t j) {
                   findings.push_back(
                       {ours[i].name, {Kind::ValueEncoding, encodingDetail(ours[i], theirs[j])}});
               });
    // Has to be read before onlyIn runs, because that adds version and realm findings to the same
    // list.
    const bool encodingsDiffer = !findings.empty();
    const std::vector<std::size_t> oursOnly = onlyIn(oursSide, theirsSide, findings);
    const std::vector<std::size_t> theirsOnly = onlyIn(theirsSide, oursSide, findings);
    // Leftovers on one side alone, with no oauth_ name among them and no encoding difference, are
    // reported together as a form body. Leftovers on both sides, such as b=1 against b=2, are
    // reported one by one instead.
    if (!encodingsDiffer && oursOnly.empty() != theirsOnly.empty() &&
        noneIsProtocolParameter(ours, oursOnly) && noneIsProtocolParameter(theirs, theirsOnly)) {
        findings.push_back(oursOnly.empty() ? bodyFinding(theirsSide, theirsOnly)
                                            : bodyFinding(oursSide, oursOnly));
    } else {
        addOneSided(oursSide, oursOnly, findings);
        addOneSided(theirsSide, theirsOnly, findings);
    }
    // Findings of one name keep the order they were added in. If ours has b=1 and c=3 and theirs
    // has b=2, the result is b=1 missing, b=2 extra, c=3 missing.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.name < b.name; });
    for (Finding& finding : findings) differences.push_back(std::move(finding.difference));

    // Only the first place that differs is reported: a=1, b=2 against b=2, a=1 stops at a=1 and
    // b=2. The lists are equally long, so theirsPlace can be dereferenced whenever oursPlace is
    // not at the end.
    const auto [oursPlace, theirsPlace] =
        std::mismatch(oursOrder.begin(), oursOrder.end(), theirsOrder.begin(), theirsOrder.end());
    if (oursPlace != oursOrder.end()) {
        differences.push_back(
            {Kind::ParameterOrder, "the same parameters in another order: ours has " +
                                       quotedPart(*oursPlace) + " where theirs has " +
                                       quotedPart(*theirsPlace)});
    }
}

}  // namespace tqoauth::detail
