/*
 * Turns a form-encoded token answer into a TQTokenResponse, or into a reason for refusing it. The
 * body is first decoded into uniquely named pairs, then the pairs are sorted into the known fields
 * and the rest. Both steps report through one text, which reaches the caller only on failure.
 */
#include <tqoauth/TQTokenResponse.h>

#include <set>

#include "normalize/Parameters.h"
#include "primitives/FormDecoding.h"

namespace tqoauth {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Orders indices of `pairs` by their names, so that the names seen so far are searched in
// O(log n) rather than one by one: an answer of many pairs costs n log n, not n².
struct ByName {
    const Pairs* pairs;
    bool operator()(std::size_t left, std::size_t right) const {
        return (*pairs)[left].first < (*pairs)[right].first;
    }
};

// The decoded pairs of the body, or the reason it has none.
std::optional<Pairs> decodedPairs(std::string_view body, std::string& error) {
    Pairs pairs;
    // The set holds indices and looks names up through the vector, so it stays valid when the
    // vector reallocates.
    std::set<std::size_t, ByName> names(ByName{&pairs});
    std::size_t position = 0;
    bool failed = false;
    detail::forEachPiece(body, [&](std::string_view piece) {
        ++position;
        // An empty piece still advances position, so errors number the pieces, not the pairs kept.
        // After a failure later pieces are passed over, which keeps the first error.
        if (failed || piece.empty()) return;
        const std::size_t equals = piece.find('=');
        std::optional<std::string> name = detail::formDecoded(piece.substr(0, equals));
        // Only the first "=" splits: "a=b=c" has the value "b=c", and a piece without one is a
        // name with an empty value.
        std::optional<std::string> value = detail::formDecoded(
            equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1));
        if (!name || !value) {
            error = "pair " + std::to_string(position) + " holds an escape that is not %XX";
        } else if (name->empty()) {
            error = "pair " + std::to_string(position) + " has no name";
        } else {
            // The pair must be stored before its index is inserted, because ByName reads the name
            // from the vector.
            pairs.emplace_back(std::move(*name), std::move(*value));
            if (names.insert(pairs.size() - 1).second) return;
            error = "pair " + std::to_string(position) + " repeats an earlier name";
        }
        failed = true;
    });
    if (failed) return std::nullopt;
    return pairs;
}

}  // namespace

std::optional<TQTokenResponse> parseTokenResponse(std::string_view body, std::string* error) {
    std::string why;
    std::optional<Pairs> pairs = decodedPairs(body, why);
    std::optional<TQTokenResponse> response;
    if (pairs) {
        TQTokenResponse parsed;
        bool hasToken = false;
        bool hasSecret = false;
        for (auto& [name, value] : *pairs) {
            if (name == "oauth_token") {
                parsed.token = std::move(value);
                hasToken = true;
            } else if (name == "oauth_token_secret") {
                parsed.tokenSecret = std::move(value);
                hasSecret = true;
            } else if (name == "oauth_callback_confirmed") {
                // Only the exact text "true" confirms; "TRUE" or an empty value gives false.
                parsed.callbackConfirmed = value == "true";
            } else {
                parsed.otherParameters.emplace_back(std::move(name), std::move(value));
            }
        }
        // Presence is what counts here: "oauth_token=" passes with an empty token.
        if (!hasToken) {
            why = "the response has no oauth_token";
        } else if (!hasSecret) {
            why = "the response has no oauth_token_secret";
        } else {
            response = std::move(parsed);
        }
    }
    if (!response && error != nullptr) *error = why;
    return response;
}

}  // namespace tqoauth
