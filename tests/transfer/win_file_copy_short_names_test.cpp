// win_file_copy_short_names_test.cpp -- a pattern matches long names only, though the system also matches 8.3 aliases
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::BuildTree;
using kelvane::testing::CallFileCopy;
using kelvane::testing::ENTRIES;
using kelvane::testing::Entry;
using kelvane::testing::EntryName;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::OnThisPlatform;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Wide;

// The names the system's own listing of `pattern` gives.
std::vector<std::wstring> SystemListing(const std::string &pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE handle = FindFirstFileW(Wide(pattern).c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(handle, &found));
    FindClose(handle);
    return names;
}

// The settings of today and of 2019: "app.ini_2019" has a short name ending in ".INI".
TEST(FileCopyShortNames, AnAliasNeverWidensAPattern) {
    for (Entry entry : ENTRIES) {
        SCOPED_TRACE(EntryName(entry));
        ScratchDirectory root(std::string("FileCopyShortNames.") + EntryName(entry));
        BuildTree(root, {"cfg/app.ini=current", "cfg/app.ini_2019=old"});
        // What the system matches, so that the test shows the alias at work.
        ASSERT_EQ(2u, SystemListing(root.LibraryPath("cfg\\*.ini")).size()) << "the system matches 8.3 names";
        EXPECT_EQ(1, CallFileCopy(entry, root.LibraryPath("cfg\\*.ini"), root.LibraryPath("cfg\\backup\\*.bak"),
                                  FILECOPY_MOVE | FILECOPY_OVERWRITE));
        EXPECT_EQ(JoinTree(OnThisPlatform({"cfg/app.ini_2019=old", "cfg/backup/app.bak=current"})),
                  JoinTree(ListTree(root)));
    }
}

// A plain name names one entry, by its long name or its alias, as the system finds it.
TEST(FileCopyShortNames, APlainAliasNamesItsOwnEntry) {
    ScratchDirectory root;
    BuildTree(root, {"cfg/app.ini=current", "cfg/app.ini_2019=old"});
    wchar_t alias[MAX_PATH];
    ASSERT_NE(0u, GetShortPathNameW(Wide(root.LibraryPath("cfg\\app.ini_2019")).c_str(), alias, MAX_PATH));
    std::wstring name(alias);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    ASSERT_NE(std::wstring(L"app.ini_2019"), name) << "no alias made";
    std::string aliasText(name.begin(), name.end());  // 8.3 names are ASCII
    EXPECT_EQ(1, CallFileCopy(Entry::Wide, root.LibraryPath("cfg\\" + aliasText), root.LibraryPath("dst\\"), 0));
    EXPECT_EQ(JoinTree(OnThisPlatform({"cfg/app.ini=current", "cfg/app.ini_2019=old", "dst/app.ini_2019=old"})),
              JoinTree(ListTree(root)));
}

}  // namespace
