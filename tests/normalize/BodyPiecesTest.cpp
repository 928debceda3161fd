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

// Canonical pieces sort as their pairs do, name then value, so that "a=2" comes before "a-=1"
// though "-" is below "="; the last body has more pieces than room for their keys in its own
// size, so that they sort by comparison alone. Expected texts from python3:
// "&".join(sorted(BODY.split("&"), key=lambda piece: piece.split("=", 1))).
TEST(BodyPieces, SortsCanonicalPiecesAsTheirPairs) {
    const struct {
        std::string_view body;
        std::string_view sorted;
    } cases[] = {
        {"b=1&a=2&a=1&a", "a&a=1&a=2&b=1"},
        {"a-=1&a=2&a.=&a", "a&a=2&a-=1&a.="},
        {"c.b=&c~&a=2&a_b=1&a-a=2&a=2&a-&a-&a-a=1&c-&c-a=2&b-=2&b~b=&c.=2&b.=&aa&a.a=2&b_b&bb=1&"
         "a-a=2&c.a=&b.=1&a.b=1&b.b=2&c.a=1&c-b=2&a&c_=&b.a=1&aa=1&a~=2&a-a=1&b.=&a~a&c.a=2&b-=&"
         "a_a=2&b~b&ba=&a.a=",
         "a&a=2&a=2&a-&a-&a-a=1&a-a=1&a-a=2&a-a=2&a.a=&a.a=2&a.b=1&a_a=2&a_b=1&aa&aa=1&a~=2&a~a&"
         "b-=&b-=2&b.=&b.=&b.=1&b.a=1&b.b=2&b_b&ba=&bb=1&b~b&b~b=&c-&c-a=2&c-b=2&c.=2&c.a=&c.a=1&"
         "c.a=2&c.b=&c_=&c~"},
    };
    for (const auto& c : cases) {
        BodyPieces pieces;
        EXPECT_EQ(appendNonEmptyBodyPieces(pieces, c.body), 0u);
        sortCanonicalPairs(c.body, pieces);
        std::string text;
        for (const BodyPiece piece : pieces) {
            if (!text.empty()) text += '&';
            text += pieceText(c.body, piece);
        }
        EXPECT_EQ(text, c.sorted) << c.body;
    }
}

}  // namespace
}  // namespace tqoauth::detail
