// file_copy_scripts_test.cpp -- names of every script through both entries: carried whole, never another name touched
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::Argument;
using kelvane::testing::BuildTree;
using kelvane::testing::CallFileCopy;
using kelvane::testing::Entry;
using kelvane::testing::ENTRIES;
using kelvane::testing::EntryName;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::OnThisPlatform;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Wide;
using kelvane::testing::With;

const uint32_t MOVE = FILECOPY_MOVE, OVERWRITE = FILECOPY_OVERWRITE, RECURSE = FILECOPY_RECURSE;

struct Case {
    const char *title;
    bool wideOnly;  // the arguments themselves hold names an 8-bit code page may lack
    std::vector<std::string> before;
    const char *source;
    const char *target;
    uint32_t flags;
    int32_t result;
    std::vector<std::string> after;
};

// Cyrillic, Chinese, an emoji (a surrogate pair in UTF-16), names a best-fit
// conversion would turn into others ("．．" into "..", "Ōsaka" into "Osaka").
const std::vector<std::string> WORLD = {
    "src/Отчёт.ini=report", "src/报告.txt=chinese", "src/😀.txt=smile", "src/Папка/файл.txt=file",
    "src/．．/x.txt=dots",  "src/Ōsaka.txt=macron", "src/Osaka.txt=plain",
};

const Case CASES[] = {
    // Found names reach the target as themselves through either entry.
    {"a recursive copy carries every name whole", false, WORLD, "%\\src\\*", "%\\dst\\", RECURSE, 1,
     With(WORLD, {"dst/Отчёт.ini=report", "dst/报告.txt=chinese", "dst/😀.txt=smile", "dst/Папка/файл.txt=file",
                  "dst/．．/x.txt=dots", "dst/Ōsaka.txt=macron", "dst/Osaka.txt=plain"})},
    {"a recursive move carries every name whole, and nothing from above the source", false, WORLD, "%\\src\\*.*",
     "%\\dst\\", MOVE | RECURSE, 1,
     {"dst/Отчёт.ini=report", "dst/报告.txt=chinese", "dst/😀.txt=smile", "dst/Папка/файл.txt=file",
      "dst/．．/x.txt=dots", "dst/Ōsaka.txt=macron", "dst/Osaka.txt=plain"}},
    {"renamed by a pattern, each name keeps its characters", false, WORLD, "%\\src\\*.txt", "%\\dst\\*.bak",
     OVERWRITE, 1,
     With(WORLD, {"dst/报告.bak=chinese", "dst/😀.bak=smile", "dst/Ōsaka.bak=macron", "dst/Osaka.bak=plain"})},

    // Patterns and targets spelt in other scripts: the wide entry carries them.
    {"\"?\" stands for one character, a surrogate pair among them", true, WORLD, "%\\src\\?.txt", "%\\dst\\?x.*",
     0, 1, With(WORLD, {"dst/😀x.txt=smile"})},
    {"literals of another script replace characters one for one", true, WORLD, "%\\src\\Отчёт.*", "%\\dst\\Итог.*",
     0, 1, With(WORLD, {"dst/Итог.ini=report"})},
    {"a directory of another script, made and moved into", true, WORLD, "%\\src\\Папка\\*", "%\\Каталог\\",
     MOVE, 1, {"src/Отчёт.ini=report", "src/报告.txt=chinese", "src/😀.txt=smile", "src/．．/x.txt=dots",
               "src/Ōsaka.txt=macron", "src/Osaka.txt=plain", "Каталог/файл.txt=file"}},

    // What a host's conversion leaves of a name its code page lacks is no directory.
    {"a source directory spelt with \"?\": 0, nothing changed", false, WORLD, "%\\s?c\\*", "%\\dst\\", MOVE, 0,
     WORLD},
    {"a target directory spelt with \"?\": 0, nothing changed", false, WORLD, "%\\src\\*", "%\\????\\", MOVE, 0,
     WORLD},
    {"a target directory spelt with \"*\": 0, nothing changed", false, WORLD, "%\\src\\*", "%\\d*\\x\\", 0, 0,
     WORLD},
};

TEST(FileCopyScripts, CarriesNamesOfEveryScriptWhole) {
    int index = 0;
    for (Entry entry : ENTRIES)
        for (const Case &c : CASES) {
            if (c.wideOnly && entry == Entry::Narrow) continue;
            SCOPED_TRACE(EntryName(entry));
            ScratchDirectory root("FileCopyScripts." + std::to_string(index++));
            BuildTree(root, c.before);
            EXPECT_EQ(c.result, CallFileCopy(entry, Argument(root, c.source), Argument(root, c.target), c.flags))
                << c.title;
            EXPECT_EQ(JoinTree(OnThisPlatform(c.after)), JoinTree(ListTree(root))) << c.title;
        }
}

// Windows compares names regardless of case in every script; the POSIX layer
// folds ASCII letters only, so there a name in other capitals is another name.
TEST(FileCopyScripts, LetterCaseBeyondAsciiIsThePlatforms) {
    ScratchDirectory root;
    BuildTree(root, {"src/Отчёт.ini=report"});
    EXPECT_EQ(1, CallFileCopy(Entry::Wide, root.LibraryPath("src\\отчёт.INI"), root.LibraryPath("dst\\"), 0));
#if defined(_WIN32)
    const std::vector<std::string> after = {"src/Отчёт.ini=report", "dst/Отчёт.ini=report"};
#else
    const std::vector<std::string> after = {"src/Отчёт.ini=report", "dst/"};
#endif
    EXPECT_EQ(JoinTree(OnThisPlatform(after)), JoinTree(ListTree(root)));
}

// The bound counts UTF-16 units: 770 of them pass, in any script, and one more does not.
TEST(FileCopyScripts, TheWideBoundCountsUnits) {
    ScratchDirectory root;
    const std::string pattern = "*.txt";
    for (const std::string filler : {"Ж", "😀"}) {
        // Directories of filler characters (none exists), then blanks and the pattern: exactly 770 units.
        std::string text = root.LibraryPath("none");
        while (Wide(text).size() + 1 + 40 * Wide(filler).size() + 1 + pattern.size() <= KELVANE_PATH_MAX) {
            text += "\\";
            for (int i = 0; i < 40; ++i) text += filler;
        }
        text += "\\";
        text += std::string(KELVANE_PATH_MAX - Wide(text).size() - pattern.size(), ' ') + pattern;
        ASSERT_EQ(static_cast<size_t>(KELVANE_PATH_MAX), Wide(text).size());
        std::string longer = text;
        longer.insert(longer.size() - pattern.size(), " ");
        EXPECT_EQ(1, CallFileCopy(Entry::Wide, text, root.LibraryPath("dst\\"), 0)) << filler;
        EXPECT_EQ(0, CallFileCopy(Entry::Wide, longer, root.LibraryPath("dst\\"), 0)) << filler;
    }
}

}  // namespace
