// file_copy_deep_tree_test.cpp -- the deepest tree the argument bound allows, copied and moved on a 256 KiB stack
//
// One-letter directories below "s": each level adds two characters to the
// arguments, so about 385 levels fit in 770 characters. The tree is built as
// deep as that bound, or the build's own file services, allow. Each call
// level keeps its texts off the stack; what it does need is measured and
// printed.
#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/native.h"
#include "support/platform_double.h"
#include "support/scratch.h"

namespace {

using kelvane::testing::CurrentDirectory;
using kelvane::testing::PlatformDouble;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Service;

const size_t THREAD_STACK = 256 * 1024;
const size_t ARGUMENT_LIMIT = KELVANE_PATH_MAX;
const size_t BOTTOM_ROOM = 64 * 1024;  // for the deepest level's own calls into the platform

struct Job {
    std::string source, target;
    uint32_t flags;
    int32_t result;
};

void RunJob(Job *job) { job->result = FileCopy(job->source.c_str(), job->target.c_str(), job->flags); }

#if defined(_WIN32)
DWORD WINAPI JobThread(LPVOID job) {
    RunJob(static_cast<Job *>(job));
    return 0;
}

// Runs the job on a thread whose stack is reserved at `stack` bytes, and waits for it.
bool RunOnSmallStack(Job *job, size_t stack) {
    HANDLE thread = CreateThread(NULL, stack, JobThread, job, STACK_SIZE_PARAM_IS_A_RESERVATION, NULL);
    if (thread == NULL) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}
#else
void *JobThread(void *job) {
    RunJob(static_cast<Job *>(job));
    return nullptr;
}

bool RunOnSmallStack(Job *job, size_t stack) {
    pthread_attr_t attributes;
    pthread_t thread;
    if (pthread_attr_init(&attributes) != 0) return false;
    bool made = pthread_attr_setstacksize(&attributes, stack) == 0 &&
                pthread_create(&thread, &attributes, JobThread, job) == 0;
    pthread_attr_destroy(&attributes);
    return made && pthread_join(thread, nullptr) == 0;
}
#endif

// "s\a\a\...\a" with `depth` levels of "a".
std::string Below(const char *top, int depth) {
    std::string path = top;
    for (int i = 0; i < depth; ++i) path += "\\a";
    return path;
}

// Makes the directory `path` and checks that a file in it can be made, read,
// resolved and removed by the build's own services; false, with nothing
// left, when any of them cannot reach that far.
bool MakeReachableLevel(const std::string &path) {
    const std::string file = path + "\\f";
    std::vector<char> full(kelvane::PLATFORM_PATH_SIZE);
    bool reached = kelvane::native::CreateDirectory(path.c_str()) &&
                   kelvane::native::CopyFile("s\\f", file.c_str(), 1) &&
                   kelvane::native::GetAttributes(file.c_str()) != kelvane::INVALID_ATTRIBUTES &&
                   kelvane::native::GetFullPath(file.c_str(), full.data(), kelvane::PLATFORM_PATH_SIZE) != 0;
    kelvane::native::DeleteFile(file.c_str());
    if (!reached) kelvane::native::RemoveDirectory(path.c_str());
    return reached;
}

// Builds s\a\...\a, one level at a time through the build's own services,
// as deep as `levels` or the services allow, with a file "f" at the top and
// one at the bottom. Returns the depth reached.
int BuildDeepTree(int levels) {
    kelvane::testing::WriteTextFile("s.f", "top");
    if (!kelvane::native::CreateDirectory("s") || !kelvane::native::MoveFile("s.f", "s\\f", 0)) return -1;
    int depth = 0;
    while (depth < levels && MakeReachableLevel(Below("s", depth + 1))) ++depth;
    if (!kelvane::native::CopyFile("s\\f", (Below("s", depth) + "\\f").c_str(), 1)) return -1;
    return depth;
}

// Removes what BuildDeepTree and FileCopy made below `top`, through the same
// services, which reach as deep as they built.
void RemoveDeepTree(const char *top, int depth) {
    for (int level = depth; level >= 0; --level) {
        kelvane::native::DeleteFile((Below(top, level) + "\\f").c_str());
        kelvane::native::RemoveDirectory(Below(top, level).c_str());
    }
}

bool Exists(const std::string &path) {
    return kelvane::native::GetAttributes(path.c_str()) != kelvane::INVALID_ATTRIBUTES;
}

struct Case {
    const char *title;
    const char *pattern;  // after "s\"
    uint32_t flags;
    bool targetExists;    // t\a\...\a exists, so that no level's whole-directory move is taken
};

const Case CASES[] = {
    {"recursive copy", "", FILECOPY_RECURSE, false},
    {"recursive move with *.*, file by file", "*.*", FILECOPY_MOVE | FILECOPY_RECURSE, false},
    {"recursive move into an existing tree", "", FILECOPY_MOVE | FILECOPY_RECURSE, true},
    {"recursive move into an existing tree, replacing", "", FILECOPY_MOVE | FILECOPY_OVERWRITE | FILECOPY_RECURSE,
     true},
};

TEST(FileCopyDeepTree, TheDeepestTreeOnA256KiBStack) {
    for (const Case &c : CASES) {
        ScratchDirectory root;
        CurrentDirectory inside(root.HostPath());
        // The deepest child source is s\a\...\a\ plus the pattern; "*" for an empty one.
        const size_t pattern = c.pattern[0] != '\0' ? strlen(c.pattern) : 1;
        const int levels = static_cast<int>((ARGUMENT_LIMIT - 2 - pattern) / 2);
        RemoveDeepTree("s", levels);  // what a failed run left, which the scratch directory may not reach
        RemoveDeepTree("t", levels);
        const int depth = BuildDeepTree(levels);
        ASSERT_GT(depth, 0) << c.title;
        if (c.targetExists) {
            for (int level = 0; level <= depth; ++level)
                ASSERT_TRUE(kelvane::native::CreateDirectory(Below("t", level).c_str())) << c.title;
        }

        // The stack at the top level's copy and at the deepest one's: the difference is what the levels between took.
        std::vector<uintptr_t> stackAtCopy;
        Job job = {std::string("s\\") + c.pattern, "t\\", c.flags, -1};
        int mostHeld = 0;  // each level holds its source directory only: one directory (descriptor) per level
        {
            PlatformDouble platform;
            platform.AfterCopy([&stackAtCopy](const std::string &, const std::string &) {
                volatile char here = 0;
                stackAtCopy.push_back(reinterpret_cast<uintptr_t>(&here));
            });
            platform.AfterCall(Service::HoldDirectory, [&](const kelvane::testing::Call &) {
                mostHeld = std::max(mostHeld, platform.HeldDirectories());
            });
            ASSERT_TRUE(RunOnSmallStack(&job, THREAD_STACK)) << c.title;
            EXPECT_EQ(0, platform.HeldDirectories()) << c.title;
        }
        EXPECT_EQ(depth + 1, mostHeld) << c.title << ": directories held at the deepest level";
        EXPECT_EQ(1, job.result) << c.title << ", " << depth << " levels";
        EXPECT_TRUE(Exists("t\\f")) << c.title;
        EXPECT_TRUE(Exists(Below("t", depth) + "\\f")) << c.title << ", " << depth << " levels";
        const bool move = (c.flags & FILECOPY_MOVE) != 0;
        EXPECT_EQ(!move, Exists(Below("s", depth) + "\\f")) << c.title;
        EXPECT_EQ(!move, Exists("s")) << c.title << ": an emptied tree is removed";
        std::cout << "[ deep     ] " << c.title << ": " << depth << " levels below the top";
        if (!move) {
            ASSERT_EQ(2u, stackAtCopy.size()) << c.title;
            const size_t perLevel = (stackAtCopy[0] - stackAtCopy[1]) / depth;
            std::cout << ", " << perLevel << " bytes of stack per level";
            // Wine reserves at least 1 MiB for any thread, so the small stack proves
            // little there: the levels the bound allows must fit 256 KiB by measure,
            // with room left for the platform calls at the bottom.
            EXPECT_LE(perLevel * levels + BOTTOM_ROOM, THREAD_STACK) << perLevel << " bytes per level";
        }
        std::cout << "\n";
        RemoveDeepTree("s", depth);
        RemoveDeepTree("t", depth);
        if (depth < levels)
            std::cout << "[ deep     ] the build's file services stop at " << depth << " of " << levels << " levels\n";
    }
}

}  // namespace
