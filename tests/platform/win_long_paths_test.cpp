// win_long_paths_test.cpp -- FileCopy on trees whose full paths reach KELVANE_PATH_MAX characters, past MAX_PATH
//
// The tree is built, read and removed with the kernel's own wide functions
// and "\\?\" paths, never through the layer under test.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelvane.h"
#include "support/scratch.h"
#include "text/name_rules.h"

namespace {

using kelvane::testing::ScratchDirectory;

const size_t PATH_BOUND = KELVANE_PATH_MAX;  // the longest argument FileCopy takes

std::wstring Long(const std::string &path) { return L"\\\\?\\" + std::wstring(path.begin(), path.end()); }

bool MakeDirectory(const std::string &path) { return CreateDirectoryW(Long(path).c_str(), NULL) != 0; }

bool WriteBytes(const std::string &path, const std::string &bytes) {
    HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

std::string ReadBytes(const std::string &path) {
    HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return "(unreadable)";
    std::string bytes;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, NULL) && got != 0) bytes.append(block, got);
    CloseHandle(file);
    return bytes;
}

bool Exists(const std::string &path) { return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Every entry below `path` ("sub\" for directories, "name=bytes" for files), relative and sorted.
void ListBelow(const std::string &path, const std::string &relative, std::vector<std::string> &lines) {
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW(Long(path + "\\*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring wide = found.cFileName;
        std::string name(wide.begin(), wide.end());
        if (kelvane::IsDotsName(name.c_str())) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            lines.push_back(relative + name + "\\");
            ListBelow(path + "\\" + name, relative + name + "\\", lines);
        } else {
            lines.push_back(relative + name + "=" + ReadBytes(path + "\\" + name));
        }
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
}

std::vector<std::string> List(const std::string &path) {
    std::vector<std::string> lines;
    ListBelow(path, "", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

void RemoveAll(const std::string &path) {
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW(Long(path + "\\*").c_str(), &found);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            std::wstring wide = found.cFileName;
            std::string name(wide.begin(), wide.end());
            if (kelvane::IsDotsName(name.c_str())) continue;
            std::string entry = path + "\\" + name;
            SetFileAttributesW(Long(entry).c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveAll(entry);
            else
                DeleteFileW(Long(entry).c_str());
        } while (FindNextFileW(listing, &found));
        FindClose(listing);
    }
    RemoveDirectoryW(Long(path).c_str());
}

// Text of `length` characters: `head`, then `fill` repeated.
std::string Named(const std::string &head, size_t length, char fill) { return head + std::string(length - head.size(), fill); }

// A tree below `top`: at every level a short file and a directory of a
// 100-character name, as deep as the bound allows; at the bottom an empty
// directory and a file whose full path is exactly PATH_BOUND characters. Returns
// the bottom directory's path relative to `top`, and its file's name.
struct DeepTree {
    std::string bottom;
    std::string longestName;
};

DeepTree BuildDeepTree(const std::string &top, const std::string &content) {
    DeepTree tree;
    EXPECT_TRUE(MakeDirectory(top));
    std::string relative;
    for (int level = 0; top.size() + relative.size() + 1 + 100 + 1 + 40 <= PATH_BOUND; ++level) {
        std::string here = top + (relative.empty() ? "" : "\\" + relative);
        EXPECT_TRUE(WriteBytes(here + "\\f" + std::to_string(level) + ".txt", content + std::to_string(level)));
        relative += (relative.empty() ? "" : "\\") + Named("d" + std::to_string(level) + "_", 100, 'x');
        EXPECT_TRUE(MakeDirectory(top + "\\" + relative));
    }
    const std::string bottom = top + "\\" + relative;
    EXPECT_TRUE(MakeDirectory(bottom + "\\empty"));
    tree.bottom = relative;
    tree.longestName = Named("last_", PATH_BOUND - bottom.size() - 1, 'z');
    EXPECT_TRUE(WriteBytes(bottom + "\\" + tree.longestName, content + "bottom"));
    EXPECT_EQ(PATH_BOUND, (bottom + "\\" + tree.longestName).size());
    return tree;
}

class LongPaths : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveAll(root_.LibraryPath("src"));
        RemoveAll(root_.LibraryPath("dst"));
        RemoveAll(root_.LibraryPath("mv2"));
        RemoveAll(root_.LibraryPath("one"));
    }
    void TearDown() override { SetUp(); }
    std::string At(const std::string &relative) const { return root_.LibraryPath(relative); }
    ScratchDirectory root_;
};

// Copied, moved over an existing copy file by file, then moved whole: every
// file arrives with its bytes, nothing is left behind, nothing extra appears.
TEST_F(LongPaths, TreeReachingTheBoundIsCopiedMovedAndRemoved) {
    const DeepTree tree = BuildDeepTree(At("src"), "first ");
    const std::vector<std::string> first = List(At("src"));
    ASSERT_GT(first.size(), 10u);

    EXPECT_EQ(1, FileCopy((At("src") + "\\*").c_str(), (At("dst") + "\\*.*").c_str(), FILECOPY_RECURSE));
    EXPECT_EQ(first, List(At("src")));
    EXPECT_EQ(first, List(At("dst")));

    // New bytes in the source, moved file by file over the copy (a directory is never moved onto one).
    RemoveAll(At("src"));
    BuildDeepTree(At("src"), "second ");
    const std::vector<std::string> second = List(At("src"));
    EXPECT_EQ(1, FileCopy((At("src") + "\\*").c_str(), (At("dst") + "\\*.*").c_str(),
                          FILECOPY_MOVE | FILECOPY_OVERWRITE | FILECOPY_RECURSE));
    EXPECT_FALSE(Exists(At("src"))) << "the emptied source tree is removed, down to its top";
    EXPECT_EQ(second, List(At("dst")));

    // Into a new place: one rename of the whole tree.
    EXPECT_EQ(1, FileCopy((At("dst") + "\\*").c_str(), (At("mv2") + "\\*.*").c_str(), FILECOPY_MOVE | FILECOPY_RECURSE));
    EXPECT_FALSE(Exists(At("dst")));
    EXPECT_EQ(second, List(At("mv2")));
    EXPECT_TRUE(Exists(At("mv2") + "\\" + tree.bottom + "\\" + tree.longestName));
}

// Source arguments between MAX_PATH and PATH_BOUND characters: a pattern in a deep
// directory, and the PATH_BOUND-character path of one file.
TEST_F(LongPaths, LongSourceArgumentsAreCopied) {
    const DeepTree tree = BuildDeepTree(At("src"), "");
    const std::string bottom = At("src") + "\\" + tree.bottom;
    const std::string pattern = bottom.substr(0, bottom.rfind('\\')) + "\\*.txt";
    ASSERT_GT(pattern.size(), static_cast<size_t>(MAX_PATH));
    const std::string deepest = bottom + "\\" + tree.longestName;
    ASSERT_EQ(PATH_BOUND, deepest.size());

    EXPECT_EQ(1, FileCopy(pattern.c_str(), (At("one") + "\\*.bak").c_str(), 0));
    EXPECT_EQ(1, FileCopy(deepest.c_str(), (At("one") + "\\*").c_str(), 0));
    const std::string level = pattern.substr(pattern.rfind("\\d") + 2, pattern.find('_', pattern.rfind("\\d")) - pattern.rfind("\\d") - 2);
    const std::vector<std::string> expected = {"f" + std::to_string(std::stoi(level) + 1) + ".bak=" + std::to_string(std::stoi(level) + 1),
                                               tree.longestName + "=bottom"};
    EXPECT_EQ(expected, List(At("one")));
}

// A relative argument of up to PATH_BOUND characters below a current directory
// (which Windows keeps below MAX_PATH) has full paths longer than any
// argument may be; the descent resolves them in the platform's own path size
// and reaches every file. The tree lives in "src" so that the fixture clears it.
TEST_F(LongPaths, RelativeArgumentsPastTheBoundBelowTheCurrentDirectory) {
    const std::string here = At("src");
    ASSERT_TRUE(MakeDirectory(here));
    ASSERT_LT(here.size(), static_cast<size_t>(MAX_PATH - 2));
    std::string relative;
    for (char fill : {'a', 'b', 'c'}) {
        relative += (relative.empty() ? "" : "\\") + Named(std::string(1, fill) + "_", 250, fill);
        ASSERT_TRUE(MakeDirectory(here + "\\" + relative));
    }
    ASSERT_TRUE(MakeDirectory(here + "\\" + relative + "\\sub"));
    ASSERT_TRUE(WriteBytes(here + "\\" + relative + "\\sub\\f.txt", "deep"));
    const std::string source = relative + "\\*";
    ASSERT_LE(source.size(), PATH_BOUND);
    ASSERT_GT(here.size() + 1 + relative.size() + 4, PATH_BOUND);
    wchar_t saved[MAX_PATH * 4];
    ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH * 4, saved));
    ASSERT_TRUE(SetCurrentDirectoryW(std::wstring(here.begin(), here.end()).c_str()));
    const int32_t result = FileCopy(source.c_str(), (At("one") + "\\").c_str(), FILECOPY_RECURSE);
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(1, result);
    const std::vector<std::string> expected = {"sub\\", "sub\\f.txt=deep"};
    EXPECT_EQ(expected, List(At("one")));
}

}  // namespace
