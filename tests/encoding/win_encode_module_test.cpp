// win_encode_module_test.cpp -- the golden keyed codes through Kelvane.dll's own exports on the Windows loader
#include <windows.h>

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "encoding/keyed_vectors.h"

namespace {

using kelvane::testing::ReadKeyedVectors;
using kelvane::testing::TextVector;
using kelvane::testing::TimeVector;
using kelvane::testing::WideVector;

typedef int32_t(__stdcall *EncodeFunction)(char *, const char *, uint32_t, uint32_t, uint32_t);
typedef int32_t(__stdcall *EncodeWFunction)(wchar_t *, const wchar_t *, uint32_t, uint32_t, uint32_t);
typedef int32_t(__stdcall *EncodeDateTimeStrFunction)(char *, uint32_t, uint32_t, const void *);

TEST(EncodeModule, TheLoadedModuleGivesTheGoldenCodes) {
    std::vector<TextVector> texts;
    std::vector<TimeVector> times;
    std::vector<WideVector> wides;
    ASSERT_TRUE(ReadKeyedVectors(&texts, &times, &wides));
    HMODULE module = LoadLibraryA("Kelvane.dll");
    ASSERT_NE(nullptr, module);
    EncodeFunction encode = reinterpret_cast<EncodeFunction>(GetProcAddress(module, "Encode"));
    EncodeDateTimeStrFunction encodeTime =
        reinterpret_cast<EncodeDateTimeStrFunction>(GetProcAddress(module, "EncodeDateTimeStr"));
    ASSERT_NE(nullptr, encode);
    ASSERT_NE(nullptr, encodeTime);
    EncodeWFunction encodeWide = reinterpret_cast<EncodeWFunction>(GetProcAddress(module, "EncodeW"));
    ASSERT_NE(nullptr, encodeWide);
    for (const TextVector &v : texts) {
        std::vector<char> out(v.length + 1, 'x');
        ASSERT_EQ(static_cast<int32_t>(v.length), encode(out.data(), v.text.c_str(), v.length, v.firstKey, v.secondKey));
        ASSERT_EQ(v.code, out.data()) << "length " << v.length << " keys " << v.firstKey << "," << v.secondKey;
    }
    for (const WideVector &v : wides) {
        const std::wstring text(v.text.begin(), v.text.end());
        std::vector<wchar_t> out(v.length + 1, L'x');
        ASSERT_EQ(static_cast<int32_t>(v.length), encodeWide(out.data(), text.c_str(), v.length, v.firstKey, v.secondKey));
        ASSERT_EQ(v.code, std::string(out.begin(), out.end() - 1)) << "length " << v.length << " keys " << v.firstKey;
    }
    for (const TimeVector &v : times) {
        char out[33];
        ASSERT_EQ(32, encodeTime(out, v.firstKey, v.secondKey, v.block.data()));
        ASSERT_EQ(v.code, out) << "keys " << v.firstKey << "," << v.secondKey;
    }
    char out[33];
    EXPECT_EQ(32, encodeTime(out, 1, 2, nullptr));
    EXPECT_EQ(0, encodeTime(out, 1, 1000000, nullptr));
    EXPECT_STREQ("", out);
    FreeLibrary(module);
}

}  // namespace
