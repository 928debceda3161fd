#include "normalize/BodyPieces.h"

#include "normalize/Parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tqoauth::detail {
namespace {

// The merge of a query's pieces, held as views, with a body's, held as offsets, joined with "&"
// in the order visited; empty pieces of either are counted, not held.
std::string mergedText(std::string_view query, std::string_view body) {
    Pieces queryPieces;
    std::size_t emptyPieces = appendNonEmptyPieces(queryPieces, query);
    sortPieces(queryPieces);
    BodyPieces bodyPieces;
    emptyPieces += appendNonEmptyBodyPieces(bodyPieces, body);
    sortBodyPieces(body, bodyPieces);
    const MergedPieces merged{queryPieces, body, bodyPieces, emptyPieces};

    std::string text;
    std::size_t visited = 0;
    merged.forEach([&](std::string_view piece) {
        if (visited++ != 0) text += '&';
        text += piece;
    });
    EXPECT_EQ(visited, merged.size()) << query << " | " << body;
    return text;
}

struct MergeCase {
    std::string_view query;
    std::string_view body;
    std::string_view merged;
};

// Expected texts from python3: "&".join(sorted(QUERY.split("&") + BODY.split("&"))), every piece
// of both, repeats and empty ones included, in byte order.
TEST(MergedPieces, VisitsQueryAndBodyPiecesInByteOrder) {
    const MergeCase cases[] = {
        {"", "", "&"},
        {"a=1", "b=2", "a=1&b=2"},
        {"b=2&a=1", "a=1&b=2", "a=1&a=1&b=2&b=2"},
        {"&a&&", "&b&", "&&&&&a&b"},
        {"z=1&a=1", "a=1&z=1&m", "a=1&a=1&m&z=1&z=1"},
        {"a=1&a=1", "a=1", "a=1&a=1&a=1"},
        {"a", "a=&a", "a&a&a="},
        {"x%20y=1&x+y=1", "x=1&x%2Fy", "x%20y=1&x%2Fy&x+y=1&x=1"},
        {"c", "a&b&d&e&f&g", "a&b&c&d&e&f&g"},
    };
    for (const MergeCase& c : cases) {
        EXPECT_EQ(mergedText(c.query, c.body), c.merged) << c.query << " | " << c.body;
    }
}

}  // namespace
}  // namespace tqoauth::detail
