/*
 * Finds the first parameter with a given decoded name in a query and returns its decoded value,
 * consuming the query piece by piece.
 */
#include "session/QueryValue.h"

#include "primitives/FormDecoding.h"

namespace tqoauth::detail {

Text queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t ampersand = query.find('&');
        const std::string_view piece = query.substr(0, ampersand);
        query.remove_prefix(ampersand == std::string_view::npos ? query.size() : ampersand + 1);
        const std::size_t equals = piece.find('=');
        if (formDecoded(piece.substr(0, equals)) == name) {
            // For "a&b=1", the name "a" yields the decoding of empty text; nullopt means no piece
            // matched.
            return formDecoded(equals == std::string_view::npos ? std::string_view()
                                                                : piece.substr(equals + 1));
        }
    }
    return std::nullopt;
}

}  // namespace tqoauth::detail
