/*
 * Sorts the collected parameters once, in the constructor, so that parts() and
 * normalizedParameters() only read the result. The legacy branch keeps the pieces as written and
 * returns early; the RFC 5849 branch splits the form body into pairs that stay offsets and pairs
 * that are decoded. Whether `_decoded` is set later tells the two apart. Both branches set `_body`
 * before they sort its pieces, since offsets mean nothing without the text they point into.
 */
#include "normalize/Normalization.h"

#include <algorithm>

#include "normalize/RFC5849.h"
#include "primitives/OptionalText.h"
#include "primitives/PercentEncoding.h"

namespace tqoauth::detail {

// Gives parts() an empty list to refer to in the legacy normalization: both arms of its
// conditional are then lvalues, so no vector is copied.
const DecodedPairs NormalizedRequest::kNoPairs;

NormalizedRequest::NormalizedRequest(TQParameterNormalization normalization,
                                     std::string_view method, const URL* url,
                                     CollectedParameters collected, DecodedPairs decodedPairs) {
    if (normalization != TQParameterNormalizationRFC5849) {
        _method = method;
        _baseURI = url ? baseURL(*url) : std::string_view();
        _body = collected.body;
        _emptyPieces = collected.emptyPieces;
        _bodyPieces = std::move(collected.bodyPieces);
        sortBodyPieces(_body, _bodyPieces);
        _sortedPieces = std::move(collected.pieces);
        if (collected.newQueryBegin == _sortedPieces.size()) {
            sortPieces(_sortedPieces);
            return;
        }
        // Query pieces that enter only when nothing else holds them: those the body holds are
        // found in its sorted index, so that the body stays offsets, and the others among the
        // few other pieces.
        const auto newBegin =
            _sortedPieces.begin() + static_cast<std::ptrdiff_t>(collected.newQueryBegin);
        // Copied out before the erase, which would otherwise drop the only views of these pieces.
        Pieces added(newBegin, _sortedPieces.end());
        _sortedPieces.erase(newBegin, _sortedPieces.end());
        sortPieces(added);
        erasePiecesInBody(added, _body, _bodyPieces);
        _sortedPieces.insert(_sortedPieces.end(), added.begin(), added.end());
        // Only the tail was removed and refilled, so the old boundary still marks the first new
        // piece: with 5 pieces and newQueryBegin 3, one of the two new ones found in the body
        // leaves 4, the new one at index 3.
        sortPiecesAddingNewOnes(_sortedPieces, collected.newQueryBegin);
        return;
    }
    _method = rfc5849Method(method, _ownedMethod);
    if (url) _baseURI = rfc5849BaseStringURI(*url, _ownedBaseURI);

    // Body pieces already in their canonical encoding stay offsets, in the index they came in;
    // the others, moved behind them, are decoded. Only those and the other form pieces count
    // towards the room decoded bytes may need.
    _body = collected.body;
    _canonicalBodyPairs = std::move(collected.bodyPieces);
    // The partition may reorder the pieces, which does no harm because both groups are sorted
    // below.
    const auto toDecode = std::partition(_canonicalBodyPairs.begin(), _canonicalBodyPairs.end(),
                                         [this](BodyPiece piece) {
                                             const std::string_view text = pieceText(_body, piece);
                                             return !text.empty() && isCanonicalPiece(text);
                                         });
    const Pieces& pieces = collected.pieces;
    std::size_t formBytes = 0;
    for (auto piece = toDecode; piece != _canonicalBodyPairs.end(); ++piece) {
        // The extra byte matches the size + 1 that DecodedParameters takes off for each piece
        // added: "a%7e=1" counts 7 here and 7 there.
        formBytes += piece->size + 1;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The signer's own parameters are never decoded, so they need no room. For a received
        // request this range is empty, its protocol parameters coming in `decodedPairs`.
        if (i < collected.protocolBegin || i >= collected.protocolEnd) {
            formBytes += pieces[i].size() + 1;
        }
    }
    const auto bodyPairsToDecode = static_cast<std::size_t>(_canonicalBodyPairs.end() - toDecode);
    DecodedParameters& decoded =
        _decoded.emplace(std::move(decodedPairs), bodyPairsToDecode + pieces.size(), formBytes);
    for (auto piece = toDecode; piece != _canonicalBodyPairs.end(); ++piece) {
        decoded.addNonCanonicalFormPiece(pieceText(_body, *piece));
    }
    // Erased only now, since the loop above still reads these offsets.
    _canonicalBodyPairs.erase(toDecode, _canonicalBodyPairs.end());
    sortCanonicalPairs(_body, _canonicalBodyPairs);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i >= collected.protocolBegin && i < collected.protocolEnd) {
            decoded.addOwnProtocolPiece(
                pieces[i], collected.protocol != nullptr &&
                               collected.protocol->valueIsOwnEncoding(i - collected.protocolBegin));
        } else {
            decoded.addFormPiece(pieces[i]);
        }
    }
    decoded.sort();
}

std::string NormalizedRequest::normalizedParameters() const {
    std::string joined;
    bool first = true;
    // A flag rather than a test for an empty `joined`: an empty first piece writes nothing, yet ""
    // and "a=1" must give "&a=1".
    const auto separate = [&joined, &first] {
        if (!first) joined += '&';
        first = false;
    };
    if (!_decoded) {
        parts().pieces.forEach([&](std::string_view piece) {
            separate();
            joined += piece;
        });
        return joined;
    }
    const auto append = [&joined](std::string_view text, bool isEncoded) {
        if (isEncoded) {
            joined += text;
        } else {
            appendPercentEncoded(joined, text);
        }
    };
    parts().pairs.forEach([&](const DecodedPair& pair) {
        separate();
        append(pair.name, pair.nameIsEncoded);
        // Written even for a parameter that came without one, so the piece "a" becomes "a=".
        joined += '=';
        append(pair.value, pair.valueIsEncoded);
    });
    return joined;
}

}  // namespace tqoauth::detail
