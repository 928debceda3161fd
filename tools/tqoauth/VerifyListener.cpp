/*
 * Answers HTTP requests with their verification as JSON, one request to a connection, in a single
 * thread around ppoll. Bytes gather in a Connection until they form a whole request or are
 * refused; the answer is then stored in the same Connection and sent as the socket takes it, after
 * which the socket is closed. The signal handler shares one flag with the loop, and the stop
 * signals are blocked except during the wait, so holdStopSignals has to run before the loop
 * starts.
 */
#include "VerifyListener.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <vector>

#include "Errors.h"
#include "Http.h"
#include "ListeningSocket.h"
#include "Printable.h"
#include "RawHTTPRequest.h"
#include "ServerComparison.h"
#include "session/QueryValue.h"

namespace tqoauth::cli {
namespace {

using Clock = std::chrono::steady_clock;

// An unfinished request can hold at most 65536 + 1048576 bytes between two reads, so 32
// connections keep about 34 MiB of received text. Raising one of these bounds raises that product.
// The messages in answerFor spell out the first two and must be changed with them.
constexpr std::size_t kLargestHead = std::size_t{64} << 10;
constexpr std::size_t kLargestBody = std::size_t{1} << 20;
constexpr std::size_t kMostConnections = 32;
// Counted from the accept and not renewed when bytes arrive, so it covers reading the request and
// sending the answer together.
constexpr auto kRequestTime = std::chrono::seconds(10);

// The type a signal handler may portably write. It holds the number of the signal, which is never
// 0, so 0 means to go on.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStop(int signal) { stopSignal = signal; }

// An empty answer means the connection is still being read, a non-empty one that it is being
// written; there is no other state. The socket is a plain number that no destructor closes, so
// whoever removes a Connection must close it first.
struct Connection {
    int socket;
    Clock::time_point deadline;
    std::string received;
    std::string answer;  // once complete: what is left to send
};

// A status without a case here goes out with the phrase of 503, so a new one needs its own case.
const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 413:
            return "Content Too Large";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Service Unavailable";
    }
}

// The request's own bytes can end up in the body. Those that are not UTF-8 are replaced, where
// dump would otherwise throw and end the listener. The length is counted on the finished text, its
// last newline included.
std::string response(int status, const nlohmann::json& body, const Text& challenge = {}) {
    const std::string text =
        body.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::string head =
        "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
        "\r\nConnection: close\r\n";
    if (challenge) head += "WWW-Authenticate: " + *challenge + "\r\n";
    return head + "\r\n" + text;
}

// The log line goes through printable for the terminal, while the JSON gets the reason as it is
// and escapes it itself.
std::string refusal(int status, const std::string& reason) {
    std::cerr << "refused: " << printable(reason) << '\n';
    return response(status, {{"error", reason}});
}

// Takes every `name` pair out of the target's query, as sent otherwise; the first one's value.
Text takeQueryParameter(std::string& target, std::string_view name) {
    // With the name tqoauth_base_string, /r?a=1&tqoauth_base_string=x&b=2 becomes /r?a=1&b=2. If
    // that pair were the whole query, the question mark would go too.
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return std::nullopt;
    const std::string query = target.substr(question + 1);
    Text value = detail::queryValue(query, name);
    std::string kept;
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = std::string_view(query).substr(start, end - start);
        // Without "=", find gives npos and the whole pair counts as the name, so a bare name is
        // taken out as well. Names are compared as sent, without decoding.
        if (pair.substr(0, pair.find('=')) != name) {
            if (!kept.empty()) kept += '&';
            kept += pair;
        }
        start = end + 1;
    }
    target.resize(question);
    if (!kept.empty()) target += "?" + kept;
    return value;
}

// Changes `raw`: the client's base string leaves the target before the request is built. It was
// added after signing, and left in it would count as a parameter and spoil the signature.
std::string verificationAnswer(const ListenSettings& settings, const std::string& listened,
                               const RequestChecker& checker, RawHTTPRequest& raw) {
    Text clientBaseString = takeQueryParameter(raw.target, kBaseStringParameter);
    // The header wins when both are sent; the query parameter has been taken out by then either
    // way.
    if (const Text header = headerValue(raw, kBaseStringHeader)) clientBaseString = header;
    std::string error;
    const std::optional<URLRequest> request =
        receivedRequest(raw.method, settings.scheme, settings.host.value_or(listened), raw.target,
                        raw.headers, raw.body, &error);
    if (!request) return refusal(400, error);
    const TQVerificationResult result = checker.check(*request);
    std::cerr << printable(raw.method) << ' ' << printable(raw.target) << ' '
              << verificationText(result.verdict) << '\n';
    nlohmann::json body = {{"verdict", verificationText(result.verdict)},
                           {"reason", result.detail}};
    if (!result.consumerKey.empty()) body["consumer_key"] = result.consumerKey;
    if (result.token) body["token"] = *result.token;
    if (!result.baseString.empty()) body["base_string"] = result.baseString;
    // Needs both strings, so a request refused before its signature was reached gets no
    // differences. The client's string goes first, which makes it "ours" in the details.
    if (clientBaseString && !result.baseString.empty()) {
        nlohmann::json differences = nlohmann::json::array();
        for (const TQBaseStringDifference& difference :
             compareBaseStrings(*clientBaseString, result.baseString)) {
            differences.push_back({{"kind", std::string(differenceKindName(difference.kind))},
                                   {"detail", difference.detail}});
        }
        body["differences"] = differences;
    }
    const int status = httpStatusFor(result.verdict);
    return response(
        status, body,
        status == 401 ? Text(wwwAuthenticateChallenge(result.realm.value_or(""))) : std::nullopt);
}

// The answer once what `connection` sent is a whole request, or is refused; absent while more
// is to come.
Text answerFor(const ListenSettings& settings, const std::string& listened,
               const RequestChecker& checker, const std::string& received) {
    // Reads from the first byte each time, so no parser state has to be kept between two arrivals.
    RawHTTPReading reading = readRawHTTPRequest(received);
    // A head size of 0 means that the end of the head has not been found, so all that was received
    // counts as head. 65536 bytes still pass.
    if (reading.headSize > kLargestHead ||
        (reading.headSize == 0 && received.size() > kLargestHead)) {
        return refusal(431, "the request head is larger than 64 KiB");
    }
    // A chunked body counts as sent, framing and all.
    const std::size_t bodySent = received.size() - std::min(received.size(), reading.headSize);
    // A declared length is enough to refuse: a request announcing 2 MiB gets its 413 as soon as
    // the head is in. These tests come before the progress is looked at, so a complete request
    // that is too large is refused too.
    if (reading.contentLength.value_or(0) > kLargestBody || bodySent > kLargestBody) {
        return refusal(413, "the body is larger than 1 MiB");
    }
    switch (reading.progress) {
        case RawHTTPProgress::Refused:
            return refusal(400, reading.reason);
        case RawHTTPProgress::Incomplete:
            return std::nullopt;
        case RawHTTPProgress::Complete:
            break;
    }
    return verificationAnswer(settings, listened, checker, reading.request);
}

// Reads what has arrived; false when the peer is gone.
bool receive(Connection& connection) {
    char buffer[16384];
    const ssize_t count = ::recv(connection.socket, buffer, sizeof buffer, 0);
    // These errors mean that nothing could be read just now, not that the peer has left, so the
    // connection stays.
    if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    // A whole request is answered as soon as its last byte is read, so an end seen here comes
    // before the request was complete and there is nothing to answer.
    if (count == 0) return false;
    connection.received.append(buffer, static_cast<std::size_t>(count));
    return true;
}

// Sends what it can of the answer; false once it is all sent or the peer is gone.
bool sendMore(Connection& connection) {
    // MSG_NOSIGNAL turns writing to a closed connection into an error; otherwise SIGPIPE would end
    // the whole process.
    const ssize_t count =
        ::send(connection.socket, connection.answer.data(), connection.answer.size(), MSG_NOSIGNAL);
    if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    // The socket may take a part only: of 70000 bytes with 65536 taken, 4464 stay for the next
    // POLLOUT.
    connection.answer.erase(0, static_cast<std::size_t>(count));
    return !connection.answer.empty();
}

// SIGINT and SIGTERM held back but while waiting, so that one arriving between two waits ends
// the next; the mask to wait with.
sigset_t holdStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t waiting;
    ::sigprocmask(SIG_BLOCK, &stops, &waiting);
    // The mask inherited from the parent process may already block these two. They are removed so
    // that the wait can be interrupted in that case as well.
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGTERM);
    return waiting;
}

}  // namespace

void readListenAddress(const std::string& text, ListenSettings& settings) {
    // A port alone, such as 8080, leaves the address of the settings as it was. ":8080" sets it to
    // an empty text, which inet_pton refuses.
    const std::size_t colon = text.rfind(':');
    const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    if (colon != std::string::npos) settings.address = text.substr(0, colon);
    in_addr parsed{};
    const bool digits =
        !port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The order matters: std::stoi would throw on an empty or non-numeric text, and at most five
    // digits keep it within int, 99999 being the largest value to compare.
    if (!digits || std::stoi(port) > 65535 ||
        ::inet_pton(AF_INET, settings.address.c_str(), &parsed) != 1) {
        throw BadInput(
            "--listen takes [ADDRESS:]PORT, an IPv4 address and a port from 0 to "
            "65535, not \"" +
            printable(text) + "\"");
    }
    settings.port = std::stoi(port);
}

void serveVerifications(const ListenSettings& settings, const RequestChecker& checker) {
    int port = settings.port;
    const int listening = listenOn(settings.address, port);
    const std::string listened = settings.address + ":" + std::to_string(port);
    // The handlers are in place before the address is announced, so a program that waits for that
    // line can stop the listener at once.
    const sigset_t waitMask = holdStopSignals();
    std::cerr << "listening on http://" << listened << "/" << std::endl;
    std::vector<Connection> connections;
    while (stopSignal == 0) {
        const auto now = Clock::now();
        closeExpired(connections, now);
        auto wakeUp = now + std::chrono::hours(1);
        // Entry 0 is the listening socket and entry i + 1 belongs to connection i. When all places
        // are taken, entry 0 holds -1, which poll skips, so the numbering stays the same.
        std::vector<pollfd> waiting;
        // Past the bound, new connections wait in the kernel's queue.
        waiting.push_back({connections.size() < kMostConnections ? listening : -1, POLLIN, 0});
        for (const Connection& connection : connections) {
            wakeUp = std::min(wakeUp, connection.deadline);
            waiting.push_back({connection.socket,
                               static_cast<short>(connection.answer.empty() ? POLLIN : POLLOUT),
                               0});
        }
        const int timeout = millisecondsUntil(wakeUp);
        // 1500 milliseconds become 1 second and 500000000 nanoseconds.
        const timespec wait{timeout / 1000, static_cast<long>(timeout % 1000) * 1000000};
        // Covers a timeout and a wait cut short by a signal. Neither leaves events to read, and
        // going round again is what checks the flag and closes expired connections.
        if (::ppoll(waiting.data(), waiting.size(), &wait, &waitMask) <= 0) continue;
        // Backwards, so that a connection done with is removed without moving those to come.
        for (std::size_t index = connections.size(); index-- > 0;) {
            Connection& connection = connections[index];
            if (waiting[index + 1].revents == 0) continue;
            bool open = false;
            if (connection.answer.empty()) {
                open = receive(connection);
                if (open) {
                    if (Text answer = answerFor(settings, listened, checker, connection.received)) {
                        connection.answer = std::move(*answer);
                        // Tried at once, as the socket can usually take a short answer without
                        // another wait.
                        open = sendMore(connection);
                    }
                }
            } else {
                open = sendMore(connection);
            }
            if (open) continue;
            ::close(connection.socket);
            connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
        }
        // Done after the connections, because a new one has no entry in `waiting` and would upset
        // the numbering. A failed accept is passed over and the loop goes on.
        if ((waiting[0].revents & POLLIN) != 0) {
            const int accepted =
                ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (accepted >= 0)
                connections.push_back({accepted, Clock::now() + kRequestTime, {}, {}});
        }
    }
    // Stopping does not wait for requests under way: they are cut off, answers half sent included.
    for (const Connection& connection : connections) ::close(connection.socket);
    ::close(listening);
}

}  // namespace tqoauth::cli
