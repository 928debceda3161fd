/*
 * Splits a base string into method, URI and parameters, and records the first fault it meets
 * instead of throwing. The three parts are checked for strict percent-encoding before any of them
 * is decoded. The URI is read next, and the parameters only if it holds up, so the results are
 * complete only while the fault is empty.
 */
#include "diagnose/ReadBaseString.h"

#include <algorithm>
#include <array>

#include "diagnose/DifferenceText.h"
#include "normalize/Parameters.h"
#include "primitives/Ascii.h"
#include "primitives/FormDecoding.h"
#include "primitives/PercentEncoding.h"

namespace tqoauth::detail {
namespace {

// Why `part`, which begins at `offset` in the base string, is not percent-encoded as a base
// string's parts are; "" when it is.
std::string encodingFault(std::string_view part, std::size_t offset) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (isUnreserved(static_cast<unsigned char>(c))) continue;
        const std::string at = " at byte " + std::to_string(offset + i);
        if (c == ' ') return "a raw space" + at;
        if (c != '%') return "the raw " + quotedPart(part.substr(i, 1)) + at;
        // At the end of the part substr returns fewer than three bytes, so the size is tested
        // before the digits are read.
        const std::string_view escape = part.substr(i, 3);
        if (escape.size() < 3 || hexDigitValue(escape[1]) < 0 || hexDigitValue(escape[2]) < 0) {
            return "the bad escape " + quotedPart(escape) + at;
        }
        if (asciiUpper(escape[1]) != escape[1] || asciiUpper(escape[2]) != escape[2]) {
            return "the lower-case escape " + quotedPart(escape) + at;
        }
        // For example, %41 is 4 * 16 + 1 = 65, the letter A, which has to stand unescaped.
        if (isUnreserved((hexDigitValue(escape[1]) << 4) | hexDigitValue(escape[2]))) {
            return "the escape " + quotedPart(escape) + at + " of a character kept as it is";
        }
        // Skips the two hex digits; the loop's own step passes the "%".
        i += 2;
    }
    return "";
}

// `part` decoded; encodingFault accepted it, so every escape decodes.
std::string decodedPart(std::string_view part) { return percentDecoded(part, false).value_or(""); }

}  // namespace

ReadBaseString::ReadBaseString(std::string_view text) {
    const std::size_t firstAmpersand = text.find('&');
    const std::size_t secondAmpersand = text.find('&', firstAmpersand + 1);
    if (firstAmpersand == std::string_view::npos || secondAmpersand == std::string_view::npos ||
        text.find('&', secondAmpersand + 1) != std::string_view::npos) {
        const auto parts = std::count(text.begin(), text.end(), '&') + 1;
        _fault = "it has " + std::to_string(parts) + " parts separated by \"&\", not three";
        return;
    }
    // The offsets let a fault name its byte in the whole text. In GET&http%3A%2F%2Fh%2F&a%3D1 the
    // ampersands are at 3 and 21, so the parts begin at 0, 4 and 22.
    const std::array<std::size_t, 3> begins = {0, firstAmpersand + 1, secondAmpersand + 1};
    const std::array<std::string_view, 3> parts = {
        text.substr(0, firstAmpersand),
        text.substr(begins[1], secondAmpersand - begins[1]),
        text.substr(begins[2]),
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string fault = encodingFault(parts[i], begins[i]);
        if (!fault.empty()) {
            _fault = "it holds " + fault;
            return;
        }
    }
    _method = decodedPart(parts[0]);
    readURI(parts[1]);
    if (_fault.empty()) readParameters(parts[2]);
}

void ReadBaseString::readURI(std::string_view part) {
    const std::string uri = decodedPart(part);
    _url = URL::parse(uri);
    const std::optional<URLAccess::AuthorityParts> authority =
        _url ? URLAccess::authorityParts(*_url) : std::nullopt;
    // Only scheme, host, port and path are compared, so that nothing else may stand in the URI.
    if (authority) {
        const std::string rebuilt = std::string(authority->scheme) + "://" +
                                    std::string(authority->host) +
                                    (authority->port ? ":" + std::string(*authority->port) : "") +
                                    std::string(authority->path);
        if (rebuilt == uri) {
            _uri = *authority;
            return;
        }
    }
    _fault = "its URI " + quotedPart(uri) + " is not scheme://host[:port]/path alone";
}

void ReadBaseString::readParameters(std::string_view part) {
    _parametersText = decodedPart(part);
    // An empty third part is valid and means no parameters, not a fault.
    if (_parametersText.empty()) return;
    forEachPiece(_parametersText, [this](std::string_view piece) {
        // One layer of encoding is gone by now, but names and values keep their own: b%3D%253A has
        // become b=%3A, split into b and %3A.
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            if (_fault.empty()) _fault = "its parameter " + quotedPart(piece) + " has no \"=\"";
            return;
        }
        _parameters.push_back({piece.substr(0, equals), piece.substr(equals + 1), piece});
    });
    // The return above leaves only the callback, so pieces around a faulty one may have been
    // stored. Clearing them avoids handing out a partial list.
    if (!_fault.empty()) _parameters.clear();
}

}  // namespace tqoauth::detail
