// encode_timestamp_test.cpp -- EncodeDateTimeStr: failures, the hex form, which time byte feeds which digit, the clock
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <set>
#include <string>

#include "encoding/encode_timestamp.h"
#include "kelvane.h"
#include "platform/platform.h"
#include "support/platform_double.h"

namespace {

using kelvane::testing::PlatformDouble;
using kelvane::testing::Service;

const uint32_t TOP_KEY = KELVANE_KEY_LIMIT - 1;

struct Block {
    uint8_t bytes[16];
};

Block TimeBlock(uint16_t year, uint16_t month, uint16_t dayOfWeek, uint16_t day, uint16_t hour, uint16_t minute,
                uint16_t second, uint16_t milliseconds) {
    const uint16_t fields[8] = {year, month, dayOfWeek, day, hour, minute, second, milliseconds};
    Block block;
    for (int j = 0; j < 8; ++j) {
        block.bytes[2 * j] = static_cast<uint8_t>(fields[j]);
        block.bytes[2 * j + 1] = static_cast<uint8_t>(fields[j] >> 8);
    }
    return block;
}

std::string Code(uint32_t first, uint32_t second, const void *time) {
    char out[KELVANE_TIMESTAMP_SIZE + 4];
    memset(out, 'x', sizeof out);
    const int32_t result = EncodeDateTimeStr(out, first, second, time);
    EXPECT_EQ('x', out[KELVANE_TIMESTAMP_SIZE]) << "wrote past the terminator";
    EXPECT_EQ(static_cast<int32_t>(strlen(out)), result);
    return out;
}

TEST(EncodeDateTimeStr, RejectsKeysAtTheLimitAndANullBuffer) {
    const Block time = TimeBlock(2026, 12, 5, 18, 11, 20, 33, 457);
    const struct {
        uint32_t first, second;
    } rejected[] = {{KELVANE_KEY_LIMIT, 1}, {1, KELVANE_KEY_LIMIT}, {0xFFFFFFFFu, 1}, {1, 0x80000000u}};
    for (const auto &c : rejected) {
        EXPECT_EQ("", Code(c.first, c.second, &time)) << c.first << "," << c.second;
        EXPECT_EQ("", Code(c.first, c.second, nullptr)) << c.first << "," << c.second;
    }
    EXPECT_EQ(0, EncodeDateTimeStr(nullptr, 1, 2, &time));
    EXPECT_EQ(32u, Code(TOP_KEY, TOP_KEY, &time).size());
    // The internal step leaves an all-zero block behind when it rejects a key.
    uint8_t scrambled[16];
    memset(scrambled, 0xAA, sizeof scrambled);
    EXPECT_EQ(0, kelvane::EncodeTimeStamp(scrambled, 1, KELVANE_KEY_LIMIT, &time));
    for (uint8_t b : scrambled) EXPECT_EQ(0, b);
}

TEST(EncodeDateTimeStr, WritesThirtyTwoUpperCaseHexDigitsRepeatably) {
    const Block blocks[] = {TimeBlock(0, 0, 0, 0, 0, 0, 0, 0), TimeBlock(2026, 12, 5, 18, 11, 20, 33, 457),
                            TimeBlock(65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535)};
    for (const Block &block : blocks) {
        const std::string code = Code(4711, 815, &block);
        ASSERT_EQ(32u, code.size());
        EXPECT_EQ(std::string::npos, code.find_first_not_of("0123456789ABCDEF")) << code;
        EXPECT_EQ(code, Code(4711, 815, &block));
    }
}

// Output byte j is computed from time byte VISITED[j]: a change there leaves
// the digits before 2j alone and changes byte j.
TEST(EncodeDateTimeStr, EachOutputByteFirstShowsItsOwnTimeByte) {
    const int VISITED[16] = {7, 15, 0, 14, 1, 13, 2, 12, 3, 11, 4, 10, 5, 9, 6, 8};
    const Block base = TimeBlock(2026, 12, 5, 18, 11, 20, 33, 457);
    const std::string code = Code(31337, 271828, &base);
    for (int j = 0; j < 16; ++j) {
        for (int delta : {1, 0x80, 0xFF}) {
            Block changed = base;
            changed.bytes[VISITED[j]] = static_cast<uint8_t>(changed.bytes[VISITED[j]] + delta);
            const std::string other = Code(31337, 271828, &changed);
            EXPECT_EQ(code.substr(0, 2 * j), other.substr(0, 2 * j)) << "time byte " << VISITED[j];
            EXPECT_NE(code.substr(2 * j, 2), other.substr(2 * j, 2)) << "time byte " << VISITED[j];
        }
    }
    // The day of the week takes part like every other field.
    const Block otherDay = TimeBlock(2026, 12, 4, 18, 11, 20, 33, 457);
    EXPECT_NE(code, Code(31337, 271828, &otherDay));
}

TEST(EncodeDateTimeStr, DifferentTimesNeverShareACode) {
    std::mt19937 random(9);
    std::set<std::string> blocks, codes;
    for (int trial = 0; trial < 20000; ++trial) {
        Block block;
        for (uint8_t &b : block.bytes) b = static_cast<uint8_t>(random());
        blocks.insert(std::string(reinterpret_cast<char *>(block.bytes), 16));
        codes.insert(Code(2024, 999999, &block));
    }
    EXPECT_EQ(blocks.size(), codes.size());
}

// The code of a null time is the code of some clock reading taken between two readings around the call.
TEST(EncodeDateTimeStr, ANullTimeEncodesTheCurrentUtcTime) {
    bool matched = false;
    for (int attempt = 0; attempt < 20 && !matched; ++attempt) {
        kelvane::SystemTime before, after;
        kelvane::PlatformGetSystemTime(&before);
        std::string code;
        int clockReads;
        {
            PlatformDouble platform;
            code = Code(123, 456, nullptr);
            clockReads = platform.CallCount(Service::GetSystemTime);
        }
        kelvane::PlatformGetSystemTime(&after);
        ASSERT_EQ(1, clockReads);
        ASSERT_EQ(32u, code.size());
        // Compare only when both readings fall in one second: the call's reading lies between them.
        const uint16_t first = before.milliseconds, last = after.milliseconds;
        before.milliseconds = after.milliseconds = 0;
        if (memcmp(&before, &after, sizeof before) != 0) continue;
        for (uint32_t ms = first; ms <= last && !matched; ++ms) {
            const Block block = TimeBlock(before.year, before.month, before.dayOfWeek, before.day, before.hour,
                                          before.minute, before.second, static_cast<uint16_t>(ms));
            matched = Code(123, 456, &block) == code;
        }
    }
    EXPECT_TRUE(matched) << "no reading of the same second gives the code of a null time";
}

TEST(EncodeDateTimeStr, AGivenTimeDoesNotReadTheClock) {
    const Block time = TimeBlock(2026, 1, 1, 1, 0, 0, 0, 0);
    PlatformDouble platform;
    EXPECT_EQ(32u, Code(1, 2, &time).size());
    EXPECT_EQ(0u, Code(1, KELVANE_KEY_LIMIT, &time).size());
    EXPECT_EQ(0, EncodeDateTimeStr(nullptr, 1, 2, nullptr));
    EXPECT_EQ(0, platform.CallCount(Service::GetSystemTime));
}

}  // namespace
