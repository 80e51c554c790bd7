// wildcard_name_test.cpp -- MakeWildcardName over the worked examples, null arguments and its length bound
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "transfer/wildcard_name.h"

namespace {

using kelvane::MakeWildcardName;

struct NameCase {
    const char *pattern;
    const char *name;
    const char *result;
};

const NameCase CASES[] = {
    {"", "report.txt", "report.txt"},
    {"", "archive.tar.gz", "archive.tar.gz"},
    {"*", "report.txt", "report."},
    {"*", "README", "README"},
    {"*", "archive.tar.gz", "archive."},
    {"*", ".profile", "."},
    {"*.*", "report.txt", "report.txt"},
    {"*.*", "README", "README"},
    {"*.*", "archive.tar.gz", "archive.tar."},
    {"*.*.*", "archive.tar.gz", "archive.tar.gz"},
    {"*.bak", "report.txt", "report.bak"},
    {"*.bak", "README", "READMEbak"},
    {"*.bak", "archive.tar.gz", "archive.bak"},
    {"*.bak", ".profile", ".bak"},
    {"*.tar", "archive.tar.gz", "archive.tar"},
    {"a?c.*", "xyz.txt", "ayc.txt"},
    {"a?c.*", "abcdef.txt", "abc.txt"},
    {"a?c.*", "abc", "abc."},
    {"?.*", "report.txt", "r.txt"},
    {"?", "report.txt", "r"},
    {"??", "a", "a"},
    {"x?z", "abcdef", "xbz"},
    {"???.txt", "ab.doc", "ab.txt"},
    {"????????.txt", "ab.doc", "ab.txt"},
    {"A*.B*", "xy.zw", "Ay.Bw"},
    {"a*", "report.txt", "aeport."},
    {"*x.txt", "a.doc", "a.txt"},
    {"*x.txt", "a", "atxt"},
    {"copy_of_*", "report.txt", "copy_of_."},
    {".*", "report.txt", ".txt"},
    {"new", "old.txt", "new"},
    {"new.doc", "old.txt", "new.doc"},
    {"x.bak", "README", "x.bak"},
    {"abcd.txt", "ab.doc", "abcd.txt"},
    {"*.b", "x.bak", "x.b"},
    {"longname.extension", "a.b", "longname.extension"},
    {"abc", "", "abc"},
    {"*", "", ""},
    // Bytes 128 to 255 are literals in the pattern and plain characters in the name.
    {"\xE9*.\xFC", "\xC4\xD6.txt", "\xE9\xD6.\xFC"},
    {"*.*", "\xFF\xFE.\x80", "\xFF\xFE.\x80"},
    // A UTF-8 character counts as one, whatever its length: a wildcard takes it whole, a literal replaces it whole.
    {"?.*", "😀.txt", "😀.txt"},
    {"??", "Жук", "Жу"},
    {"x?z", "报告书", "x告z"},
    {"Итог.*", "Отчёт.ini", "Итог.ini"},
    {"*.б", "файл.txt", "файл.б"},
    {"a?", "\xC3x", "ax"},  // a lead byte without its sequence is a character of its own
    // A used-up name still receives the pattern's literals and dots, never its wildcards.
    {"?.x.y", "", "x.y"},
    {"?.?x.y", "", "y"},
    {"..", "a.b.c", ".."},
    {"*.", "a.b", "a."},
    {"", "", ""},
};

TEST(MakeWildcardName, MapsNamesByPattern) {
    for (const NameCase &c : CASES) {
        // Exactly the room the bound asks for, so a write past it shows under the sanitizers.
        std::vector<char> out(strlen(c.name) + strlen(c.pattern) + 1, 'x');
        EXPECT_EQ(out.data(), MakeWildcardName(out.data(), c.name, c.pattern));
        EXPECT_EQ(std::string(c.result), std::string(out.data()))
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
    }
}

TEST(MakeWildcardName, NullArguments) {
    char out[8] = "xxxxxxx";
    EXPECT_EQ(nullptr, MakeWildcardName(nullptr, "a.txt", "*"));
    EXPECT_EQ(out, MakeWildcardName(out, nullptr, "*"));
    EXPECT_STREQ("", out);
    strcpy(out, "xxxxxxx");
    EXPECT_EQ(out, MakeWildcardName(out, "a.txt", nullptr));
    EXPECT_STREQ("", out);
    EXPECT_EQ('x', out[1]) << "only the terminator is written";
}

// A long found name meeting a long pattern, in a heap buffer of exactly the bound.
TEST(MakeWildcardName, LongNameAndLongPatternStayWithinTheBound) {
    const std::string name(259, 'n');
    const std::string pattern = "*." + std::string(768, 'p');
    std::vector<char> out(name.size() + pattern.size() + 1, 'x');
    MakeWildcardName(out.data(), name.c_str(), pattern.c_str());
    // "*" takes the whole dotless name, whose end moves the pattern past its dot.
    EXPECT_EQ(name + std::string(768, 'p'), std::string(out.data()));
    const std::string dotted = std::string(129, 'a') + "." + std::string(129, 'b');
    std::vector<char> second(dotted.size() + pattern.size() + 1, 'x');
    MakeWildcardName(second.data(), dotted.c_str(), pattern.c_str());
    EXPECT_EQ(std::string(129, 'a') + "." + std::string(768, 'p'), std::string(second.data()));
}

}  // namespace
