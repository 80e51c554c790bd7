// win_listing_test.cpp -- a listing that cannot be read is told apart from one that finds nothing
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/native.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using kelvane::FindHandle;
using kelvane::FindRecord;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

enum Outcome { LISTED, NOTHING, FAILED };

const char *Describe(Outcome outcome) { return outcome == LISTED ? "listed" : outcome == NOTHING ? "nothing" : "failed"; }

// What each listing start makes of `pattern`, and the names it delivers.
Outcome Start(FindHandle (*start)(const char *, FindRecord *), const std::string &pattern,
              std::vector<std::string> *names) {
    FindRecord record;
    FindHandle handle = start(pattern.c_str(), &record);
    if (handle == KELVANE_INVALID_FIND_HANDLE) return NOTHING;
    if (handle == KELVANE_FAILED_FIND_HANDLE) return FAILED;
    int next = 1;
    for (; next == 1; next = kelvane::native::FindNext(handle, &record)) names->push_back(record.name);
    kelvane::native::FindClose(handle);
    EXPECT_EQ(0, next) << pattern << ": a listing read to its end ends with 0";
    return LISTED;
}

TEST(Listing, NothingFoundIsToldApartFromCannotBeRead) {
    ScratchDirectory root;
    fs::create_directories(root.HostPath("full"));
    fs::create_directories(root.HostPath("temporaries"));
    WriteTextFile(root.HostPath("full/a.txt"), "a");
    WriteTextFile(root.HostPath("file"), "not a directory");
    WriteTextFile(root.HostPath("temporaries/.kelvane-copy-abc123"), "left behind");
    struct Case {
        std::string pattern;
        Outcome outcome;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {root.LibraryPath("full\\*.txt"), LISTED, {"a.txt"}},
        {root.LibraryPath("full\\*.bin"), NOTHING, {}},
        {root.LibraryPath("missing\\*"), NOTHING, {}},
        {root.LibraryPath("missing\\deeper\\*"), NOTHING, {}},
        // A file where the directory should be: no such directory.
        {root.LibraryPath("file\\*"), NOTHING, {}},
        {root.LibraryPath("file\\below\\*"), NOTHING, {}},
        // Only the copy's temporaries match: nothing to deliver.
        {root.LibraryPath("temporaries\\*.*-*"), NOTHING, {}},
        // Names the system refuses, and a path no wide function takes.
        {root.LibraryPath("bad<name\\*"), FAILED, {}},
        {root.LibraryPath("bad|name\\*"), FAILED, {}},
        {root.LibraryPath(std::string(33000, 'x') + "\\*"), FAILED, {}},
    };
    for (FindHandle (*start)(const char *, FindRecord *) : {kelvane::native::FindFirst, kelvane::native::FindFirstNames}) {
        for (const Case &c : cases) {
            std::vector<std::string> names;
            const Outcome outcome = Start(start, c.pattern, &names);
            const std::string shown = c.pattern.size() > 200 ? c.pattern.substr(0, 200) + "..." : c.pattern;
            EXPECT_STREQ(Describe(c.outcome), Describe(outcome)) << shown;
            EXPECT_EQ(c.names, names) << shown;
        }
    }
    // The failed handle is nothing to go on with or to close.
    FindRecord record;
    EXPECT_EQ(0, kelvane::native::FindNext(KELVANE_FAILED_FIND_HANDLE, &record));
    kelvane::native::FindClose(KELVANE_FAILED_FIND_HANDLE);
}

// A directory the user may not read. Windows programs cannot take a Unix
// directory's permissions away, so tests/platform/win_as_unprivileged makes
// one and runs this case as a user whom the permissions stop.
TEST(Listing, UnreadableDirectoryFails) {
    const char *closed = std::getenv("KELVANE_UNREADABLE_DIRECTORY");
    if (closed == nullptr || *closed == '\0')
        GTEST_SKIP() << "no unreadable directory given (KELVANE_UNREADABLE_DIRECTORY unset)";
    for (const char *pattern : {"\\*", "\\*.txt", "\\a.txt"}) {
        std::vector<std::string> names;
        EXPECT_STREQ("failed", Describe(Start(kelvane::native::FindFirst, closed + std::string(pattern), &names))) << pattern;
        EXPECT_STREQ("failed", Describe(Start(kelvane::native::FindFirstNames, closed + std::string(pattern), &names)))
            << pattern;
        EXPECT_TRUE(names.empty()) << pattern;
    }
}

}  // namespace
