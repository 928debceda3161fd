// A progress bar on stderr for transfers of more than 1 MiB that take longer than a second.
#ifndef TQOAUTH_TOOLS_PROGRESS_H
#define TQOAUTH_TOOLS_PROGRESS_H

#include <chrono>
#include <cstdint>

namespace tqoauth::cli {

class ProgressBar {
public:
    // Draws only when stderr is a terminal.
    ProgressBar();
    // Ends the bar's line if one was drawn.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Called by the transfer with byte counts so far; totals are 0 while unknown.
    void update(std::int64_t downloadTotal, std::int64_t downloaded, std::int64_t uploadTotal,
                std::int64_t uploaded);

private:
    bool _enabled;
    bool _drawn = false;
    std::chrono::steady_clock::time_point _start;
    std::chrono::steady_clock::time_point _lastDraw;
};

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_PROGRESS_H
