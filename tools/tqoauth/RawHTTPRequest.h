// An HTTP/1.x request as it went over the wire: a request line, header lines and a body, as
// captured with `nc -l` or copied from a proxy's log.
#ifndef TQOAUTH_TOOLS_RAWHTTPREQUEST_H
#define TQOAUTH_TOOLS_RAWHTTPREQUEST_H

#include <tqoauth/Types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqoauth::cli {

struct RawHTTPRequest {
    std::string method;
    std::string target;  // as sent: "/photos?size=original" or "http://host/photos"
    std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
    Data body;  // decoded when it came chunked; absent without Content-Length or chunks
};

// How far the bytes of a request go.
enum class RawHTTPProgress { Complete, Incomplete, Refused };

struct RawHTTPReading {
    RawHTTPProgress progress = RawHTTPProgress::Incomplete;
    RawHTTPRequest request;  // when Complete
    std::string reason;      // when Refused: why, in a phrase; when Incomplete: what is missing
    // The size of the head (request line, header lines and the empty line after them) once it
    // is whole; 0 before.
    std::size_t headSize = 0;
    // The body's size that Content-Length announces; absent without it (or before the head is
    // whole).
    std::optional<std::size_t> contentLength;
};

// Reads the request at the start of `bytes`. Lines end in CRLF or LF. The body is the
// Content-Length bytes after the head, or the chunks of `Transfer-Encoding: chunked` decoded
// (chunk extensions and trailers skipped); without either there is none. Incomplete while the
// head, the announced length or the last chunk has not all arrived. Refused, with the reason,
// for a request line that is not "METHOD TARGET HTTP/x.y", a header line that is not
// "name: value" (a folded line included), a Content-Length that is not one number, another
// transfer coding than chunked, and a chunk size that is no hexadecimal number. Bytes after the
// request are left alone.
[[nodiscard]] RawHTTPReading readRawHTTPRequest(std::string_view bytes);

// The joined values of the header `name` (any letter case), ", " between them as HTTP joins
// repeated fields; absent when the request has none.
[[nodiscard]] Text headerValue(const RawHTTPRequest& request, std::string_view name);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_RAWHTTPREQUEST_H
