// file_copy_move_check_test.cpp -- a move that falls back to copying deletes its source only for a real, unchanged copy
//
// The recording double refuses every rename, as between two volumes, so each
// file is copied and then deleted; what happens to the copy or the source in
// between is the case.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/native.h"
#include "platform/platform.h"
#include "support/platform_double.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::BuildTree;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::ParseTreeLine;
using kelvane::testing::PlatformDouble;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Service;
using kelvane::testing::SortedTree;
using kelvane::testing::TreeLine;
using kelvane::testing::WriteTextFile;

// A listing without attribute words: a copy's attributes are not the point here.
std::string Shape(const std::vector<std::string> &tree) {
    std::vector<std::string> lines;
    for (const std::string &line : tree) {
        TreeLine entry = ParseTreeLine(line);
        lines.push_back(entry.path + (entry.directory ? "/" : "=" + entry.bytes));
    }
    return JoinTree(lines);
}

// Whether a copy is the one of src\\a.txt, the first file listed.
bool IsFirst(const std::string &from) { return from.size() >= 5 && from.compare(from.size() - 5, 5, "a.txt") == 0; }

struct Case {
    const char *title;
    std::function<void(PlatformDouble &, const ScratchDirectory &)> arrange;
    int32_t result;
    std::vector<std::string> after;
};

const Case CASES[] = {
    {"a checked copy: the source goes, and the emptied directory", [](PlatformDouble &, const ScratchDirectory &) {},
     1, {"dst/a.txt=alpha", "dst/b.txt=bravo"}},
    {"a copy that reports success but made no file: both stay",
     [](PlatformDouble &platform, const ScratchDirectory &) { platform.PretendCopyAt(1); }, 0,
     {"src/a.txt=alpha", "src/b.txt=bravo", "dst/"}},
    {"a source appended to during the copy: both stay",
     [](PlatformDouble &platform, const ScratchDirectory &root) {
         platform.AfterCopy([&root](const std::string &from, const std::string &) {
             if (IsFirst(from)) WriteTextFile(root.HostPath("src/a.txt"), "alpha and more");
         });
     },
     0, {"src/a.txt=alpha and more", "src/b.txt=bravo", "dst/a.txt=alpha"}},
    {"a source rewritten to the same size during the copy: both stay",
     [](PlatformDouble &platform, const ScratchDirectory &root) {
         platform.AfterCopy([&root](const std::string &from, const std::string &) {
             if (!IsFirst(from)) return;
             const std::filesystem::path source = root.HostPath("src/a.txt");
             const auto written = std::filesystem::last_write_time(source);
             WriteTextFile(source, "ALPHA");
             std::filesystem::last_write_time(source, written + std::chrono::hours(1));
         });
     },
     0, {"src/a.txt=ALPHA", "src/b.txt=bravo", "dst/a.txt=alpha"}},
    {"a copy of another size: both stay",
     [](PlatformDouble &platform, const ScratchDirectory &root) {
         platform.AfterCopy([&root](const std::string &from, const std::string &) {
             if (IsFirst(from)) WriteTextFile(root.HostPath("dst/a.txt"), "alph");
         });
     },
     0, {"src/a.txt=alpha", "src/b.txt=bravo", "dst/a.txt=alph"}},
    {"a source grown during the copy, its last-write time put back: both stay",
     [](PlatformDouble &platform, const ScratchDirectory &root) {
         platform.AfterCopy([&root](const std::string &from, const std::string &) {
             if (!IsFirst(from)) return;
             const std::filesystem::path source = root.HostPath("src/a.txt");
             const auto written = std::filesystem::last_write_time(source);
             WriteTextFile(source, "alpha and more");
             std::filesystem::last_write_time(source, written);
         });
     },
     0, {"src/a.txt=alpha and more", "src/b.txt=bravo", "dst/a.txt=alpha"}},
    {"a source that cannot be deleted: 0, the copy and the source stay",
     [](PlatformDouble &platform, const ScratchDirectory &) { platform.FailAt(Service::DeleteFile, 1); }, 0,
     {"src/a.txt=alpha", "src/b.txt=bravo", "dst/a.txt=alpha"}},
    {"a target file that is gone when the copy is checked: both stay",
     [](PlatformDouble &platform, const ScratchDirectory &root) {
         platform.AfterCopy([&root](const std::string &from, const std::string &) {
             if (IsFirst(from)) std::filesystem::remove(root.HostPath("dst/a.txt"));
         });
     },
     0, {"src/a.txt=alpha", "src/b.txt=bravo", "dst/"}},
};

TEST(FileCopyMoveCheck, DeletesTheSourceOnlyForARealUnchangedCopy) {
    int index = 0;
    for (const Case &c : CASES) {
        ScratchDirectory root("FileCopyMoveCheck." + std::to_string(index++));
        BuildTree(root, {"src/a.txt=alpha", "src/b.txt=bravo"});
        int32_t result;
        int deletions;
        {
            PlatformDouble platform;
            platform.FailFrom(Service::MoveFile, 1);
            c.arrange(platform, root);
            result = FileCopy(root.LibraryPath("src\\*").c_str(), root.LibraryPath("dst\\").c_str(), FILECOPY_MOVE);
            deletions = 0;  // that took place
            for (const kelvane::testing::Call &call : platform.Calls())
                deletions += call.service == Service::DeleteFile && call.result != 0;
        }
        EXPECT_EQ(c.result, result) << c.title;
        EXPECT_EQ(c.result == 1 ? 2 : 0, deletions) << c.title;
        EXPECT_EQ(Shape(SortedTree(c.after)), Shape(ListTree(root))) << c.title;
    }
}

// A source whose deletion fails after its checked copy keeps its attribute
// word: it is restored as for any file that was not moved.
TEST(FileCopyMoveCheck, ASourceThatCannotBeDeletedKeepsItsWord) {
    ScratchDirectory root;
    BuildTree(root, {"src/a.txt=alpha @27"});
    int32_t result;
    {
        PlatformDouble platform;
        platform.FailFrom(Service::MoveFile, 1);
        platform.FailFrom(Service::DeleteFile, 1);
        result = FileCopy(root.LibraryPath("src\\*").c_str(), root.LibraryPath("dst\\").c_str(), FILECOPY_MOVE | FILECOPY_OVERWRITE);
    }
    EXPECT_EQ(0, result);
    EXPECT_EQ(0x27u, kelvane::native::GetAttributes(root.LibraryPath("src\\a.txt").c_str()));
    EXPECT_EQ("alpha", ReadTextFile(root.HostPath("dst/a.txt")));
}

// What the fallback checks: plain files only, with their size.
TEST(FileCopyMoveCheck, FileFactsKnowAPlainFile) {
    ScratchDirectory root;
    BuildTree(root, {"a.txt=alpha", "dir/"});
    kelvane::FileFacts facts = {0, 0};
    ASSERT_NE(0, kelvane::PlatformGetFileFacts(root.LibraryPath("a.txt").c_str(), &facts));
    EXPECT_EQ(5u, facts.size);
    EXPECT_NE(0u, facts.lastWriteTime);
    EXPECT_EQ(0, kelvane::PlatformGetFileFacts(root.LibraryPath("dir").c_str(), &facts));
    EXPECT_EQ(0, kelvane::PlatformGetFileFacts(root.LibraryPath("missing.txt").c_str(), &facts));
#if defined(_WIN32)
    for (const char *device : {"nul", "NUL", "nul.txt", "CON", "COM1", "LPT1"})
        EXPECT_EQ(0, kelvane::PlatformGetFileFacts(root.LibraryPath(device).c_str(), &facts)) << device;
#else
    EXPECT_EQ(0, kelvane::PlatformGetFileFacts("\\dev\\null", &facts));
    std::filesystem::create_symlink("/dev/null", root.HostPath("null-link"));
    EXPECT_EQ(0, kelvane::PlatformGetFileFacts(root.LibraryPath("null-link").c_str(), &facts));
    std::filesystem::create_symlink("a.txt", root.HostPath("file-link"));
    EXPECT_NE(0, kelvane::PlatformGetFileFacts(root.LibraryPath("file-link").c_str(), &facts));
    EXPECT_EQ(5u, facts.size);
#endif
}

#if defined(_WIN32)
// A reserved device name takes any data: a move there keeps every source file.
TEST(FileCopyMoveCheck, AMoveToADeviceNameKeepsTheSources) {
    for (const char *device : {"nul", "NUL", "nul.txt"}) {
        ScratchDirectory root;
        BuildTree(root, {"src/a.txt=alpha", "src/b.txt=bravo"});
        const std::string target = root.LibraryPath("dst\\") + device;
        for (uint32_t flags : {FILECOPY_MOVE, FILECOPY_MOVE | FILECOPY_OVERWRITE}) {
            EXPECT_EQ(0, FileCopy(root.LibraryPath("src\\*").c_str(), target.c_str(), flags)) << device;
            EXPECT_EQ("alpha", ReadTextFile(root.HostPath("src/a.txt"))) << device << " flags " << flags;
            EXPECT_EQ("bravo", ReadTextFile(root.HostPath("src/b.txt"))) << device << " flags " << flags;
        }
    }
}
#endif

}  // namespace
