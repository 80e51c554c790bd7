// win_clsid_ole32_test.cpp -- WriteCLSID agrees with the platform's own identifier formatter
#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kelvane.h"

TEST(WriteCLSID, MatchesStringFromGUID2OnRandomIdentifiers) {
    std::mt19937 random(20261218);
    for (int i = 0; i < 500; ++i) {
        GUID id;
        id.Data1 = random();
        id.Data2 = static_cast<unsigned short>(random());
        id.Data3 = static_cast<unsigned short>(random());
        for (unsigned char &b : id.Data4) b = static_cast<unsigned char>(random());
        if (i == 0) memset(&id, 0, sizeof id);
        if (i == 1) memset(&id, 0xFF, sizeof id);

        wchar_t wide[64];
        ASSERT_EQ(39, StringFromGUID2(id, wide, 64));
        std::string expected;
        for (const wchar_t *c = wide; *c; ++c) expected += static_cast<char>(*c);

        // The numbers as callers assemble them: the 16-bit fields as halves,
        // the eight-byte group with its lower-numbered bytes more significant.
        const unsigned char *d = id.Data4;
        uint32_t second = (static_cast<uint32_t>(id.Data2) << 16) | id.Data3;
        uint32_t third = (uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | d[3];
        uint32_t fourth = (uint32_t(d[4]) << 24) | (uint32_t(d[5]) << 16) | (uint32_t(d[6]) << 8) | d[7];
        char text[KELVANE_CLSID_SIZE];
        ASSERT_EQ(38, WriteCLSID(text, id.Data1, second, third, fourth));
        EXPECT_EQ(expected, text);
    }
}
