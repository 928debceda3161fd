#include "verify/ProtocolPlaces.h"

#include "normalize/CollectParameters.h"
#include "normalize/Parameters.h"
#include "primitives/FormDecoding.h"
#include "request/URLAccess.h"

namespace tqoauth::detail {
namespace {

// The protocol parameters among the form pieces of `text`, decoded where they hold escapes. The
// other pieces are not kept: what is held for them waits until the consumer is known.
void appendProtocolPairs(ProtocolPairs& parameters, std::string_view text) {
    forEachPiece(text, [&parameters](std::string_view piece) {
        if (!namesProtocolParameter(piece)) return;
        const std::size_t equals = piece.find('=');
        const auto read = [&parameters](std::string_view part) -> std::string_view {
            if (!holdsFormEscapes(part)) return part;
            // An escape that cannot be decoded is taken as written, as normalization does.
            return parameters.decoded(part, true).value_or(part);
        };
        const std::string_view name = read(piece.substr(0, equals));
        if (!isProtocolName(name)) return;
        parameters.add(name, read(equals == std::string_view::npos ? std::string_view()
                                                                   : piece.substr(equals + 1)));
    });
}

}  // namespace

ProtocolPairs* findProtocolParameters(const URLRequest& request, RequestKind kind,
                                      ProtocolPlaces& places) {
    bool& headerIsOAuth = places.headerIsOAuth;
    if (const TextView authorization = headerFieldView(request, "Authorization")) {
        const std::optional<bool> isOAuth = parseAuthorizationHeader(*authorization, places.header);
        if (!isOAuth) {
            places.headerIsOAuth = places.headerIsMalformed = true;
            return nullptr;
        }
        headerIsOAuth = *isOAuth;
    }
    if (request.url()) {
        if (const auto query = URLAccess::query(*request.url())) {
            appendProtocolPairs(places.query, *query);
        }
    }
    if (!kind.multipart && request.body() && kind.form) {
        appendProtocolPairs(places.body, *request.body());
    }
    const int holding = int(headerIsOAuth && !places.header.pairs.empty()) +
                        int(!places.query.pairs.empty()) + int(!places.body.pairs.empty());
    if (holding > 1) return nullptr;
    return !places.header.pairs.empty()  ? &places.header
           : !places.query.pairs.empty() ? &places.query
                                         : &places.body;
}

}  // namespace tqoauth::detail
