// The command's side of sending: --max-time, the errors of a request that cannot be sent or
// gets no answer, over the transfer code it shares with libtqoauth-session, and what -v shows.
#ifndef TQOAUTH_TOOLS_HTTP_H
#define TQOAUTH_TOOLS_HTTP_H

#include <tqoauth/tqoauth.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "session/HTTPTransfer.h"

namespace tqoauth::cli {

// Why `text` is no time limit for --max-time (a finite number of seconds from 0.001 to a
// day); empty when it is one. For CLI11's check().
[[nodiscard]] std::string checkMaxTime(const std::string& text);

// --max-time as libcurl counts it, in whole milliseconds; absent: no limit.
[[nodiscard]] std::optional<std::chrono::milliseconds> maxTimeMilliseconds(
    std::optional<double> seconds);

// A libcurl handle set up to send `request` as signed (see detail::PreparedTransfer). Throws
// BadInput, with the reason, for a request that cannot be sent so.
[[nodiscard]] std::unique_ptr<detail::PreparedTransfer> prepareTransfer(
    const URLRequest& request, const detail::TransferSettings& settings);

// Sends `request` and collects the answer, reading at most `largestBody` bytes of its body
// (detail::fetch); the answer is always there. Throws BadInput for a request that cannot be
// sent as signed and NetworkError when no answer came.
[[nodiscard]] detail::FetchedResponse fetchAnswer(const URLRequest& request,
                                                  const detail::TransferSettings& settings,
                                                  std::size_t largestBody);

// One line of -v on stderr after `prefix` ("> " sent, "< " received, "* " a note), control
// bytes escaped. With `maskSignature` (PLAINTEXT, whose signature is the secrets themselves),
// an oauth_signature="..." in it is shown as ****.
void traceLine(std::string_view prefix, std::string line, bool maskSignature);

// The first lines of -v: the normalization and the signature base string ("(none)" when the
// result has none).
void traceSigning(TQParameterNormalization normalization, const TQSigningResult& result);

// -v for a request sent whole: its method and URL and its header fields, then the answer's
// status and header fields; its body is not shown. `maskSignature` as for traceLine.
void traceExchange(const URLRequest& request, const TQHTTPResponse& response, bool maskSignature);

// No answer from the server: exit status 3.
class NetworkError : public std::runtime_error {
public:
    explicit NetworkError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_HTTP_H
