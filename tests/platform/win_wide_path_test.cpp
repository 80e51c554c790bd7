// win_wide_path_test.cpp -- the text the Windows layer hands the wide functions: long paths get the "\\?\" form, short ones stay
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32/layer.h"

namespace {

using kelvane::win32::LONG_DIRECTORY_PATH;
using kelvane::win32::LONG_PATH;
using kelvane::win32::WidePath;

std::wstring Widen(const std::string &text) { return std::wstring(text.begin(), text.end()); }

std::string CurrentDirectory() {
    char here[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, here);
    std::string text(here, length);
    if (!text.empty() && text.back() != '\\') text += '\\';
    return text;
}

// A relative text of exactly `length` characters: names of `letter` no longer
// than any file system takes, joined by "\".
std::string Names(size_t length, char letter) {
    std::string text;
    while (text.size() < length) {
        if (!text.empty()) text += '\\';
        text += std::string(std::min<size_t>(200, length - text.size()), letter);
    }
    return text;
}

// Wine takes long paths without the prefix, so only the text itself shows
// whether a long path was given its "\\?\" form.
TEST(WidePathText, LongPathsTakeTheExtendedFormShortOnesStayAsGiven) {
    const std::string name(120, 'n');
    const std::string deep = name + "\\" + name + "\\" + name;  // 362 characters
    const std::string here = CurrentDirectory();
    struct Case {
        std::string given;
        size_t limit;
        std::string made;
    };
    const Case cases[] = {
        {"C:\\dir\\file.txt", LONG_PATH, "C:\\dir\\file.txt"},
        {"C:/dir/file.txt", LONG_PATH, "C:/dir/file.txt"},
        {"relative\\file", LONG_PATH, "relative\\file"},
        {"\\\\server\\share\\file", LONG_PATH, "\\\\server\\share\\file"},
        {"C:\\" + deep, LONG_PATH, "\\\\?\\C:\\" + deep},
        {"C:/" + name + "/" + name + "/" + name, LONG_PATH, "\\\\?\\C:\\" + deep},
        {"C:\\" + name + "\\..\\" + deep, LONG_PATH, "\\\\?\\C:\\" + deep},
        {"\\\\server\\share\\" + deep, LONG_PATH, "\\\\?\\UNC\\server\\share\\" + deep},
        {deep, LONG_PATH, "\\\\?\\" + here + deep},
        // Already in a device form: handed on untouched, whatever its length.
        {"\\\\?\\C:\\" + deep, LONG_PATH, "\\\\?\\C:\\" + deep},
        {"\\\\.\\pipe\\x", LONG_PATH, "\\\\.\\pipe\\x"},
        // A new directory needs room for a short name below it: 248 characters.
        {"C:\\" + Names(250, 'd'), LONG_DIRECTORY_PATH, "\\\\?\\C:\\" + Names(250, 'd')},
        {"C:\\" + Names(250, 'd'), LONG_PATH, "C:\\" + Names(250, 'd')},
        {"C:\\" + std::string(240, 'd'), LONG_DIRECTORY_PATH, "C:\\" + std::string(240, 'd')},
        {"C:\\" + Names(MAX_PATH - 3, 'e'), LONG_PATH, "\\\\?\\C:\\" + Names(MAX_PATH - 3, 'e')},
        {"C:\\" + Names(MAX_PATH - 4, 'e'), LONG_PATH, "C:\\" + Names(MAX_PATH - 4, 'e')},
    };
    for (const Case &c : cases) {
        WidePath wide(c.given.c_str(), c.limit);
        ASSERT_NE(nullptr, wide.Text()) << c.given;
        EXPECT_EQ(Widen(c.made), std::wstring(wide.Text())) << c.given.size() << " characters: " << c.given;
    }
}

// A path no wide function can take gives no text, rather than a cut one, and
// says so as a name too long; so does a name longer than any file system takes.
TEST(WidePathText, PathsPastTheWideLimitGiveNone) {
    for (const std::string &tooLong : {"C:\\" + Names(40000, 'x'), "C:\\" + std::string(256, 'x') + "\\y",
                                       "C:\\d\\" + std::string(256, 'x')}) {
        SetLastError(0);
        WidePath wide(tooLong.c_str(), LONG_PATH);
        EXPECT_EQ(nullptr, wide.Text()) << tooLong.size();
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError()) << tooLong.size();
    }
    WidePath longest(("C:\\" + std::string(255, 'x')).c_str(), LONG_PATH);
    EXPECT_NE(nullptr, longest.Text());
    WidePath none(static_cast<const char *>(nullptr), LONG_PATH);
    EXPECT_EQ(nullptr, none.Text());
}

}  // namespace
