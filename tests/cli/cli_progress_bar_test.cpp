// cli_progress_bar_test.cpp -- the copy's progress bar: its text, and when it is drawn, redrawn and erased
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "progress_bar.h"

namespace {

using kelvane::cli::Progress;
using kelvane::cli::ProgressBar;
using kelvane::cli::ProgressLine;

TEST(ProgressBar, LineShowsTheShareOfBytesOrElseOfFiles) {
    struct Case {
        Progress progress;
        const char *line;
    };
    const Case cases[] = {
        {{0, 10, 0, 4096}, "[....................]   0%  0/10 files  0 B of 4.0 KiB"},
        {{3, 10, 1024, 4096}, "[#####...............]  25%  3/10 files  1.0 KiB of 4.0 KiB"},
        {{9, 10, 4095, 4096}, "[###################.]  99%  9/10 files  4.0 KiB of 4.0 KiB"},
        {{10, 10, 4096, 4096}, "[####################] 100%  10/10 files  4.0 KiB of 4.0 KiB"},
        // files of no bytes: the share of the files
        {{1, 4, 0, 0}, "[#####...............]  25%  1/4 files  0 B of 0 B"},
        // nothing to do is all done; more than announced (a file grew) stays at the end
        {{0, 0, 0, 0}, "[####################] 100%  0/0 files  0 B of 0 B"},
        {{2, 2, 5000, 4096}, "[####################] 100%  2/2 files  4.9 KiB of 4.0 KiB"},
        {{1, 2, 1572864, 3ull << 40}, "[....................]   0%  1/2 files  1.5 MiB of 3.0 TiB"},
    };
    for (const Case &c : cases) EXPECT_EQ(ProgressLine(c.progress), c.line);
}

// What a bar writes to its stream while `steps` of (elapsed ms, files done) are told to it, then Clear.
std::string Drawn(const std::vector<std::pair<uint64_t, uint64_t>> &steps) {
    FILE *stream = tmpfile();
    if (stream == nullptr) return "no temporary file";
    ProgressBar bar(stream);
    for (const auto &step : steps) bar.Update(step.first, Progress{step.second, 100, 0, 0});
    bar.Clear();
    rewind(stream);
    std::string text;
    for (int c; (c = fgetc(stream)) != EOF;) text += static_cast<char>(c);
    fclose(stream);
    return text;
}

TEST(ProgressBar, DrawnOnlyOnceACopyLastsAndAtMostTenTimesASecond) {
    const std::string at5 = "\r" + ProgressLine(Progress{5, 100, 0, 0});
    const std::string at7 = "\r" + ProgressLine(Progress{7, 100, 0, 0});
    const std::string erase = "\r" + std::string(ProgressLine(Progress{5, 100, 0, 0}).size(), ' ') + "\r";
    // a quick copy shows nothing, not even an erasing line
    EXPECT_EQ(Drawn({{0, 1}, {100, 2}, {499, 3}}), "");
    // the first step after half a second draws; the next ones within 100 ms do not; a later one redraws
    EXPECT_EQ(Drawn({{10, 1}, {500, 5}, {550, 6}, {599, 6}, {600, 7}}), at5 + at7 + erase);
    EXPECT_EQ(Drawn({{700, 5}, {750, 6}}), at5 + erase);
}

TEST(ProgressBar, ARedrawCoversALongerLineAndClearErasesIt) {
    FILE *stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    ProgressBar bar(stream);
    const std::string longer = ProgressLine(Progress{100, 100, 2048, 2048});
    const std::string shorter = ProgressLine(Progress{1, 100, 0, 2048});
    ASSERT_GT(longer.size(), shorter.size());
    bar.Update(600, Progress{100, 100, 2048, 2048});
    bar.Update(800, Progress{1, 100, 0, 2048});
    bar.Clear();
    bar.Clear();  // a second Clear has nothing left to erase
    rewind(stream);
    std::string text;
    for (int c; (c = fgetc(stream)) != EOF;) text += static_cast<char>(c);
    fclose(stream);
    EXPECT_EQ(text, "\r" + longer + "\r" + shorter + std::string(longer.size() - shorter.size(), ' ') + "\r" +
                        std::string(longer.size(), ' ') + "\r");
}

}  // namespace
