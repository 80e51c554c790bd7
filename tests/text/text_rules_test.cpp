// text_rules_test.cpp -- UTF-16 and UTF-8 texts converted exactly both ways, counted in units, and names matched against patterns
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "text/name_pattern.h"
#include "text/utf16.h"

namespace {

using kelvane::BoundedLength;
using kelvane::CharacterLength;
using kelvane::LongerThanUnits;
using kelvane::MatchesPattern;
using kelvane::Utf16ToUtf8;
using kelvane::Utf8ToUtf16;

struct Conversion {
    std::u16string wide;
    std::string utf8;
};

const Conversion CONVERSIONS[] = {
    {u"", ""},
    {u"plain.txt", "plain.txt"},
    {u"Отчёт", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"},
    {u"报告", "\xE6\x8A\xA5\xE5\x91\x8A"},
    {u"\U0001F600", "\xF0\x9F\x98\x80"},
    {u"\uFF0E\uFF0E", "\xEF\xBC\x8E\xEF\xBC\x8E"},
    // Lone surrogates, which Windows names may hold, in their generalised three-byte form.
    {std::u16string(1, char16_t(0xD800)) + u"x", "\xED\xA0\x80x"},
    {u"x" + std::u16string(1, char16_t(0xDFFF)), "x\xED\xBF\xBF"},
    {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"},
};

TEST(TextRules, ConvertsExactlyBothWays) {
    for (const Conversion &c : CONVERSIONS) {
        char utf8[64];
        EXPECT_EQ(c.utf8.size(), Utf16ToUtf8(c.wide.c_str(), utf8, sizeof utf8));
        EXPECT_EQ(c.utf8, std::string(utf8));
        char16_t wide[32];
        EXPECT_EQ(c.wide.size(), Utf8ToUtf16(c.utf8.c_str(), wide, 32));
        EXPECT_EQ(c.wide, std::u16string(wide)) << c.utf8;
    }
}

TEST(TextRules, RefusesWhatDoesNotFitOrHasNoUtf16Form) {
    char small[5];
    EXPECT_EQ(0u, Utf16ToUtf8(u"Жук", small, sizeof small));  // six bytes and the NUL
    EXPECT_STREQ("", small);
    EXPECT_EQ(4u, Utf16ToUtf8(u"Жу", small, sizeof small));
    char16_t wide[3];
    EXPECT_EQ(0u, Utf8ToUtf16("abc", wide, 3));
    EXPECT_EQ(2u, Utf8ToUtf16("\xF0\x9F\x98\x80", wide, 3));  // a pair and the NUL
    // Bytes outside any sequence: a stray continuation, a cut sequence, overlong and past U+10FFFF.
    for (const char *bad : {"\x80", "a\xD0", "\xE6\x8A", "\xC0\xAF", "\xE0\x80\xAF", "\xF4\x90\x80\x80", "\xFF"}) {
        EXPECT_EQ(0u, Utf8ToUtf16(bad, wide, 3)) << bad;
        EXPECT_EQ(1u, CharacterLength(bad + (bad[0] == 'a' ? 1 : 0))) << bad;
    }
}

TEST(TextRules, CountsUtf16Units) {
    EXPECT_FALSE(LongerThanUnits("", 0));
    EXPECT_FALSE(LongerThanUnits("Жук", 3));
    EXPECT_TRUE(LongerThanUnits("Жук", 2));
    EXPECT_FALSE(LongerThanUnits("\xF0\x9F\x98\x80", 2));  // a pair is two units
    EXPECT_TRUE(LongerThanUnits("\xF0\x9F\x98\x80", 1));
    EXPECT_FALSE(LongerThanUnits("\xFF\xFE", 2));  // stray bytes count one each
    EXPECT_TRUE(LongerThanUnits("\xFF\xFE", 1));
    EXPECT_EQ(3u, BoundedLength(u"abc", 10));
    EXPECT_EQ(3u, BoundedLength(u"abcdef", 2));  // counting stops one past the limit
}

struct Match {
    const char *name;
    const char *pattern;
    bool matches;
};

const Match MATCHES[] = {
    {"report.txt", "*.txt", true},     {"REPORT.TXT", "report.*", true}, {"report", "*.*", true},
    {"report", "report.*", true},      {"report.txt", "*.doc", false},   {"app.ini_2019", "*.ini", false},
    {"app.ini", "*.ini", true},        {"a.txt", "?.txt", true},         {"ab.txt", "?.txt", false},
    // "?" takes one character: a whole UTF-8 sequence, four bytes of an emoji among them.
    {"😀.txt", "?.txt", true},          {"报告.txt", "?.txt", false},      {"报告.txt", "??.txt", true},
    {"Жук", "Ж?к", true},              {"Жук", "Ж??к", false},
    // Letters beyond ASCII are compared exactly.
    {"Отчёт.ini", "отчёт.ini", false}, {"Отчёт.ini", "Отчёт.INI", true},
    {"x\xFFy", "x?y", true},  // a stray byte is one character
    {"", "*", true},                   {"", "", true},                   {"a", "", false},
};

TEST(TextRules, MatchesLongNamesOnly) {
    for (const Match &m : MATCHES)
        EXPECT_EQ(m.matches, MatchesPattern(m.name, m.pattern)) << m.name << " against " << m.pattern;
}

// Many stars against a long name that does not match stay quick.
TEST(TextRules, MatchingTakesNoExponentialTime) {
    const std::string name(200, 'a');
    const std::string pattern = std::string(50, '*') + "b";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(MatchesPattern(name.c_str(), pattern.c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
