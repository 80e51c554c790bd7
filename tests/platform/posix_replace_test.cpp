// posix_replace_test.cpp -- a copy that replaces a file keeps that file's owner, group and permission bits
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

struct stat StatusOf(const fs::path &path) {
    struct stat st = {};
    EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
    return st;
}

// The replaced file's owner, group and permission bits stay; the read-only
// state comes from the source (or from the word asked for). The file's other
// hard links keep the old data: the copy is a new file under its name.
TEST(PosixReplace, AReplacedFileKeepsItsOwnerGroupAndModeButTakesReadOnlyFromTheSource) {
    ScratchDirectory s;
    const bool root = geteuid() == 0;
    // As root the target belongs to another user; otherwise to the user running the test.
    const uid_t owner = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    const struct {
        mode_t source, target;
        bool withWord;
        uint32_t added;
        mode_t expected;
    } cases[] = {
        {0644, 0640, false, 0, 0640}, {0600, 0666, false, 0, 0666}, {0755, 0600, false, 0, 0600},
        {0444, 0664, false, 0, 0444},  // a read-only source makes a read-only copy
        {0644, 0660, true, kelvane::ATTRIBUTE_READONLY, 0440},
        {0400, 0620, true, kelvane::ATTRIBUTE_ARCHIVE, 0400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("source " + std::to_string(c.source) + ", target " + std::to_string(c.target) +
                     (c.withWord ? ", with its word" : ""));
        fs::remove(s.HostPath("t"));
        fs::remove(s.HostPath("t-link"));
        WriteTextFile(s.HostPath("src"), "new");
        chmod(s.HostPath("src").c_str(), c.source);
        WriteTextFile(s.HostPath("t"), "old");
        ASSERT_EQ(0, chown(s.HostPath("t").c_str(), owner, group));
        chmod(s.HostPath("t").c_str(), c.target);
        ASSERT_EQ(0, link(s.HostPath("t").c_str(), s.HostPath("t-link").c_str()));
        int result = c.withWord ? kelvane::PlatformCopyFileWithAttributes(s.LibraryPath("src").c_str(),
                                                                          s.LibraryPath("t").c_str(), 0, c.added)
                                : kelvane::PlatformCopyFile(s.LibraryPath("src").c_str(), s.LibraryPath("t").c_str(), 0);
        EXPECT_EQ(1, result);
        struct stat copy = StatusOf(s.HostPath("t"));
        EXPECT_EQ("new", ReadTextFile(s.HostPath("t")));
        EXPECT_EQ(c.expected, copy.st_mode & 07777);
        EXPECT_EQ(owner, copy.st_uid);
        EXPECT_EQ(group, copy.st_gid);
        struct stat other = StatusOf(s.HostPath("t-link"));
        EXPECT_EQ("old", ReadTextFile(s.HostPath("t-link")));
        EXPECT_EQ(c.target, other.st_mode & 07777);
        EXPECT_EQ(1u, other.st_nlink);
        chmod(s.HostPath("src").c_str(), 0644);
        chmod(s.HostPath("t").c_str(), 0644);
    }
    // A link at the target name is replaced as an entry and has no mode of its own to keep:
    // the copy takes the source's, and what the link points to is untouched.
    WriteTextFile(s.HostPath("outside"), "outside");
    chmod(s.HostPath("outside").c_str(), 0600);
    fs::remove(s.HostPath("t"));
    fs::create_symlink("outside", s.HostPath("t"));
    chmod(s.HostPath("src").c_str(), 0640);
    EXPECT_EQ(1, kelvane::PlatformCopyFile(s.LibraryPath("src").c_str(), s.LibraryPath("t").c_str(), 0));
    EXPECT_FALSE(fs::is_symlink(s.HostPath("t")));
    EXPECT_EQ(0640u, StatusOf(s.HostPath("t")).st_mode & 07777);
    EXPECT_EQ(geteuid(), StatusOf(s.HostPath("t")).st_uid);
    EXPECT_EQ("outside", ReadTextFile(s.HostPath("outside")));
    EXPECT_EQ(0600u, StatusOf(s.HostPath("outside")).st_mode & 07777);
}

}  // namespace
