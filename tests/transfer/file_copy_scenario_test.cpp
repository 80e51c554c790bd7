// file_copy_scenario_test.cpp -- FileCopy over real trees: arguments and flags in, result and the whole tree out
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/causes.h"
#include "platform/native.h"
#include "support/platform_double.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::Argument;
using kelvane::testing::BuildTree;
using kelvane::testing::CallFileCopy;
using kelvane::testing::Entry;
using kelvane::testing::ENTRIES;
using kelvane::testing::EntryName;
using kelvane::testing::CurrentDirectory;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::OnThisPlatform;
using kelvane::testing::PlatformDouble;
using kelvane::testing::Service;
using kelvane::testing::ParseTreeLine;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::SortedTree;
using kelvane::testing::TREE;
using kelvane::testing::TreeLine;
using kelvane::testing::With;

// A call's result with the last-error value it leaves: ERROR_SUCCESS with 1,
// the cause's code with 0 (a row that fails names its cause with Fails).
struct Expected {
    Expected(int32_t result) : result(result), cause(kelvane::CAUSE_NONE) {}
    int32_t result;
    uint32_t cause;
};

Expected Fails(uint32_t cause) {
    Expected expected(0);
    expected.cause = cause;
    return expected;
}

struct Scenario {
    const char *title;
    std::vector<std::string> before;
    const char *source;
    const char *target;
    uint32_t flags;
    Expected result;
    std::vector<std::string> after;
    size_t sourceLength = 0;  // for a "|" in the source
    size_t targetLength = 0;  // for a "|" in the target
};

const uint32_t MOVE = FILECOPY_MOVE, OVERWRITE = FILECOPY_OVERWRITE, RECURSE = FILECOPY_RECURSE;

const Scenario SCENARIOS[] = {
    // The eight flag combinations.
    {"0: copy the matching files", TREE, "%\\src\\*.txt", "%\\dst\\", 0, 1,
     With(TREE, {"dst/a.txt=alpha", "dst/b.txt=bravo"})},
    {"1: move them; the source keeps what did not match", TREE, "%\\src\\*.txt", "%\\dst\\", MOVE, 1,
     {"src/c.doc=charlie", "src/sub/d.txt=delta", "src/sub/deep/", "dst/a.txt=alpha", "dst/b.txt=bravo"}},
    {"2: copy, replacing a read-only target", With(TREE, {"dst/a.txt=old @21"}), "%\\src\\*.txt", "%\\dst\\",
     OVERWRITE, 1, With(TREE, {"dst/a.txt=alpha", "dst/b.txt=bravo"})},
    {"3: move, replacing a read-only target", With(TREE, {"dst/a.txt=old @21"}), "%\\src\\*.txt", "%\\dst\\",
     MOVE | OVERWRITE, 1,
     {"src/c.doc=charlie", "src/sub/d.txt=delta", "src/sub/deep/", "dst/a.txt=alpha", "dst/b.txt=bravo"}},
    {"4: recursive copy reproduces every directory, empty ones too", TREE, "%\\src\\*.txt", "%\\dst\\", RECURSE, 1,
     With(TREE, {"dst/a.txt=alpha", "dst/b.txt=bravo", "dst/sub/d.txt=delta", "dst/sub/deep/"})},
    {"5: whole-directory move in one rename, attributes carried", With(TREE, {"src/ @12"}), "%\\src\\", "%\\dst\\*.bak",
     MOVE | RECURSE, 1,
     {"dst/ @12", "dst/a.txt=alpha", "dst/b.txt=bravo", "dst/c.doc=charlie", "dst/sub/d.txt=delta", "dst/sub/deep/"}},
    {"5: with *.* file by file, and the emptied tree removed", TREE, "%\\src\\*.*", "%\\dst\\", MOVE | RECURSE, 1,
     {"dst/a.txt=alpha", "dst/b.txt=bravo", "dst/c.doc=charlie", "dst/sub/d.txt=delta", "dst/sub/deep/"}},
    {"6: recursive copy replacing a file below", With(TREE, {"dst/sub/d.txt=old @21"}), "%\\src\\*.txt", "%\\dst\\",
     OVERWRITE | RECURSE, 1,
     With(TREE, {"dst/a.txt=alpha", "dst/b.txt=bravo", "dst/sub/d.txt=delta", "dst/sub/deep/"})},
    {"5: whole-directory move makes the target's missing parent first", {"src/a.txt=alpha", "src/ @12"}, "%\\src\\",
     "%\\new\\app\\", MOVE | RECURSE, 1, {"new/app/ @12", "new/app/a.txt=alpha"}},
    {"7: whole-directory move refused by an existing target: merged file by file",
     With(TREE, {"dst/z.txt=zulu", "dst/a.txt=old @21"}), "%\\src\\", "%\\dst\\", MOVE | OVERWRITE | RECURSE, 1,
     {"dst/a.txt=alpha", "dst/b.txt=bravo", "dst/c.doc=charlie", "dst/z.txt=zulu", "dst/sub/d.txt=delta",
      "dst/sub/deep/"}},
    {"unknown flag bits are ignored", TREE, "%\\src\\*.txt", "%\\dst\\", 0xFFFFFFC0u, 1,
     With(TREE, {"dst/a.txt=alpha", "dst/b.txt=bravo"})},

    // Target patterns and the splitting of both arguments.
    {"*.bak on names with no, one and two dots", {"src/README=r", "src/a.txt=a", "src/x.tar.gz=x"}, "%\\src\\",
     "%\\dst\\*.bak", 0, 1,
     {"src/README=r", "src/a.txt=a", "src/x.tar.gz=x", "dst/READMEbak=r", "dst/a.bak=a", "dst/x.bak=x"}},
    {"a source ending in a name takes that file", TREE, "%\\src\\a.txt", "%\\dst\\", 0, 1,
     With(TREE, {"dst/a.txt=alpha"})},
    {"a source naming a directory finds only the directory, which is skipped", TREE, "%\\src", "%\\dst\\", 0, 1,
     With(TREE, {"dst/"})},
    {"a pattern that matches nothing still creates the target directory", TREE, "%\\src\\*.none", "%\\dst\\", 0, 1,
     With(TREE, {"dst/"})},
    {"a source without a directory part lists the current directory", {"a.txt=alpha", "src/b.txt=bravo"}, "*.txt",
     "%\\dst\\", 0, 1, {"a.txt=alpha", "src/b.txt=bravo", "dst/a.txt=alpha"}},
    {"a target without a directory part lands in the current directory", TREE, "%\\src\\a.txt", "a.bak", 0, 1,
     With(TREE, {"a.bak=alpha"})},
    {"/ separates: only data's .txt files move", {"app/a.txt=top", "app/data/a.txt=alpha", "app/data/b.doc=bravo"},
     "%\\app\\data/*.txt", "%\\out\\", MOVE, 1, {"app/a.txt=top", "app/data/b.doc=bravo", "out/a.txt=alpha"}},
    {"/ alone in both arguments: the whole-directory move", {"app/src/a.txt=alpha", "app/src/sub/b.txt=bravo"},
     "&/app/src/", "&/app/dst/", MOVE | RECURSE, 1, {"app/dst/a.txt=alpha", "app/dst/sub/b.txt=bravo"}},
    {"/ alone in both arguments, file by file", {"app/src/a.txt=alpha", "app/src/sub/b.txt=bravo", "app/dst/"},
     "&/app/src/*.txt", "&/app/dst/", MOVE | RECURSE, 1, {"app/dst/a.txt=alpha", "app/dst/sub/b.txt=bravo"}},
    {"/ and \\ mixed, at every level", {"app/src/a.txt=alpha", "app/src/b.doc=bravo", "app/src/sub/c.txt=charlie"},
     "%\\app/src\\*.txt", "%/out/", RECURSE, 1,
     {"app/src/a.txt=alpha", "app/src/b.doc=bravo", "app/src/sub/c.txt=charlie", "out/a.txt=alpha",
      "out/sub/c.txt=charlie"}},
    {"blanks around the parts are trimmed", TREE, "  %\\src\\  *.txt  ", " %\\dst\\ *.bak ", 0, 1,
     With(TREE, {"dst/a.bak=alpha", "dst/b.bak=bravo"})},

    // Attributes.
    {"a read-only, hidden source keeps its bits; the copy gets them with the archive bit",
     {"src/r.txt=r @3", "src/s.txt=s @27"}, "%\\src\\", "%\\dst\\", 0, 1,
     {"src/r.txt=r @3", "src/s.txt=s @27", "dst/r.txt=r @23", "dst/s.txt=s @27"}},
    {"a read-only, hidden target is replaced and takes the source's attributes", {"src/a.txt=new @1",
     "dst/a.txt=old @23"}, "%\\src\\", "%\\dst\\", OVERWRITE, 1, {"src/a.txt=new @1", "dst/a.txt=new @21"}},
    {"a moved file takes its attributes with the archive bit", {"src/a.txt=alpha @3"}, "%\\src\\*", "%\\dst\\", MOVE,
     1, {"dst/a.txt=alpha @23"}},

    // Failures of one file.
    {"an existing target without OVERWRITE fails, the source untouched", With(TREE, {"dst/b.txt=old"}),
     "%\\src\\b.txt", "%\\dst\\", MOVE, Fails(kelvane::CAUSE_FILE_EXISTS), With(TREE, {"dst/b.txt=old"})},
    {"a target path naming a directory fails before anything changes", {"src/a.txt=alpha @1", "dst/a.txt/"},
     "%\\src\\", "%\\dst\\", MOVE | OVERWRITE, Fails(kelvane::CAUSE_DIRECTORY_NOT_SUPPORTED), {"src/a.txt=alpha @1", "dst/a.txt/"}},
    {"a target directory that is a file cannot be created: the first file fails", With(TREE, {"dst=file"}),
     "%\\src\\*.txt", "%\\dst\\", MOVE | RECURSE, Fails(kelvane::CAUSE_PATH_NOT_FOUND), With(TREE, {"dst=file"})},
    {"a failure three levels down: 0, the work before it stays, nothing removed",
     {"src/f1.txt=1", "src/a/f2.txt=2", "src/a/b/f3.txt=3", "src/a/b/c/f4.txt=4", "dst/a/b/f3.txt=old"},
     "%\\src\\*.txt", "%\\dst\\", MOVE | RECURSE, Fails(kelvane::CAUSE_FILE_EXISTS),
     {"src/a/b/f3.txt=3", "src/a/b/c/f4.txt=4", "dst/f1.txt=1", "dst/a/f2.txt=2", "dst/a/b/f3.txt=old"}},

    // Removal of the source directory.
    {"moving the only file out removes its directory", {"src/only/a.txt=alpha"}, "%\\src\\only\\*.txt", "%\\dst\\",
     MOVE, 1, {"src/", "dst/a.txt=alpha"}},
    {"an empty source directory goes even when nothing matched", {"src/empty/"}, "%\\src\\empty\\*.txt", "%\\dst\\",
     MOVE, 1, {"src/", "dst/"}},
    {"a directory with subdirectories stays", {"src/a.txt=alpha", "src/sub/x.txt=x"}, "%\\src\\*.txt", "%\\dst\\",
     MOVE, 1, {"src/sub/x.txt=x", "dst/a.txt=alpha"}},
    {"a hidden source directory that ends empty is removed", {"src/hid/a.txt=alpha", "src/hid/ @12"},
     "%\\src\\hid\\*.txt", "%\\dst\\", MOVE, 1, {"src/", "dst/a.txt=alpha"}},
    {"a copy never removes anything", {"src/empty/"}, "%\\src\\empty\\*", "%\\dst\\", OVERWRITE | RECURSE, 1,
     {"src/empty/", "dst/"}},

    // A target inside its own source: the descent passes over the target.
    {"recursive copy into a subdirectory of the source", TREE, "%\\src\\", "%\\src\\backup\\", RECURSE, 1,
     With(TREE, {"src/backup/a.txt=alpha", "src/backup/b.txt=bravo", "src/backup/c.doc=charlie",
                 "src/backup/sub/d.txt=delta", "src/backup/sub/deep/"})},
    {"recursive copy two levels down into the source", TREE, "%\\src\\", "%\\src\\sub\\keep\\", RECURSE, 1,
     With(TREE, {"src/sub/keep/a.txt=alpha", "src/sub/keep/b.txt=bravo", "src/sub/keep/c.doc=charlie",
                 "src/sub/keep/sub/d.txt=delta", "src/sub/keep/sub/deep/"})},
    {"recursive move into a subdirectory of the source: the rename is refused, then file by file", TREE, "%\\src\\",
     "%\\src\\backup\\", MOVE | RECURSE, 1,
     {"src/backup/a.txt=alpha", "src/backup/b.txt=bravo", "src/backup/c.doc=charlie", "src/backup/sub/d.txt=delta",
      "src/backup/sub/deep/"}},
    {"recursive move into the source with the target spelt relatively", TREE, "%\\src\\*.txt",
     "src\\sub\\..\\backup\\", MOVE | RECURSE, 1,
     {"src/c.doc=charlie", "src/backup/a.txt=alpha", "src/backup/b.txt=bravo", "src/backup/sub/d.txt=delta",
      "src/backup/sub/deep/"}},

    // A file met at its own target name, the name spelt another way: decided by who the file is.
    {"2: a copy onto itself fails before its attributes change", {"src/a.txt=alpha @27", "src/b.txt=bravo @3"},
     "%\\src\\*.txt", "%\\src\\.\\", OVERWRITE, Fails(kelvane::CAUSE_INVALID_PARAMETER), {"src/a.txt=alpha @27", "src/b.txt=bravo @3"}},
    {"6: a recursive copy onto itself, met below the top, keeps every word", {"src/sub/d.txt=delta @23"},
     "%\\src\\", "%\\src\\sub\\..\\", OVERWRITE | RECURSE, Fails(kelvane::CAUSE_INVALID_PARAMETER), {"src/sub/d.txt=delta @23"}},
    {"1: a move onto its own entry changes nothing and is done", {"src/a.txt=alpha @23", "src/b.txt=bravo"},
     "%\\src\\*.txt", "%\\src\\.\\", MOVE, 1, {"src/a.txt=alpha @23", "src/b.txt=bravo"}},
    {"3: the same with OVERWRITE", {"src/a.txt=alpha @27"}, "%\\src\\*", "%\\src\\sub\\..\\", MOVE | OVERWRITE, 1,
     {"src/a.txt=alpha @27"}},
    {"7: a recursive move onto itself, file by file, leaves the tree as it was",
     {"src/a.txt=alpha @3", "src/sub/d.txt=delta @23", "src/sub/deep/"}, "%\\src\\*.txt", "%\\src\\.\\",
     MOVE | OVERWRITE | RECURSE, 1, {"src/a.txt=alpha @3", "src/sub/d.txt=delta @23", "src/sub/deep/"}},

    // A source directory that does not exist is no failure; one that cannot be read is (see the fault runs).
    {"a missing source directory: 1, the target directory made", TREE, "%\\src\\none\\*.txt", "%\\dst\\",
     OVERWRITE | RECURSE, 1, With(TREE, {"dst/"})},
    {"5: a missing source directory, recursive move: 1, nothing moved", TREE, "%\\none\\", "%\\dst\\",
     MOVE | RECURSE, 1, With(TREE, {"dst/"})},
    {"5: whole-directory move refused, the merge stops at an existing file: the source keeps its word",
     {"src/a.txt=alpha", "src/b.txt=bravo", "src/ @12", "dst/a.txt=old"}, "%\\src\\", "%\\dst\\", MOVE | RECURSE, Fails(kelvane::CAUSE_FILE_EXISTS),
     {"src/a.txt=alpha", "src/b.txt=bravo", "src/ @12", "dst/a.txt=old"}},

    // Argument lengths: blanks before the pattern are trimmed, so a padded argument still works.
    {"a source of 770 characters is accepted", TREE, "%\\src\\|*.txt", "%\\dst\\", 0, 1,
     With(TREE, {"dst/a.txt=alpha", "dst/b.txt=bravo"}), KELVANE_PATH_MAX},
    {"a source of 771 characters is refused, nothing created", TREE, "%\\src\\|*.txt", "%\\dst\\", 0, Fails(kelvane::CAUSE_FILENAME_EXCED_RANGE), TREE,
     KELVANE_PATH_MAX + 1},
    {"a target of 770 characters is accepted", TREE, "%\\src\\*.txt", "%\\dst\\|*.bak", 0, 1,
     With(TREE, {"dst/a.bak=alpha", "dst/b.bak=bravo"}), 0, KELVANE_PATH_MAX},
    {"a target of 771 characters is refused, nothing created", TREE, "%\\src\\*.txt", "%\\dst\\|*.bak", 0, Fails(kelvane::CAUSE_FILENAME_EXCED_RANGE), TREE,
     0, KELVANE_PATH_MAX + 1},
};

// Through both entries, which give the same results for these (ASCII) names,
// with every copy made on the calling thread and with four jobs.
TEST(FileCopyScenario, GivesTheTreesOfTheTable) {
    int index = 0;
    for (uint32_t jobs : {1u, 4u})
    for (Entry entry : ENTRIES)
    for (const Scenario &s : SCENARIOS) {
        SCOPED_TRACE(std::string(EntryName(entry)) + ", jobs " + std::to_string(jobs));
        ScratchDirectory root("FileCopyScenario." + std::to_string(index++));
        BuildTree(root, s.before);
        std::string source = Argument(root, s.source, s.sourceLength);
        std::string target = Argument(root, s.target, s.targetLength);
        if (s.sourceLength != 0) {
            ASSERT_EQ(s.sourceLength, source.size()) << s.title;
        }
        if (s.targetLength != 0) {
            ASSERT_EQ(s.targetLength, target.size()) << s.title;
        }
        int32_t result;
        uint32_t cause;
        {
            CurrentDirectory inside(root.HostPath());
            result = CallFileCopy(entry, source, target, s.flags, jobs);
            cause = FileCopyLastError();
        }
        EXPECT_EQ(s.result.result, result) << s.title;
        EXPECT_EQ(s.result.cause, cause) << s.title;
        if (s.result.result == 0) {
            EXPECT_NE(kelvane::CAUSE_NONE, s.result.cause) << "a failing row names its cause: " << s.title;
        }
        EXPECT_EQ(JoinTree(OnThisPlatform(s.after)), JoinTree(ListTree(root))) << s.title;
    }
}

// The order of a listing is the platform's; the expected tree follows it.
// With several jobs the files after the one that stops the call were already
// handed to the pool (the double shows it): none of them is named.
TEST(FileCopyScenario, StopsAtTheFileWhoseTargetExists) {
    const int FILES = 12, STOP = 3;
    for (uint32_t jobs : {1u, 4u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        ScratchDirectory root;
        std::vector<std::string> files;
        for (int i = 0; i < FILES; ++i) files.push_back("src/" + std::to_string(i) + ".txt=file " + std::to_string(i));
        BuildTree(root, files);
        std::vector<std::string> order;
        kelvane::FindRecord record;
        kelvane::FindHandle handle = kelvane::native::FindFirst(root.LibraryPath("src/*.txt").c_str(), &record);
        ASSERT_NE(KELVANE_INVALID_FIND_HANDLE, handle);
        do order.push_back(record.name);
        while (kelvane::native::FindNext(handle, &record) != 0);
        kelvane::native::FindClose(handle);
        ASSERT_EQ(static_cast<size_t>(FILES), order.size());
        BuildTree(root, {"dst/" + order[STOP] + "=kept"});
        std::vector<std::string> expected = ListTree(root);
        for (int i = 0; i < STOP; ++i)
            expected.push_back("dst/" + order[i] + "=" + kelvane::testing::ReadTextFile(root.HostPath("src/" + order[i])));

        int preparedAfterStop = 0;
        {
            PlatformDouble platform;
            EXPECT_EQ(0, CallFileCopy(Entry::Narrow, root.LibraryPath("src\\*.txt"), root.LibraryPath("dst\\"), 0, jobs));
            EXPECT_EQ(kelvane::CAUSE_FILE_EXISTS, FileCopyLastError());
            for (const kelvane::testing::Call &call : platform.Calls())
                if (call.service == Service::PrepareCopy && call.result != 0)
                    for (int i = STOP + 1; i < FILES; ++i)
                        preparedAfterStop += call.first == root.LibraryPath("src\\" + order[i]);
        }
        EXPECT_EQ(JoinTree(OnThisPlatform(expected)), JoinTree(ListTree(root)));
        if (jobs == 1) {
            EXPECT_EQ(0, preparedAfterStop);
        } else {
            EXPECT_GT(preparedAfterStop, 0) << "no file after the stop was prepared";
        }
    }
}

// Every found name maps to the one name of a pattern without wildcards. With
// FILECOPY_OVERWRITE the second file would replace the first one's copy: the
// call never replaces a file it wrote itself, so it stops there with 0 and the
// first copy stays. (It used to say 1 with the last file's bytes.)
TEST(FileCopyScenario, APatternWithoutWildcardsGathersEveryFileUnderOneName) {
    ScratchDirectory root;
    BuildTree(root, {"src/1.txt=one", "src/2.txt=two"});
    const std::string source = root.LibraryPath("src\\*.txt"), target = root.LibraryPath("dst\\same.txt");
    EXPECT_EQ(0, FileCopy(source.c_str(), target.c_str(), 0)) << "the second file meets the first one's copy";
    const std::string first = kelvane::testing::ReadTextFile(root.HostPath("dst/same.txt"));
    EXPECT_TRUE(first == "one" || first == "two") << first;
    for (uint32_t flags : {FILECOPY_OVERWRITE, FILECOPY_OVERWRITE | FILECOPY_RECURSE}) {
        std::filesystem::remove(root.HostPath("dst/same.txt"));
        EXPECT_EQ(0, FileCopy(source.c_str(), target.c_str(), flags)) << flags;
        EXPECT_EQ(first, kelvane::testing::ReadTextFile(root.HostPath("dst/same.txt"))) << flags;
        EXPECT_EQ(5u, ListTree(root).size()) << JoinTree(ListTree(root));
    }
}

// A target that is its own source: whatever the flags (the policies among them), the file keeps its bytes in its place.
TEST(FileCopyScenario, AFileOntoItselfKeepsItsBytes) {
    for (uint32_t flags = 0; flags < 64; ++flags) {
        ScratchDirectory root;
        BuildTree(root, {"src/a.txt=alpha"});
        FileCopy(root.LibraryPath("src\\a.txt").c_str(), root.LibraryPath("src\\").c_str(), flags);
        EXPECT_EQ("alpha", kelvane::testing::ReadTextFile(root.HostPath("src/a.txt"))) << "flags " << flags;
    }
}

TEST(FileCopyScenario, BadArgumentsTouchNothing) {
    ScratchDirectory root;
    BuildTree(root, TREE);
    const std::string source = root.LibraryPath("src\\*.txt"), target = root.LibraryPath("dst\\");
    EXPECT_EQ(0, FileCopy(nullptr, target.c_str(), 0));
    EXPECT_EQ(0, FileCopy(source.c_str(), nullptr, 0));
    EXPECT_EQ(0, FileCopy(nullptr, nullptr, FILECOPY_MOVE | FILECOPY_RECURSE));
    EXPECT_EQ(JoinTree(SortedTree(TREE)), JoinTree(ListTree(root)));
}

}  // namespace
