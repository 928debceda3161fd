// Reading the "Authorization: OAuth ..." header of an incoming request (RFC 5849 section 3.5.1).
#ifndef TQOAUTH_SRC_VERIFY_AUTHORIZATIONHEADERPARSER_H
#define TQOAUTH_SRC_VERIFY_AUTHORIZATIONHEADERPARSER_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "normalize/DecodedParameters.h"
#include "primitives/DecodedBytes.h"

namespace tqoauth::detail {

// Named values as views: into the text they were read from, or into storage of their own for
// those that held escapes, so that reading a request allocates only for what needed decoding.
// Neither copied nor moved, so that the views stay valid.
struct ProtocolPairs {
    ProtocolPairs() = default;
    ProtocolPairs(const ProtocolPairs&) = delete;
    ProtocolPairs& operator=(const ProtocolPairs&) = delete;

    // `text` percent-decoded ("+" as a space when `plusIsSpace`) into this object's storage;
    // std::nullopt when an escape cannot be decoded.
    [[nodiscard]] std::optional<std::string_view> decoded(std::string_view text, bool plusIsSpace) {
        return _decoded.decode(text, plusIsSpace, kUsualDecodedBytes);
    }

    void add(std::string_view name, std::string_view value) {
        if (pairs.empty()) pairs.reserve(kUsualPairs);
        pairs.push_back({name, value});
    }

    DecodedPairs pairs;
    // The realm of an Authorization header, which is no protocol parameter; the last one given.
    std::optional<std::string_view> realm;

private:
    // Protocol parameters are few and short: room for these at first, more when needed.
    static constexpr std::size_t kUsualPairs = 10;
    static constexpr std::size_t kUsualDecodedBytes = 1024;
    DecodedBytes _decoded;
};

// Parses a header value into `parameters`: the "OAuth" scheme in any letter case, then
// name="value" pairs separated by commas and optional spaces and tabs, each name and value
// percent-decoded once, realm left out of the pairs and kept apart. The views point into `value`,
// which must outlive them. Returns whether the scheme is OAuth (another scheme leaves `parameters`
// empty), or std::nullopt for an OAuth header that breaks the syntax: an unterminated quote, a
// missing comma or "=", a name that is no token, a bad escape in a name or a value, a control byte
// or a byte outside ASCII.
[[nodiscard]] std::optional<bool> parseAuthorizationHeader(std::string_view value,
                                                           ProtocolPairs& parameters);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_AUTHORIZATIONHEADERPARSER_H
