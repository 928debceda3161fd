#include "diagnose/EncodingDifference.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "diagnose/DifferenceText.h"
#include "primitives/Ascii.h"
#include "primitives/FormDecoding.h"
#include "primitives/PercentEncoding.h"

namespace tqoauth::detail {
namespace {

constexpr std::size_t kMostLayers = 4;

// `text`, then each decoding of the one before while it holds a "%" and decodes, up to
// kMostLayers decodings.
std::vector<std::string> decodedLayers(std::string_view text) {
    std::vector<std::string> layers{std::string(text)};
    while (layers.size() <= kMostLayers && layers.back().find('%') != std::string::npos) {
        std::optional<std::string> decoded = percentDecoded(layers.back(), false);
        if (!decoded) break;
        layers.push_back(std::move(*decoded));
    }
    return layers;
}

std::size_t firstDifference(std::string_view a, std::string_view b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

std::string_view otherSide(std::string_view side) { return side == "ours" ? "theirs" : "ours"; }

// The clause for two different texts that decode to the same bytes: they differ first where one
// writes an escape in lower case, or escapes a character the other writes as it is.
std::string clauseForOneDecoding(std::string_view ours, std::string_view theirs) {
    const std::size_t at = firstDifference(ours, theirs);
    const char oursByte = ours[at];
    const char theirsByte = theirs[at];
    if (oursByte != '%' && theirsByte != '%') {
        return std::string("lower-case hex digits in ") +
               (asciiLower(oursByte) == oursByte ? "ours" : "theirs");
    }
    const std::string_view keeper = oursByte == '%' ? "theirs" : "ours";
    const std::string_view kept = (keeper == "ours" ? ours : theirs).substr(at, 1);
    if (isUnreserved(static_cast<unsigned char>(kept[0]))) {
        return std::string(otherSide(keeper)) + " escapes " + quotedPart(kept) + ", which " +
               std::string(keeper) + " keeps as it is";
    }
    return std::string(keeper) + " leaves " + quotedPart(kept) + " unencoded";
}

std::string_view timesText(std::size_t times) {
    static constexpr std::string_view kTimes[] = {"once", "twice", "three times", "four times"};
    return kTimes[times - 1];
}

}  // namespace

std::string looselyDecoded(std::string_view text) {
    std::string decoded = std::move(decodedLayers(text).back());
    std::replace(decoded.begin(), decoded.end(), '+', ' ');
    return decoded;
}

std::string encodingDifference(std::string_view ours, std::string_view theirs) {
    // A text left raw decodes to itself, which its layers do not list.
    const std::optional<std::string> oursOnce = percentDecoded(ours, false);
    if (oursOnce && oursOnce == percentDecoded(theirs, false)) {
        return clauseForOneDecoding(ours, theirs);
    }
    const std::vector<std::string> oursLayers = decodedLayers(ours);
    const std::vector<std::string> theirsLayers = decodedLayers(theirs);
    for (std::size_t i = 0; i < oursLayers.size(); ++i) {
        for (std::size_t j = 0; j < theirsLayers.size(); ++j) {
            if (oursLayers[i] != theirsLayers[j]) continue;
            if (i == j) return clauseForOneDecoding(oursLayers[i - 1], theirsLayers[j - 1]);
            const bool oursMore = i > j;
            return std::string(oursMore ? "ours" : "theirs") + " encodes it " +
                   std::string(timesText(oursMore ? i - j : j - i)) + " more than " +
                   (oursMore ? "theirs" : "ours");
        }
    }
    // No layers are equal: the loose decodings differ first where one holds a space and the
    // other a "+".
    const std::string& oursText = oursLayers.back();
    const std::string& theirsText = theirsLayers.back();
    const bool oursSpace = oursText[firstDifference(oursText, theirsText)] == ' ';
    return std::string("a \"+\" read as a space in ") + (oursSpace ? "ours" : "theirs") +
           " and as a plus sign in " + (oursSpace ? "theirs" : "ours");
}

}  // namespace tqoauth::detail
