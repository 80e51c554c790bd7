// cli_time_text_test.cpp -- the tool's reading of --time texts and its day of the week
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "time_text.h"

namespace {

using kelvane::cli::DayOfWeek;
using kelvane::cli::ReadTimeText;

int Field(const uint8_t *block, int index) { return block[2 * index] | block[2 * index + 1] << 8; }

TEST(TimeText, DayOfWeekOfKnownDates) {
    struct Case {
        int year, month, day, dayOfWeek;
    };
    // Sunday is 0. The first and last days SYSTEMTIME takes, century years, leap days.
    const Case cases[] = {
        {1601, 1, 1, 1},  {1752, 9, 14, 4}, {1900, 2, 28, 3}, {1900, 3, 1, 4},   {2000, 1, 1, 6},
        {2000, 2, 29, 2}, {2024, 2, 29, 4}, {2026, 12, 18, 5}, {2100, 3, 1, 1},  {9999, 12, 31, 5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DayOfWeek(c.year, c.month, c.day), c.dayOfWeek) << c.year << "-" << c.month << "-" << c.day;
    }
}

// Walks every day from 1601-01-01 (a Monday) to 9999-12-31 with a calendar of
// its own: each day is read back from its text with the next day of the week.
TEST(TimeText, EveryDayFrom1601To9999ReadsWithTheNextDayOfTheWeek) {
    int expected = 1;
    int checked = 0;
    for (int year = 1601; year <= 9999; ++year) {
        const bool leap = year % 400 == 0 || (year % 100 != 0 && year % 4 == 0);
        for (int month = 1; month <= 12; ++month) {
            int length = month == 2 ? (leap ? 29 : 28) : (month == 4 || month == 6 || month == 9 || month == 11) ? 30 : 31;
            for (int day = 1; day <= length + 1; ++day) {
                char text[32];
                snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00.000", year, month, day);
                uint8_t block[16] = {};
                const bool read = ReadTimeText(text, block);
                if (day > length) {
                    ASSERT_FALSE(read) << text;  // the day after the month's last
                    continue;
                }
                ASSERT_TRUE(read) << text;
                ASSERT_EQ(Field(block, 2), expected) << text;
                expected = (expected + 1) % 7;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 3067671);  // days from 1601-01-01 to 9999-12-31
}

TEST(TimeText, FieldsLandInTheSystemTimeLayout) {
    const uint8_t expected[16] = {0xEA, 0x07, 12, 0, 5, 0, 18, 0, 11, 0, 21, 0, 35, 0, 0xFA, 0};
    for (const char *text : {"2026-12-18T11:21:35.250", "2026-12-18T11:21:35.250Z"}) {
        uint8_t block[16] = {};
        ASSERT_TRUE(ReadTimeText(text, block)) << text;
        EXPECT_EQ(0, memcmp(block, expected, 16)) << text;
    }
    uint8_t block[16] = {};
    ASSERT_TRUE(ReadTimeText("9999-12-31T23:59:59.999", block));
    EXPECT_EQ(Field(block, 0), 9999);
    EXPECT_EQ(Field(block, 4), 23);
    EXPECT_EQ(Field(block, 5), 59);
    EXPECT_EQ(Field(block, 6), 59);
    EXPECT_EQ(Field(block, 7), 999);
}

TEST(TimeText, OtherTextsAreRefusedAndLeaveTheBlockAlone) {
    const char *refused[] = {
        "",
        "2026-12-18",
        "2026-12-18T11:21:35",
        "2026-12-18T11:21:35.25",
        "2026-12-18T11:21:35.2500",
        "2026-12-18 11:21:35.250",
        "2026-12-18t11:21:35.250",
        "2026/12/18T11:21:35.250",
        "2026-12-18T11-21-35.250",
        "2026-12-18T11:21:35,250",
        "2026-12-18T11:21:35.250z",
        "2026-12-18T11:21:35.250Zx",
        "2026-12-18T11:21:35.250 ",
        " 2026-12-18T11:21:35.250",
        "+026-12-18T11:21:35.250",
        "2026-1-18T11:21:35.250",
        "2026-00-18T11:21:35.250",
        "2026-13-18T11:21:35.250",
        "2026-12-00T11:21:35.250",
        "2026-04-31T11:21:35.250",
        "2026-02-29T11:21:35.250",
        "1900-02-29T11:21:35.250",
        "1600-12-31T23:59:59.999",
        "2026-12-18T24:00:00.000",
        "2026-12-18T11:60:35.250",
        "2026-12-18T11:21:60.250",
    };
    for (const char *text : refused) {
        uint8_t block[16];
        memset(block, 0xAA, sizeof block);
        EXPECT_FALSE(ReadTimeText(text, block)) << "'" << text << "'";
        for (uint8_t byte : block) ASSERT_EQ(byte, 0xAA) << "'" << text << "'";
    }
    EXPECT_FALSE(ReadTimeText(nullptr, nullptr));
}

}  // namespace
