// progress_bar.cpp -- the progress bar's text, its timing and its drawing with carriage returns
#include "progress_bar.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace kelvane {
namespace cli {
namespace {

const size_t BAR_CELLS = 20;

// A byte count in the largest unit that keeps it at 1 or more, with one decimal: "512 B", "1.5 KiB", "3.8 MiB".
std::string Size(uint64_t bytes) {
    static const char *const UNITS[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < sizeof UNITS / sizeof UNITS[0]) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    snprintf(text, sizeof text, "%.1f %s", value, UNITS[unit]);
    return text;
}

}  // namespace

std::string ProgressLine(const Progress &progress) {
    uint64_t done = progress.bytesTotal > 0 ? progress.bytesDone : progress.filesDone;
    uint64_t total = progress.bytesTotal > 0 ? progress.bytesTotal : progress.filesTotal;
    if (done > total) done = total;
    // An empty copy is all done; the share is of whole cells and whole percents, rounded down.
    const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    const size_t cells = static_cast<size_t>(share * BAR_CELLS);
    char percent[8];
    snprintf(percent, sizeof percent, "%3u%%", static_cast<unsigned>(share * 100));
    return "[" + std::string(cells, '#') + std::string(BAR_CELLS - cells, '.') + "] " + percent + "  " +
           std::to_string(progress.filesDone) + "/" + std::to_string(progress.filesTotal) + " files  " +
           Size(progress.bytesDone) + " of " + Size(progress.bytesTotal);
}

bool IsTerminal(FILE *stream) {
#if defined(_WIN32)
    // A console, not the NUL device, which the C runtime also takes for a character device.
    DWORD mode;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

uint64_t MonotonicMilliseconds() {
#if defined(_WIN32)
    return GetTickCount64();
#else
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
#endif
}

void ProgressBar::Update(uint64_t elapsedMs, const Progress &progress) {
    if (elapsedMs < SHOW_AFTER_MS || (shown_ && elapsedMs - drawnAt_ < REDRAW_EVERY_MS)) return;
    std::string line = ProgressLine(progress);
    if (line.size() < width_) line += std::string(width_ - line.size(), ' ');
    width_ = line.size();
    fputs(("\r" + line).c_str(), stream_);
    fflush(stream_);
    shown_ = true;
    drawnAt_ = elapsedMs;
}

void ProgressBar::Clear() {
    if (!shown_) return;
    fputs(("\r" + std::string(width_, ' ') + "\r").c_str(), stream_);
    fflush(stream_);
    shown_ = false;
}

}  // namespace cli
}  // namespace kelvane
