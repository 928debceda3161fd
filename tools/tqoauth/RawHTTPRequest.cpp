/*
 * Parses the bytes of one HTTP/1.x request in a single pass: request line, header lines, then a
 * body by chunks or by Content-Length. A position moves forward from line to line, and a line
 * whose end is not there yet stops the reading as Incomplete with a reason. No state is kept
 * between calls, so a caller with more bytes passes the whole text again from its start. Malformed
 * input yields a fresh Refused reading that holds nothing but the reason.
 */
#include "RawHTTPRequest.h"

#include <limits>

#include "primitives/Ascii.h"

namespace tqoauth::cli {
namespace {

// One line of the head, without its CRLF or LF, and where the next one starts; absent while its
// end has not arrived.
struct Line {
    // A view into the caller's bytes, valid as long as they are.
    std::string_view text;
    std::size_t next;
};

// With "A\r\nB" and start 0 the text is "A" and next is 3; from 3 there is no LF, so the result is
// absent even though "B" is there. A start at the very end is absent too.
std::optional<Line> lineAt(std::string_view bytes, std::size_t start) {
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view text = bytes.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return Line{text, end + 1};
}

// Strips spaces and tabs at both ends; a text of nothing else gives an empty view.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

RawHTTPReading refused(std::string reason) {
    RawHTTPReading reading;
    reading.progress = RawHTTPProgress::Refused;
    reading.reason = std::move(reason);
    return reading;
}

// "METHOD TARGET HTTP/x.y" into `request`; false for any other line.
bool readRequestLine(std::string_view line, RawHTTPRequest& request) {
    const std::size_t firstSpace = line.find(' ');
    const std::size_t lastSpace = line.rfind(' ');
    // Equal positions mean a single space, hence no target. In "GET /a HTTP/1.1" the spaces are at
    // 3 and 6, so the target is the 6 - 3 - 1 = 2 characters from 4, "/a".
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace ||
        line.substr(lastSpace + 1).rfind("HTTP/", 0) != 0) {
        return false;
    }
    request.method = line.substr(0, firstSpace);
    request.target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    // Two spaces in a row leave an empty target or one with a space inside, and both are refused.
    return !request.method.empty() && !request.target.empty() &&
           request.target.find(' ') == std::string::npos;
}

// A number of decimal (base 10) or hexadecimal (base 16) digits, without a sign or spaces;
// absent for anything else or a number past std::size_t.
std::optional<std::size_t> parseSize(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    std::size_t value = 0;
    for (const char c : digits) {
        const int digit =
            base == 16 ? detail::hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        const auto unit = static_cast<std::size_t>(base);
        // Tests before multiplying, since std::size_t would wrap silently. With a largest value of
        // 255 and base 10, 25 followed by 5 passes as (255 - 5) / 10 = 25, while 25 followed by 6
        // fails as 249 / 10 = 24.
        if (value >
            (std::numeric_limits<std::size_t>::max() - static_cast<std::size_t>(digit)) / unit) {
            return std::nullopt;
        }
        value = value * unit + static_cast<std::size_t>(digit);
    }
    return value;
}

// The chunks from `start` decoded into `reading.request.body`.
void readChunks(std::string_view bytes, std::size_t start, RawHTTPReading& reading) {
    // Collected apart and moved into the reading at the end, so an Incomplete reading carries no
    // partial body.
    std::string body;
    std::size_t position = start;
    while (true) {
        const std::optional<Line> sizeLine = lineAt(bytes, position);
        if (!sizeLine) {
            reading.reason = "the chunked body has not ended";
            return;
        }
        // Drops a chunk extension: "1a;x=y" leaves "1a", which is 26 bytes. Without a semicolon,
        // find gives npos and substr keeps the whole line.
        const std::string_view sizeText =
            trimmed(sizeLine->text.substr(0, sizeLine->text.find(';')));
        const std::optional<std::size_t> size = parseSize(sizeText, 16);
        if (!size) {
            reading = refused("the chunk size \"" + std::string(sizeText) +
                              "\" is no hexadecimal number");
            return;
        }
        position = sizeLine->next;
        if (*size == 0) break;
        // Position is at most bytes.size() here, so the subtraction cannot wrap, whereas position
        // + *size could for a huge chunk size.
        if (bytes.size() - position < *size) {
            reading.reason = "a chunk of the body has not all arrived";
            return;
        }
        body.append(bytes.substr(position, *size));
        const std::optional<Line> end = lineAt(bytes, position + *size);
        if (!end) {
            reading.reason = "a chunk of the body has not ended";
            return;
        }
        position = end->next;
    }
    // Trailer fields, up to an empty line.
    while (true) {
        const std::optional<Line> trailer = lineAt(bytes, position);
        if (!trailer) {
            reading.reason = "the chunked body's last line has not arrived";
            return;
        }
        position = trailer->next;
        if (trailer->text.empty()) break;
    }
    reading.request.body = std::move(body);
    reading.progress = RawHTTPProgress::Complete;
}

}  // namespace

// Walks the fields in their order; a field with an empty value still gives a present, empty text.
Text headerValue(const RawHTTPRequest& request, std::string_view name) {
    Text joined;
    for (const auto& [fieldName, value] : request.headers) {
        if (!detail::equalsIgnoringAsciiCase(fieldName, name)) continue;
        joined = joined ? *joined + ", " + value : value;
    }
    return joined;
}

RawHTTPReading readRawHTTPRequest(std::string_view bytes) {
    RawHTTPReading reading;
    const std::optional<Line> requestLine = lineAt(bytes, 0);
    if (!requestLine) {
        reading.reason = "the request line has not ended";
        return reading;
    }
    if (!readRequestLine(requestLine->text, reading.request)) {
        return refused("the first line is no request line (METHOD TARGET HTTP/1.1)");
    }
    std::size_t position = requestLine->next;
    std::size_t lineNumber = 1;
    while (true) {
        const std::optional<Line> line = lineAt(bytes, position);
        if (!line) {
            reading.reason = "the header lines have not ended with an empty line";
            return reading;
        }
        position = line->next;
        ++lineNumber;
        if (line->text.empty()) break;
        const std::size_t colon = line->text.find(':');
        const std::string_view name = line->text.substr(0, colon);
        // A name holds no blank: a line that starts with one continues the line before
        // (obsolete folding), which the header then lacks.
        if (colon == std::string_view::npos || name.empty() ||
            name.find_first_of(" \t") != std::string_view::npos) {
            return refused("line " + std::to_string(lineNumber) +
                           " is no header line (name: value)");
        }
        reading.request.headers.emplace_back(name, trimmed(line->text.substr(colon + 1)));
    }
    // Position is now just past the empty line, where the body starts.
    reading.headSize = position;

    // Looked at before Content-Length: a chunked request returns from here with contentLength
    // absent, whatever its Content-Length says.
    if (const Text coding = headerValue(reading.request, "Transfer-Encoding")) {
        if (!detail::equalsIgnoringAsciiCase(*coding, "chunked")) {
            return refused("the transfer coding \"" + *coding +
                           "\" is not decoded here: only chunked is");
        }
        readChunks(bytes, position, reading);
        return reading;
    }
    if (const Text length = headerValue(reading.request, "Content-Length")) {
        // Repeated fields arrive joined, so two lengths of 5 read "5, 5" and are refused as not
        // one number.
        reading.contentLength = parseSize(*length, 10);
        if (!reading.contentLength) {
            return refused("the Content-Length \"" + *length + "\" is not one number");
        }
        if (bytes.size() - position < *reading.contentLength) {
            reading.reason = "the body is shorter than its Content-Length of " + *length;
            return reading;
        }
        // A Content-Length of 0 gives a body that is present and empty, unlike a request without
        // the field.
        reading.request.body = std::string(bytes.substr(position, *reading.contentLength));
    }
    reading.progress = RawHTTPProgress::Complete;
    return reading;
}

}  // namespace tqoauth::cli
