#include "Http.h"

#include <cstdlib>

#include "Errors.h"
#include "Printable.h"

namespace tqoauth::cli {
namespace {

// libcurl counts the limit in whole milliseconds as a long; a day is far beyond any request.
constexpr double kShortestMaxTime = 0.001;
constexpr double kLongestMaxTime = 24 * 60 * 60;

}  // namespace

// NaN compares false with every bound, so the range is checked for what holds rather than for
// what fails.
std::string checkMaxTime(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    const bool parsed = !text.empty() && *end == '\0';
    if (parsed && seconds >= kShortestMaxTime && seconds <= kLongestMaxTime) return {};
    return "takes seconds from 0.001 to 86400, not \"" + printable(text) + "\"";
}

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
    if (fetched.unsendable) throw BadInput(fetched.error);
    if (!fetched.response) throw NetworkError(fetched.error);
    return fetched;
}

}  // namespace tqoauth::cli
