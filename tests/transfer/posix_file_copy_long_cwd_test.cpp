// posix_file_copy_long_cwd_test.cpp -- a recursive copy with relative paths below a current directory of 766 characters
//
// The arguments are short, but the full paths the descent resolves to tell
// the operation's own target from the source's subdirectories are longer than
// any working text: they must still resolve.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kelvane.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::BuildTree;
using kelvane::testing::CurrentDirectory;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::SortedTree;

TEST(FileCopyLongCurrentDirectory, ResolvesFullPathsBeyondTheWorkingTexts) {
    ScratchDirectory root;
    // Components of up to 100 characters until the directory is 766 characters long.
    std::string deep;
    while (root.HostPath(deep).string().size() < 766) {
        size_t room = 766 - root.HostPath(deep).string().size() - 1;
        if (!deep.empty()) deep += "/";
        deep += std::string(room < 100 ? room : 100, 'c');
    }
    ASSERT_EQ(766u, root.HostPath(deep).string().size());
    const std::string below = deep + "/";
    BuildTree(root, {below + "src/a.txt=alpha", below + "src/sub/b.txt=bravo", below + "src/sub/deep/"});

    int32_t result;
    {
        CurrentDirectory inside(root.HostPath(deep));
        result = FileCopy("src\\", "dst\\", FILECOPY_RECURSE);
    }
    EXPECT_EQ(1, result);
    EXPECT_EQ(JoinTree(SortedTree({below + "src/a.txt=alpha", below + "src/sub/b.txt=bravo", below + "src/sub/deep/",
                                   below + "dst/a.txt=alpha", below + "dst/sub/b.txt=bravo", below + "dst/sub/deep/"})),
              JoinTree(ListTree(root)));
}

}  // namespace
