/*
 * Explains where two OAuth signature base strings part, from the coarse to the fine. Both sides
 * are parsed first, and if either fails, only the faults are returned. Otherwise method, URI and
 * parameters are compared in that order, and their findings are collected in one list.
 */
#include <tqoauth/TQBaseStringDiff.h>

#include "diagnose/DifferenceText.h"
#include "diagnose/ParameterDifferences.h"
#include "diagnose/ReadBaseString.h"
#include "diagnose/URIDifferences.h"

namespace tqoauth {

std::vector<TQBaseStringDifference> compareBaseStrings(std::string_view ours,
                                                       std::string_view theirs) {
    using Kind = TQBaseStringDifferenceKind;
    std::vector<TQBaseStringDifference> differences;
    // Equal texts give an empty list at once, even when neither is a base string.
    if (ours == theirs) return differences;
    const detail::ReadBaseString oursRead(ours);
    const detail::ReadBaseString theirsRead(theirs);
    if (!oursRead.fault().empty()) {
        differences.push_back(
            {Kind::NotABaseString, "ours is no base string: " + oursRead.fault()});
    }
    if (!theirsRead.fault().empty()) {
        differences.push_back(
            {Kind::NotABaseString, "theirs is no base string: " + theirsRead.fault()});
    }
    // Reading stops at a fault, so parts of that side may be unset, and comparing them would
    // report differences that are not there.
    if (!differences.empty()) return differences;

    if (oursRead.method() != theirsRead.method()) {
        differences.push_back(
            {Kind::Method,
             detail::oursAgainstTheirs("method", oursRead.method(), theirsRead.method()) +
                 std::string(detail::caseNote(oursRead.method(), theirsRead.method()))});
    }
    detail::appendURIDifferences(oursRead.uri(), theirsRead.uri(), differences);
    detail::appendParameterDifferences(oursRead.parameters(), theirsRead.parameters(), differences);
    return differences;
}

}  // namespace tqoauth
