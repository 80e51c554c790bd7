// win_file_copy_root_test.cpp -- a recursive move from the root of a drive or a share, on one mapped onto a scratch folder
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/native.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::JoinTree;
using kelvane::testing::ParseTreeLine;
using kelvane::testing::ReadTextFile;
using kelvane::testing::RemoveTree;
using kelvane::testing::TreeLine;
using kelvane::testing::WriteTextFile;

const uint32_t MOVE = FILECOPY_MOVE, OVERWRITE = FILECOPY_OVERWRITE, RECURSE = FILECOPY_RECURSE;

// The drive and share that win_with_scratch_drive maps onto one new folder, or empty when the
// program runs without it. Only a root that holds the wrapper's marker is ever written to.
struct ScratchDrive {
    std::string drive;  // "K:"
    std::string share;  // "\\host\share"
    bool Mapped() const { return !drive.empty() && fs::exists(drive + "\\kelvane-scratch-drive"); }
};

ScratchDrive FromEnvironment() {
    const char *drive = std::getenv("KELVANE_SCRATCH_DRIVE");
    const char *share = std::getenv("KELVANE_SCRATCH_SHARE");
    return ScratchDrive{drive != nullptr ? drive : "", share != nullptr ? share : ""};
}

// Empties the drive but for its marker and builds the tree's lines (tree.h's form) on it.
void BuildOnDrive(const std::string &drive, const std::vector<std::string> &lines) {
    for (const fs::directory_entry &entry : fs::directory_iterator(drive + "\\"))
        if (entry.path().filename() != "kelvane-scratch-drive") RemoveTree(entry.path());
    std::vector<TreeLine> entries;
    for (const std::string &line : lines) entries.push_back(ParseTreeLine(line));
    for (const TreeLine &entry : entries) {
        const fs::path at = fs::path(drive + "\\") / entry.path;
        fs::create_directories(entry.directory ? at : at.parent_path());
        if (!entry.directory) WriteTextFile(at, entry.bytes);
    }
    for (const TreeLine &entry : entries)
        kelvane::native::SetAttributes((drive + "\\" + entry.path).c_str(), entry.attributes);
}

// Every entry of the drive with its bytes and attribute word, sorted.
std::vector<std::string> ListDrive(const std::string &drive) {
    std::vector<std::string> lines;
    const fs::path root(drive + "\\");
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        TreeLine line;
        line.path = entry.path().lexically_relative(root).generic_string();
        line.directory = entry.is_directory();
        line.bytes = line.directory ? "" : ReadTextFile(entry.path());
        line.attributes = kelvane::native::GetAttributes(entry.path().string().c_str());
        lines.push_back(kelvane::testing::FormatTreeLine(line));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

const std::vector<std::string> TREE = {"a.tmp=alpha",     "keep.txt=kilo", "h.tmp=hotel @22", "sub/b.tmp=bravo",
                                       "sub/empty/",      "empty/",        "out/"};

// However the root is spelt, a recursive move from it fails before anything changes.
TEST(FileCopyRoot, ARecursiveMoveFromARootChangesNothing) {
    const ScratchDrive scratch = FromEnvironment();
    if (!scratch.Mapped()) GTEST_SKIP() << "no scratch drive mapped (run through win_with_scratch_drive)";
    const std::string k = scratch.drive, share = scratch.share;
    struct Case {
        std::string source;
        std::string current;  // the current directory during the call, or empty
    };
    const std::vector<Case> cases = {
        {k + "\\*.tmp", ""},
        {k + "\\", ""},
        {k + "\\*", ""},
        {k + "\\sub\\..\\*", ""},
        {k + "\\sub\\..\\empty\\..\\*.tmp", ""},
        {k + "/*.tmp", ""},
        {k + "\\.\\*.tmp", ""},
        {"\\\\?\\" + k + "\\*.tmp", ""},
        // An installer's empty folder variable: the root of the current drive, and the current directory.
        {"\\*.tmp", k + "\\sub"},
        {"*.tmp", k + "\\"},
        {k + "*.tmp", k + "\\"},
        {"..\\*.tmp", k + "\\sub"},
        {share + "\\*.tmp", ""},
        {share + "\\", ""},
        {share + "\\sub\\..\\*", ""},
        {"\\\\?\\UNC\\" + share.substr(2) + "\\*.tmp", ""},
    };
    BuildOnDrive(k, TREE);
    const std::vector<std::string> before = ListDrive(k);
    ASSERT_EQ(9u, before.size()) << JoinTree(before);
    const std::string target = k + "\\out\\";
    for (uint32_t flags : {MOVE | RECURSE, MOVE | OVERWRITE | RECURSE}) {
        for (const Case &c : cases) {
            const std::string where = c.source + " (in " + c.current + "), flags " + std::to_string(flags);
            int32_t result;
            if (c.current.empty()) {
                result = FileCopy(c.source.c_str(), target.c_str(), flags);
            } else {
                kelvane::testing::CurrentDirectory in(c.current);
                result = FileCopy(c.source.c_str(), target.c_str(), flags);
            }
            EXPECT_EQ(0, result) << where;
            const std::vector<std::string> after = ListDrive(k);
            EXPECT_EQ(JoinTree(before), JoinTree(after)) << where;
            if (after != before) BuildOnDrive(k, TREE);
        }
    }
}

// Below the root, and without the move, the same calls work.
TEST(FileCopyRoot, BelowTheRootAndCopiesFromItWork) {
    const ScratchDrive scratch = FromEnvironment();
    if (!scratch.Mapped()) GTEST_SKIP() << "no scratch drive mapped (run through win_with_scratch_drive)";
    const std::string k = scratch.drive;
    BuildOnDrive(k, TREE);
    EXPECT_EQ(1, FileCopy((k + "\\sub\\").c_str(), (k + "\\out\\").c_str(), MOVE | RECURSE));
    EXPECT_EQ("bravo", ReadTextFile(k + "\\out\\b.tmp"));
    EXPECT_TRUE(fs::is_directory(k + "\\out\\empty"));
    EXPECT_FALSE(fs::exists(k + "\\sub"));
    EXPECT_EQ("alpha", ReadTextFile(k + "\\a.tmp"));

    BuildOnDrive(k, TREE);
    EXPECT_EQ(1, FileCopy((scratch.share + "\\sub\\*.tmp").c_str(), (k + "\\out\\").c_str(), MOVE | OVERWRITE | RECURSE));
    EXPECT_EQ("bravo", ReadTextFile(k + "\\out\\b.tmp"));
    EXPECT_FALSE(fs::exists(k + "\\sub\\b.tmp"));

    // A copy from the root, recursive, and a move that does not recurse, are not refused.
    BuildOnDrive(k, TREE);
    EXPECT_EQ(1, FileCopy((k + "\\*.tmp").c_str(), (k + "\\out\\").c_str(), RECURSE));
    EXPECT_EQ("bravo", ReadTextFile(k + "\\out\\sub\\b.tmp"));
    EXPECT_EQ("alpha", ReadTextFile(k + "\\a.tmp"));
    BuildOnDrive(k, TREE);
    EXPECT_EQ(1, FileCopy((k + "\\*.tmp").c_str(), (k + "\\out\\").c_str(), MOVE));
    EXPECT_EQ("alpha", ReadTextFile(k + "\\out\\a.tmp"));
    EXPECT_EQ(0x22u, kelvane::native::GetAttributes((k + "\\out\\h.tmp").c_str()));
    EXPECT_FALSE(fs::exists(k + "\\a.tmp"));
    EXPECT_EQ("bravo", ReadTextFile(k + "\\sub\\b.tmp"));
}

}  // namespace
