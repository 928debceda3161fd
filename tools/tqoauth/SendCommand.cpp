#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "Commands.h"
#include "Errors.h"
#include "Explanation.h"
#include "Http.h"
#include "Printable.h"
#include "Progress.h"
#include "RequestOptions.h"
#include "TextCase.h"

namespace tqoauth::cli {
namespace {

struct SendOptions {
    RequestOptions request;
    bool include = false;
    bool verbose = false;
    std::optional<double> maxTime;  // absent: no limit
};

// libcurl counts the limit in whole milliseconds as a long; a day is far beyond any request.
constexpr double kShortestMaxTime = 0.001;
constexpr double kLongestMaxTime = 24 * 60 * 60;

// Refuses what cannot be a time limit. NaN compares false with every bound, so the range is
// checked for what holds rather than for what fails.
std::string checkMaxTime(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    const bool parsed = !text.empty() && *end == '\0';
    if (parsed && seconds >= kShortestMaxTime && seconds <= kLongestMaxTime) return {};
    return "--max-time takes seconds from 0.001 to 86400, not \"" + text + "\"";
}

struct TransferState {
    bool include = false;
    bool verbose = false;
    bool maskSignature = false;
    std::string location;
    ProgressBar progress;
};

// PLAINTEXT signatures are the secrets themselves; -v shows them masked.
std::string masked(std::string line) {
    const std::string entry = "oauth_signature=\"";
    const std::size_t start = line.find(entry);
    if (start == std::string::npos) return line;
    const std::size_t valueStart = start + entry.size();
    const std::size_t valueEnd = line.find('"', valueStart);
    if (valueEnd != std::string::npos) line.replace(valueStart, valueEnd - valueStart, "****");
    return line;
}

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* userData) {
    const auto& state = *static_cast<TransferState*>(userData);
    const char* prefix = type == CURLINFO_HEADER_OUT  ? "> "
                         : type == CURLINFO_HEADER_IN ? "< "
                         : type == CURLINFO_TEXT      ? "* "
                                                      : nullptr;
    if (prefix == nullptr) return 0;
    std::string_view block(data, size);
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        std::string line(block.substr(0, end));
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (state.maskSignature && type == CURLINFO_HEADER_OUT) line = masked(std::move(line));
        std::cerr << prefix << printable(line) << '\n';
    }
    return 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* userData) {
    auto& state = *static_cast<TransferState*>(userData);
    const std::string_view line(data, size * count);
    constexpr std::string_view kLocation = "location:";
    if (line.size() > kLocation.size()) {
        if (equalsIgnoringAsciiCase(line.substr(0, kLocation.size()), kLocation)) {
            std::string value(line.substr(kLocation.size()));
            value.erase(0, value.find_first_not_of(" \t"));
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
                value.pop_back();
            state.location = value;
        }
    }
    if (state.include) std::fwrite(data, size, count, stdout);
    return size * count;
}

// A short write makes libcurl stop the transfer with CURLE_WRITE_ERROR.
size_t onBody(char* data, size_t size, size_t count, void*) {
    return std::fwrite(data, size, count, stdout) * size;
}

int onProgress(void* userData, curl_off_t downloadTotal, curl_off_t downloaded,
               curl_off_t uploadTotal, curl_off_t uploaded) {
    static_cast<TransferState*>(userData)->progress.update(downloadTotal, downloaded, uploadTotal,
                                                           uploaded);
    return 0;
}

int runSend(const SendOptions& options) {
    const SignedRequest signed_ = signFromOptions(options.request, true);
    const URLRequest& request = *signed_.result.request;
    PreparedTransfer transfer(request, options.maxTime);
    if (options.verbose) {
        std::cerr << "* Normalization: " << normalizationName(signed_.normalization) << '\n';
        std::cerr << "* Signature base string: "
                  << signed_.result.signatureBaseString.value_or("(none)") << '\n';
    }
    CURL* curl = transfer.handle();
    TransferState state;
    state.include = options.include;
    state.verbose = options.verbose;
    state.maskSignature = signed_.signatureMethod == TQSignatureMethodPlainText;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    if (options.verbose) {
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &state);
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_WRITE_ERROR || std::fflush(stdout) != 0) {
        std::cerr << "tqoauth: cannot write the output: " << std::strerror(errno) << '\n';
        return kExitWriteError;
    }
    if (code != CURLE_OK) {
        std::cerr << "tqoauth: " << transfer.error(code) << '\n';
        return kExitNetworkError;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300) return kExitSuccess;
    if (status >= 300 && status < 400 && !state.location.empty()) {
        std::cerr << "tqoauth: server answered " << status << "; not following the redirect to "
                  << printable(state.location) << ", which needs a signature of its own\n";
    } else {
        std::cerr << "tqoauth: server answered HTTP " << status << '\n';
    }
    return kExitHttpFailure;
}

}  // namespace

CommandRunner addSendCommand(CLI::App& app) {
    auto options = std::make_shared<SendOptions>();
    CLI::App* command =
        app.add_subcommand("send", "Sign a request, send it, and print the response body");
    addRequestOptions(*command, options->request);
    command->add_flag("-i,--include", options->include,
                      "Print the status line and response headers");
    command->add_flag("-v,--verbose", options->verbose,
                      "Show the request sent and the signature base string on stderr");
    command->add_option("--max-time", options->maxTime, "Give up after this many seconds")
        ->check(CLI::Validator(checkMaxTime, "SECONDS"));
    return [options] { return runSend(*options); };
}

}  // namespace tqoauth::cli
