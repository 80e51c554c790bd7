// posix_module_test.cpp -- libkelvane.so exports the thirteen names, callable through dlopen
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdint.h>

#include <set>
#include <string>

namespace {

const char *const EXPORT_NAMES[] = {
    "____Brightwater_Software____", "____Kelvane_Setup_Library____", "____Version_1_0____",
    "____Copyright_2025_2026_Brightwater_Software____", "Encode", "EncodeDateTimeStr", "FileCopy", "WriteCLSID", "FileCopyW",
    "EncodeW", "FileCopyEx", "FileCopyExW", "FileCopyLastError",
};

TEST(SharedLibrary, ExportsTheThirteenNamesAndNoInternalOne) {
    void *module = dlopen(KELVANE_TEST_BINARY_DIR "/bin/libkelvane.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    for (const char *name : EXPORT_NAMES) EXPECT_NE(nullptr, dlsym(module, name)) << name;
    for (const char *name : {"encode", "_Encode", "DllMain", "_ZN7kelvane6EncodeEPcPKcjjj", "MakeWildcardName"})
        EXPECT_EQ(nullptr, dlsym(module, name)) << name;

    typedef int32_t (*WriteClsid)(char *, uint32_t, uint32_t, uint32_t, uint32_t);
    WriteClsid write = reinterpret_cast<WriteClsid>(dlsym(module, "WriteCLSID"));
    ASSERT_NE(nullptr, write);
    char text[39];
    EXPECT_EQ(38, write(text, 1, 2, 3, 4));
    EXPECT_STREQ("{00000001-0000-0002-0000-000300000004}", text);

    // The last-error value of the FileCopy entries, which Linux lacks, through its own export.
    typedef int32_t (*Copy)(const char *, const char *, uint32_t);
    typedef uint32_t (*LastError)(void);
    Copy copy = reinterpret_cast<Copy>(dlsym(module, "FileCopy"));
    LastError lastError = reinterpret_cast<LastError>(dlsym(module, "FileCopyLastError"));
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(nullptr, lastError);
    EXPECT_EQ(0, copy(nullptr, "x", 0));
    EXPECT_EQ(87u, lastError()) << "ERROR_INVALID_PARAMETER";
    EXPECT_EQ(0, dlclose(module));
}

}  // namespace
