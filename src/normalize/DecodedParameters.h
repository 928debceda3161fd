// The parameters of RFC 5849 normalization (section 3.4.1.3.2), each name and value held once.
// A piece that encodes back to itself (upper-case escapes, each needed, no "+") is a view.
// Clients send nearly all pieces so; any other piece is decoded into this object's buffer.
// The encodings are written only when the base string is, never built.
#ifndef TQOAUTH_SRC_NORMALIZE_DECODEDPARAMETERS_H
#define TQOAUTH_SRC_NORMALIZE_DECODEDPARAMETERS_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "primitives/DecodedBytes.h"

namespace tqoauth::detail {

// A parameter's name and value, each decoded or, where the flag says so, in its encoding.
struct DecodedPair {
    std::string_view name;
    std::string_view value;
    bool nameIsEncoded = false;
    bool valueIsEncoded = false;
    // False only when name and value are both held encoded and hold no "%": then they are their
    // own encoding in the base string too, which writes them as they are.
    bool holdsEscapes = true;
};

// The parts of `piece` before and after its first "=": the whole piece and an empty value
// without one. Neither is decoded, nor marked as encoded.
[[nodiscard]] inline DecodedPair splitAtEquals(std::string_view piece) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return {piece, {}};
    return {piece.substr(0, equals), piece.substr(equals + 1)};
}
using DecodedPairs = std::vector<DecodedPair>;

// The pairs of one signature. The views of pieces added stay valid while the texts they come from
// do; decoded bytes live in this object, which therefore stays where it is made.
class DecodedParameters {
public:
    // Starts with `decodedPairs`, parameters already decoded (a name or value flagged as encoded
    // is taken to need no escaping, the others are checked), and room
    // for `morePairs` more; `formBytes` is the size of the form pieces to come, which bounds their
    // decoded bytes, so that these take one allocation.
    DecodedParameters(DecodedPairs decodedPairs, std::size_t morePairs, std::size_t formBytes);
    DecodedParameters(const DecodedParameters&) = delete;
    DecodedParameters& operator=(const DecodedParameters&) = delete;

    // The parameter of one application/x-www-form-urlencoded piece: split at its first "="
    // (none: the value is empty), "+" and %XX decoded. An empty piece carries no parameter. A
    // piece holding an escape that cannot be decoded ("%zz", a "%" at the end) is taken as
    // written rather than failing the signature.
    void addFormPiece(std::string_view piece);
    // The same for a piece that isCanonicalPiece refused, which is not checked again.
    void addNonCanonicalFormPiece(std::string_view piece);
    // One of the signer's own protocol parameters, "name=value" with the value not encoded,
    // split at its first "="; its name, a protocol name, needs no encoding, nor, when
    // `valueIsEncoded`, its value.
    void addOwnProtocolPiece(std::string_view piece, bool valueIsEncoded);

    // Sorts by encoded name, then encoded value, in byte order of the encodings.
    void sort();
    [[nodiscard]] const DecodedPairs& pairs() const { return _pairs; }

private:
    DecodedPairs _pairs;
    DecodedBytes _decoded;
    std::size_t _formBytes;
    std::size_t _expectedBytes;
};

// Whether `a` comes before `b`: by encoded name, then encoded value, in byte order.
[[nodiscard]] bool pairSortsBefore(const DecodedPair& a, const DecodedPair& b);

// The first eight bytes of the pair's encodings, name, a zero byte, value, zero-padded, as a
// big-endian number. Encodings hold no zero byte, so keys that differ order the pairs as
// pairSortsBefore does.
[[nodiscard]] std::uint64_t encodedPrefixKey(const DecodedPair& pair);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_NORMALIZE_DECODEDPARAMETERS_H
