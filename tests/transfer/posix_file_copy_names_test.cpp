// posix_file_copy_names_test.cpp -- found names that no Windows path can hold fail their level and touch nothing
//
// A POSIX file system holds names such as "C:x.txt" or "d " that a Windows
// path text would read as a drive or trim. The level that meets one fails
// with 0, and no platform call names a path made from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvane.h"
#include "support/platform_double.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::Argument;
using kelvane::testing::BuildTree;
using kelvane::testing::Call;
using kelvane::testing::CurrentDirectory;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::PlatformDouble;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Service;
using kelvane::testing::ServiceName;

// The calls that name `name` in a path, listings aside.
std::string CallsNaming(const std::vector<Call> &calls, const std::string &name) {
    std::string found;
    for (const Call &call : calls) {
        if (call.service == Service::FindNext) continue;
        if (call.first.find(name) != std::string::npos || call.second.find(name) != std::string::npos)
            found += std::string(ServiceName(call.service)) + "(" + call.first + ", " + call.second + ")\n";
    }
    return found;
}

struct Case {
    std::string name;   // the odd name, made as a file or, ending in "/", a directory
    const char *source; // "%" is the scratch directory, which is also the current directory
    const char *target;
    uint32_t flags;
};

const Case CASES[] = {
    // A drive-relative name: with no directory part, "C:x.txt" would be the root's x.txt.
    {"C:x.txt", "*.txt", "%\\dst\\", 0},
    {"C:x.txt", "*.txt", "%\\dst\\", FILECOPY_MOVE | FILECOPY_OVERWRITE},
    {"src/C:x.txt", "%\\src\\", "", FILECOPY_OVERWRITE},
    {"src/C:x.txt", "%\\src\\", "%\\dst\\", 0},
    // A final blank would be trimmed: the directory skipped, or its trimmed twin visited twice.
    {"src/d /", "%\\src\\", "%\\dst\\", FILECOPY_RECURSE},
    {"src/d /", "%\\src\\*.*", "%\\dst\\", FILECOPY_MOVE | FILECOPY_OVERWRITE | FILECOPY_RECURSE},
    {"src/bad ", "%\\src\\", "%\\dst\\", 0},
    {"src/bad.", "%\\src\\", "%\\dst\\", FILECOPY_MOVE},
    {"src/dot./", "%\\src\\*.*", "%\\dst\\", FILECOPY_MOVE | FILECOPY_RECURSE},
    {"src/bad<x", "%\\src\\", "%\\dst\\", 0},
    {"src/bad>x", "%\\src\\", "%\\dst\\", 0},
    {"src/bad\"x", "%\\src\\", "%\\dst\\", 0},
    {"src/bad|x", "%\\src\\", "%\\dst\\", 0},
    {"src/bad?x", "%\\src\\", "%\\dst\\", 0},
    {"src/bad*x", "%\\src\\", "%\\dst\\", 0},
    {"src/bad\x01x", "%\\src\\", "%\\dst\\", 0},
    {"src/bad\x1f/", "%\\src\\", "%\\dst\\", FILECOPY_RECURSE},
    // A backslash inside a name would split it into a directory and a name.
    {"src/bad\\x", "%\\src\\", "%\\dst\\", FILECOPY_MOVE},
    {"src/sub\\dir/", "%\\src\\", "%\\dst\\", FILECOPY_RECURSE},
};

TEST(FileCopyNames, ANameNoWindowsPathHoldsFailsItsLevel) {
    int index = 0;
    for (const Case &c : CASES) {
        const std::string title = "[" + c.name + "] flags " + std::to_string(c.flags);
        ScratchDirectory root("FileCopyNames." + std::to_string(index++));
        std::vector<std::string> lines = {"src/ok.txt=ok"};
        const bool directory = c.name.back() == '/';
        lines.push_back(directory ? c.name + "in.txt=inside" : c.name + "=odd");
        BuildTree(root, lines);
        const std::vector<std::string> before = ListTree(root);
        const std::string odd = c.name.substr(c.name.rfind('/', c.name.size() - 2) + 1);
        const std::string oddName = directory ? odd.substr(0, odd.size() - 1) : odd;

        int32_t result;
        std::vector<Call> calls;
        {
            CurrentDirectory inside(root.HostPath());
            PlatformDouble platform;
            result = FileCopy(Argument(root, c.source).c_str(), Argument(root, c.target).c_str(), c.flags);
            calls = platform.Calls();
        }
        EXPECT_EQ(0, result) << title;
        EXPECT_EQ("", CallsNaming(calls, oddName)) << title;
        // The odd entry is where it was, with its content.
        std::vector<std::string> after = ListTree(root);
        for (const std::string &line : before) {
            if (line.find(oddName) == std::string::npos) continue;
            EXPECT_NE(after.end(), std::find(after.begin(), after.end(), line)) << title << "\n" << JoinTree(after);
        }
    }
}

}  // namespace
