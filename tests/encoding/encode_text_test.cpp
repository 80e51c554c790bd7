// encode_text_test.cpp -- Encode: its failure table, the shape of the code, folding, and which characters count
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "kelvane.h"

namespace {

const uint32_t TOP_KEY = KELVANE_KEY_LIMIT - 1;
const std::string ALPHABET = "0123456789ABCDEFGHJKMNPQRTUVWXYZ";

// Encode into a buffer with room to spare; returns the result and the buffer's text.
struct Encoded {
    int32_t result;
    std::string code;
    bool overran;  // a byte past the terminator was written
};
Encoded EncodeText(const std::string &text, uint32_t length, uint32_t first, uint32_t second) {
    std::vector<char> out(length + 8, 'x');
    const int32_t result = Encode(out.data(), text.c_str(), length, first, second);
    bool overran = false;
    for (size_t i = length + 1; i < out.size(); ++i) overran |= out[i] != 'x';
    return {result, out.data(), overran};
}

TEST(Encode, RejectsInTheStatedOrderLeavingAnEmptyText) {
    const struct {
        const char *name;
        const char *text;
        uint32_t length, first, second;
    } cases[] = {
        {"null text", nullptr, 8, 1, 2},
        {"null text and length 0", nullptr, 0, 1, 2},
        {"length 0", "ABC", 0, 1, 2},
        {"first key at the limit", "ABC", 8, KELVANE_KEY_LIMIT, 2},
        {"second key at the limit", "ABC", 8, 1, KELVANE_KEY_LIMIT},
        {"first key read as negative", "ABC", 8, 0xFFFFFFFFu, 2},
        {"second key read as negative", "ABC", 8, 1, 0x80000000u},
        {"empty text", "", 8, 1, 2},
    };
    for (const auto &c : cases) {
        char out[16];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(0, Encode(out, c.text, c.length, c.first, c.second)) << c.name;
        EXPECT_EQ('\0', out[0]) << c.name;
        EXPECT_EQ('x', out[1]) << c.name;
    }
    EXPECT_EQ(0, Encode(nullptr, "ABC", 8, 1, 2));
    EXPECT_EQ(0, Encode(nullptr, nullptr, 0, KELVANE_KEY_LIMIT, KELVANE_KEY_LIMIT));
}

TEST(Encode, AcceptsTheTopKeys) {
    for (uint32_t first : {0u, TOP_KEY})
        for (uint32_t second : {0u, TOP_KEY}) EXPECT_EQ(12, EncodeText("CODE", 12, first, second).result);
}

TEST(Encode, WritesExactlyTheRequestedNumberOfAlphabetCharacters) {
    std::mt19937 random(1);
    for (uint32_t textLength : {1u, 2u, 7u, 64u, 300u}) {
        for (uint32_t length : {1u, 2u, 3u, 8u, 63u, 64u, 65u, 1000u, 4096u}) {
            std::string text;
            for (uint32_t i = 0; i < textLength; ++i) text += static_cast<char>(1 + random() % 255);
            const Encoded e = EncodeText(text, length, random() % KELVANE_KEY_LIMIT, random() % KELVANE_KEY_LIMIT);
            EXPECT_EQ(static_cast<int32_t>(length), e.result);
            ASSERT_EQ(length, e.code.size()) << textLength << " -> " << length;
            EXPECT_EQ(std::string::npos, e.code.find_first_not_of(ALPHABET)) << e.code;
            EXPECT_FALSE(e.overran);
        }
    }
}

TEST(Encode, CaseLookAlikesAndTheTopBitDoNotMatter) {
    const struct {
        const char *text, *same;
    } cases[] = {
        {"HELLO WORLD", "hello world"},
        {"KeLvAnE-2026", "kElVaNe-2026"},
        {"0115", "OILS"},
        {"0115", "oils"},
        {"A1B0", "AlBo"},
        {"PLAIN TEXT!", "\xd0\xcc\xc1\xc9\xce\xa0\xd4\xc5\xd8\xd4\xa1"},  // every byte with the top bit set
    };
    for (const auto &c : cases)
        for (uint32_t length : {1u, 5u, 11u, 40u})
            EXPECT_EQ(EncodeText(c.text, length, 4711, 815).code, EncodeText(c.same, length, 4711, 815).code)
                << c.text << " / " << c.same << " at " << length;
    // Different texts do give different codes.
    EXPECT_NE(EncodeText("HELLO", 16, 1, 2).code, EncodeText("HELLP", 16, 1, 2).code);
}

TEST(Encode, OnlyTheFirstRequestedLengthCharactersCount) {
    std::mt19937 random(2);
    for (uint32_t length : {1u, 2u, 9u, 30u}) {
        std::string text;
        for (uint32_t i = 0; i < length + 20; ++i) text += static_cast<char>('A' + random() % 26);
        const std::string code = EncodeText(text, length, 99, 77).code;
        for (size_t position = length; position < text.size(); ++position) {
            std::string changed = text;
            changed[position] = changed[position] == 'Z' ? 'Y' : 'Z';
            EXPECT_EQ(code, EncodeText(changed, length, 99, 77).code) << position;
            EXPECT_EQ(code, EncodeText(text.substr(0, position), length, 99, 77).code) << position;
        }
        // Every one of the first characters does count.
        for (size_t position = 0; position < length; ++position) {
            std::string changed = text;
            changed[position] = changed[position] == 'Z' ? 'Y' : 'Z';
            EXPECT_NE(code, EncodeText(changed, length, 99, 77).code) << position;
        }
    }
}

TEST(Encode, AOneCharacterTextStillVariesAlongTheCode) {
    const std::string code = EncodeText("Q", 320, 12345, 67890).code;
    ASSERT_EQ(320u, code.size());
    int counts[32] = {0};
    for (char c : code) ++counts[ALPHABET.find(c)];
    for (int v = 0; v < 32; ++v) EXPECT_GT(counts[v], 0) << ALPHABET[v];
}

}  // namespace
