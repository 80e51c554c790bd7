// posix_module_test.cpp -- libkelvane.so exports the thirteen names, callable through dlopen
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdint.h>

#include <stdlib.h>
#include <unistd.h>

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

// The reason goes only through FileCopyLastError: errno reads as the host left it after a
// refusal, a failure deep in the file system, a success, and a callback that cancels.
TEST(SharedLibrary, FileCopyLeavesErrnoAsTheHostLeftIt) {
    void *module = dlopen(KELVANE_TEST_BINARY_DIR "/bin/libkelvane.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    typedef int32_t (*Copy)(const char *, const char *, uint32_t);
    typedef int32_t (*Progress)(void *, uint32_t, const char *, const char *, uint32_t, uint32_t, uint32_t, uint32_t,
                                uint32_t);
    typedef int32_t (*CopyEx)(const char *, const char *, uint32_t, Progress, void *);
    typedef uint32_t (*LastError)(void);
    Copy copy = reinterpret_cast<Copy>(dlsym(module, "FileCopy"));
    CopyEx copyEx = reinterpret_cast<CopyEx>(dlsym(module, "FileCopyEx"));
    LastError lastError = reinterpret_cast<LastError>(dlsym(module, "FileCopyLastError"));
    ASSERT_TRUE(copy != nullptr && copyEx != nullptr && lastError != nullptr);

    char scratch[] = "/tmp/kelvane-errno-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(scratch));
    const std::string root = scratch;
    ASSERT_EQ(0, system(("mkdir " + root + "/in && echo a > " + root + "/in/a.txt && echo b > " + root + "/in/b.txt")
                            .c_str()));
    const std::string files = root + "/in/*.txt", out = root + "/out/", blocked = root + "/in/a.txt/";
    const Progress cancelAtFirstCopy = [](void *, uint32_t step, const char *, const char *, uint32_t, uint32_t,
                                          uint32_t, uint32_t, uint32_t) -> int32_t { return step == 0 ? 0 : 1; };
    const struct {
        const char *what;
        int32_t result;
        uint32_t cause;
        int32_t (*run)(Copy, CopyEx, const std::string &, const std::string &, const std::string &, Progress);
    } cases[] = {
        {"a null argument", 0, 87, [](Copy c, CopyEx, const std::string &, const std::string &o, const std::string &,
                                      Progress) { return c(nullptr, o.c_str(), 0); }},
        {"a target directory that is a file", 0, 3,
         [](Copy c, CopyEx, const std::string &f, const std::string &, const std::string &b, Progress) {
             return c(f.c_str(), b.c_str(), 0);
         }},
        {"a copy", 1, 0, [](Copy c, CopyEx, const std::string &f, const std::string &o, const std::string &,
                            Progress) { return c(f.c_str(), o.c_str(), 0); }},
        {"the same copy again, refused", 0, 80,
         [](Copy c, CopyEx, const std::string &f, const std::string &o, const std::string &, Progress) {
             return c(f.c_str(), o.c_str(), 0);
         }},
        {"a cancel", 0, 1223,
         [](Copy, CopyEx x, const std::string &f, const std::string &o, const std::string &, Progress p) {
             return x(f.c_str(), (o + "again/").c_str(), 0, p, nullptr);
         }},
    };
    for (const auto &c : cases) {
        errno = EDOM;
        EXPECT_EQ(c.result, c.run(copy, copyEx, files, out, blocked, cancelAtFirstCopy)) << c.what;
        EXPECT_EQ(EDOM, errno) << c.what;
        EXPECT_EQ(c.cause, lastError()) << c.what;
    }
    EXPECT_EQ(0, system(("rm -rf " + root).c_str()));
    EXPECT_EQ(0, dlclose(module));
}

}  // namespace
