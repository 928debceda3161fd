/*
 * Wraps the shared transfer code for the command: it checks and converts the time limit, turns
 * failed transfers into exceptions, and writes the trace to stderr. prepareTransfer and
 * fetchAnswer translate a reported error into BadInput or NetworkError, so their callers get a
 * usable result or an exception. The exchange trace goes through traceLine, which masks a
 * signature if asked and then escapes the line. traceSigning writes its two lines directly.
 */
#include "Http.h"

#include <cstdlib>
#include <iostream>

#include "Errors.h"
#include "Explanation.h"
#include "Printable.h"

namespace tqoauth::cli {
namespace {

// libcurl counts the limit in whole milliseconds as a long; a day is far beyond any request.
constexpr double kShortestMaxTime = 0.001;
constexpr double kLongestMaxTime = 24 * 60 * 60;

// The value of an oauth_signature="..." written as ****.
std::string masked(std::string line) {
    // The =" is part of the search text so that oauth_signature_method="PLAINTEXT" does not match.
    // For example, oauth_signature="abc%26def" becomes oauth_signature="****".
    const std::string entry = "oauth_signature=\"";
    const std::size_t start = line.find(entry);
    if (start == std::string::npos) return line;
    const std::size_t valueStart = start + entry.size();
    const std::size_t valueEnd = line.find('"', valueStart);
    if (valueEnd != std::string::npos) line.replace(valueStart, valueEnd - valueStart, "****");
    return line;
}

}  // namespace

// NaN compares false with every bound, so the range is checked for what holds rather than for
// what fails.
std::string checkMaxTime(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "5s" leaves end at the "s" and is
    // refused. Empty text also leaves end at a terminating zero, hence the separate test.
    const bool parsed = !text.empty() && *end == '\0';
    if (parsed && seconds >= kShortestMaxTime && seconds <= kLongestMaxTime) return {};
    return "takes seconds from 0.001 to 86400, not \"" + printable(text) + "\"";
}

// Expects a value that passed checkMaxTime. 1.5 gives 1500 and the shortest limit, 0.001, gives 1;
// anything smaller would truncate to 0, which libcurl takes as no limit at all. The longest gives
// 86400000, which fits even a 32-bit long.
std::optional<std::chrono::milliseconds> maxTimeMilliseconds(std::optional<double> seconds) {
    if (!seconds) return std::nullopt;
    // Truncated, as a part of a millisecond is no time libcurl can wait.
    return std::chrono::milliseconds(static_cast<long>(*seconds * 1000));
}

std::unique_ptr<detail::PreparedTransfer> prepareTransfer(
    const URLRequest& request, const detail::TransferSettings& settings) {
    std::string error;
    std::unique_ptr<detail::PreparedTransfer> transfer =
        detail::PreparedTransfer::prepare(request, settings, error);
    if (!transfer) throw BadInput(error);
    return transfer;
}

detail::FetchedResponse fetchAnswer(const URLRequest& request,
                                    const detail::TransferSettings& settings,
                                    std::size_t largestBody) {
    detail::FetchedResponse fetched = detail::fetch(request, settings, largestBody);
    // Tested before the missing answer, so that a request that cannot be sent is reported as bad
    // input (status 2) and not as a network error (status 3).
    if (fetched.unsendable) throw BadInput(fetched.error);
    if (!fetched.response) throw NetworkError(fetched.error);
    return fetched;
}

void traceLine(std::string_view prefix, std::string line, bool maskSignature) {
    if (maskSignature) line = masked(std::move(line));
    std::cerr << prefix << printable(line) << '\n';
}

void traceSigning(TQParameterNormalization normalization, const TQSigningResult& result) {
    std::cerr << "* Normalization: " << normalizationName(normalization) << '\n';
    std::cerr << "* Signature base string: " << result.signatureBaseString.value_or("(none)")
              << '\n';
}

void traceExchange(const URLRequest& request, const TQHTTPResponse& response, bool maskSignature) {
    // A user name and password in the URL are kept out of the trace.
    const std::optional<URL> url = request.url() ? request.url()->withoutUserInfo() : std::nullopt;
    traceLine("> ", request.method() + " " + (url ? url->absoluteText() : std::string()), false);
    for (const auto& [name, value] : request.headerFields()) {
        traceLine("> ", name + ": " + value, maskSignature);
    }
    traceLine("< ", "HTTP " + std::to_string(response.status), false);
    for (const auto& [name, value] : response.headers) traceLine("< ", name + ": " + value, false);
}

}  // namespace tqoauth::cli
