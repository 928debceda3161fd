/*
 * Draws a one-line transfer meter on stderr, redrawn in place. The transfer calls update()
 * repeatedly with its byte counts, and each call passes through the terminal, time and size checks
 * before anything is drawn. The first drawing sets _drawn, which tells the destructor to end the
 * line.
 */
#include "Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tqoauth::cli {
namespace {

// Like curl, small transfers draw nothing: the meter appears for more than 1 MiB, after a second.
constexpr std::int64_t kSmallestShownTransfer = std::int64_t{1} << 20;
constexpr auto kDelay = std::chrono::seconds(1);
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

// Picks the largest unit that gives at least 1: 1023 stays "1023 B" and 1536 becomes "1.5 KiB".
std::string humanBytes(std::int64_t bytes) {
    char text[32];
    if (bytes >= (1 << 20)) {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    } else if (bytes >= (1 << 10)) {
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / (1 << 10));
    } else {
        std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
    }
    return text;
}

}  // namespace

ProgressBar::ProgressBar()
    : _enabled(::isatty(STDERR_FILENO) == 1),
      _start(std::chrono::steady_clock::now()),
      _lastDraw(_start) {}

ProgressBar::~ProgressBar() {
    if (_drawn) std::fputc('\n', stderr);
}

void ProgressBar::update(std::int64_t downloadTotal, std::int64_t downloaded,
                         std::int64_t uploadTotal, std::int64_t uploaded) {
    if (!_enabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - _start < kDelay || now - _lastDraw < kRedrawInterval) return;
    // Set before the size check, so a small transfer also gets that far at most once per interval.
    _lastDraw = now;

    // The upload is shown until it is complete, then the download.
    const bool uploading = uploadTotal > 0 && uploaded < uploadTotal;
    const std::int64_t total = uploading ? uploadTotal : downloadTotal;
    const std::int64_t done = uploading ? uploaded : downloaded;
    // With an unknown total of 0, the bytes done so far decide, and the meter appears once they
    // pass 1 MiB. Exactly 1 MiB is still not shown.
    if (std::max(total, done) <= kSmallestShownTransfer) return;
    std::string bar(kBarWidth, ' ');
    std::string percent = "   ";
    // 3 MiB of 4 MiB fills 30 * 3 / 4 = 22 cells, rounded down, and shows 75%. With no total the
    // bar and percentage stay blank and only the byte count moves.
    if (total > 0) {
        const auto filled = static_cast<std::size_t>(kBarWidth * done / total);
        bar.replace(0, filled, filled, '=');
        percent = std::to_string(100 * done / total) + "%";
    }
    std::fprintf(stderr, "\r%s [%s] %4s %s", uploading ? "upload  " : "download", bar.c_str(),
                 percent.c_str(), humanBytes(done).c_str());
    std::fflush(stderr);
    _drawn = true;
}

}  // namespace tqoauth::cli
