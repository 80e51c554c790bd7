// win_copy_temporary_test.cpp -- the Windows copy goes through a temporary file: whole targets or none, no leftovers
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

namespace {

namespace fs = std::filesystem;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

// Every name in a directory, as the file system holds it (temporaries included), sorted.
std::vector<std::string> Names(const fs::path &directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One copy onto an existing or missing target, and what it leaves there.
TEST(CopyTemporary, TargetIsWholeOldOrNewAndNoTemporaryStays) {
    struct Case {
        const char *from;
        const char *to;
        int failIfExists;
        int result;
        const char *bytes;  // the target's bytes afterwards
    };
    const Case cases[] = {
        {"s", "t", 0, 1, "source"},
        {"s", "t", 1, 0, "old"},
        {"s", "new", 1, 1, "source"},
        {"missing", "t", 0, 0, "old"},
        // A hidden target is not replaced by a plain source, as Windows' CopyFile refuses it.
        {"s", "hid", 0, 0, "old"},
        {"hs", "hid", 0, 1, "hidden source"},
        // The same file under another name or letter case.
        {"s", "S", 0, 0, "source"},
        {"s", "d\\..\\s", 0, 0, "source"},
        {"s", "d", 0, 0, ""},
    };
    for (const Case &c : cases) {
        ScratchDirectory root;
        fs::create_directories(root.HostPath("d"));
        WriteTextFile(root.HostPath("s"), "source");
        WriteTextFile(root.HostPath("hs"), "hidden source");
        WriteTextFile(root.HostPath("t"), "old");
        WriteTextFile(root.HostPath("hid"), "old");
        kelvane::native::SetAttributes(root.LibraryPath("hid").c_str(), 0x22);
        kelvane::native::SetAttributes(root.LibraryPath("hs").c_str(), 0x22);
        const std::vector<std::string> before = Names(root.HostPath());

        const int result = kelvane::native::CopyFile(root.LibraryPath(c.from).c_str(), root.LibraryPath(c.to).c_str(),
                                                 c.failIfExists);
        EXPECT_EQ(c.result, result != 0) << c.from << " -> " << c.to << " fail-if-exists " << c.failIfExists;
        if (std::string(c.to) != "d") {
            EXPECT_EQ(c.bytes, ReadTextFile(root.HostPath(c.to == std::string("S") ? "s" : c.to))) << c.to;
        }
        std::vector<std::string> expected = before;
        if (result != 0 && std::find(before.begin(), before.end(), c.to) == before.end()) expected.push_back(c.to);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, Names(root.HostPath())) << c.from << " -> " << c.to;
        EXPECT_EQ("source", ReadTextFile(root.HostPath("s")));
    }
}

// Every file below `directory`, relative and sorted, temporaries included.
std::vector<std::string> FilesBelow(const fs::path &directory) {
    std::vector<std::string> files;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), directory).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// Listings never deliver the copy's temporary names, so FileCopy never
// carries them along file by file: not by a copy, nor by a move into an
// existing tree. (A whole-directory move renames the directory with
// whatever it holds.)
TEST(CopyTemporary, ListingsPassOverTemporaryNames) {
    ScratchDirectory root;
    const std::vector<std::string> skipped = {".kelvane-copy-Q9x0Zz", ".kelvane-copy-abc123", "sub/.kelvane-copy-000000"};
    const std::vector<std::string> kept = {".kelvane-cop-abc123", ".kelvane-copy-abc12", ".kelvane-copy-abc1234",
                                           "a.txt", "sub/b.txt", "x.kelvane-copy-abc123"};
    fs::create_directories(root.HostPath("src/sub"));
    for (const std::string &name : skipped) WriteTextFile(root.HostPath("src/" + name), "temporary");
    for (const std::string &name : kept) WriteTextFile(root.HostPath("src/" + name), "kept");

    EXPECT_EQ(1, FileCopy(root.LibraryPath("src\\*").c_str(), root.LibraryPath("dst\\*.*").c_str(), FILECOPY_RECURSE));
    EXPECT_EQ(kept, FilesBelow(root.HostPath("dst")));
    EXPECT_EQ(1, FileCopy(root.LibraryPath("src\\*").c_str(), root.LibraryPath("dst\\*.*").c_str(),
                          FILECOPY_MOVE | FILECOPY_OVERWRITE | FILECOPY_RECURSE));
    EXPECT_EQ(kept, FilesBelow(root.HostPath("dst")));
    // The temporaries stay where they were, and keep their directories from being removed.
    EXPECT_EQ(skipped, FilesBelow(root.HostPath("src")));

    kelvane::FindRecord record;
    EXPECT_EQ(KELVANE_INVALID_FIND_HANDLE,
              kelvane::native::FindFirst(root.LibraryPath("src\\.kelvane-copy-*").c_str(), &record));
}

// With KELVANE_SMALL_DISK naming a small file system (tests/platform/with-small-disk
// mounts one), a copy larger than its space fails and leaves the old target whole.
TEST(CopyTemporary, FullDiskKeepsTheOldTarget) {
    const char *disk = std::getenv("KELVANE_SMALL_DISK");
    if (disk == nullptr || *disk == '\0') GTEST_SKIP() << "no small file system mounted (KELVANE_SMALL_DISK unset)";
    const std::string target = std::string(disk) + "\\t";
    const std::string old(256 * 1024, 'o');
    ScratchDirectory root;
    WriteTextFile(root.HostPath("big"), std::string(2 * 1024 * 1024, 'b'));
    for (uint32_t flags : {FILECOPY_OVERWRITE, FILECOPY_OVERWRITE | FILECOPY_MOVE}) {
        WriteTextFile(fs::path(target), old);
        ULARGE_INTEGER freeBefore, freeAfter;
        ASSERT_TRUE(GetDiskFreeSpaceExA(disk, &freeBefore, NULL, NULL));
        EXPECT_EQ(0, FileCopy(root.LibraryPath("big").c_str(), target.c_str(), flags)) << flags;
        EXPECT_TRUE(ReadTextFile(fs::path(target)) == old) << "the old target is changed, flags " << flags;
        EXPECT_EQ(std::vector<std::string>{"t"}, Names(fs::path(disk))) << flags;
        ASSERT_TRUE(GetDiskFreeSpaceExA(disk, &freeAfter, NULL, NULL));
        EXPECT_EQ(freeBefore.QuadPart, freeAfter.QuadPart) << "space left taken, flags " << flags;
        EXPECT_EQ(2u * 1024 * 1024, fs::file_size(root.HostPath("big"))) << flags;
    }
}

}  // namespace
