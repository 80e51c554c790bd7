// posix_file_copy_links_test.cpp -- symbolic links in the source and at the target: nothing outside is moved or changed
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "kelvane.h"
#include "platform/native.h"
#include "support/platform_double.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::BuildTree;
using kelvane::testing::PlatformDouble;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Service;

// A source holding a link out of itself and a link to its own parent.
void BuildLinkedSource(const ScratchDirectory &root) {
    BuildTree(root, {"src/a.txt=alpha", "src/sub/b.txt=bravo", "elsewhere/x.txt=outside", "dst/"});
    fs::create_directory_symlink(root.HostPath("elsewhere"), root.HostPath("src/out"));
    fs::create_directory_symlink("..", root.HostPath("src/loop"));
}

// A recursive move that cannot be one rename (the target exists) goes file by
// file and never through a link: the links stay, and so does their directory.
TEST(FileCopyLinks, AMoveNeverGoesThroughADirectoryLink) {
    const uint32_t MOVE = FILECOPY_MOVE, RECURSE = FILECOPY_RECURSE;
    for (const char *source : {"src\\", "src\\*.*"}) {
        for (uint32_t flags : {MOVE | RECURSE, MOVE | FILECOPY_OVERWRITE | RECURSE}) {
            const std::string title = std::string(source) + " flags " + std::to_string(flags);
            ScratchDirectory root;
            BuildLinkedSource(root);
            EXPECT_EQ(1, FileCopy(root.LibraryPath(source).c_str(), root.LibraryPath("dst\\").c_str(), flags)) << title;
            EXPECT_EQ("outside", ReadTextFile(root.HostPath("elsewhere/x.txt"))) << title;
            EXPECT_TRUE(fs::is_symlink(root.HostPath("src/out"))) << title;
            EXPECT_TRUE(fs::is_symlink(root.HostPath("src/loop"))) << title;
            EXPECT_TRUE(fs::exists(root.HostPath("elsewhere"))) << title;
            EXPECT_EQ("alpha", ReadTextFile(root.HostPath("dst/a.txt"))) << title;
            EXPECT_EQ("bravo", ReadTextFile(root.HostPath("dst/sub/b.txt"))) << title;
            EXPECT_FALSE(fs::exists(fs::symlink_status(root.HostPath("src/a.txt")))) << title;
            EXPECT_FALSE(fs::exists(fs::symlink_status(root.HostPath("src/sub")))) << title;
            EXPECT_FALSE(fs::exists(fs::symlink_status(root.HostPath("dst/out")))) << title;
            EXPECT_FALSE(fs::exists(fs::symlink_status(root.HostPath("dst/loop")))) << title;
        }
    }
}

// A copy follows a directory link and copies what it finds there.
TEST(FileCopyLinks, ACopyFollowsADirectoryLink) {
    ScratchDirectory root;
    BuildTree(root, {"src/a.txt=alpha", "elsewhere/x.txt=outside"});
    fs::create_directory_symlink(root.HostPath("elsewhere"), root.HostPath("src/out"));
    EXPECT_EQ(1, FileCopy(root.LibraryPath("src\\").c_str(), root.LibraryPath("dst\\").c_str(), FILECOPY_RECURSE));
    EXPECT_EQ("outside", ReadTextFile(root.HostPath("dst/out/x.txt")));
    EXPECT_FALSE(fs::is_symlink(root.HostPath("dst/out")));
    EXPECT_EQ("outside", ReadTextFile(root.HostPath("elsewhere/x.txt")));
    EXPECT_TRUE(fs::is_symlink(root.HostPath("src/out")));
}

// Overwriting a link at the target name replaces the link; the file it
// pointed to keeps its bytes and its read-only mode.
TEST(FileCopyLinks, OverwritingALinkLeavesWhatItPointsTo) {
    for (uint32_t flags : {FILECOPY_OVERWRITE, FILECOPY_MOVE | FILECOPY_OVERWRITE}) {
        ScratchDirectory root;
        BuildTree(root, {"src/a.txt=new", "outside.txt=old @21", "dst/"});
        fs::create_symlink("../outside.txt", root.HostPath("dst/a.txt"));
        const uint32_t outsideBefore = kelvane::native::GetAttributes(root.LibraryPath("outside.txt").c_str());
        struct stat before;
        ASSERT_EQ(0, stat(root.HostPath("outside.txt").c_str(), &before));

        EXPECT_EQ(1, FileCopy(root.LibraryPath("src\\a.txt").c_str(), root.LibraryPath("dst\\").c_str(), flags));
        struct stat after;
        ASSERT_EQ(0, stat(root.HostPath("outside.txt").c_str(), &after));
        EXPECT_EQ(before.st_mode, after.st_mode) << "flags " << flags;
        EXPECT_EQ(outsideBefore, kelvane::native::GetAttributes(root.LibraryPath("outside.txt").c_str()));
        EXPECT_EQ("old", ReadTextFile(root.HostPath("outside.txt"))) << "flags " << flags;
        EXPECT_FALSE(fs::is_symlink(root.HostPath("dst/a.txt"))) << "flags " << flags;
        EXPECT_EQ("new", ReadTextFile(root.HostPath("dst/a.txt"))) << "flags " << flags;
    }
}

// A move that falls back to copying, onto a FIFO or a link to /dev/null:
// the source goes only when a plain file with its bytes stands at the target.
TEST(FileCopyLinks, AMoveOntoAFifoOrANullLinkKeepsTheData) {
    for (int kind = 0; kind < 2; ++kind) {
        for (uint32_t flags : {FILECOPY_MOVE, FILECOPY_MOVE | FILECOPY_OVERWRITE}) {
            const std::string title =
                std::string(kind == 0 ? "FIFO" : "/dev/null link") + ", flags " + std::to_string(flags);
            ScratchDirectory root;
            BuildTree(root, {"src/a.txt=alpha", "dst/"});
            if (kind == 0)
                ASSERT_EQ(0, mkfifo(root.HostPath("dst/a.txt").c_str(), 0666));
            else
                fs::create_symlink("/dev/null", root.HostPath("dst/a.txt"));
            int32_t result;
            {
                PlatformDouble platform;
                platform.FailFrom(Service::MoveFile, 1);  // as between two volumes
                result = FileCopy(root.LibraryPath("src\\*").c_str(), root.LibraryPath("dst\\").c_str(), flags);
            }
            const fs::path source = root.HostPath("src/a.txt"), target = root.HostPath("dst/a.txt");
            if (result == 1) {
                EXPECT_FALSE(fs::exists(source)) << title;
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << title;
                EXPECT_EQ("alpha", ReadTextFile(target)) << title;
            } else {
                EXPECT_EQ("alpha", ReadTextFile(source)) << title;
            }
            EXPECT_EQ(flags == FILECOPY_MOVE ? 0 : 1, result) << title << ": replaced only with overwrite";
        }
    }
}

}  // namespace
