// golden_vectors_test.cpp -- every build reproduces the committed keyed codes exactly
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "encoding/keyed_vectors.h"
#include "kelvane.h"

namespace {

using kelvane::testing::ReadKeyedVectors;
using kelvane::testing::TextVector;
using kelvane::testing::TimeVector;
using kelvane::testing::WideVector;

class GoldenVectors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ReadKeyedVectors(&texts_, &times_, &wides_)) << "cannot read tests/encoding/data/keyed_vectors.txt";
        // The file spans what it promises: lengths 1 to 1,000, both key extremes, and the time blocks.
        ASSERT_GE(texts_.size(), 500u);
        ASSERT_GE(times_.size(), 100u);
        ASSERT_GE(wides_.size(), 300u);
    }
    std::vector<TextVector> texts_;
    std::vector<TimeVector> times_;
    std::vector<WideVector> wides_;
};

TEST_F(GoldenVectors, EncodeGivesEveryCommittedCode) {
    int failures = 0;
    for (const TextVector &v : texts_) {
        std::vector<char> out(v.length + 2, 'x');
        const int32_t result = Encode(out.data(), v.text.c_str(), v.length, v.firstKey, v.secondKey);
        const bool same = result == static_cast<int32_t>(v.length) && v.code == out.data() && out[v.length + 1] == 'x';
        if (!same && ++failures <= 10)
            ADD_FAILURE() << "length " << v.length << " keys " << v.firstKey << "," << v.secondKey << " text of "
                          << v.text.size() << " bytes: expected " << v.code << ", got " << result << " \""
                          << out.data() << "\"";
    }
    EXPECT_EQ(0, failures) << "of " << texts_.size() << " codes";
}

TEST_F(GoldenVectors, EncodeWGivesEveryCommittedCode) {
    int failures = 0;
    for (const WideVector &v : wides_) {
        const std::basic_string<kelvane_char16> text(v.text.begin(), v.text.end());
        std::vector<kelvane_char16> out(v.length + 2, 'x');
        const int32_t result = EncodeW(out.data(), text.c_str(), v.length, v.firstKey, v.secondKey);
        const std::string code(out.begin(), out.begin() + v.length);
        const bool same = result == static_cast<int32_t>(v.length) && v.code == code && out[v.length] == 0 &&
                          out[v.length + 1] == 'x';
        if (!same && ++failures <= 10)
            ADD_FAILURE() << "length " << v.length << " keys " << v.firstKey << "," << v.secondKey << " text of "
                          << v.text.size() << " units: expected " << v.code << ", got " << result << " \"" << code
                          << "\"";
    }
    EXPECT_EQ(0, failures) << "of " << wides_.size() << " codes";
}

// For an ASCII text the wide entry gives the 8-bit entry's code.
TEST_F(GoldenVectors, EncodeWEqualsEncodeForAsciiTexts) {
    int compared = 0;
    for (const TextVector &v : texts_) {
        if (std::any_of(v.text.begin(), v.text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            continue;
        const std::basic_string<kelvane_char16> text(v.text.begin(), v.text.end());
        std::vector<kelvane_char16> out(v.length + 1, 'x');
        ASSERT_EQ(static_cast<int32_t>(v.length), EncodeW(out.data(), text.c_str(), v.length, v.firstKey, v.secondKey));
        EXPECT_EQ(v.code, std::string(out.begin(), out.begin() + v.length)) << "text of " << v.text.size() << " bytes";
        ++compared;
    }
    EXPECT_GE(compared, 300);
}

// What EncodeW refuses, Encode refuses: the same results and an empty output.
TEST(EncodeW, RefusesAsEncodeDoes) {
    kelvane_char16 out[9] = {'x'};
    const kelvane_char16 empty[] = {0}, text[] = {'A', 0};
    EXPECT_EQ(0, EncodeW(out, nullptr, 8, 1, 2));
    EXPECT_EQ(0, out[0]);
    out[0] = 'x';
    EXPECT_EQ(0, EncodeW(out, empty, 8, 1, 2));
    EXPECT_EQ(0, out[0]);
    out[0] = 'x';
    EXPECT_EQ(0, EncodeW(out, text, 0, 1, 2));
    EXPECT_EQ(0, out[0]);
    out[0] = 'x';
    EXPECT_EQ(0, EncodeW(out, text, 8, KELVANE_KEY_LIMIT, 2));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0, EncodeW(nullptr, text, 8, 1, 2));
}

TEST_F(GoldenVectors, EncodeDateTimeStrGivesEveryCommittedCode) {
    int failures = 0;
    for (const TimeVector &v : times_) {
        char out[KELVANE_TIMESTAMP_SIZE + 1];
        memset(out, 'x', sizeof out);
        const int32_t result = EncodeDateTimeStr(out, v.firstKey, v.secondKey, v.block.data());
        const bool same = result == 32 && v.code == out && out[KELVANE_TIMESTAMP_SIZE] == 'x';
        if (!same && ++failures <= 10)
            ADD_FAILURE() << "keys " << v.firstKey << "," << v.secondKey << ": expected " << v.code << ", got "
                          << result << " \"" << out << "\"";
    }
    EXPECT_EQ(0, failures) << "of " << times_.size() << " codes";
}

}  // namespace
