#include "normalize/BaseString.h"

#include <algorithm>
#include <array>

#include "primitives/PercentEncoding.h"
#include "primitives/SizeArithmetic.h"
#include "request/URLAccess.h"

namespace tqoauth::detail {
namespace {

constexpr std::string_view kEncodedAmpersand = "%26";
constexpr std::string_view kEncodedEquals = "%3D";

// Writes the base string's parts in order to a writer with raw() and encoded().
template <typename Writer>
void writeBaseString(Writer& writer, const BaseStringParts& parts) {
    writer.raw(parts.method);
    writer.raw("&");
    writer.encoded(parts.baseURI);
    writer.raw("&");
    writer.encodedJoined(parts.pieces);
    writer.encodedPairs(parts.pairs);
}

// Writes "name=value" for each pair, "&" between, encoded once more: a decoded text is encoded
// twice, one held in its encoding once. The writer has encodedPart(), which may gather texts
// before encoding them, twiceEncoded(), and asWritten() for text already in its final form.
template <typename Writer>
void writeEncodedPairs(Writer& writer, const MergedPairs& pairs) {
    const auto write = [&writer](std::string_view text, bool isEncoded) {
        if (isEncoded) {
            writer.encodedPart(text);
        } else {
            writer.twiceEncoded(text);
        }
    };
    bool first = true;
    const auto writeBodyPiece = [&writer, &first](std::string_view piece) {
        // A canonical piece, "name=value" in its encoding, is its pair as written; one without
        // "=" stands for an empty value.
        if (!first) writer.encodedPart("&");
        first = false;
        writer.encodedPart(piece);
        if (piece.find('=') == std::string_view::npos) writer.encodedPart("=");
    };
    pairs.forEach(
        [&](const DecodedPair& pair) {
            if (!pair.holdsEscapes) {
                // Its own encoding: written as it is, with "=" and "&" in their encodings.
                if (!first) writer.asWritten(kEncodedAmpersand);
                first = false;
                writer.asWritten(pair.name);
                writer.asWritten(kEncodedEquals);
                writer.asWritten(pair.value);
                return;
            }
            if (!first) writer.encodedPart("&");
            first = false;
            write(pair.name, pair.nameIsEncoded);
            writer.encodedPart("=");
            write(pair.value, pair.valueIsEncoded);
        },
        writeBodyPiece);
}

// The sinks a base string is written to: a text, or the MAC that signs it.
class StringWriter {
public:
    explicit StringWriter(std::string& out) : _out(out) {}
    void raw(std::string_view text) { _out += text; }
    void encoded(std::string_view text) { appendPercentEncoded(_out, text); }
    void encodedJoined(const MergedPieces& pieces) {
        bool first = true;
        pieces.forEach([this, &first](std::string_view piece) {
            if (!first) _out += kEncodedAmpersand;
            first = false;
            appendPercentEncoded(_out, piece);
        });
    }
    void twiceEncoded(std::string_view text) {
        const std::size_t start = _out.size();
        _out.resize(checkedSum(start, twicePercentEncodedSize(text) + kPercentEncodingSlack));
        _out.resize(static_cast<std::size_t>(writeTwicePercentEncoded(_out.data() + start, text) -
                                             _out.data()));
    }
    void encodedPart(std::string_view text) { appendPercentEncoded(_out, text); }
    void asWritten(std::string_view text) { _out += text; }
    void encodedPairs(const MergedPairs& pairs) { writeEncodedPairs(*this, pairs); }

private:
    std::string& _out;
};

// Feeds a sink with update() (an HMAC, an RSA signature) in chunks.
template <typename Sink>
class StreamWriter {
public:
    explicit StreamWriter(Sink& sink) : _sink(sink) {}
    ~StreamWriter() { flush(); }
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    void raw(std::string_view text) {
        if (text.size() > kCapacity - _used) flush();
        if (text.size() > kCapacity) {
            _sink.update(text);
            return;
        }
        std::copy(text.begin(), text.end(), _buffer.data() + _used);
        _used += text.size();
    }

    void encoded(std::string_view text) { write<3>(text, writePercentEncoded); }
    void encodedPart(std::string_view text) { stage(text); }
    // After the staged parts, which are encoded first.
    void asWritten(std::string_view text) {
        if (_staged != 0) encodeStaged();
        raw(text);
    }
    void twiceEncoded(std::string_view text) {
        encodeStaged();
        write<5>(text, writeTwicePercentEncoded);
    }
    void encodedPairs(const MergedPairs& pairs) {
        writeEncodedPairs(*this, pairs);
        encodeStaged();
    }

    // The pieces joined with "&" and encoded. They are gathered in a staging buffer first, so
    // that thousands of short pieces are encoded in a few long runs rather than one by one.
    void encodedJoined(const MergedPieces& pieces) {
        bool first = true;
        pieces.forEach([this, &first](std::string_view piece) {
            if (!first) stage("&");
            first = false;
            stage(piece);
        });
        encodeStaged();
    }

private:
    // Writes `text` through `encode`, which turns every input byte into at most `kExpansion`
    // output bytes.
    template <std::size_t kExpansion, typename Encode>
    void write(std::string_view text, Encode encode) {
        while (!text.empty()) {
            std::size_t room = (kCapacity - _used) / kExpansion;
            if (room == 0) {
                flush();
                room = kCapacity / kExpansion;
            }
            const std::string_view chunk = text.substr(0, room);
            _used =
                static_cast<std::size_t>(encode(_buffer.data() + _used, chunk) - _buffer.data());
            text.remove_prefix(chunk.size());
        }
    }

    void flush() {
        _sink.update(std::string_view(_buffer.data(), _used));
        _used = 0;
    }

    void stage(std::string_view text) {
        while (!text.empty()) {
            const std::size_t count = std::min(text.size(), kStagingCapacity - _staged);
            std::copy_n(text.data(), count, _staging.data() + _staged);
            _staged += count;
            text.remove_prefix(count);
            if (_staged == kStagingCapacity) encodeStaged();
        }
    }

    void encodeStaged() {
        encoded(std::string_view(_staging.data(), _staged));
        _staged = 0;
    }

    static constexpr std::size_t kCapacity = std::size_t{16} * 1024;
    static constexpr std::size_t kStagingCapacity = std::size_t{4} * 1024;
    Sink& _sink;
    std::array<char, kCapacity + kPercentEncodingSlack> _buffer;
    std::size_t _used = 0;
    std::array<char, kStagingCapacity> _staging;
    std::size_t _staged = 0;
};

std::size_t baseStringSize(const BaseStringParts& parts) {
    std::size_t size = checkedSum(parts.method.size() + 2, percentEncodedSize(parts.baseURI));
    if (parts.pieces.size() != 0) {
        size = checkedSum(size, checkedProduct(kEncodedAmpersand.size(), parts.pieces.size() - 1));
    }
    parts.pieces.forEach(
        [&size](std::string_view piece) { size = checkedSum(size, percentEncodedSize(piece)); });
    if (parts.pairs.size() != 0) {
        size = checkedSum(size, checkedProduct(kEncodedAmpersand.size() + kEncodedEquals.size(),
                                               parts.pairs.size()));
    }
    parts.pairs.forEach([&size](const DecodedPair& pair) {
        for (const auto& [text, isEncoded] : {std::pair(pair.name, pair.nameIsEncoded),
                                              std::pair(pair.value, pair.valueIsEncoded)}) {
            size = checkedSum(size,
                              isEncoded ? percentEncodedSize(text) : twicePercentEncodedSize(text));
        }
    });
    return size;
}

}  // namespace

std::string_view baseURL(const URL& url) { return URLAccess::withoutQueryAndFragment(url); }

std::string signatureBaseString(const BaseStringParts& parts) {
    std::string text;
    text.reserve(checkedSum(baseStringSize(parts), kPercentEncodingSlack));
    StringWriter writer(text);
    writeBaseString(writer, parts);
    return text;
}

std::optional<Digest> hmacOfBaseString(DigestAlgorithm algorithm, std::string_view key,
                                       const BaseStringParts& parts, std::string& failure) {
    HMAC hmac(algorithm, key);
    {
        StreamWriter<HMAC> writer(hmac);
        writeBaseString(writer, parts);
    }
    std::optional<Digest> digest = hmac.finish();
    if (!digest) failure = hmac.failure();
    return digest;
}

std::optional<std::string> rsaSignatureOfBaseString(const RSAKey& key, DigestAlgorithm algorithm,
                                                    const BaseStringParts& parts,
                                                    std::string& failure) {
    RSASignature signature(key, algorithm);
    {
        StreamWriter<RSASignature> writer(signature);
        writeBaseString(writer, parts);
    }
    std::optional<std::string> bytes = signature.finish();
    if (!bytes) failure = signature.failure();
    return bytes;
}

}  // namespace tqoauth::detail
