#include "normalize/CollectParameters.h"

#include <algorithm>
#include <string>
#include <vector>

#include "primitives/FormDecoding.h"
#include "primitives/PercentEncoding.h"
#include "request/URLAccess.h"
#include "signing/ProtocolNames.h"

namespace tqoauth::detail {
namespace {

// Where a text's pieces come from, which decides how they are held.
enum class Place {
    FormBody,
    QueryAlone,      // the whole query, beside no form body
    BesideFormBody,  // the whole query beside a form body, or its pieces that enter only when new
};

// What the signer collects: its request holds no protocol parameter yet.
struct SentRequest {
    const ProtocolParameters& protocol;

    std::size_t appendPieces(CollectedParameters& collected, std::string_view text,
                             Place place) const {
        if (place == Place::FormBody && fitsBodyPieces(text)) {
            collected.body = text;
            return appendNonEmptyBodyPieces(collected.bodyPieces, text);
        }
        if (place == Place::QueryAlone) {
            // Counted first: a URL's query is where thousands of short pieces come from.
            collected.pieces.reserve(protocol.size() + protocol.encodedAdditional().size() +
                                     nonEmptyPieceCount(text));
        }
        return appendNonEmptyPieces(collected.pieces, text);
    }

    void appendProtocolPieces(CollectedParameters& collected) const {
        Pieces& pieces = collected.pieces;
        // Already encoded, like the request's own pieces.
        for (const std::string& piece : protocol.encodedAdditional()) pieces.push_back(piece);
        collected.protocolBegin = pieces.size();
        for (std::size_t i = 0; i < protocol.size(); ++i) pieces.push_back(protocol[i]);
        collected.protocolEnd = pieces.size();
        collected.protocol = &protocol;
    }
};

// The signer's own parameters sign as written; every other one as an encoded pair.
bool isOwnName(std::string_view name) {
    for (const std::string_view own : {kConsumerKeyName, kSignatureMethodName, kTimestampName,
                                       kNonceName, kVersionName, kTokenName}) {
        if (name == own) return true;
    }
    return false;
}

// What the verifier collects: the request as it came, its protocol parameters among its pieces
// when they were placed in the query or the form body.
struct ReceivedRequest {
    const ReceivedProtocolParameters& protocol;

    // The fewest pieces for which a query alone has its pieces as offsets, so that short pieces
    // cost eight bytes each: fewer stay views, which the base string merges with the protocol
    // parameters fastest, in room of a few hundred bytes.
    static constexpr std::size_t kQueryPiecesAsOffsets = 32;

    // Returns how many of the pieces were empty, which are only counted. Only one text of a
    // request can have its pieces as offsets.
    std::size_t appendPieces(CollectedParameters& collected, std::string_view text,
                             Place place) const {
        const std::size_t count = nonEmptyPieceCount(text);
        const bool asOffsets = (place == Place::FormBody ||
                                (place == Place::QueryAlone && count >= kQueryPiecesAsOffsets)) &&
                               fitsBodyPieces(text);
        if (asOffsets) {
            collected.body = text;
            collected.bodyPieces.reserve(count);
        } else {
            constexpr std::size_t kProtocolPieces = 8;
            collected.pieces.reserve(collected.pieces.size() + count + kProtocolPieces);
        }
        std::size_t empty = 0;
        forEachPiece(text, [&collected, text, asOffsets, &empty](std::string_view piece) {
            if (piece.empty()) {
                ++empty;
            } else if (namesProtocolParameter(piece)) {
                return;
            } else if (asOffsets) {
                collected.bodyPieces.push_back(
                    {static_cast<std::uint32_t>(piece.data() - text.data()),
                     static_cast<std::uint32_t>(piece.size())});
            } else {
                collected.pieces.push_back(piece);
            }
        });
        return empty;
    }

    // The legacy normalization's pieces written to `protocol.text` in one allocation, the
    // encoded ones first.
    void appendProtocolPieces(CollectedParameters& collected) const {
        Pieces& pieces = collected.pieces;
        if (protocol.normalization == TQParameterNormalizationRFC5849) {
            collected.protocolBegin = collected.protocolEnd = pieces.size();
            return;
        }
        std::string& text = protocol.text;
        std::size_t size = 0;
        for (const DecodedPair& pair : protocol.pairs) {
            size += 3 * (pair.name.size() + pair.value.size()) + 1;
        }
        text.reserve(size);
        // Where each piece ends: views are made once the text is written whole.
        std::vector<std::size_t> ends;
        ends.reserve(protocol.pairs.size());
        std::size_t additional = 0;
        for (const bool own : {false, true}) {
            for (const DecodedPair& pair : protocol.pairs) {
                if (isOwnName(pair.name) != own) continue;
                if (own) {
                    text += pair.name;
                    text += '=';
                    text += pair.value;
                } else {
                    appendPercentEncoded(text, pair.name);
                    text += '=';
                    appendPercentEncoded(text, pair.value);
                    ++additional;
                }
                ends.push_back(text.size());
            }
        }
        const std::string_view written = text;
        pieces.reserve(pieces.size() + ends.size());
        collected.protocolBegin = pieces.size() + additional;
        std::size_t start = 0;
        for (const std::size_t end : ends) {
            pieces.push_back(written.substr(start, end - start));
            start = end;
        }
        collected.protocolEnd = pieces.size();
    }
};

// The one order both sides collect in: a form body, the whole query, the protocol parameters,
// then the query pieces that enter only when nothing before holds them.
template <typename Request>
CollectedParameters collect(const ParameterSources& sources, const URLRequest& request,
                            const URL* url, const Request& from) {
    CollectedParameters collected;
    const auto query = url ? URLAccess::query(*url) : std::nullopt;
    const bool wholeQuery = query && sources.query == ParameterSources::Query::All;
    if (sources.formBody) {
        collected.emptyPieces = from.appendPieces(collected, *request.body(), Place::FormBody);
    }
    if (wholeQuery) {
        collected.emptyPieces += from.appendPieces(
            collected, *query, sources.formBody ? Place::BesideFormBody : Place::QueryAlone);
    }
    from.appendProtocolPieces(collected);
    collected.newQueryBegin = collected.pieces.size();
    if (query && sources.query == ParameterSources::Query::NotInBody && !query->empty()) {
        const std::size_t emptyInQuery =
            from.appendPieces(collected, *query, Place::BesideFormBody);
        if (emptyInQuery != 0 && collected.emptyPieces == 0) collected.emptyPieces = 1;
    }
    return collected;
}

}  // namespace

CollectedParameters collectParameters(const ParameterSources& sources, const URLRequest& request,
                                      const URL* url, const ProtocolParameters& protocol) {
    return collect(sources, request, url, SentRequest{protocol});
}

CollectedParameters collectParameters(const ParameterSources& sources, const URLRequest& request,
                                      const URL* url, const ReceivedProtocolParameters& protocol) {
    return collect(sources, request, url, ReceivedRequest{protocol});
}

// A piece that begins with neither "o" nor an escape "%XX" is none ("+" decodes to a space), and
// nor is one whose first six bytes hold no escape and are not "oauth_": that settles nearly every
// other piece at once; names without escapes are read as they are.
bool namesProtocolParameter(std::string_view piece) {
    if (piece.empty() || (piece.front() != 'o' && piece.front() != '%')) return false;
    const std::string_view head = piece.substr(0, 6);
    const bool headHoldsEscapes =
        std::any_of(head.begin(), head.end(), [](char c) { return c == '%' || c == '+'; });
    if (!headHoldsEscapes && head != "oauth_") return false;
    const std::string_view name = piece.substr(0, piece.find('='));
    if (!holdsFormEscapes(name)) return isProtocolName(name);
    return isProtocolName(formDecoded(name).value_or(""));
}

}  // namespace tqoauth::detail
