/*
 * Wraps OpenSSL's block encoder and decoder, whose lengths are ints, behind size_t and
 * std::string. Appending sizes the output up front through base64Size and then writes in place;
 * decoding writes into room for whole groups and cuts off what the padding added.
 */
#include "primitives/Base64.h"

#include <openssl/evp.h>

#include "primitives/SizeArithmetic.h"

namespace tqoauth::detail {
namespace {

// EVP_EncodeBlock counts in int; larger inputs go through in chunks of whole 3-byte groups.
constexpr std::size_t kChunkSize = std::size_t{3} << 20;

}  // namespace

// A started group counts in full: 4 bytes give 1 + 1 = 2 groups, so 8 characters.
std::size_t base64Size(std::size_t size) { return checkedProduct(size / 3 + (size % 3 != 0), 4); }

std::size_t writeBase64(char* out, const unsigned char* bytes, std::size_t size) {
    return static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), bytes, static_cast<int>(size)));
}

void appendBase64(std::string& out, const unsigned char* bytes, std::size_t size) {
    std::size_t start = out.size();
    // EVP_EncodeBlock writes a NUL after the text.
    out.resize(checkedSum(start, checkedSum(base64Size(size), 1)));
    // Only the last chunk can end in a partial group, so no "=" lands in the middle of the text.
    // Each chunk's NUL is overwritten by the next chunk, and the final resize drops the last one.
    while (size > 0) {
        const std::size_t chunk = size < kChunkSize ? size : kChunkSize;
        start += static_cast<std::size_t>(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(&out[start]), bytes, static_cast<int>(chunk)));
        bytes += chunk;
        size -= chunk;
    }
    out.resize(start);
}

std::optional<std::string> decodedBase64(std::string_view text) {
    // The limit of 2^30 keeps the length within int for the decoder.
    if (text.empty() || text.size() % 4 != 0 || text.size() > (std::size_t{1} << 30)) {
        return std::nullopt;
    }
    std::string bytes(text.size() / 4 * 3, '\0');
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
    if (size < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    // "TQ==" decodes to 3 bytes; less 2 for the padding, 1 is left.
    bytes.resize(static_cast<std::size_t>(size) - padding);
    return bytes;
}

}  // namespace tqoauth::detail
