// file_copy_progress_test.cpp -- FileCopyEx: the steps a callback hears, a cancel at any step, and the last-error value of every entry
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/causes.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::BuildTree;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::OnThisPlatform;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::SortedTree;
using kelvane::testing::Wide;

struct Heard {
    uint32_t step;
    std::string source, target;
    uint32_t sizeKib, filesDone, filesTotal, kibDone, kibTotal;
};

// Records every step; answers FILECOPY_CANCEL at the step numbered cancelAt (0 the totals; -1 never).
struct Listener {
    std::vector<Heard> heard;
    int cancelAt = -1;
    uint32_t errorAtFailure = 0;
};

int32_t KELVANE_CALL Record(void *context, uint32_t step, const char *source, const char *target, uint32_t sizeKib,
                            uint32_t filesDone, uint32_t filesTotal, uint32_t kibDone, uint32_t kibTotal) {
    Listener &listener = *static_cast<Listener *>(context);
    listener.heard.push_back({step, source, target, sizeKib, filesDone, filesTotal, kibDone, kibTotal});
    if (step == FILECOPY_STEP_FAILED) listener.errorAtFailure = FileCopyLastError();
    return static_cast<int>(listener.heard.size()) - 1 == listener.cancelAt ? FILECOPY_CANCEL : FILECOPY_CONTINUE;
}

std::string Narrow(const kelvane_char16 *text) {
    std::string out;
    for (; *text != 0; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '#';
    return out;
}

int32_t KELVANE_CALL RecordWide(void *context, uint32_t step, const kelvane_char16 *source, const kelvane_char16 *target,
                                uint32_t sizeKib, uint32_t filesDone, uint32_t filesTotal, uint32_t kibDone,
                                uint32_t kibTotal) {
    return Record(context, step, Narrow(source).c_str(), Narrow(target).c_str(), sizeKib, filesDone, filesTotal,
                  kibDone, kibTotal);
}

// The last path component, whichever separator the step's path uses.
std::string LastName(const std::string &path) {
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Three files of 1, 1025 and 0 bytes at two levels: 1 + 2 + 0 KiB.
const std::vector<std::string> SIZED_TREE = {"src/a.txt=" + std::string(1, 'x'), "src/sub/b.txt=" + std::string(1025, 'y'),
                                             "src/sub/c.txt="};

TEST(FileCopyProgress, TotalsComeFirstAndTheCountsEndAtThem) {
    for (uint32_t flags : {uint32_t(FILECOPY_RECURSE), uint32_t(FILECOPY_MOVE | FILECOPY_RECURSE)}) {
        SCOPED_TRACE(flags);
        ScratchDirectory root;
        BuildTree(root, SIZED_TREE);
        Listener listener;
        // "*.txt" keeps a move file by file, so that each file is heard.
        ASSERT_EQ(1, FileCopyEx(root.LibraryPath("src\\*.txt").c_str(), root.LibraryPath("dst\\").c_str(), flags,
                                Record, &listener));
        EXPECT_EQ(kelvane::CAUSE_NONE, FileCopyLastError());
        ASSERT_FALSE(listener.heard.empty());
        const Heard &totals = listener.heard.front();
        EXPECT_EQ(FILECOPY_STEP_TOTALS, totals.step);
        EXPECT_EQ(3u, totals.filesTotal);
        EXPECT_EQ(3u, totals.kibTotal);
        EXPECT_EQ(0u, totals.filesDone);
        std::vector<std::string> files, made, removed;
        uint32_t lastDone = 0;
        for (const Heard &step : listener.heard) {
            EXPECT_EQ(3u, step.filesTotal);
            EXPECT_GE(step.filesDone, lastDone);
            lastDone = step.filesDone;
            if (step.step == FILECOPY_STEP_COPIED || step.step == FILECOPY_STEP_MOVED) {
                EXPECT_EQ((flags & FILECOPY_MOVE) != 0 ? FILECOPY_STEP_MOVED : FILECOPY_STEP_COPIED, step.step);
                EXPECT_EQ(LastName(step.source), LastName(step.target));
                files.push_back(LastName(step.source) + ":" + std::to_string(step.sizeKib));
            }
            if (step.step == FILECOPY_STEP_DIRECTORY_MADE) made.push_back(step.target);
            if (step.step == FILECOPY_STEP_DIRECTORY_REMOVED) removed.push_back(step.source);
            EXPECT_NE(FILECOPY_STEP_FAILED, step.step);
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ((std::vector<std::string>{"a.txt:1", "b.txt:2", "c.txt:0"}), files);
        EXPECT_EQ(2u, made.size()) << "dst and dst/sub";
        EXPECT_EQ((flags & FILECOPY_MOVE) != 0 ? 2u : 0u, removed.size()) << "the emptied src/sub and src";
        EXPECT_EQ(3u, listener.heard.back().filesDone);
        EXPECT_EQ(3u, listener.heard.back().kibDone);
    }
}

TEST(FileCopyProgress, AWholeDirectoryMoveIsOneStepOfAllItsFiles) {
    ScratchDirectory root;
    BuildTree(root, SIZED_TREE);
    Listener listener;
    ASSERT_EQ(1, FileCopyEx(root.LibraryPath("src\\").c_str(), root.LibraryPath("dst\\").c_str(),
                            FILECOPY_MOVE | FILECOPY_RECURSE, Record, &listener));
    ASSERT_EQ(2u, listener.heard.size());
    EXPECT_EQ(FILECOPY_STEP_MOVED, listener.heard[1].step);
    EXPECT_EQ(3u, listener.heard[1].filesDone);
    EXPECT_EQ(3u, listener.heard[1].kibDone);
    EXPECT_EQ(3u, listener.heard[1].sizeKib);
}

// A cancel at the k-th step: 0 with ERROR_CANCELLED, exactly the steps before
// it done whole, nothing half-written, no temporary name left; with one job
// and with four (whose copies after the cancel were prepared, and are never named).
TEST(FileCopyProgress, ACancelStopsBeforeTheNextStep) {
    const std::vector<std::string> tree = {"src/1.txt=one", "src/2.txt=two", "src/3.txt=three", "src/4.txt=four"};
    for (uint32_t jobs : {1u, 4u})
    for (uint32_t flags : {0u, uint32_t(FILECOPY_MOVE)})
        for (int k = 0; k <= 4; ++k) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + ", flags " + std::to_string(flags) + ", cancel at step " +
                         std::to_string(k));
            ScratchDirectory root;
            BuildTree(root, tree);
            BuildTree(root, {"dst/"});
            Listener listener;
            listener.cancelAt = k;  // step 0 is the totals; dst exists, so each later step is one file
            EXPECT_EQ(0, kelvane::FileCopyEx(root.LibraryPath("src\\*.txt").c_str(), root.LibraryPath("dst\\").c_str(),
                                             flags, Record, &listener, jobs));
            EXPECT_EQ(kelvane::CAUSE_CANCELLED, FileCopyLastError());
            EXPECT_EQ(static_cast<size_t>(k) + 1, listener.heard.size()) << "nothing heard after the cancel";
            std::vector<std::string> expected = tree;
            if (flags & FILECOPY_MOVE) expected.clear();
            expected.push_back("dst/");
            for (int i = 1; i <= k; ++i) {
                const std::string name = LastName(listener.heard[i].target);
                const std::string bytes = name == "1.txt" ? "one" : name == "2.txt" ? "two" : name == "3.txt" ? "three" : "four";
                expected.push_back("dst/" + name + "=" + bytes);
            }
            if ((flags & FILECOPY_MOVE) != 0 && k == 4) expected.push_back("src/");  // emptied, not yet removed
            if (flags & FILECOPY_MOVE)
                for (const std::string &line : tree) {
                    const std::string name = line.substr(4, 5);
                    bool moved = false;
                    for (int i = 1; i <= k; ++i) moved = moved || LastName(listener.heard[i].target) == name;
                    if (!moved) expected.push_back(line);
                }
            EXPECT_EQ(JoinTree(SortedTree(expected)), JoinTree(ListTree(root)));
        }
}

// Four jobs tell the listener the very steps one job tells: kinds, paths and
// counts, in the same order, for copies that run to their end and one that
// stops at a target that exists, with later files prepared.
TEST(FileCopyProgress, FourJobsAreHeardAsOne) {
    std::vector<std::string> tree;
    for (int i = 0; i < 9; ++i) {
        tree.push_back("src/f" + std::to_string(i) + ".txt=" + std::string(i * 700, 'x'));
        tree.push_back("src/sub/g" + std::to_string(i) + ".txt=" + std::to_string(i));
    }
    const struct {
        const char *title;
        std::vector<std::string> existing;
        uint32_t flags;
    } CASES[] = {
        {"a recursive copy", {}, FILECOPY_RECURSE},
        {"a recursive copy replacing files", {"dst/f3.txt=old", "dst/sub/g5.txt=old"}, FILECOPY_OVERWRITE | FILECOPY_RECURSE},
        {"a copy stopping at a target that exists", {"dst/sub/g4.txt=old"}, FILECOPY_RECURSE},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.title);
        std::string heard[2];
        for (int run = 0; run < 2; ++run) {
            ScratchDirectory root("FileCopyProgress.jobs");
            BuildTree(root, tree);
            BuildTree(root, c.existing);
            Listener listener;
            const int32_t result = kelvane::FileCopyEx(root.LibraryPath("src\\*.txt").c_str(),
                                                       root.LibraryPath("dst\\").c_str(), c.flags, Record, &listener,
                                                       run == 0 ? 1 : 4);
            heard[run] = std::to_string(result) + " " + std::to_string(FileCopyLastError()) + "\n";
            for (const Heard &step : listener.heard)
                heard[run] += std::to_string(step.step) + " " + step.source + " -> " + step.target + " " +
                              std::to_string(step.sizeKib) + " " + std::to_string(step.filesDone) + "/" +
                              std::to_string(step.filesTotal) + " " + std::to_string(step.kibDone) + "/" +
                              std::to_string(step.kibTotal) + "\n";
            heard[run] += JoinTree(ListTree(root));
        }
        EXPECT_EQ(heard[0], heard[1]);
    }
}

TEST(FileCopyProgress, AFailedStepIsHeardWithItsCause) {
    ScratchDirectory root;
    BuildTree(root, {"src/a.txt=alpha", "dst/a.txt=old"});
    Listener listener;
    EXPECT_EQ(0, FileCopyEx(root.LibraryPath("src\\*.txt").c_str(), root.LibraryPath("dst\\").c_str(), 0, Record,
                            &listener));
    EXPECT_EQ(kelvane::CAUSE_FILE_EXISTS, FileCopyLastError());
    ASSERT_EQ(2u, listener.heard.size());
    EXPECT_EQ(FILECOPY_STEP_FAILED, listener.heard[1].step);
    EXPECT_EQ("a.txt", LastName(listener.heard[1].target));
    EXPECT_EQ(0u, listener.heard[1].filesDone);
}

TEST(FileCopyProgress, TheWideCallbackHearsTheSameSteps) {
    ScratchDirectory root;
    BuildTree(root, SIZED_TREE);
    Listener narrow, wide;
    const std::string source = root.LibraryPath("src\\*.txt"), target = root.LibraryPath("dst\\");
    ASSERT_EQ(1, FileCopyEx(source.c_str(), target.c_str(), FILECOPY_RECURSE, Record, &narrow));
    ASSERT_EQ(1, FileCopyExW(Wide(source).c_str(), Wide(root.LibraryPath("dst2\\")).c_str(), FILECOPY_RECURSE,
                             RecordWide, &wide));
    ASSERT_EQ(narrow.heard.size(), wide.heard.size());
    for (size_t i = 0; i < narrow.heard.size(); ++i) {
        EXPECT_EQ(narrow.heard[i].step, wide.heard[i].step) << i;
        EXPECT_EQ(narrow.heard[i].source, wide.heard[i].source) << i;
        EXPECT_EQ(narrow.heard[i].kibDone, wide.heard[i].kibDone) << i;
    }
}

// Every entry leaves its cause, whatever the value before it; the other exports leave it alone.
TEST(FileCopyLastErrorValue, EachEntrySetsItAndTheOtherExportsLeaveIt) {
    ScratchDirectory root;
    BuildTree(root, {"src/a.txt=alpha", "dst/a.txt=old"});
    const std::string source = root.LibraryPath("src\\*.txt"), target = root.LibraryPath("dst\\");
    const std::string tooLong(KELVANE_PATH_MAX + 1, 'a');
    const std::string wildDirectory = root.LibraryPath("s*c\\a.txt"), nothing = root.LibraryPath("src\\*.none");
    struct Case {
        const char *title;
        const char *source;
        const char *target;
        uint32_t flags;
        int32_t result;
        uint32_t cause;
    } const cases[] = {
        {"target exists", source.c_str(), target.c_str(), 0, 0, kelvane::CAUSE_FILE_EXISTS},
        {"replaced", source.c_str(), target.c_str(), FILECOPY_OVERWRITE, 1, kelvane::CAUSE_NONE},
        {"null source", nullptr, target.c_str(), 0, 0, kelvane::CAUSE_INVALID_PARAMETER},
        {"too long", tooLong.c_str(), target.c_str(), 0, 0, kelvane::CAUSE_FILENAME_EXCED_RANGE},
        {"a wildcard in a directory part", wildDirectory.c_str(), target.c_str(), 0, 0, kelvane::CAUSE_INVALID_NAME},
        {"nothing matched", nothing.c_str(), target.c_str(), 0, 1, kelvane::CAUSE_NONE},
    };
    for (const Case &c : cases) {
        for (int entry = 0; entry < 3; ++entry) {
            SCOPED_TRACE(std::string(c.title) + ", entry " + std::to_string(entry));
            // A value left by an earlier failure, which each entry must replace.
            FileCopy(nullptr, nullptr, 0);
            int32_t result;
            if (entry == 0) {
                result = FileCopy(c.source, c.target, c.flags);
            } else if (entry == 1) {
                result = FileCopyEx(c.source, c.target, c.flags, nullptr, nullptr);
            } else {
                const std::basic_string<kelvane_char16> wideSource = Wide(c.source != nullptr ? c.source : "");
                result = FileCopyW(c.source != nullptr ? wideSource.c_str() : nullptr, Wide(c.target).c_str(), c.flags);
            }
            EXPECT_EQ(c.result, result);
            EXPECT_EQ(c.cause, FileCopyLastError());
        }
    }
    FileCopy(source.c_str(), target.c_str(), 0);
    char text[KELVANE_CLSID_SIZE], code[KELVANE_ENCODE_SIZE(8)];
    EXPECT_EQ(38, WriteCLSID(text, 1, 2, 3, 4));
    EXPECT_EQ(8, Encode(code, "text", 8, 1, 2));
    EXPECT_EQ(kelvane::CAUSE_FILE_EXISTS, FileCopyLastError()) << "WriteCLSID and Encode leave it as it was";
}

}  // namespace
