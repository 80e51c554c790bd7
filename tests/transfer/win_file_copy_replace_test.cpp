// win_file_copy_replace_test.cpp -- overwriting a target held open elsewhere, and copies of files whose reported size is not their content
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kelvane.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

std::vector<std::string> Names(const fs::path &directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring Widen(const std::string &text) { return std::wstring(text.begin(), text.end()); }

// Another program holds the target open for reading with the sharing it
// chose: the overwrite succeeds wherever that sharing lets others write
// (as CopyFile's does) or delete, and otherwise fails with the old target whole.
TEST(ReplaceTarget, HeldOpenElsewhere) {
    struct Case {
        DWORD sharing;
        int result;
        const char *bytes;  // the target's afterwards
    };
    const Case cases[] = {
        {FILE_SHARE_READ | FILE_SHARE_WRITE, 1, "new and longer"},
        {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 1, "new and longer"},
        // A holder that lets others delete keeps the old file, under no name, and the new one takes the name.
        {FILE_SHARE_READ | FILE_SHARE_DELETE, 1, "new and longer"},
        {FILE_SHARE_READ, 0, "old"},
    };
    for (uint32_t flags : {FILECOPY_OVERWRITE, FILECOPY_OVERWRITE | FILECOPY_MOVE}) {
        for (const Case &c : cases) {
            ScratchDirectory root;
            fs::create_directories(root.HostPath("src"));
            fs::create_directories(root.HostPath("dst"));
            WriteTextFile(root.HostPath("src/f.txt"), "new and longer");
            WriteTextFile(root.HostPath("dst/f.txt"), "old");
            HANDLE holder = CreateFileW(Widen(root.LibraryPath("dst\\f.txt")).c_str(), GENERIC_READ, c.sharing, NULL,
                                        OPEN_EXISTING, 0, NULL);
            ASSERT_NE(INVALID_HANDLE_VALUE, holder);
            const int32_t result = FileCopy(root.LibraryPath("src\\*.txt").c_str(), root.LibraryPath("dst\\").c_str(), flags);
            char seen[32] = {};
            DWORD got = 0;
            // What the holder reads through its own handle: the same file, now with the new bytes.
            ReadFile(holder, seen, sizeof seen - 1, &got, NULL);
            CloseHandle(holder);
            const std::string where = "flags " + std::to_string(flags) + ", sharing " + std::to_string(c.sharing);
            EXPECT_EQ(c.result, result) << where;
            EXPECT_EQ(c.bytes, ReadTextFile(root.HostPath("dst/f.txt"))) << where;
            if (result == 1 && (c.sharing & FILE_SHARE_DELETE) == 0) {
                EXPECT_STREQ(c.bytes, seen) << where;
            }
            EXPECT_EQ(std::vector<std::string>{"f.txt"}, Names(root.HostPath("dst"))) << where << ": a temporary is left";
            const bool sourceKept = (flags & FILECOPY_MOVE) == 0 || result == 0;
            EXPECT_EQ(sourceKept, fs::exists(root.HostPath("src/f.txt"))) << where;
        }
    }
}

// Files of the kernel's own file systems report 0 or 4096 bytes whatever
// they hold: a copy holds what a reading of the file gave, no more.
TEST(ReplaceTarget, CopyHoldsWhatWasRead) {
    const char *sources[] = {"Z:\\proc\\version", "Z:\\sys\\devices\\system\\cpu\\possible", "Z:\\proc\\cpuinfo"};
    int tried = 0;
    for (const char *source : sources) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(source, GetFileExInfoStandard, &data)) continue;
        std::ifstream in(source, std::ios::binary);
        const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(read.empty()) << source;
        // Only a file whose reported size is not its content shows the fault.
        if (data.nFileSizeLow == read.size()) continue;
        ++tried;
        for (uint32_t flags : {0u, static_cast<uint32_t>(FILECOPY_OVERWRITE)}) {
            ScratchDirectory root;
            if (flags != 0) {
                fs::create_directories(root.HostPath("dst"));
                WriteTextFile(root.HostPath("dst") / fs::path(source).filename(), std::string(8192, 'o'));
            }
            EXPECT_EQ(1, FileCopy(source, root.LibraryPath("dst\\").c_str(), flags)) << source;
            const std::string copied = ReadTextFile(root.HostPath("dst") / fs::path(source).filename());
            EXPECT_EQ(read.size(), copied.size()) << source << ", flags " << flags;
            EXPECT_EQ(std::string::npos, copied.find('\0')) << source << ": padded with NULs";
            // Reading again may give other bytes (cpuinfo's clock rates), never other lines.
            EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), std::count(copied.begin(), copied.end(), '\n'))
                << source << ", flags " << flags;
        }
    }
    if (tried == 0) GTEST_SKIP() << "no kernel file reports a size other than its content here";
}

}  // namespace
