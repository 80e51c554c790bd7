// win_wide_path_test.cpp -- the text the Windows layer hands the wide functions: long paths get the "\\?\" form, short ones stay
#include <gtest/gtest.h>
#include <windows.h>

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
        {"C:\\" + std::string(250, 'd'), LONG_DIRECTORY_PATH, "\\\\?\\C:\\" + std::string(250, 'd')},
        {"C:\\" + std::string(250, 'd'), LONG_PATH, "C:\\" + std::string(250, 'd')},
        {"C:\\" + std::string(240, 'd'), LONG_DIRECTORY_PATH, "C:\\" + std::string(240, 'd')},
        {"C:\\" + std::string(MAX_PATH - 3, 'e'), LONG_PATH, "\\\\?\\C:\\" + std::string(MAX_PATH - 3, 'e')},
        {"C:\\" + std::string(MAX_PATH - 4, 'e'), LONG_PATH, "C:\\" + std::string(MAX_PATH - 4, 'e')},
    };
    for (const Case &c : cases) {
        WidePath wide(c.given.c_str(), c.limit);
        ASSERT_NE(nullptr, wide.Text()) << c.given;
        EXPECT_EQ(Widen(c.made), std::wstring(wide.Text())) << c.given.size() << " characters: " << c.given;
    }
}

// A path no wide function can take gives no text, rather than a cut one.
TEST(WidePathText, PathsPastTheWideLimitGiveNone) {
    const std::string tooLong = "C:\\" + std::string(40000, 'x');
    WidePath wide(tooLong.c_str(), LONG_PATH);
    EXPECT_EQ(nullptr, wide.Text());
    WidePath none(static_cast<const char *>(nullptr), LONG_PATH);
    EXPECT_EQ(nullptr, none.Text());
}

}  // namespace
