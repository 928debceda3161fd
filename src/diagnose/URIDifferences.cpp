/*
 * Compares two split URIs part by part with exact string equality and appends one entry, a kind
 * plus a readable sentence, for each part that differs. Scheme and host get a plain comparison
 * with a case note, while port and path go through helpers that look for a likely cause before
 * falling back to the bare values. Entries already in the caller's list stay in place.
 */
#include "diagnose/URIDifferences.h"

#include <optional>
#include <string>
#include <string_view>

#include "diagnose/DifferenceText.h"
#include "primitives/Ascii.h"
#include "primitives/FormDecoding.h"

namespace tqoauth::detail {
namespace {

using Kind = TQBaseStringDifferenceKind;

bool isDefaultPort(std::string_view scheme, std::string_view port) {
    return (equalsIgnoringAsciiCase(scheme, "http") && port == "80") ||
           (equalsIgnoringAsciiCase(scheme, "https") && port == "443");
}

// An absent port reads "none", while a lone ":" holds an empty port and is quoted as ":", so the
// two stay distinguishable.
std::string portText(const std::optional<std::string_view>& port) {
    return port ? quotedPart(":" + std::string(*port)) : "none";
}

std::string portDetail(const URLAccess::AuthorityParts& ours,
                       const URLAccess::AuthorityParts& theirs) {
    // Needs the other side to have no port at all: "https" with port "443" against none qualifies,
    // but "443" against "80" or against a lone ":" gets the plain wording below.
    const bool oursWritesDefault =
        ours.port && !theirs.port && isDefaultPort(ours.scheme, *ours.port);
    const bool theirsWritesDefault =
        theirs.port && !ours.port && isDefaultPort(theirs.scheme, *theirs.port);
    if (oursWritesDefault || theirsWritesDefault) {
        const URLAccess::AuthorityParts& writer = oursWritesDefault ? ours : theirs;
        return std::string(oursWritesDefault ? "ours" : "theirs") + " writes the default port " +
               portText(writer.port) + " of " + std::string(writer.scheme) + ", which " +
               (oursWritesDefault ? "theirs" : "ours") + " leaves out";
    }
    return "port " + portText(ours.port) + " in ours against " + portText(theirs.port) +
           " in theirs";
}

std::string pathDetail(std::string_view ours, std::string_view theirs) {
    std::string detail = oursAgainstTheirs("path", ours, theirs);
    const bool oursLonger = ours.size() > theirs.size();
    const std::string_view longer = oursLonger ? ours : theirs;
    const std::string_view shorter = oursLonger ? theirs : ours;
    const std::string longerSide = oursLonger ? "ours" : "theirs";
    // `shorter` may be empty, so "" against "/" also counts as a trailing slash.
    if (longer.substr(0, shorter.size()) == shorter && longer.substr(shorter.size()) == "/") {
        return detail + ": a trailing slash in " + longerSide + " only";
    }
    // The leading "/" makes the cut fall between path segments: "/api/v1/photos" against "/photos"
    // gives the prefix "/api/v1". An empty `shorter` would match as a suffix of anything.
    if (!shorter.empty() && shorter.front() == '/' &&
        longer.substr(longer.size() - shorter.size()) == shorter) {
        return detail + ": " + longerSide + " has the prefix " +
               quotedPart(longer.substr(0, longer.size() - shorter.size())) +
               ", a mount point of the provider";
    }
    const std::optional<std::string> oursDecoded = percentDecoded(ours, false);
    // Without the first test, two paths that both fail to decode would compare equal as empty
    // optionals.
    if (oursDecoded && oursDecoded == percentDecoded(theirs, false)) {
        return detail + ": the same path encoded differently";
    }
    return detail;
}

}  // namespace

void appendURIDifferences(const URLAccess::AuthorityParts& ours,
                          const URLAccess::AuthorityParts& theirs,
                          std::vector<TQBaseStringDifference>& differences) {
    if (ours.scheme != theirs.scheme) {
        differences.push_back(
            {Kind::Scheme, oursAgainstTheirs("scheme", ours.scheme, theirs.scheme) +
                               std::string(caseNote(ours.scheme, theirs.scheme))});
    }
    if (ours.host != theirs.host) {
        differences.push_back({Kind::Host, oursAgainstTheirs("host", ours.host, theirs.host) +
                                               std::string(caseNote(ours.host, theirs.host))});
    }
    if (ours.port != theirs.port) differences.push_back({Kind::Port, portDetail(ours, theirs)});
    if (ours.path != theirs.path) {
        differences.push_back({Kind::Path, pathDetail(ours.path, theirs.path)});
    }
}

}  // namespace tqoauth::detail
