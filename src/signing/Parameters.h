// The parameter list of a signature: protocol, query and form body pieces, kept as views into
// the texts they come from, never decoded or re-encoded.
#ifndef TQOAUTH_SRC_SIGNING_PARAMETERS_H
#define TQOAUTH_SRC_SIGNING_PARAMETERS_H

#include <string>
#include <string_view>
#include <vector>

namespace tqoauth::detail {

using Pieces = std::vector<std::string_view>;

// Appends every piece of `text` split at "&", duplicates and empty pieces included ("" gives
// one empty piece).
void appendPieces(Pieces& pieces, std::string_view text);

// Appends each piece of `text` split at "&" that is not yet in the list, counting the pieces
// this call appended, so a repeated piece enters once.
void appendNewPieces(Pieces& pieces, std::string_view text);

// Sorts whole pieces by their bytes, which for UTF-8 is the order of character codes.
void sortPieces(Pieces& pieces);

// The pieces joined with "&".
[[nodiscard]] std::string joinedPieces(const Pieces& pieces);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_PARAMETERS_H
