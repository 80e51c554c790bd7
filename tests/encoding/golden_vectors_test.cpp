// golden_vectors_test.cpp -- every build reproduces the committed keyed codes exactly
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "encoding/keyed_vectors.h"
#include "kelvane.h"

namespace {

using kelvane::testing::ReadKeyedVectors;
using kelvane::testing::TextVector;
using kelvane::testing::TimeVector;

class GoldenVectors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ReadKeyedVectors(&texts_, &times_)) << "cannot read tests/encoding/data/keyed_vectors.txt";
        // The file spans what it promises: lengths 1 to 1,000, both key extremes, and the time blocks.
        ASSERT_GE(texts_.size(), 500u);
        ASSERT_GE(times_.size(), 100u);
    }
    std::vector<TextVector> texts_;
    std::vector<TimeVector> times_;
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
