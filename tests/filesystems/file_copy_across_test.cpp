// file_copy_across_test.cpp -- FileCopy from one scratch root to the other: the trees are those of a call within one
//
// The two roots are the same file system unless the run names a second one (KELVANE_SECOND_SCRATCH_ROOT);
// tests/filesystems/run-on mounts two different ones, so that every move here falls back from a rename.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::Argument;
using kelvane::testing::BuildTree;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::ParseTreeLine;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::ScratchRoot;
using kelvane::testing::SortedTree;
using kelvane::testing::TREE;
using kelvane::testing::TreeLine;
using kelvane::testing::With;

// Wine reports the archive bit on every file, whatever was set.
std::vector<std::string> OnThisPlatform(const std::vector<std::string> &expected) {
    std::vector<std::string> lines;
    for (const std::string &line : SortedTree(expected)) {
        TreeLine entry = ParseTreeLine(line);
#if defined(_WIN32)
        if (!entry.directory) entry.attributes |= 0x20;
#endif
        lines.push_back(kelvane::testing::FormatTreeLine(entry));
    }
    return SortedTree(lines);
}

struct Crossing {
    const char *title;
    std::vector<std::string> first, second;  // the trees before, on the source's root and on the target's
    const char *source;                      // "%" is the first root's scratch directory
    const char *target;                      // "%" is the second root's
    uint32_t flags;
    int32_t result;
    std::vector<std::string> firstAfter, secondAfter;
};

const uint32_t MOVE = FILECOPY_MOVE, OVERWRITE = FILECOPY_OVERWRITE, RECURSE = FILECOPY_RECURSE;
const std::vector<std::string> NOTHING;

const Crossing CROSSINGS[] = {
    {"copy the matching files", TREE, NOTHING, "%\\src\\*.txt", "%\\dst\\", 0, 1, TREE,
     {"dst/a.txt=alpha", "dst/b.txt=bravo"}},
    {"move them; the source keeps what did not match", TREE, NOTHING, "%\\src\\*.txt", "%\\dst\\", MOVE, 1,
     {"src/c.doc=charlie", "src/sub/d.txt=delta", "src/sub/deep/"}, {"dst/a.txt=alpha", "dst/b.txt=bravo"}},
    {"move replacing a read-only target", TREE, {"dst/a.txt=old @21"}, "%\\src\\*.txt", "%\\dst\\",
     MOVE | OVERWRITE, 1, {"src/c.doc=charlie", "src/sub/d.txt=delta", "src/sub/deep/"},
     {"dst/a.txt=alpha", "dst/b.txt=bravo"}},
    {"move onto an existing target without overwrite changes nothing", {"src/a.txt=alpha"}, {"dst/a.txt=old"},
     "%\\src\\a.txt", "%\\dst\\", MOVE, 0, {"src/a.txt=alpha"}, {"dst/a.txt=old"}},
    {"copy onto an existing target without overwrite changes nothing", {"src/a.txt=alpha"}, {"dst/a.txt=old @21"},
     "%\\src\\a.txt", "%\\dst\\", 0, 0, {"src/a.txt=alpha"}, {"dst/a.txt=old @21"}},
    {"moved files keep read-only, hidden and system; the emptied source is removed",
     {"src/r.txt=ro @21", "src/h.txt=hidden @22", "src/s.txt=sys @27"}, NOTHING, "%\\src\\*.txt", "%\\dst\\", MOVE,
     1, NOTHING,
     {"dst/r.txt=ro @21", "dst/h.txt=hidden @22", "dst/s.txt=sys @27"}},
    {"recursive copy replacing a read-only file below", TREE, {"dst/sub/d.txt=old @21"}, "%\\src\\*.txt", "%\\dst\\",
     OVERWRITE | RECURSE, 1, TREE, {"dst/a.txt=alpha", "dst/b.txt=bravo", "dst/sub/d.txt=delta", "dst/sub/deep/"}},
    {"whole-directory move", TREE, NOTHING, "%\\src\\", "%\\dst\\", MOVE | RECURSE, 1, NOTHING,
     {"dst/a.txt=alpha", "dst/b.txt=bravo", "dst/c.doc=charlie", "dst/sub/d.txt=delta", "dst/sub/deep/"}},
    {"recursive move file by file, renamed, the emptied tree removed", TREE, NOTHING, "%\\src\\*.*",
     "%\\dst\\*.bak", MOVE | RECURSE, 1, NOTHING,
     {"dst/a.bak=alpha", "dst/b.bak=bravo", "dst/c.bak=charlie", "dst/sub/d.bak=delta", "dst/sub/deep/"}},
    {"recursive move replacing a file, read-only files among them",
     {"src/a.txt=alpha @21", "src/sub/d.txt=delta @23", "src/sub/deep/"}, {"dst/sub/d.txt=old"}, "%\\src\\*.txt",
     "%\\dst\\", MOVE | OVERWRITE | RECURSE, 1, NOTHING,
     {"dst/a.txt=alpha @21", "dst/sub/d.txt=delta @23", "dst/sub/deep/"}},
};

TEST(FileCopyAcross, GivesTheTreesOfTheTableOnBothRoots) {
    int index = 0;
    for (const Crossing &c : CROSSINGS) {
        const std::string name = "FileCopyAcross." + std::to_string(index++);
        ScratchDirectory first(name, ScratchRoot::First), second(name, ScratchRoot::Second);
        BuildTree(first, c.first);
        BuildTree(second, c.second);
        const std::string source = Argument(first, c.source), target = Argument(second, c.target);
        EXPECT_EQ(c.result, FileCopy(source.c_str(), target.c_str(), c.flags)) << c.title;
        EXPECT_EQ(JoinTree(OnThisPlatform(c.firstAfter)), JoinTree(ListTree(first))) << c.title << ": source root";
        EXPECT_EQ(JoinTree(OnThisPlatform(c.secondAfter)), JoinTree(ListTree(second))) << c.title << ": target root";
    }
}

}  // namespace
