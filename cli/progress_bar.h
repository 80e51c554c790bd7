// progress_bar.h -- a one-line progress bar for a copy that lasts, redrawn in place on a terminal
#ifndef KELVANE_CLI_PROGRESS_BAR_H
#define KELVANE_CLI_PROGRESS_BAR_H

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace kelvane {
namespace cli {

// The counts a bar shows: what is done of the totals the copy announced first.
struct Progress {
    uint64_t filesDone, filesTotal;
    uint64_t bytesDone, bytesTotal;
};

// The bar's text for `progress`, e.g. "[########............]  40%  4/10 files  1.5 of 3.8 MiB". The share
// is that of the bytes, or of the files when there are no bytes to copy.
std::string ProgressLine(const Progress &progress);

// Whether stream is a terminal (on Windows a console), where a bar can be redrawn in place.
bool IsTerminal(FILE *stream);

// Milliseconds from a fixed point of the system's monotonic clock.
uint64_t MonotonicMilliseconds();

// A bar on `stream` (the terminal): drawn only once a copy has lasted SHOW_AFTER_MS, redrawn at most once
// every REDRAW_EVERY_MS, and erased by Clear, so that a quick copy shows nothing at all.
class ProgressBar {
public:
    static const uint64_t SHOW_AFTER_MS = 500;
    static const uint64_t REDRAW_EVERY_MS = 100;

    explicit ProgressBar(FILE *stream) : stream_(stream) {}
    // After a step: `elapsedMs` since the copy began.
    void Update(uint64_t elapsedMs, const Progress &progress);
    // Erases the bar, when it was drawn.
    void Clear();

private:
    FILE *stream_;
    bool shown_ = false;
    uint64_t drawnAt_ = 0;
    size_t width_ = 0;  // the length of the longest line drawn, which a redraw and Clear cover
};

}  // namespace cli
}  // namespace kelvane

#endif  // KELVANE_CLI_PROGRESS_BAR_H
