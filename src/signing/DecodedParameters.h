// The parameters of RFC 5849 normalization (section 3.4.1.3.2) kept decoded: each name and value
// once, as a view into the request where it holds no escape and into a buffer of decoded bytes
// where it does. Their encoding is written only as the base string is, never built.
#ifndef TQOAUTH_SRC_SIGNING_DECODEDPARAMETERS_H
#define TQOAUTH_SRC_SIGNING_DECODEDPARAMETERS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "primitives/DecodedBytes.h"

namespace tqoauth::detail {

// A parameter's name and value, both decoded.
struct DecodedPair {
    std::string_view name;
    std::string_view value;
};
using DecodedPairs = std::vector<DecodedPair>;

// The pairs of one signature. The views of pieces added stay valid while the texts they come from
// do; decoded bytes live in this object, which therefore stays where it is made.
class DecodedParameters {
public:
    // `expectedPairs` reserves room; `formBytes` is the size of the form pieces to come, which
    // bounds their decoded bytes, so that these take one allocation.
    DecodedParameters(std::size_t expectedPairs, std::size_t formBytes);
    DecodedParameters(const DecodedParameters&) = delete;
    DecodedParameters& operator=(const DecodedParameters&) = delete;

    // The parameter of one application/x-www-form-urlencoded piece: split at its first "="
    // (none: the value is empty), "+" and %XX decoded. An empty piece carries no parameter. A
    // piece holding an escape that cannot be decoded ("%zz", a "%" at the end) is taken as
    // written rather than failing the signature.
    void addFormPiece(std::string_view piece);
    // A parameter "name=value" that is not encoded, split at its first "=".
    void addUnencodedPiece(std::string_view piece);
    // A parameter already decoded.
    void addPair(std::string_view name, std::string_view value);

    // Sorts by encoded name, then encoded value, in byte order of the encodings.
    void sort();
    [[nodiscard]] const DecodedPairs& pairs() const { return _pairs; }

private:
    DecodedPairs _pairs;
    DecodedBytes _decoded;
    std::size_t _expectedBytes;
};

// The pairs encoded and joined: "name=value" with "&" between.
[[nodiscard]] std::string joinedEncodedPairs(const DecodedPairs& pairs);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_DECODEDPARAMETERS_H
