// file_copy_thread_test.cpp -- FileCopy on several threads at once, each on a tree of its own, and the threads of a call's pool
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kelvane.h"
#include "support/platform_double.h"
#include "support/scratch.h"
#include "transfer/file_copy.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::BuildTree;
using kelvane::testing::Call;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::PlatformDouble;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Service;
using kelvane::testing::With;

// A recursive copy, a file-by-file recursive move with renaming, a
// whole-directory move and a move into the source's own subdirectory, one
// after the other on one tree, the copy with `jobs`. Returns the results and the tree.
std::string Exercise(const std::string &name, uint32_t jobs) {
    ScratchDirectory root(name);
    BuildTree(root, {"src/a.txt=alpha", "src/b.doc=bravo", "src/e.txt=echo", "src/f.txt=foxtrot", "src/g.txt=golf",
                     "src/sub/c.txt=charlie", "src/sub/h.txt=hotel", "src/sub/i.txt=india", "src/sub/deep/d.txt=delta",
                     "src/sub/empty/"});
    auto path = [&root](const char *relative) { return root.LibraryPath(relative); };
    std::string results;
    results += std::to_string(kelvane::FileCopy(path("src\\*.txt").c_str(), path("copy\\").c_str(), FILECOPY_RECURSE, jobs));
    results += std::to_string(
        FileCopy(path("copy\\*.*").c_str(), path("renamed\\*.bak").c_str(), FILECOPY_MOVE | FILECOPY_RECURSE));
    results += std::to_string(FileCopy(path("renamed\\").c_str(), path("whole\\").c_str(), FILECOPY_MOVE | FILECOPY_RECURSE));
    results += std::to_string(FileCopy(path("src\\").c_str(), path("src\\keep\\").c_str(),
                                       FILECOPY_MOVE | FILECOPY_OVERWRITE | FILECOPY_RECURSE));
    return results + "\n" + JoinTree(ListTree(root));
}

TEST(FileCopyThreads, DisjointTreesGiveWhatOneThreadGives) {
    const std::string alone = Exercise("FileCopyThreads.alone", 1);
    ASSERT_EQ("1111", alone.substr(0, 4)) << alone;

    const int THREADS = 8, ROUNDS = 4;
    for (uint32_t jobs : {1u, 4u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        std::vector<std::string> outcomes(THREADS * ROUNDS);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([t, jobs, &outcomes] {
                for (int r = 0; r < ROUNDS; ++r)
                    outcomes[t * ROUNDS + r] = Exercise("FileCopyThreads." + std::to_string(t), jobs);
            });
        }
        for (std::thread &thread : threads) thread.join();
        for (const std::string &outcome : outcomes) EXPECT_EQ(alone, outcome);
    }
}

// The threads the process runs now, where the system tells; 0 where it does not.
int ThreadsNow() {
#ifdef __linux__
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
        ++count;
    return error ? 0 : count;
#else
    return 0;
#endif
}

// A call of many files runs its pool's workers while it copies, and none of
// them after it returns; a call of one file, a copy into its own directory
// and a whole-directory move open no pool at all, and a count of the
// threads during their copies shows none more.
TEST(FileCopyThreads, NoThreadOutlivesTheCall) {
    ScratchDirectory root("FileCopyThreads.pool");
    std::vector<std::string> files;
    for (int i = 0; i < 24; ++i) files.push_back("src/" + std::to_string(i) + ".txt=" + std::to_string(i));
    BuildTree(root, With(files, {"levels/z.txt=z", "levels/a/x.txt=x", "levels/a/b/y.txt=y"}));
    const int before = ThreadsNow();
    int most = 0;
    {
        PlatformDouble platform;
        platform.AfterCall(Service::CopyPrepared, [&most](const Call &) { most = std::max(most, ThreadsNow()); });
        EXPECT_EQ(1, kelvane::FileCopy(root.LibraryPath("src\\*").c_str(), root.LibraryPath("many\\").c_str(), 0, 4));
        EXPECT_EQ(1, platform.CallCount(Service::OpenCopies));
        EXPECT_EQ(1, platform.CallCount(Service::CloseCopies));
        EXPECT_GT(platform.CallCount(Service::CopyPrepared), 0);
    }
    EXPECT_EQ(before, ThreadsNow());
    if (before != 0) EXPECT_GT(most, before) << "no worker ran during the copies";

    struct NoPool {
        const char *title, *source, *target;
        uint32_t flags;
    };
    const NoPool CASES[] = {
        {"one file", "src\\0.txt", "one\\", 0},
        {"one file a level, recursive", "levels\\", "levels copied\\", FILECOPY_RECURSE},
        {"into its own directory", "src\\2*.txt", "src\\*.bak", 0},
        {"a whole-directory move", "many\\", "moved\\", FILECOPY_MOVE | FILECOPY_RECURSE},
    };
    for (const NoPool &c : CASES) {
        SCOPED_TRACE(c.title);
        int during = 0;
        PlatformDouble platform;
        auto count = [&during](const Call &) { during = std::max(during, ThreadsNow()); };
        platform.AfterCall(Service::CopyFileWithAttributes, count);
        platform.AfterCall(Service::MoveFile, count);
        EXPECT_EQ(1, kelvane::FileCopy(root.LibraryPath(c.source).c_str(), root.LibraryPath(c.target).c_str(), c.flags, 4));
        EXPECT_EQ(0, platform.CallCount(Service::OpenCopies));
        EXPECT_EQ(before, during);
    }
}

}  // namespace
