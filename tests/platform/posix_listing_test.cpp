// posix_listing_test.cpp -- which listings fail, which find nothing, and what a listing never delivers
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/layer.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

enum class Start { Open, Missing, Failed };

const char *Describe(Start start) {
    return start == Start::Open ? "open" : start == Start::Missing ? "missing" : "failed";
}

// How a listing of `pattern` starts, full or names-only; the handle is closed again.
Start StartOf(const std::string &pattern, bool namesOnly) {
    kelvane::FindRecord record;
    kelvane::FindHandle handle = namesOnly ? kelvane::PlatformFindFirstNames(pattern.c_str(), &record)
                                           : kelvane::PlatformFindFirst(pattern.c_str(), &record);
    if (handle == KELVANE_INVALID_FIND_HANDLE) return Start::Missing;
    if (handle == KELVANE_FAILED_FIND_HANDLE) return Start::Failed;
    kelvane::PlatformFindClose(handle);
    return Start::Open;
}

// The names a listing delivers, full or names-only, with each record's directory bit as a final "/".
std::vector<std::string> Listed(const std::string &pattern, bool namesOnly) {
    std::vector<std::string> names;
    kelvane::FindRecord record;
    kelvane::FindHandle handle = namesOnly ? kelvane::PlatformFindFirstNames(pattern.c_str(), &record)
                                           : kelvane::PlatformFindFirst(pattern.c_str(), &record);
    if (handle == KELVANE_INVALID_FIND_HANDLE || handle == KELVANE_FAILED_FIND_HANDLE) return names;
    do names.push_back(std::string(record.name) + ((record.attributes & kelvane::ATTRIBUTE_DIRECTORY) ? "/" : ""));
    while (kelvane::PlatformFindNext(handle, &record) == 1);
    kelvane::PlatformFindClose(handle);
    return names;
}

// Only "no such directory" and "no match" find nothing; every other reason a
// listing cannot be read fails it, for both kinds of listing. (Access denied
// needs a user without privileges: posix_unprivileged_test.)
TEST(PosixListing, OnlyAMissingDirectoryOrNoMatchFindsNothing) {
    ScratchDirectory s;
    fs::create_directories(s.HostPath("dir"));
    WriteTextFile(s.HostPath("dir/a.txt"), "a");
    WriteTextFile(s.HostPath("file"), "f");
    fs::create_symlink("loop", s.HostPath("loop"));
    const std::string longName(300, 'n');
    const std::string pastTheLimit = s.LibraryPath(std::string(4100, 'p') + "\\*");
    const struct {
        std::string pattern;
        Start start;
    } cases[] = {
        {s.LibraryPath("dir\\*"), Start::Open},
        {s.LibraryPath("dir\\a.txt"), Start::Open},
        {s.LibraryPath("dir\\*.none"), Start::Missing},
        {s.LibraryPath("dir\\none"), Start::Missing},
        {s.LibraryPath("missing\\*"), Start::Missing},
        {s.LibraryPath("missing\\x"), Start::Missing},
        {s.LibraryPath("file\\*"), Start::Missing},  // below a file: no such directory
        {s.LibraryPath("file\\x"), Start::Missing},
        {s.LibraryPath("dir\\"), Start::Missing},  // names no entry
        {s.LibraryPath("loop\\*"), Start::Failed},  // ELOOP
        {s.LibraryPath("loop\\x"), Start::Failed},
        {s.LibraryPath(longName + "\\*"), Start::Failed},  // ENAMETOOLONG
        {s.LibraryPath("dir\\" + longName), Start::Failed},
        {pastTheLimit, Start::Failed},  // a path the system cannot take
        {s.LibraryPath(std::string(4100, 'p') + "\\..\\dir\\*"), Start::Open},  // short once folded
    };
    for (const auto &c : cases)
        for (bool namesOnly : {false, true})
            EXPECT_STREQ(Describe(c.start), Describe(StartOf(c.pattern, namesOnly)))
                << c.pattern.substr(0, 120) << (namesOnly ? " (names only)" : "");
    // No open listing stands behind either handle: the next and the close are harmless.
    kelvane::FindRecord record;
    EXPECT_EQ(0, kelvane::PlatformFindNext(KELVANE_FAILED_FIND_HANDLE, &record));
    kelvane::PlatformFindClose(KELVANE_FAILED_FIND_HANDLE);
}

// An entry whose absolute path passes what the system takes (4095 bytes)
// comes as an empty name in the names-only listing too, so that a caller
// walking a tree by names sees a directory it cannot enter; listing that
// directory itself fails.
TEST(PosixListing, NamesPastTheSystemsLimitComeEmptyInBothListings) {
    ScratchDirectory s;
    int fd = open(s.HostPath("").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_LE(0, fd);
    const std::string component(200, 'd');
    std::string deep;
    // Deep enough that a 255-byte name below it passes the layer's room for a path, wherever the scratch root lies.
    while (s.HostPath("").string().size() + deep.size() + 1 + 255 < kelvane::posix::HOST_PATH_SIZE) {
        ASSERT_EQ(0, mkdirat(fd, component.c_str(), 0755));
        int inner = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = inner;
        deep += (deep.empty() ? "" : "/") + component;
    }
    const std::string name(255, 'e');
    ASSERT_EQ(0, mkdirat(fd, name.c_str(), 0755));
    int file = openat(fd, "short", O_CREAT | O_WRONLY, 0644);
    close(file);
    close(fd);
    ASSERT_GE(s.HostPath(deep).string().size() + 1 + name.size(), kelvane::posix::HOST_PATH_SIZE);
    for (bool namesOnly : {false, true}) {
        SCOPED_TRACE(namesOnly ? "names only" : "full");
        std::vector<std::string> names = Listed(s.LibraryPath(deep + "/*"), namesOnly);
        // The full record cannot look the entry up, so it has no directory bit; the names-only one has the listing's.
        EXPECT_EQ((std::vector<std::string>{"./", "../", namesOnly ? "/" : "", "short"}), names);
        EXPECT_STREQ("failed", Describe(StartOf(s.LibraryPath(deep + "/" + name + "/*"), namesOnly)));
    }
    kelvane::testing::RemoveTree(s.HostPath(component));
}

// Names of a copy's temporary form, ".kelvane-copy-" and six characters, are
// never delivered by a listing with wildcards, so no later copy or move takes
// a leftover for a user's file; the name looked up plainly is still found, and
// every other name, however close, is listed.
TEST(PosixListing, CopyTemporariesAreNeverListed) {
    ScratchDirectory s;
    const struct {
        const char *name;
        bool listed;
    } cases[] = {
        {".kelvane-copy-Ab3xY9", false}, {".kelvane-copy-000000", false}, {".kelvane-copy-Ab3xY", true},
        {".kelvane-copy-Ab3xY9z", true}, {"kelvane-copy-Ab3xY9", true},   {".KELVANE-COPY-Ab3xY9", true},
        {".kelvane-copy-", true},        {"x.kelvane-copy-Ab3xY9", true},
    };
    std::vector<std::string> expected = {"./", "../"};
    for (const auto &c : cases) {
        WriteTextFile(s.HostPath(c.name), "x");
        if (c.listed) expected.push_back(c.name);
    }
    for (bool namesOnly : {false, true}) {
        std::vector<std::string> names = Listed(s.LibraryPath("*"), namesOnly);
        std::sort(names.begin() + 2, names.end());
        std::sort(expected.begin() + 2, expected.end());
        EXPECT_EQ(expected, names) << (namesOnly ? "names only" : "full");
        for (const auto &c : cases) {
            // Also a pattern that names it closely: its own name with "?" for the last character.
            std::string close = std::string(c.name, strlen(c.name) - 1) + "?";
            std::vector<std::string> found = Listed(s.LibraryPath(close), namesOnly);
            EXPECT_EQ(c.listed, std::find(found.begin(), found.end(), c.name) != found.end()) << close;
            EXPECT_EQ((std::vector<std::string>{c.name}), Listed(s.LibraryPath(c.name), namesOnly)) << c.name;
        }
    }
}

}  // namespace
