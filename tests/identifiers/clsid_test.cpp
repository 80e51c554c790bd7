// clsid_test.cpp -- WriteCLSID's text for a table of identifiers, and its null buffer
#include <gtest/gtest.h>
#include <string.h>

#include "kelvane.h"

namespace {

struct ClsidCase {
    uint32_t first, second, third, fourth;
    const char *text;
};

const ClsidCase CASES[] = {
    {0, 0, 0, 0, "{00000000-0000-0000-0000-000000000000}"},
    {1, 2, 3, 4, "{00000001-0000-0002-0000-000300000004}"},
    {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
    {0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0x87654321, "{12345678-9ABC-DEF0-0FED-CBA987654321}"},
    {0xabcdef01, 0x00010000, 0x0000FFFF, 0x0000000A, "{ABCDEF01-0001-0000-0000-FFFF0000000A}"},
    // The identifier {00020906-0000-0000-C000-000000000046}, assembled as numbers.
    {0x00020906, 0x00000000, 0xC0000000, 0x00000046, "{00020906-0000-0000-C000-000000000046}"},
};

TEST(WriteCLSID, WritesTheBraceAndHyphenForm) {
    for (const ClsidCase &c : CASES) {
        char out[64];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(38, WriteCLSID(out, c.first, c.second, c.third, c.fourth)) << c.text;
        EXPECT_STREQ(c.text, out);
        EXPECT_EQ('x', out[39]) << "wrote past the terminator for " << c.text;
    }
}

TEST(WriteCLSID, NullBufferGivesZero) { EXPECT_EQ(0, WriteCLSID(nullptr, 1, 2, 3, 4)); }

}  // namespace
