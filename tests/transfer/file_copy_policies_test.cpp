// file_copy_policies_test.cpp -- FileCopy's installer policies over real trees: skip existing, if newer, all or nothing
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kelvane.h"
#include "platform/causes.h"
#include "support/platform_double.h"
#include "support/scratch.h"
#include "transfer/snapshot.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::Argument;
using kelvane::testing::BuildTree;
using kelvane::testing::CallFileCopy;
using kelvane::testing::CurrentDirectory;
using kelvane::testing::Entry;
using kelvane::testing::ENTRIES;
using kelvane::testing::EntryName;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::OnThisPlatform;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::SetAge;
using kelvane::testing::Snapshot;
using kelvane::testing::TemporaryNames;
using kelvane::testing::With;

const uint32_t MOVE = FILECOPY_MOVE, OVERWRITE = FILECOPY_OVERWRITE, RECURSE = FILECOPY_RECURSE;
const uint32_t SKIP = FILECOPY_SKIP_EXISTING, NEWER = FILECOPY_IF_NEWER, WHOLE = FILECOPY_ALL_OR_NOTHING;

// An empty `after` means: exactly the tree before, bytes, words and file times.
const std::vector<std::string> AS_BEFORE = {};

struct Policy {
    const char *title;
    std::vector<std::string> before;
    std::vector<std::pair<std::string, int>> ages;  // files given a last-write time, in seconds from one moment
    const char *source;
    const char *target;
    uint32_t flags;
    int32_t result;
    uint32_t cause;
    std::vector<std::string> after;
};

const uint32_t NONE = kelvane::CAUSE_NONE;

// Three targets met: older than their source, newer, and as old; one missing.
const std::vector<std::string> AGED = {"src/old.txt=s1", "src/new.txt=s2", "src/same.txt=s3", "src/none.txt=s4",
                                       "dst/old.txt=t1 @21", "dst/new.txt=t2 @21", "dst/same.txt=t3"};
const std::vector<std::pair<std::string, int>> AGES = {{"src/old.txt", 100}, {"dst/old.txt", 0},
                                                       {"src/new.txt", 0},   {"dst/new.txt", 100},
                                                       {"src/same.txt", 50}, {"dst/same.txt", 50}};

const Policy POLICIES[] = {
    // Skip existing: the user's files are kept, the rest laid down, and the call says 1.
    {"8: defaults laid down, the user's read-only file kept", {"src/a.txt=alpha", "src/b.txt=bravo", "dst/a.txt=mine @21"},
     {}, "%\\src\\*.txt", "%\\dst\\", SKIP, 1, NONE,
     {"src/a.txt=alpha", "src/b.txt=bravo", "dst/a.txt=mine @21", "dst/b.txt=bravo"}},
    {"8+1: a move leaves the source of a kept target where it is, and its directory",
     {"src/a.txt=alpha", "src/b.txt=bravo", "dst/a.txt=mine"}, {}, "%\\src\\*.txt", "%\\dst\\", SKIP | MOVE, 1, NONE,
     {"src/a.txt=alpha", "dst/a.txt=mine", "dst/b.txt=bravo"}},
    {"8+4: kept at every level", {"src/a.txt=alpha", "src/sub/d.txt=delta", "src/sub/e.txt=echo", "dst/sub/d.txt=mine"},
     {}, "%\\src\\", "%\\dst\\", SKIP | RECURSE, 1, NONE,
     {"src/a.txt=alpha", "src/sub/d.txt=delta", "src/sub/e.txt=echo", "dst/a.txt=alpha", "dst/sub/d.txt=mine",
      "dst/sub/e.txt=echo"}},
    {"8+2: skip wins over overwrite", {"src/a.txt=alpha", "dst/a.txt=mine"}, {}, "%\\src\\", "%\\dst\\",
     SKIP | OVERWRITE, 1, NONE, {"src/a.txt=alpha", "dst/a.txt=mine"}},
    {"8+16: skip wins over if-newer: an older target is kept too", AGED, AGES, "%\\src\\", "%\\dst\\", SKIP | NEWER, 1,
     NONE, With(AGED, {"dst/none.txt=s4"})},
    {"8: a directory at the file's name fails as without the flag", {"src/a.txt=alpha", "dst/a.txt/"}, {},
     "%\\src\\", "%\\dst\\", SKIP, 0, kelvane::CAUSE_FILE_EXISTS, {"src/a.txt=alpha", "dst/a.txt/"}},
    {"8+1: the same for a move", {"src/a.txt=alpha", "dst/a.txt/"}, {}, "%\\src\\", "%\\dst\\", SKIP | MOVE, 0,
     kelvane::CAUSE_FILE_EXISTS, {"src/a.txt=alpha", "dst/a.txt/"}},
    {"8: a copy onto itself fails as with overwrite", {"src/a.txt=alpha @3"}, {}, "%\\src\\*.txt", "%\\src\\.\\", SKIP,
     0, kelvane::CAUSE_INVALID_PARAMETER, {"src/a.txt=alpha @3"}},
    {"8+1: a move onto itself is done, as without the flag", {"src/a.txt=alpha @3"}, {}, "%\\src\\*.txt",
     "%\\src\\.\\", SKIP | MOVE, 1, NONE, {"src/a.txt=alpha @3"}},

    // If newer: only older targets are replaced, with no OVERWRITE bit; equal times keep the target.
    {"16: the older read-only target replaced, the newer and the as-old kept", AGED, AGES, "%\\src\\", "%\\dst\\",
     NEWER, 1, NONE,
     {"src/old.txt=s1", "src/new.txt=s2", "src/same.txt=s3", "src/none.txt=s4", "dst/old.txt=s1",
      "dst/new.txt=t2 @21", "dst/same.txt=t3", "dst/none.txt=s4"}},
    {"16+2: the same with OVERWRITE", AGED, AGES, "%\\src\\", "%\\dst\\", NEWER | OVERWRITE, 1, NONE,
     {"src/old.txt=s1", "src/new.txt=s2", "src/same.txt=s3", "src/none.txt=s4", "dst/old.txt=s1",
      "dst/new.txt=t2 @21", "dst/same.txt=t3", "dst/none.txt=s4"}},
    {"16+1: a move takes the replacing files; the sources of kept targets stay", AGED, AGES, "%\\src\\", "%\\dst\\",
     NEWER | MOVE, 1, NONE,
     {"src/new.txt=s2", "src/same.txt=s3", "dst/old.txt=s1", "dst/new.txt=t2 @21", "dst/same.txt=t3",
      "dst/none.txt=s4"}},
    {"16: a directory at the file's name fails as with overwrite", {"src/a.txt=alpha", "dst/a.txt/"}, {}, "%\\src\\",
     "%\\dst\\", NEWER, 0, kelvane::CAUSE_DIRECTORY_NOT_SUPPORTED, {"src/a.txt=alpha", "dst/a.txt/"}},

    // All or nothing: a call that fails leaves the tree exactly as it was; one that ends keeps nothing aside.
    {"32+4: the copies and the directories made before a failure are undone",
     {"src/a.txt=alpha", "src/new/b.txt=bravo", "src/sub/d.txt=delta", "dst/sub/d.txt=old"}, {}, "%\\src\\",
     "%\\dst\\", WHOLE | RECURSE, 0, kelvane::CAUSE_FILE_EXISTS, AS_BEFORE},
    {"32+7: moved files go back, the replaced read-only file with its word and time, emptied directories return",
     {"src/a.txt=alpha @1", "src/e/x.txt=x", "src/sub/d.txt=delta", "dst/a.txt=old @23", "dst/sub/d.txt/"},
     {{"dst/a.txt", 0}, {"src/a.txt", 100}}, "%\\src\\*.txt", "%\\dst\\", WHOLE | MOVE | OVERWRITE | RECURSE, 0,
     kelvane::CAUSE_DIRECTORY_NOT_SUPPORTED, AS_BEFORE},
    {"32+16+4: a replaced older file is back after a failure below", {"src/old.txt=s1", "src/sub/x.txt=x",
     "dst/old.txt=t1 @3", "dst/sub/x.txt/"}, {{"src/old.txt", 100}, {"dst/old.txt", 0}}, "%\\src\\", "%\\dst\\",
     WHOLE | NEWER | RECURSE, 0, kelvane::CAUSE_DIRECTORY_NOT_SUPPORTED, AS_BEFORE},
    {"32+2: a call that ends replaces and keeps nothing aside", {"src/a.txt=alpha", "dst/a.txt=old @21"}, {},
     "%\\src\\", "%\\dst\\", WHOLE | OVERWRITE, 1, NONE, {"src/a.txt=alpha", "dst/a.txt=alpha"}},
    {"32+7: a whole-directory move that ends", {"src/a.txt=alpha", "src/sub/b.txt=bravo", "src/ @12"}, {}, "%\\src\\",
     "%\\new\\", WHOLE | MOVE | OVERWRITE | RECURSE, 1, NONE, {"new/ @12", "new/a.txt=alpha", "new/sub/b.txt=bravo"}},
    {"32+8+1: skipped files are no failure", {"src/a.txt=alpha", "src/b.txt=bravo", "dst/a.txt=mine"}, {},
     "%\\src\\", "%\\dst\\", WHOLE | SKIP | MOVE, 1, NONE, {"src/a.txt=alpha", "dst/a.txt=mine", "dst/b.txt=bravo"}},
};

TEST(FileCopyPolicies, GiveTheTreesOfTheTable) {
    int index = 0;
    for (Entry entry : ENTRIES)
        for (const Policy &p : POLICIES) {
            SCOPED_TRACE(std::string(EntryName(entry)) + ": " + p.title);
            ScratchDirectory root("FileCopyPolicies." + std::to_string(index++));
            BuildTree(root, p.before);
            for (const auto &age : p.ages) SetAge(root, age.first, age.second);
            const std::vector<std::string> before = Snapshot(root);
            int32_t result;
            uint32_t cause;
            {
                CurrentDirectory inside(root.HostPath());
                result = CallFileCopy(entry, Argument(root, p.source), Argument(root, p.target), p.flags);
                cause = FileCopyLastError();
            }
            EXPECT_EQ(p.result, result);
            EXPECT_EQ(p.cause, cause);
            const std::vector<std::string> after = Snapshot(root);
            EXPECT_EQ("", JoinTree(TemporaryNames(after)));
            if (p.after.empty())
                EXPECT_EQ(JoinTree(before), JoinTree(after));
            else
                EXPECT_EQ(JoinTree(OnThisPlatform(p.after)), JoinTree(ListTree(root)));
        }
}

// A kept target's time is its own, and a replaced one takes its source's.
TEST(FileCopyPolicies, IfNewerKeepsTheTimesOfWhatItKeeps) {
    ScratchDirectory root;
    BuildTree(root, AGED);
    for (const auto &age : AGES) SetAge(root, age.first, age.second);
    kelvane::FileFacts kept, as, replaced, source;
    kelvane::native::GetFileFacts(root.LibraryPath("dst/new.txt").c_str(), &kept);
    kelvane::native::GetFileFacts(root.LibraryPath("src/old.txt").c_str(), &source);
    ASSERT_EQ(1, FileCopy(root.LibraryPath("src\\").c_str(), root.LibraryPath("dst\\").c_str(), NEWER));
    kelvane::native::GetFileFacts(root.LibraryPath("dst/new.txt").c_str(), &as);
    kelvane::native::GetFileFacts(root.LibraryPath("dst/old.txt").c_str(), &replaced);
    EXPECT_EQ(kept.lastWriteTime, as.lastWriteTime);
    EXPECT_EQ(source.lastWriteTime, replaced.lastWriteTime);
}

// What a callback heard: each step's kind and target name, and the final count of files done.
struct Steps {
    std::vector<std::pair<uint32_t, std::string>> heard;
    uint32_t filesDone = 0;
};

int32_t KELVANE_CALL KeepSteps(void *context, uint32_t step, const char *, const char *target, uint32_t,
                               uint32_t filesDone, uint32_t, uint32_t, uint32_t) {
    Steps &steps = *static_cast<Steps *>(context);
    const std::string path = target;
    if (step != FILECOPY_STEP_TOTALS) steps.heard.push_back({step, path.substr(path.find_last_of("\\/") + 1)});
    steps.filesDone = filesDone;
    return FILECOPY_CONTINUE;
}

// A kept target is a file handled: the callback hears it skipped, and it counts among the files done.
TEST(FileCopyPolicies, AKeptTargetIsHeardSkipped) {
    for (uint32_t flags : {SKIP, SKIP | MOVE, NEWER}) {
        SCOPED_TRACE(flags);
        ScratchDirectory root;
        BuildTree(root, {"src/a.txt=alpha", "dst/a.txt=mine"});
        SetAge(root, "src/a.txt", 0);
        SetAge(root, "dst/a.txt", 100);
        Steps steps;
        ASSERT_EQ(1, FileCopyEx(root.LibraryPath("src\\*.txt").c_str(), root.LibraryPath("dst\\").c_str(), flags,
                                KeepSteps, &steps));
        ASSERT_EQ(1u, steps.heard.size());
        EXPECT_EQ(uint32_t(FILECOPY_STEP_SKIPPED), steps.heard[0].first);
        EXPECT_EQ("a.txt", steps.heard[0].second);
        EXPECT_EQ(1u, steps.filesDone);
    }
}

// Counts the steps heard; cancels at the one numbered cancelAt (the totals are step 0).
struct Canceller {
    int heard = 0;
    int cancelAt = -1;
};

int32_t KELVANE_CALL CancelAt(void *context, uint32_t, const char *, const char *, uint32_t, uint32_t, uint32_t,
                              uint32_t, uint32_t) {
    Canceller &canceller = *static_cast<Canceller *>(context);
    return canceller.heard++ == canceller.cancelAt ? FILECOPY_CANCEL : FILECOPY_CONTINUE;
}

// A cancel at any step undoes every step heard before it: files copied,
// replaced and moved, directories made, moved whole and removed.
TEST(FileCopyPolicies, ACancelAtAnyStepUndoesEveryStepHeard) {
    const std::vector<std::string> tree = {"src/a.txt=alpha @1", "src/b.txt=bravo", "src/sub/c.txt=charlie @3",
                                           "src/sub/deep/", "src/other/d.txt=delta", "dst/a.txt=old @21",
                                           "dst/b.txt=older"};
    struct Case {
        const char *source, *target;
        uint32_t flags;
    };
    for (const Case &c : {Case{"src\\*.txt", "dst\\", WHOLE | OVERWRITE | RECURSE},
                          Case{"src\\*.*", "dst\\", WHOLE | MOVE | OVERWRITE | RECURSE},
                          Case{"src\\sub\\", "new\\app\\", WHOLE | MOVE | RECURSE}}) {
        int steps;
        {
            ScratchDirectory root;
            BuildTree(root, tree);
            Canceller count;
            ASSERT_EQ(1, FileCopyEx(root.LibraryPath(c.source).c_str(), root.LibraryPath(c.target).c_str(), c.flags,
                                    CancelAt, &count));
            steps = count.heard;
            ASSERT_LT(2, steps);
        }
        for (int cancelAt = 0; cancelAt < steps; ++cancelAt) {
            SCOPED_TRACE(std::string(c.source) + " flags " + std::to_string(c.flags) + ", cancel at step " +
                         std::to_string(cancelAt));
            ScratchDirectory root;
            BuildTree(root, tree);
            const std::vector<std::string> before = Snapshot(root);
            Canceller canceller;
            canceller.cancelAt = cancelAt;
            EXPECT_EQ(0, FileCopyEx(root.LibraryPath(c.source).c_str(), root.LibraryPath(c.target).c_str(), c.flags,
                                    CancelAt, &canceller));
            EXPECT_EQ(kelvane::CAUSE_CANCELLED, FileCopyLastError());
            EXPECT_EQ(JoinTree(before), JoinTree(Snapshot(root)));
        }
    }
}

// While the call runs, a replaced file lies whole beside its target under the
// temporary-name form, with its bytes and word: a call cut short there loses nothing.
TEST(FileCopyPolicies, AReplacedFileIsKeptAsideBesideItsTarget) {
    ScratchDirectory root;
    BuildTree(root, {"src/a.txt=alpha", "dst/a.txt=old @21"});
    SetAge(root, "dst/a.txt", 0);
    const std::vector<std::string> before = Snapshot(root);
    const std::string name = "dst/a.txt";
    std::string old;  // what follows the name in the snapshot: bytes, word and time
    for (const std::string &line : before)
        if (line.compare(0, name.size() + 1, name + "=") == 0) old = line.substr(name.size());
    std::vector<std::string> during;
    {
        kelvane::testing::PlatformDouble platform;
        platform.AfterCall(kelvane::testing::Service::CopyFileWithAttributes,
                           [&](const kelvane::testing::Call &) { during = TemporaryNames(Snapshot(root)); });
        ASSERT_EQ(1, FileCopy(root.LibraryPath("src\\").c_str(), root.LibraryPath("dst\\").c_str(), WHOLE | OVERWRITE));
    }
    ASSERT_EQ(1u, during.size());
    const std::string prefix = "dst/" KELVANE_TEMPORARY_PREFIX;
    EXPECT_EQ(0u, during[0].find(prefix)) << during[0];
    EXPECT_EQ(prefix.size() + kelvane::TEMPORARY_RANDOM_LENGTH, during[0].find('=')) << during[0];
    // Bytes, word and time. A name starting with "." is also reported hidden (by the POSIX layer's rule, and by
    // Wine for such a Unix file): the word 0x21 shows as 0x23 there.
    std::string aside = during[0].substr(during[0].find('='));
    if (aside.compare(0, 9, "=old @35 ") == 0) aside.replace(0, 9, "=old @33 ");
    EXPECT_EQ(old, aside) << during[0];
    EXPECT_EQ("", JoinTree(TemporaryNames(Snapshot(root))));
}

}  // namespace
