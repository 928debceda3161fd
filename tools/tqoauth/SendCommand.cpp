/*
 * Signs the request the options describe, sends it through libcurl and turns the response into
 * output and an exit code. addSendCommand binds the options to the parser and returns a closure
 * that calls runSend, which signs, sets up one easy handle and performs the transfer. The
 * callbacks run inside curl_easy_perform and leave their findings in a TransferState and a
 * BodySink on runSend's stack. Once it returns, runSend reads those for the JSON document, the
 * redirect notice and the clock notes. Both objects must therefore outlive the transfer.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ClockSkew.h"
#include "Commands.h"
#include "Errors.h"
#include "Http.h"
#include "Printable.h"
#include "Progress.h"
#include "RequestOptions.h"
#include "TextCase.h"

namespace tqoauth::cli {
namespace {

// CLI11 writes into these fields while parsing, so the object has to keep one address from
// registration to the run. The Option pointers tell an option given with an empty value from one
// left out.
struct SendOptions {
    RequestOptions request;
    bool include = false;
    bool verbose = false;
    std::optional<double> maxTime;  // absent: no limit
    std::string output;
    CLI::Option* outputOption = nullptr;
    bool silent = false;
    bool insecure = false;
    std::string caCertificates;
    CLI::Option* caCertificatesOption = nullptr;
    bool fail = false;
    std::string userAgent = "tqoauth/" TQOAUTH_VERSION;
    bool json = false;
};

// Filled by the header and progress callbacks during the transfer; the debug callback only reads
// it.
struct TransferState {
    bool include = false;
    bool verbose = false;
    // Set for PLAINTEXT, where the oauth_signature is the secrets themselves and must not appear
    // in a trace.
    bool maskSignature = false;
    std::string location;
    std::vector<std::pair<std::string, std::string>> headers;  // of the last response
    ProgressBar progress;
};

// libcurl hands over blocks that are not NUL-terminated and may hold several header lines, so the
// block is cut at each line feed and traced line by line, without carriage returns or blank lines.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* userData) {
    const auto& state = *static_cast<TransferState*>(userData);
    const char* prefix = type == CURLINFO_HEADER_OUT  ? "> "
                         : type == CURLINFO_HEADER_IN ? "< "
                         : type == CURLINFO_TEXT      ? "* "
                                                      : nullptr;
    // Body and TLS bytes get no prefix and stay out of the trace.
    if (prefix == nullptr) return 0;
    std::string_view block(data, size);
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        std::string line(block.substr(0, end));
        // Without a final line feed, find gives npos: the line is the whole rest, and emptying the
        // block ends the loop.
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        traceLine(prefix, std::move(line), state.maskSignature && type == CURLINFO_HEADER_OUT);
    }
    return 0;
}

// libcurl calls this once per complete header line, the status line and the closing blank line
// included. Returning anything but size * count would abort the transfer.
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
    // An interim answer such as 100 Continue has a header block of its own; clearing here leaves
    // the final response's headers for the JSON output and clockNotes.
    if (line.rfind("HTTP/", 0) == 0) state.headers.clear();  // a new response begins
    // The first colon splits name from value, so "Date: Tue, 01 Jan 2030 08:00:00 GMT" gives
    // "Date" and a value that keeps its later colons. Status and blank lines normally have none
    // and are not stored.
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string value(line.substr(colon + 1));
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        state.headers.emplace_back(std::string(line.substr(0, colon)), std::move(value));
    }
    if (state.include) std::fwrite(data, size, count, stdout);
    return size * count;
}

// The start of a body that a refusal's explanation reads (clockNotes); a provider's problem
// report is a line or two.
constexpr std::size_t kExplainedBodyBytes = 4096;

// Where the response body goes: a file (-o), standard output, or memory for --json; its start
// is also kept for the explanation of a refusal. A short write makes libcurl stop the transfer
// with CURLE_WRITE_ERROR.
struct BodySink {
    std::FILE* file = stdout;
    // When set, it takes the body instead of file, and the whole body is held in memory.
    std::string* collected = nullptr;
    std::string start;
};

size_t onBody(char* data, size_t size, size_t count, void* userData) {
    auto& sink = *static_cast<BodySink*>(userData);
    // start never grows past the limit, so the subtraction cannot wrap: with 4000 bytes kept and
    // 1000 arriving, min(1000, 96) takes 96, and later calls take 0.
    const std::size_t kept = std::min(size * count, kExplainedBodyBytes - sink.start.size());
    sink.start.append(data, kept);
    if (sink.collected != nullptr) {
        sink.collected->append(data, size * count);
        return size * count;
    }
    // fwrite counts items, hence the multiplication to report bytes; a smaller number than was
    // delivered is what stops the transfer.
    return std::fwrite(data, size, count, sink.file) * size;
}

// The multipart parts of -F; a part "name=@FILE" is the file's content under its name.
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// The caller owns the result and must keep it until the transfer is over, because CURLOPT_MIMEPOST
// stores the pointer without copying the parts. An exception on the way frees the parts already
// added.
std::unique_ptr<curl_mime, MimeDeleter> mimeParts(CURL* curl,
                                                  const std::vector<std::string>& parts) {
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(curl));
    if (!mime) throw std::bad_alloc();
    for (const std::string& part : parts) {
        // Splits at the first equals sign: "a=b=c" is the part "a" with the value "b=c".
        const std::size_t equals = part.find('=');
        curl_mimepart* field = curl_mime_addpart(mime.get());
        if (field == nullptr) throw std::bad_alloc();
        curl_mime_name(field, part.substr(0, equals).c_str());
        const std::string value = part.substr(equals + 1);
        if (!value.empty() && value[0] == '@') {
            const std::string path = value.substr(1);
            // This records the path; the content is read while the request is being sent, so a
            // large file is not loaded here.
            if (curl_mime_filedata(field, path.c_str()) != CURLE_OK) {
                throw BadInput("cannot read " + printable(path) + " for -F");
            }
            // libcurl would send a folder as an empty part.
            struct stat status {};
            if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
                throw BadInput("cannot read " + printable(path) + " for -F: it is a folder");
            }
        } else {
            // libcurl copies the bytes, so value may go out of scope.
            curl_mime_data(field, value.data(), value.size());
        }
    }
    return mime;
}

// Headers become an array of [name, value] pairs rather than an object, which keeps their order
// and repeated names such as Set-Cookie.
nlohmann::json responseJson(long status,
                            const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& body) {
    nlohmann::json fields = nlohmann::json::array();
    for (const auto& [name, value] : headers) fields.push_back({name, value});
    nlohmann::json document = {{"status", status}, {"headers", fields}};
    // Text when it is valid UTF-8, Base64 otherwise; the dump below refuses invalid UTF-8.
    try {
        (void)nlohmann::json(body).dump();
        document["body"] = body;
    } catch (const nlohmann::json::exception&) {
        // The trial dump threw before "body" was set, so the document carries one of the two keys,
        // never both.
        document["body_base64"] = base64EncodedString(body);
    }
    return document;
}

// A non-zero return would cancel the transfer. libcurl passes a total of 0 while the size is
// unknown.
int onProgress(void* userData, curl_off_t downloadTotal, curl_off_t downloaded,
               curl_off_t uploadTotal, curl_off_t uploaded) {
    static_cast<TransferState*>(userData)->progress.update(downloadTotal, downloaded, uploadTotal,
                                                           uploaded);
    return 0;
}

// Whether the command writes to standard output and finds it closed. Its number would be taken
// by a descriptor of libcurl's own (its socket pair), and the body written into that.
bool standardOutputIsMissing(const SendOptions& options) {
    // --json and --include print to standard output even with -o; the body alone goes there unless
    // -o is given.
    const bool writesThere = options.json || options.include || options.outputOption->count() == 0;
    return writesThere && ::fcntl(STDOUT_FILENO, F_GETFD) == -1;
}

// Exit codes are decided in order: output failure, network failure, then the HTTP status. BadInput
// from signing, the -F parts or the output file passes through to the caller.
int runSend(const SendOptions& options) {
    // Checked before any file or socket is opened, while descriptor 1 is still unclaimed.
    if (standardOutputIsMissing(options)) {
        std::cerr << "tqoauth: cannot write the output: standard output is closed\n";
        return kExitWriteError;
    }
    // The first true refuses a request with signing problems instead of warning; the second lets a
    // large --data-binary file stay on disk, to be attached below.
    const SignedRequest signed_ = signFromOptions(options.request, true, true);
    const URLRequest& request = *signed_.result.request;
    const bool multipart = !options.request.formParts.empty();
    detail::TransferSettings settings;
    settings.timeout = maxTimeMilliseconds(options.maxTime);
    if (options.caCertificatesOption->count() > 0) settings.caFile = options.caCertificates;
    settings.insecure = options.insecure;
    settings.userAgent = options.userAgent;
    // libcurl generates the multipart boundary, so only its own Content-Type can name the right
    // one.
    settings.libcurlWritesContentType = multipart;
    const std::unique_ptr<detail::PreparedTransfer> transfer = prepareTransfer(request, settings);
    // Traced before the transfer, so the base string is visible even when the connection fails.
    if (options.verbose) traceSigning(signed_.normalization, signed_.result);
    CURL* curl = transfer->handle();
    // Signals allowed, libcurl ignores SIGPIPE for the whole transfer: a reader of the output
    // that goes away is a write error (exit 23) rather than the end of the command.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 0L);
    TransferState state;
    state.include = options.include;
    state.verbose = options.verbose;
    state.maskSignature = signed_.signatureMethod == TQSignatureMethodPlainText;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    if (signed_.streamedBody) {
        // Read as it is sent, from the descriptor it was hashed through: the default read
        // callback takes from the FILE.
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_READDATA, signed_.streamedBody->file.get());
        // Giving the size up front lets libcurl announce a Content-Length, and the curl_off_t
        // variant holds sizes beyond 2 GB.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(signed_.streamedBody->size));
        // CURLOPT_POST makes the method POST. For a PUT this replaces just the word in the request
        // line and the body is still sent; the method is part of what was signed, so it has to
        // match.
        if (request.method() != "POST") {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method().c_str());
        }
    }
    // Declared outside the block so that the parts live until the transfer has finished.
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    if (multipart) {
        mime = mimeParts(curl, options.request.formParts);
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
    }
    if (options.insecure) {
        std::cerr << "tqoauth: warning: --insecure: the server's certificate is not checked\n";
    }
    BodySink sink;
    std::string collected;
    // Closes the file on every return or exception; while it is null, fclose is not called.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> outputFile(nullptr, std::fclose);
    // --json comes first: given together with -o, the body goes into the document and the file is
    // not opened.
    if (options.json) {
        sink.collected = &collected;
    } else if (options.outputOption->count() > 0) {
        // Opening truncates the file, so it waits until signing and setup have succeeded. A
        // transfer that fails afterwards still leaves the file emptied or partly written.
        outputFile.reset(std::fopen(options.output.c_str(), "wb"));
        if (!outputFile) {
            throw BadInput("cannot write " + printable(options.output) + ": " +
                           std::strerror(errno));
        }
        sink.file = outputFile.get();
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // libcurl calls onProgress only when this is 0; its default is 1.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, options.silent ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    if (options.verbose) {
        // The debug callback is not called without CURLOPT_VERBOSE.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &state);
    }

    const CURLcode code = curl_easy_perform(curl);
    // fwrite may have filled only the buffer, so a full disk can first show up at this flush.
    const bool written = outputFile ? std::fflush(outputFile.get()) == 0 : std::fflush(stdout) == 0;
    // Tested before the other libcurl codes, so that a failed write is not reported as a network
    // error.
    if (code == CURLE_WRITE_ERROR || !written) {
        std::cerr << "tqoauth: cannot write the output: " << std::strerror(errno) << '\n';
        return kExitWriteError;
    }
    if (code != CURLE_OK) {
        std::cerr << "tqoauth: " << transfer->error(code) << '\n';
        return kExitNetworkError;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Printed for any status, so a script also gets the body of a 404.
    if (options.json) {
        std::cout << responseJson(status, state.headers, collected).dump(2) << '\n';
    }
    if (status >= 200 && status < 300) return kExitSuccess;
    if (status >= 300 && status < 400 && !state.location.empty()) {
        std::cerr << "tqoauth: server answered " << status << "; not following the redirect to "
                  << printable(state.location) << ", which needs a signature of its own\n";
    } else {
        std::cerr << "tqoauth: server answered HTTP " << status << '\n';
    }
    // A wrong clock is a reason to refuse a request, hence 4xx only. sink.start is filled wherever
    // the body went, so the notes work with -o and --json alike.
    if (status >= 400 && status < 500 && signed_.sentTimestamp) {
        for (const std::string& note :
             clockNotes(state.headers, sink.start, *signed_.sentTimestamp)) {
            std::cerr << "tqoauth: " << note << '\n';
        }
    }
    // With --fail a 404 gives kExitHttpError, without it kExitHttpFailure; a 302 gives
    // kExitHttpFailure either way.
    return options.fail && status >= 400 ? kExitHttpError : kExitHttpFailure;
}

}  // namespace

// Registration only: nothing is signed or sent until the returned runner is called, which must
// happen after parsing.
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
    options->outputOption =
        command->add_option("-o,--output", options->output, "Write the response body to FILE");
    command->add_flag("-s,--silent", options->silent, "No progress meter");
    command->add_flag("-k,--insecure", options->insecure,
                      "Do not check the server's certificate (a warning says so)");
    options->caCertificatesOption = command->add_option(
        "--cacert", options->caCertificates,
        "Trust the certificates in FILE (also from CURL_CA_BUNDLE or SSL_CERT_FILE)");
    command->add_flag("--fail", options->fail,
                      "Exit 22 when the server answers 400 or more (without it: 1, for any "
                      "answer but 2xx)");
    command->add_option("-A,--user-agent", options->userAgent,
                        "User-Agent (default tqoauth/VERSION)");
    command->add_flag("--json", options->json,
                      "Print the response as JSON: status, headers, body (or body_base64)");
    // The captured shared_ptr keeps the options alive after this function returns, as long as the
    // runner exists.
    return [options] { return runSend(*options); };
}

}  // namespace tqoauth::cli
