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

bool holdsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isHttpURL(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = text.substr(0, colon);
    return equalsIgnoringAsciiCase(scheme, "http") || equalsIgnoringAsciiCase(scheme, "https");
}

// libcurl writes method and header fields to the wire verbatim, so anything that could end a
// line there is refused rather than sent.
void checkWireSafety(const URLRequest& request) {
    if (request.method().empty() ||
        request.method().find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string::npos) {
        throw BadInput("method \"" + request.method() + "\" cannot be sent");
    }
    for (const auto& [name, value] : request.headerFields()) {
        if (holdsLineBreakOrNul(name) || holdsLineBreakOrNul(value)) {
            throw BadInput("header " + name + " holds CR, LF or NUL and cannot be sent");
        }
    }
}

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
        std::cerr << prefix << line << '\n';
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

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The header fields of the request, and empty entries that stop libcurl from adding Accept,
// Expect or Content-Type fields of its own that were never signed.
std::unique_ptr<curl_slist, CurlDeleter> headerList(const URLRequest& request) {
    std::unique_ptr<curl_slist, CurlDeleter> list;
    const auto append = [&list](const std::string& line) {
        // The head stays the same once the list exists.
        curl_slist* head = curl_slist_append(list.get(), line.c_str());
        if (head == nullptr) throw std::bad_alloc();
        if (!list) list.reset(head);
    };
    for (const auto& [name, value] : request.headerFields()) {
        // "Name;" is libcurl's way of sending a field with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    for (const char* name : {"Accept", "Expect", "Content-Type"}) {
        if (!request.headerField(name)) append(std::string(name) + ":");
    }
    return list;
}

void setMethodAndBody(CURL* curl, const URLRequest& request) {
    const std::string& method = request.method();
    if (request.body()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body()->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body()->data());
        if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        // A custom HEAD would make libcurl wait for a body that never comes.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

int runSend(const SendOptions& options) {
    const SignedRequest signed_ = signFromOptions(options.request, true);
    const URLRequest& request = *signed_.result.request;
    if (!isHttpURL(request.url()->absoluteText())) {
        throw BadInput("send needs an absolute http or https URL: " +
                       request.url()->absoluteText());
    }
    checkWireSafety(request);
    // The user information stays out of what libcurl sees, so that it never becomes Basic
    // credentials: the OAuth header is the only authorization sent.
    const std::optional<URL> url = request.url()->withoutUserInfo();
    if (!url) throw BadInput("not a valid URL: " + request.url()->absoluteText());
    if (options.verbose) {
        std::cerr << "* Normalization: " << normalizationName(signed_.normalization) << '\n';
        std::cerr << "* Signature base string: "
                  << signed_.result.signatureBaseString.value_or("(none)") << '\n';
    }

    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) throw std::bad_alloc();
    CURL* curl = handle.get();
    TransferState state;
    state.include = options.include;
    state.verbose = options.verbose;
    state.maskSignature = signed_.signatureMethod == TQSignatureMethodPlainText;
    char errorText[CURL_ERROR_SIZE] = "";

    curl_easy_setopt(curl, CURLOPT_URL, url->absoluteText().c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    setMethodAndBody(curl, request);
    const auto headers = headerList(request);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    if (options.maxTime) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(*options.maxTime * 1000));
    }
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
        std::cerr << "tqoauth: " << (errorText[0] != '\0' ? errorText : curl_easy_strerror(code))
                  << '\n';
        return kExitNetworkError;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300) return kExitSuccess;
    if (status >= 300 && status < 400 && !state.location.empty()) {
        std::cerr << "tqoauth: server answered " << status << "; not following the redirect to "
                  << state.location << ", which needs a signature of its own\n";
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
