// posix_identity_test.cpp -- a move tells one entry under two spellings from two names of one file
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

// What each name holds after a move; an empty text: the name is gone.
struct Holds {
    const char *name;
    const char *bytes;
};

// A file seen under a second name that is not a second link of it (a file
// system that ignores letter case shows one entry so; a bind mount of the
// file shows it so on any file system) is one entry: a move between the two
// spellings reports 1 and changes nothing, with or without overwrite. Two
// real names of one file, in one directory or in two, are two entries: a
// replacing move leaves only the target, one without overwrite is refused.
TEST(PosixIdentity, OneEntryUnderTwoSpellingsIsNeverASecondLink) {
    ScratchDirectory s;
    fs::create_directories(s.HostPath("d"));
    fs::create_directories(s.HostPath("other"));
    fs::create_directory_symlink("d", s.HostPath("via"));
    WriteTextFile(s.HostPath("d/A.TXT"), "one");
    WriteTextFile(s.HostPath("d/a.txt"), "");
    bool spelled = mount(s.HostPath("d/A.TXT").c_str(), s.HostPath("d/a.txt").c_str(), nullptr, MS_BIND, nullptr) == 0;
    const struct {
        const char *what;
        bool needsMount;
        std::vector<const char *> links;  // made before the move: second names of d/B.TXT
        const char *from, *to;
        uint32_t mode;
        int result;
        std::vector<Holds> after;
    } cases[] = {
        {"one entry, two spellings, overwrite", true, {}, "d/A.TXT", "d/a.txt", 1, 1, {{"d/A.TXT", "one"}, {"d/a.txt", "one"}}},
        {"one entry, two spellings, no overwrite", true, {}, "d/A.TXT", "d/a.txt", 0, 1, {{"d/A.TXT", "one"}, {"d/a.txt", "one"}}},
        {"one entry, the other way", true, {}, "d/a.txt", "d/A.TXT", 1, 1, {{"d/A.TXT", "one"}, {"d/a.txt", "one"}}},
        {"two names in one directory, overwrite", false, {"d/b.txt"}, "d/B.TXT", "d/b.txt", 1, 1,
         {{"d/B.TXT", ""}, {"d/b.txt", "two"}}},
        {"two names in one directory, no overwrite", false, {"d/b.txt"}, "d/B.TXT", "d/b.txt", 0, 0,
         {{"d/B.TXT", "two"}, {"d/b.txt", "two"}}},
        {"two names in two directories, overwrite", false, {"other/B.TXT"}, "d/B.TXT", "other/B.TXT", 1, 1,
         {{"d/B.TXT", ""}, {"other/B.TXT", "two"}}},
        {"a file with a second name elsewhere, onto its own name through a link", false, {"other/keep"}, "d/B.TXT",
         "via/B.TXT", 1, 1,
         {{"d/B.TXT", "two"}, {"other/keep", "two"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsMount && !spelled) continue;
        WriteTextFile(s.HostPath("d/B.TXT"), "two");
        for (const char *link : c.links) ASSERT_EQ(0, ::link(s.HostPath("d/B.TXT").c_str(), s.HostPath(link).c_str()));
        EXPECT_EQ(c.result, kelvane::PlatformMoveFile(s.LibraryPath(c.from).c_str(), s.LibraryPath(c.to).c_str(), c.mode));
        for (const Holds &holds : c.after) {
            if (holds.bytes[0] == '\0') {
                EXPECT_FALSE(fs::exists(s.HostPath(holds.name))) << holds.name;
            } else {
                EXPECT_EQ(holds.bytes, ReadTextFile(s.HostPath(holds.name))) << holds.name;
            }
        }
        for (const char *name : {"d/B.TXT", "d/b.txt", "other/B.TXT", "other/keep"}) fs::remove(s.HostPath(name));
    }
    if (spelled) {
        umount2(s.HostPath("d/a.txt").c_str(), MNT_DETACH);
    } else {
        std::cout << "[  SKIPPED ] one entry under two spellings: no bind mount here (needs root)\n";
    }
}

}  // namespace
