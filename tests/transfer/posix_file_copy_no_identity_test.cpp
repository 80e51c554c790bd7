// posix_file_copy_no_identity_test.cpp -- on a file system that reports inode 0, FileCopy refuses every step it cannot prove safe
//
// The ordinary suite skips it; tests/filesystems runs it on a FUSE file system
// whose every entry reports inode 0. Where no identity tells two files apart,
// whatever could replace, unlink or descend into the wrong entry is refused
// with 0 and the tree stays as it was; new names are still copied and moved.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kelvane.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::BuildTree;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

const uint32_t MOVE = FILECOPY_MOVE, OVERWRITE = FILECOPY_OVERWRITE, RECURSE = FILECOPY_RECURSE;

bool ReportsInodeZero(const ScratchDirectory &root) {
    WriteTextFile(root.HostPath("probe"), "p");
    struct stat status;
    const bool zero = stat(root.HostPath("probe").c_str(), &status) == 0 && status.st_ino == 0;
    std::filesystem::remove(root.HostPath("probe"));
    return zero;
}

struct Case {
    const char *title;
    std::vector<std::string> before;
    const char *source;
    const char *target;
    uint32_t flags;
    int32_t result;
    std::vector<std::string> after;  // empty: the tree as before
};

TEST(FileCopyNoIdentity, RefusesWhatOnlyAnIdentityCouldMakeSafe) {
    {
        ScratchDirectory probe;
        if (!ReportsInodeZero(probe)) GTEST_SKIP() << "this file system gives its files identities (inodes)";
    }
    const Case CASES[] = {
        {"a copy to new names", {"src/a.txt=alpha @21", "src/b.txt=bravo"}, "src\\*", "dst\\", 0, 1,
         {"dst/", "dst/a.txt=alpha @21", "dst/b.txt=bravo", "src/", "src/a.txt=alpha @21", "src/b.txt=bravo"}},
        // The emptied source stays: nothing tells it from the target directory.
        {"a move to new names", {"src/a.txt=alpha", "dst/"}, "src\\*.txt", "dst\\*.bak", MOVE, 1,
         {"dst/", "dst/a.bak=alpha", "src/"}},
        {"a copy onto an existing file with overwrite", {"src/a.txt=new @23", "dst/a.txt=old @21"}, "src\\*", "dst\\",
         OVERWRITE, 0, {}},
        {"a copy onto itself with overwrite", {"src/a.txt=alpha @27"}, "src\\*", "src\\", OVERWRITE, 0, {}},
        {"a move onto an existing file with overwrite", {"src/a.txt=new", "dst/a.txt=old"}, "src\\*", "dst\\",
         MOVE | OVERWRITE, 0, {}},
        {"a move onto itself with overwrite", {"d/a.txt=alpha @23"}, "d\\*", "d\\", MOVE | OVERWRITE, 0, {}},
        {"a recursive copy that meets a subdirectory", {"src/a.txt=alpha", "src/sub/b.txt=bravo", "dst/"}, "src\\",
         "dst\\", RECURSE, 0, {"dst/", "dst/a.txt=alpha", "src/", "src/a.txt=alpha", "src/sub/", "src/sub/b.txt=bravo"}},
        {"a recursive move, which cannot tell a root", {"src/a.txt=alpha", "src/sub/b.txt=bravo"}, "src\\", "dst\\",
         MOVE | RECURSE, 0, {}},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.title);
        ScratchDirectory root;
        BuildTree(root, c.before);
        const std::vector<std::string> before = ListTree(root);
        EXPECT_EQ(c.result, FileCopy(root.LibraryPath(c.source).c_str(), root.LibraryPath(c.target).c_str(), c.flags));
        EXPECT_EQ(JoinTree(c.after.empty() ? before : c.after), JoinTree(ListTree(root)));
    }
}

}  // namespace
