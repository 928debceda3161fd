#include "normalize/Parameters.h"

#include "normalize/BodyPieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tqoauth::detail {
namespace {

// More than 32 pieces take the keyed sort; sharing their first 8 bytes makes every key equal,
// so the order rests on the fallback comparison.
// Every length to 70 and half of the bytes "&", so that runs of them (empty pieces) and pieces
// begin across the blocks counted sixteen bytes at a time, at their edges and after them.
TEST(NonEmptyPieceCount, CountsTheNonEmptyPiecesForEachPieceGives) {
    std::mt19937 random(7);
    for (std::size_t size = 0; size <= 70; ++size) {
        for (int round = 0; round < 20; ++round) {
            std::string text(size, 'a');
            for (char& c : text) {
                if (random() % 2 == 0) c = '&';
            }
            std::size_t pieces = 0;
            forEachPiece(text, [&pieces](std::string_view piece) { pieces += !piece.empty(); });
            EXPECT_EQ(nonEmptyPieceCount(text), pieces) << text;
            Pieces appended;
            EXPECT_EQ(appendNonEmptyPieces(appended, text) + appended.size(),
                      std::size_t(std::count(text.begin(), text.end(), '&')) + 1)
                << text;
            EXPECT_EQ(appended.size(), pieces) << text;
        }
    }
}

TEST(SortPieces, OrdersLikeStdSortPastTheKeyedThreshold) {
    std::mt19937 random(7);
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i) {
        std::string text = "prefix__";
        const int extra = static_cast<int>(random() % 4);
        for (int j = 0; j < extra; ++j) text += static_cast<char>(random() % 256);
        texts.push_back(text);
    }
    texts.push_back("prefix_");  // shorter than the key
    texts.push_back("");
    Pieces pieces(texts.begin(), texts.end());
    Pieces expected = pieces;
    std::sort(expected.begin(), expected.end());
    sortPieces(pieces);
    EXPECT_EQ(pieces, expected);
}

TEST(SortPiecesAddingNewOnes, AddsEachNewPieceOnceUnlessAnOldOneHasIt) {
    struct Case {
        const char* name;
        Pieces old;
        Pieces added;
        Pieces expected;
    };
    const Case kCases[] = {
        {"no old pieces", {}, {"b", "a"}, {"a", "b"}},
        {"a new piece an old one holds", {"a=1"}, {"a=1", "b=2"}, {"a=1", "b=2"}},
        {"repeated new pieces enter once", {"x"}, {"b", "b", "a", "b"}, {"a", "b", "x"}},
        {"repeated old pieces stay", {"a", "a"}, {"a", "c"}, {"a", "a", "c"}},
        {"empty pieces count as pieces", {"x"}, {"", "x", ""}, {"", "x"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Pieces pieces = c.old;
        pieces.insert(pieces.end(), c.added.begin(), c.added.end());
        sortPiecesAddingNewOnes(pieces, c.old.size());
        EXPECT_EQ(pieces, c.expected);
    }
}

// Up to 80 old and 80 new pieces from a small set, so that both sides of the insertion sort's
// limit of 32 are crossed and repeats meet within and across the two: the result holds each
// old piece as often as it comes, each new piece no old one holds once, all in byte order.
TEST(SortPiecesAddingNewOnes, KeepsOldPiecesAndAddsMissingNewOnesOnceForManyPieces) {
    std::mt19937 random(7);
    const std::vector<std::string> kTexts = {"",         "a",         "a=1",       "a=2",
                                             "prefix__", "prefix__x", "prefix__y", "\x80"};
    for (int round = 0; round < 300; ++round) {
        Pieces old;
        for (std::size_t i = random() % 81; i > 0; --i) old.push_back(kTexts[random() % 8]);
        Pieces added;
        for (std::size_t i = random() % 81; i > 0; --i) added.push_back(kTexts[random() % 8]);
        Pieces expected = old;
        for (const std::string_view piece : added) {
            if (std::find(expected.begin(), expected.end(), piece) == expected.end()) {
                expected.push_back(piece);
            }
        }
        std::sort(expected.begin(), expected.end());
        Pieces pieces = old;
        pieces.insert(pieces.end(), added.begin(), added.end());
        sortPiecesAddingNewOnes(pieces, old.size());
        EXPECT_EQ(pieces, expected) << old.size() << " old, " << added.size() << " new";
    }
}

// Bodies and queries of pieces from a small set, so that many query pieces stand in the body,
// next to each other or far apart, and the searches run past either end.
TEST(ErasePiecesInBody, KeepsExactlyThePiecesTheBodyLacks) {
    std::mt19937 random(7);
    const std::vector<std::string> kTexts = {"a", "a=1", "a=2", "b", "b=", "c=3", "d", "zz"};
    for (int round = 0; round < 400; ++round) {
        std::string body;
        const std::size_t bodyCount = random() % 40;
        for (std::size_t i = 0; i < bodyCount; ++i) {
            if (i != 0) body += '&';
            body += kTexts[random() % (round % 2 == 0 ? kTexts.size() : 3)];
        }
        BodyPieces bodyPieces;
        (void)appendNonEmptyBodyPieces(bodyPieces, body);
        sortBodyPieces(body, bodyPieces);
        Pieces pieces;
        for (std::size_t i = random() % 12; i > 0; --i) pieces.push_back(kTexts[random() % 8]);
        sortPieces(pieces);
        Pieces expected;
        for (const std::string_view piece : pieces) {
            bool held = false;
            for (const BodyPiece bodyPiece : bodyPieces)
                held |= pieceText(body, bodyPiece) == piece;
            if (!held) expected.push_back(piece);
        }
        erasePiecesInBody(pieces, body, bodyPieces);
        EXPECT_EQ(pieces, expected) << body;
    }
}

}  // namespace
}  // namespace tqoauth::detail
