#include "signing/CollectParameters.h"

#include "signing/URLAccess.h"

namespace tqoauth::detail {

CollectedParameters collectParameters(const ParameterSources& sources, const URLRequest& request,
                                      const URL* url, const ProtocolParameters& protocol) {
    CollectedParameters collected;
    Pieces& pieces = collected.pieces;
    const auto query = url ? URLAccess::query(*url) : std::nullopt;
    const bool wholeQuery = query && sources.query == ParameterSources::Query::All;
    if (wholeQuery && !sources.formBody) {
        // Counted first: a URL's query is where thousands of short pieces come from.
        pieces.reserve(protocol.size() + protocol.encodedAdditional().size() +
                       nonEmptyPieceCount(*query));
    }
    if (sources.formBody) {
        const std::string_view body = *request.body();
        if (fitsBodyPieces(body)) {
            collected.body = body;
            collected.emptyPieces = appendNonEmptyBodyPieces(collected.bodyPieces, body);
        } else {
            collected.emptyPieces = appendNonEmptyPieces(pieces, body);
        }
    }
    if (wholeQuery) collected.emptyPieces += appendNonEmptyPieces(pieces, *query);
    // Already encoded, like the request's own pieces.
    for (const std::string& piece : protocol.encodedAdditional()) pieces.push_back(piece);
    collected.protocolBegin = pieces.size();
    for (std::size_t i = 0; i < protocol.size(); ++i) {
        // Made in place: a view built aside and copied in stalls on its two halves.
        const std::string_view piece = protocol[i];
        pieces.emplace_back(piece.data(), piece.size());
    }
    collected.protocolEnd = pieces.size();
    collected.protocol = &protocol;
    collected.newQueryBegin = pieces.size();
    if (query && sources.query == ParameterSources::Query::NotInBody && !query->empty()) {
        const std::size_t emptyInQuery = appendNonEmptyPieces(pieces, *query);
        if (emptyInQuery != 0 && collected.emptyPieces == 0) collected.emptyPieces = 1;
    }
    return collected;
}

}  // namespace tqoauth::detail
