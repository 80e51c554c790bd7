// win_copy_temporary_test.cpp -- the Windows copy goes through a temporary file: whole targets or none, no leftovers, also when made ahead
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

// Copies made ahead by the pool's workers: named as the copy in order names
// them, never left behind.
namespace native = kelvane::native;
const uint32_t ARCHIVE = FILE_ATTRIBUTE_ARCHIVE;

size_t Temporaries(const fs::path &directory) {
    const std::vector<std::string> names = Names(directory);
    return std::count_if(names.begin(), names.end(),
                         [](const std::string &name) { return name.rfind(".kelvane-copy-", 0) == 0; });
}

// Waits until `count` temporaries stand in `directory`: the workers have made the copies ahead.
bool MadeAhead(const fs::path &directory, size_t count) {
    for (int i = 0; i < 1000 && Temporaries(directory) < count; ++i) Sleep(10);
    return Temporaries(directory) >= count;
}

// A prepared copy, made by a worker before it is asked for, ends as the copy
// made in order ends: its result, cause, bytes and word, and no temporary.
TEST(CopyAhead, NamedCopyMatchesTheCopyInOrder) {
    struct Case {
        const char *name;
        const char *existing;  // the target's bytes put there after the copy was made ahead; null: none
        uint32_t existingWord;
        int failIfExists;
        int result;
        uint32_t cause;
        const char *bytes;  // the target's afterwards
    };
    const Case cases[] = {
        {"missing target", nullptr, 0, 1, 1, 0, "source"},
        {"target appeared meanwhile", "old", 0, 1, 0, ERROR_FILE_EXISTS, "old"},
        {"target replaced", "old", 0, 0, 1, 0, "source"},
        // A hidden target is not replaced by a plain source, as CopyFile refuses it.
        {"hidden target", "old", FILE_ATTRIBUTE_HIDDEN, 0, 0, ERROR_ACCESS_DENIED, "old"},
    };
    for (const Case &c : cases) {
        ScratchDirectory root;
        fs::create_directories(root.HostPath("from"));
        fs::create_directories(root.HostPath("to"));
        WriteTextFile(root.HostPath("from/s"), "source");
        const std::string from = root.LibraryPath("from/s"), to = root.LibraryPath("to/t");

        void *copies = native::OpenCopies(2);
        ASSERT_NE(nullptr, copies);
        ASSERT_EQ(1, native::PrepareCopy(copies, from.c_str(), to.c_str(), ARCHIVE)) << c.name;
        ASSERT_TRUE(MadeAhead(root.HostPath("to"), 1)) << c.name;
        if (c.existing != nullptr) {
            WriteTextFile(root.HostPath("to/t"), c.existing);
            if (c.existingWord != 0) native::SetAttributes(to.c_str(), c.existingWord);
        }
        const int result = native::CopyPrepared(copies, from.c_str(), to.c_str(), c.failIfExists, ARCHIVE);
        const uint32_t cause = result == 0 ? native::LastSystemError() : 0;
        native::CloseCopies(copies);

        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.cause, cause) << c.name;
        EXPECT_EQ(c.bytes, ReadTextFile(root.HostPath("to/t"))) << c.name;
        EXPECT_EQ(std::vector<std::string>{"t"}, Names(root.HostPath("to"))) << c.name;
        EXPECT_EQ("source", ReadTextFile(root.HostPath("from/s"))) << c.name;
    }
}

// The word the copy is given: the source's with the added bits, read-only
// and hidden ones included, as the copy in order gives it.
TEST(CopyAhead, NamedCopyTakesTheSourcesWord) {
    const uint32_t words[] = {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
                              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE};
    for (uint32_t word : words) {
        ScratchDirectory root;
        fs::create_directories(root.HostPath("from"));
        fs::create_directories(root.HostPath("to"));
        WriteTextFile(root.HostPath("from/ahead"), "a");
        WriteTextFile(root.HostPath("from/in-order"), "b");
        native::SetAttributes(root.LibraryPath("from/ahead").c_str(), word);
        native::SetAttributes(root.LibraryPath("from/in-order").c_str(), word);
        const std::string from = root.LibraryPath("from/ahead"), to = root.LibraryPath("to/ahead");

        void *copies = native::OpenCopies(2);
        ASSERT_NE(nullptr, copies);
        ASSERT_EQ(1, native::PrepareCopy(copies, from.c_str(), to.c_str(), ARCHIVE));
        ASSERT_TRUE(MadeAhead(root.HostPath("to"), 1)) << word;
        EXPECT_EQ(1, native::CopyPrepared(copies, from.c_str(), to.c_str(), 1, ARCHIVE)) << word;
        native::CloseCopies(copies);
        EXPECT_EQ(1, native::CopyFileWithAttributes(root.LibraryPath("from/in-order").c_str(),
                                                    root.LibraryPath("to/in-order").c_str(), 1, ARCHIVE));

        EXPECT_EQ(native::GetAttributes(root.LibraryPath("to/in-order").c_str()), native::GetAttributes(to.c_str()))
            << word;
        EXPECT_EQ(word | ARCHIVE, native::GetAttributes(to.c_str()) & (word | ARCHIVE)) << word;
        EXPECT_EQ((std::vector<std::string>{"ahead", "in-order"}), Names(root.HostPath("to"))) << word;
    }
}

// Copies made ahead and never asked for are removed: by DropPrepared, by
// CloseCopies, and when a copy of other texts is asked for first.
TEST(CopyAhead, UnnamedCopiesLeaveNoTemporary) {
    enum class End { Drop, Close, AskForAnother };
    for (End end : {End::Drop, End::Close, End::AskForAnother}) {
        ScratchDirectory root;
        fs::create_directories(root.HostPath("from"));
        fs::create_directories(root.HostPath("to"));
        const int files = 3;
        for (int i = 0; i < files; ++i) WriteTextFile(root.HostPath("from/f" + std::to_string(i)), "data");
        WriteTextFile(root.HostPath("from/other"), "other");

        void *copies = native::OpenCopies(2);
        ASSERT_NE(nullptr, copies);
        for (int i = 0; i < files; ++i) {
            const std::string name = "f" + std::to_string(i);
            ASSERT_EQ(1, native::PrepareCopy(copies, root.LibraryPath("from/" + name).c_str(),
                                             root.LibraryPath("to/" + name).c_str(), ARCHIVE));
        }
        ASSERT_TRUE(MadeAhead(root.HostPath("to"), files)) << static_cast<int>(end);
        std::vector<std::string> expected;
        if (end == End::Drop) native::DropPrepared(copies);
        if (end == End::AskForAnother) {
            EXPECT_EQ(1, native::CopyPrepared(copies, root.LibraryPath("from/other").c_str(),
                                              root.LibraryPath("to/other").c_str(), 1, ARCHIVE));
            expected.push_back("other");
        }
        if (end != End::Close) {
            EXPECT_EQ(expected, Names(root.HostPath("to"))) << static_cast<int>(end);
        }
        native::CloseCopies(copies);
        EXPECT_EQ(expected, Names(root.HostPath("to"))) << static_cast<int>(end);
    }
}

}  // namespace
