// file_copy_thread_test.cpp -- FileCopy on several threads at once, each on a tree of its own
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kelvane.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::BuildTree;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::ScratchDirectory;

// A recursive copy, a file-by-file recursive move with renaming, a
// whole-directory move and a move into the source's own subdirectory, one
// after the other on one tree. Returns the results and the tree.
std::string Exercise(const std::string &name) {
    ScratchDirectory root(name);
    BuildTree(root, {"src/a.txt=alpha", "src/b.doc=bravo", "src/sub/c.txt=charlie", "src/sub/deep/d.txt=delta",
                     "src/sub/empty/"});
    auto path = [&root](const char *relative) { return root.LibraryPath(relative); };
    std::string results;
    results += std::to_string(FileCopy(path("src\\*.txt").c_str(), path("copy\\").c_str(), FILECOPY_RECURSE));
    results += std::to_string(
        FileCopy(path("copy\\*.*").c_str(), path("renamed\\*.bak").c_str(), FILECOPY_MOVE | FILECOPY_RECURSE));
    results += std::to_string(FileCopy(path("renamed\\").c_str(), path("whole\\").c_str(), FILECOPY_MOVE | FILECOPY_RECURSE));
    results += std::to_string(FileCopy(path("src\\").c_str(), path("src\\keep\\").c_str(),
                                       FILECOPY_MOVE | FILECOPY_OVERWRITE | FILECOPY_RECURSE));
    return results + "\n" + JoinTree(ListTree(root));
}

TEST(FileCopyThreads, DisjointTreesGiveWhatOneThreadGives) {
    const std::string alone = Exercise("FileCopyThreads.alone");
    ASSERT_EQ("1111", alone.substr(0, 4)) << alone;

    const int THREADS = 8, ROUNDS = 4;
    std::vector<std::string> outcomes(THREADS * ROUNDS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &outcomes] {
            for (int r = 0; r < ROUNDS; ++r)
                outcomes[t * ROUNDS + r] = Exercise("FileCopyThreads." + std::to_string(t));
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (const std::string &outcome : outcomes) EXPECT_EQ(alone, outcome);
}

}  // namespace
