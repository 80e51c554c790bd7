// posix_layer_test.cpp -- what only the POSIX layer can show: modes, user.DOSATTRIB, links, snapshots, safe copies
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/platform.h"
#include "platform/posix/layer.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// A second hard link for the cases that follow; where the file system makes none (EPERM, as FAT and some
// FUSE file systems answer), the rest of the test is skipped with that reason.
#define HARD_LINK_OR_SKIP(from, to)                                                          \
    if (link(from, to) != 0) {                                                               \
        ASSERT_TRUE(errno == EPERM || errno == EOPNOTSUPP) << "link: " << strerror(errno);   \
        GTEST_SKIP() << "this file system makes no hard links: the cases that need one skip"; \
    }
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

class PosixLayer : public ::testing::Test {
protected:
    std::string At(const std::string &relative) const { return scratch_.LibraryPath(relative); }
    fs::path Host(const std::string &relative) const { return scratch_.HostPath(relative); }
    mode_t Mode(const std::string &relative) const {
        struct stat st;
        return lstat(Host(relative).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    uint32_t Attributes(const std::string &relative) const {
        return kelvane::PlatformGetAttributes(At(relative).c_str());
    }
    std::vector<std::string> Names(const std::string &pattern) const {
        std::vector<std::string> names;
        kelvane::FindRecord record;
        kelvane::FindHandle handle = kelvane::PlatformFindFirst(pattern.c_str(), &record);
        if (handle == KELVANE_INVALID_FIND_HANDLE || handle == KELVANE_FAILED_FIND_HANDLE) return names;
        do names.push_back(record.name);
        while (kelvane::PlatformFindNext(handle, &record));
        kelvane::PlatformFindClose(handle);
        return names;
    }
    // Names in the directory that a copy's temporary file would have.
    std::vector<std::string> Leftovers(const std::string &relative) const {
        std::vector<std::string> found;
        for (const fs::directory_entry &entry : fs::directory_iterator(Host(relative)))
            if (entry.path().filename().string().find(".kelvane-copy-") == 0) found.push_back(entry.path().string());
        return found;
    }
    ScratchDirectory scratch_;
};

TEST_F(PosixLayer, ListingIsASortedSnapshot) {
    for (const char *name : {"b", "A", "_z", "Z", "a1", "-dash", "~t"}) WriteTextFile(Host(name), "x");
    kelvane::FindRecord record;
    kelvane::FindHandle handle = kelvane::PlatformFindFirst(At("*").c_str(), &record);
    ASSERT_NE(KELVANE_INVALID_FIND_HANDLE, handle);
    std::vector<std::string> names{record.name};
    // Entries made while the listing runs never show up in it.
    WriteTextFile(Host("B0"), "x");
    WriteTextFile(Host("zz"), "x");
    fs::remove(Host("a1"));  // and one removed meanwhile is still delivered, as a file: its copy then fails
    uint32_t removedWord = 0;
    while (kelvane::PlatformFindNext(handle, &record)) {
        names.push_back(record.name);
        if (names.back() == "a1") removedWord = record.attributes;
    }
    kelvane::PlatformFindClose(handle);
    EXPECT_EQ((std::vector<std::string>{".", "..", "-dash", "A", "a1", "b", "Z", "_z", "~t"}), names);
    EXPECT_EQ(kelvane::ATTRIBUTE_ARCHIVE, removedWord);
}

// Names no Windows path can hold are delivered, never passed over, so the
// caller sees them: one holding "\\" as it is, one the record cannot hold (or
// whose full path the system cannot take) as an empty name.
TEST_F(PosixLayer, ListingDeliversWhatAWindowsPathCannotName) {
    WriteTextFile(Host("back\\slash"), "x");
    WriteTextFile(Host("plain"), "x");
    EXPECT_EQ((std::vector<std::string>{".", "..", "back\\slash", "plain"}), Names(At("*")));
    EXPECT_EQ((std::vector<std::string>{"back\\slash"}), Names(At("back*")));
    // A directory so deep that an entry's full path passes the system's limit.
    std::string deep;
    int fd = open(Host("").c_str(), O_RDONLY | O_DIRECTORY);
    const std::string component(200, 'd'), name(255, 'f');
    while (Host("").string().size() + deep.size() + 201 <= 4040) {
        ASSERT_EQ(0, mkdirat(fd, component.c_str(), 0755));
        int inner = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = inner;
        deep += (deep.empty() ? "" : "/") + component;
    }
    int file = openat(fd, name.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_LE(0, file);
    close(file);
    close(fd);
    kelvane::FindRecord record;
    kelvane::FindHandle handle = kelvane::PlatformFindFirst(At(deep + "/f*").c_str(), &record);
    ASSERT_NE(KELVANE_INVALID_FIND_HANDLE, handle);
    EXPECT_STREQ("", record.name);
    EXPECT_EQ(0x20u, record.attributes);
    EXPECT_EQ(0, kelvane::PlatformFindNext(handle, &record));
    kelvane::PlatformFindClose(handle);
    EXPECT_EQ((std::vector<std::string>{".", "..", ""}), Names(At(deep + "/*")));
    fd = open(Host("").c_str(), O_RDONLY | O_DIRECTORY);
    for (size_t depth = (deep.size() + 1) / 201; depth > 0; --depth) {  // too deep for a walk by full paths
        std::string path = deep.substr(0, depth * 201 - 1);
        unlinkat(fd, (path + "/" + name).c_str(), 0);
        unlinkat(fd, path.c_str(), AT_REMOVEDIR);
    }
    close(fd);
    // The root has no "." and "..", with or without a drive.
    for (const char *root : {"C:\\*", "\\*", "c:/*"}) {
        std::vector<std::string> names = Names(root);
        ASSERT_FALSE(names.empty()) << root;
        EXPECT_NE(".", names[0]) << root;
        EXPECT_NE(std::find(names.begin(), names.end(), "tmp"), names.end()) << root;
    }
    // A directory that cannot be read fails the listing (posix_listing_test and
    // posix_unprivileged_test hold each reason).
    if (geteuid() != 0) {
        fs::create_directories(Host("closed"));
        chmod(Host("closed").c_str(), 0);
        kelvane::FindHandle closed = kelvane::PlatformFindFirst(At("closed\\*").c_str(), &record);
        EXPECT_EQ(KELVANE_FAILED_FIND_HANDLE, closed);
        chmod(Host("closed").c_str(), 0700);
    }
}

TEST_F(PosixLayer, ReadOnlyFollowsTheWriteBits) {
    WriteTextFile(Host("f"), "x");
    fs::create_directories(Host("d"));
    mode_t saved = umask(022);
    const struct {
        const char *path;
        mode_t before;
        uint32_t set;
        mode_t after;
        uint32_t reported;
    } cases[] = {
        {"f", 0644, 0x21, 0444, 0x21}, {"f", 0444, 0x20, 0644, 0x20}, {"f", 0440, 0x20, 0640, 0x20},
        {"f", 0400, 0x20, 0600, 0x20}, {"f", 0664, 0x20, 0664, 0x20}, {"f", 0, 0x20, 0, 0x20},
        {"f", 0606, 0x21, 0404, 0x21}, {"d", 0755, 0x11, 0755, 0x10}, {"d", 0555, 0x10, 0755, 0x10},
    };
    for (const auto &c : cases) {
        chmod(Host(c.path).c_str(), c.before);
        if (c.before == 0555) {
            EXPECT_EQ(0x11u, Attributes(c.path)) << "a directory without write bits";
        }
        EXPECT_NE(0, kelvane::PlatformSetAttributes(At(c.path).c_str(), c.set));
        EXPECT_EQ(c.after, Mode(c.path)) << c.path << " from " << std::oct << c.before;
        if (c.before != 0) {
            EXPECT_EQ(c.reported, Attributes(c.path)) << c.path << " from " << std::oct << c.before;
        }
    }
    // Write permission where read permission stands, less the umask.
    for (mode_t mask : {0u, 02u, 027u}) {
        umask(mask);
        chmod(Host("f").c_str(), 0444);
        kelvane::PlatformSetAttributes(At("f").c_str(), 0x20);
        EXPECT_EQ(0444u | (0222u & ~mask), Mode("f")) << "umask " << std::oct << mask;
    }
    umask(saved);
}

TEST_F(PosixLayer, StoredWordIsWrittenAsWineWritesItAndReadDefensively) {
    WriteTextFile(Host("f"), "x");
    WriteTextFile(Host(".dot"), "x");
    char value[64];
    kelvane::PlatformSetAttributes(At("f").c_str(), 0x26);
    ssize_t length = getxattr(Host("f").c_str(), "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ("0x26", std::string(value, length > 0 ? length : 0));
    // The word every file reports anyway is not stored.
    kelvane::PlatformSetAttributes(At("f").c_str(), 0x20);
    EXPECT_GT(0, getxattr(Host("f").c_str(), "user.DOSATTRIB", value, sizeof value));
    kelvane::PlatformSetAttributes(At(".dot").c_str(), 0x20);
    length = getxattr(Host(".dot").c_str(), "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ("0x20", std::string(value, length > 0 ? length : 0)) << "a visible dot name must be stored";

    const struct {
        std::string stored;
        uint32_t file, dot;  // reported for f and for .dot
    } cases[] = {
        {"0x2", 0x2, 0x2},
        {"0x0", 0x0, 0x0},
        {"0x22", 0x22, 0x22},
        {"0x27", 0x26, 0x26},  // read-only comes from the mode alone
        {"0x00000020", 0x20, 0x20},
        {std::string("0x4\0\3\0binary", 10), 0x4, 0x4},  // a text word, a NUL, then a binary block
        {"0X2", 0x20, 0x22},
        {"junk", 0x20, 0x22},
        {"0x", 0x20, 0x22},
        {"0xZZ", 0x20, 0x22},
        {"0x2 ", 0x20, 0x22},
        {" 0x2", 0x20, 0x22},
        {"0x100000000", 0x20, 0x22},
        {"", 0x20, 0x22},
    };
    for (const auto &c : cases) {
        for (const char *name : {"f", ".dot"}) {
            ASSERT_EQ(0, setxattr(Host(name).c_str(), "user.DOSATTRIB", c.stored.data(), c.stored.size(), 0));
            EXPECT_EQ(name[0] == '.' ? c.dot : c.file, Attributes(name)) << name << " storing [" << c.stored << "]";
        }
    }
}

TEST_F(PosixLayer, LinksReportWhatTheyPointToPlusTheReparseBit) {
    WriteTextFile(Host("file"), "data");
    fs::create_directories(Host("dir"));
    kelvane::PlatformSetAttributes(At("file").c_str(), 0x23);
    fs::create_symlink("file", Host("to-file"));
    fs::create_symlink("dir", Host("to-dir"));
    fs::create_symlink("nowhere", Host("dangling"));
    EXPECT_EQ(0x423u, Attributes("to-file"));
    EXPECT_EQ(0x410u, Attributes("to-dir"));
    EXPECT_EQ(0x420u, Attributes("dangling"));
    kelvane::FindRecord record;
    kelvane::FindHandle handle = kelvane::PlatformFindFirst(At("dang*").c_str(), &record);
    ASSERT_NE(KELVANE_INVALID_FIND_HANDLE, handle);
    EXPECT_STREQ("dangling", record.name);
    EXPECT_EQ(0x420u, record.attributes);
    kelvane::PlatformFindClose(handle);

    // A copy copies what the link points to; a move renames the link itself.
    EXPECT_NE(0, kelvane::PlatformCopyFile(At("to-file").c_str(), At("copied").c_str(), 1));
    EXPECT_FALSE(fs::is_symlink(Host("copied")));
    EXPECT_EQ("data", ReadTextFile(Host("copied")));
    EXPECT_EQ(0x23u, Attributes("copied"));
    EXPECT_NE(0, kelvane::PlatformMoveFile(At("to-file").c_str(), At("moved-link").c_str(), 0));
    EXPECT_TRUE(fs::is_symlink(Host("moved-link")));
    // Removing a link never removes what it points to.
    EXPECT_EQ(0, kelvane::PlatformDeleteFile(At("to-dir").c_str()));
    EXPECT_NE(0, kelvane::PlatformRemoveDirectory(At("to-dir").c_str()));
    EXPECT_NE(0, kelvane::PlatformDeleteFile(At("moved-link").c_str()));
    EXPECT_TRUE(fs::is_directory(Host("dir")));
    EXPECT_EQ("data", ReadTextFile(Host("file")));
    EXPECT_EQ(0, kelvane::PlatformCopyFile(At("dangling").c_str(), At("from-dangling").c_str(), 0));
}

TEST_F(PosixLayer, CopyCarriesModeTimeAndBytesAndLeavesNoTemporary) {
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(7);
    for (char &c : bytes) c = static_cast<char>(random());
    WriteTextFile(Host("big"), bytes);
    chmod(Host("big").c_str(), 0750);
    struct timespec times[2] = {{1000000000, 123456789}, {1234567890, 987654321}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, Host("big").c_str(), times, 0));
    ASSERT_NE(0, kelvane::PlatformCopyFile(At("big").c_str(), At("copy").c_str(), 1));
    EXPECT_TRUE(ReadTextFile(Host("copy")) == bytes);
    EXPECT_EQ(0750u, Mode("copy"));
    struct stat st;
    ASSERT_EQ(0, stat(Host("copy").c_str(), &st));
    EXPECT_EQ(1234567890, st.st_mtim.tv_sec);
    EXPECT_EQ(987654321, st.st_mtim.tv_nsec);

    // A file whose size is not known in advance is copied whole.
    ASSERT_NE(0, kelvane::PlatformCopyFile("\\proc\\self\\status", At("status").c_str(), 1));
    EXPECT_NE(std::string::npos, ReadTextFile(Host("status")).find("Umask:"));
    // One that reports a size its content lacks (4096 bytes in no blocks) is copied to where
    // its content ends, never padded to that size.
    int reported = 0;
    for (const char *file : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/devices/system/cpu/online",
                             "/sys/kernel/osrelease", "/sys/power/state"}) {
        struct stat st;
        if (stat(file, &st) != 0 || st.st_size == 0 || access(file, R_OK) != 0) continue;
        ++reported;
        std::string library = file;
        std::replace(library.begin(), library.end(), '/', '\\');
        const std::string copy = "sys-" + std::to_string(reported);
        ASSERT_NE(0, kelvane::PlatformCopyFile(library.c_str(), At(copy).c_str(), 1)) << file;
        std::string content = ReadTextFile(file);
        EXPECT_LT(content.size(), static_cast<size_t>(st.st_size)) << file;
        EXPECT_EQ(content, ReadTextFile(Host(copy))) << file;
    }
    if (reported == 0) std::cout << "[  SKIPPED ] no /sys file that reports a size here\n";

    // Failures change nothing and leave no temporary file behind.
    WriteTextFile(Host("taken"), "taken");
    WriteTextFile(Host("locked"), "locked");
    chmod(Host("locked").c_str(), 0444);
    HARD_LINK_OR_SKIP(Host("big").c_str(), Host("hard").c_str());
    ASSERT_EQ(0, mkfifo(Host("fifo").c_str(), 0600));
    fs::create_directories(Host("dir"));
    const struct {
        const char *from, *to;
        int failIfExists;
    } failures[] = {
        {"big", "taken", 1},  {"big", "locked", 0}, {"big", "hard", 0}, {"big", "big", 0},
        {"big", "dir", 0},    {"dir", "d2", 0},     {"fifo", "f2", 0},  {"big", "missing\\x", 0},
        {"nothing", "n2", 0},
    };
    for (const auto &f : failures) {
        EXPECT_EQ(0, kelvane::PlatformCopyFile(At(f.from).c_str(), At(f.to).c_str(), f.failIfExists))
            << f.from << " to " << f.to;
    }
    EXPECT_EQ("taken", ReadTextFile(Host("taken")));
    EXPECT_EQ("locked", ReadTextFile(Host("locked")));
    EXPECT_TRUE(ReadTextFile(Host("hard")) == bytes);
    EXPECT_FALSE(fs::exists(Host("d2")) || fs::exists(Host("f2")) || fs::exists(Host("n2")));
    EXPECT_TRUE(Leftovers("").empty());

    // A target directory the process may not write to: nothing is made there.
    if (geteuid() != 0) {
        fs::create_directories(Host("shut"));
        chmod(Host("shut").c_str(), 0555);
        EXPECT_EQ(0, kelvane::PlatformCopyFile(At("big").c_str(), At("shut\\x").c_str(), 0));
        EXPECT_TRUE(Leftovers("shut").empty());
        chmod(Host("shut").c_str(), 0755);
    }
}

TEST_F(PosixLayer, MovesNeverReplaceADirectoryOrCrossFileSystems) {
    fs::create_directories(Host("src"));
    fs::create_directories(Host("empty"));
    WriteTextFile(Host("src\\f"), "f");
    WriteTextFile(Host("one"), "one");
    HARD_LINK_OR_SKIP(Host("one").c_str(), Host("other-name").c_str());
    // rename() would replace an empty directory; the layer never does.
    for (uint32_t mode : {0u, 1u}) EXPECT_EQ(0, kelvane::PlatformMoveFile(At("src").c_str(), At("empty").c_str(), mode));
    EXPECT_TRUE(fs::exists(Host("src\\f")));
    // Two names of one file: the move leaves only the target, as on Windows.
    EXPECT_EQ(0, kelvane::PlatformMoveFile(At("one").c_str(), At("other-name").c_str(), 0));
    EXPECT_NE(0, kelvane::PlatformMoveFile(At("one").c_str(), At("other-name").c_str(), 1));
    EXPECT_FALSE(fs::exists(Host("one")));
    EXPECT_EQ("one", ReadTextFile(Host("other-name")));

    fs::path elsewhere = fs::path("/dev/shm") / ("kelvane-" + std::to_string(getpid()));
    std::error_code error;
    fs::create_directories(elsewhere, error);
    struct stat here, there;
    if (error || stat(elsewhere.c_str(), &there) != 0 || stat(Host("").c_str(), &here) != 0 ||
        here.st_dev == there.st_dev) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    std::string target = elsewhere.string();
    std::replace(target.begin(), target.end(), '/', '\\');
    EXPECT_EQ(0, kelvane::PlatformMoveFile(At("other-name").c_str(), (target + "\\moved").c_str(), 1));
    EXPECT_EQ(0, kelvane::PlatformMoveFile(At("src").c_str(), (target + "\\src").c_str(), 0));
    EXPECT_EQ("one", ReadTextFile(Host("other-name")));
    EXPECT_TRUE(fs::exists(Host("src\\f")));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // The caller's copy takes over where the move fails.
    EXPECT_NE(0, kelvane::PlatformCopyFile(At("other-name").c_str(), (target + "\\copied").c_str(), 1));
    EXPECT_EQ("one", ReadTextFile(elsewhere / "copied"));
    fs::remove_all(elsewhere);
}

// One entry reached by two paths is not two names of one file: the move changes nothing.
TEST_F(PosixLayer, MovesOntoTheSameEntryReachedAnotherWayChangeNothing) {
    fs::create_directories(Host("r/releases/1.2/lib"));
    fs::create_directories(Host("r/releases/1.2/empty"));
    WriteTextFile(Host("r/releases/1.2/app.bin"), "x");
    WriteTextFile(Host("r/releases/1.2/lib/core.so"), "core");
    fs::create_symlink("releases/1.2", Host("r/current"));
    fs::create_directories(Host("bound"));
    bool bindMount = mount(Host("r/releases").c_str(), Host("bound").c_str(), nullptr, MS_BIND, nullptr) == 0;
    const struct {
        const char *from, *to;
    } cases[] = {
        {"r\\releases\\1.2\\app.bin", "r\\current\\app.bin"},
        {"r\\current\\app.bin", "r\\releases\\1.2\\app.bin"},
        {"r\\releases\\1.2\\lib", "r\\current\\lib"},
        {"r\\releases\\1.2\\app.bin", "bound\\1.2\\app.bin"},
    };
    for (const auto &c : cases) {
        if (!bindMount && std::string(c.to).find("bound") == 0) continue;
        for (uint32_t mode : {0u, 1u}) {
            EXPECT_EQ(1, kelvane::PlatformMoveFile(At(c.from).c_str(), At(c.to).c_str(), mode))
                << c.from << " to " << c.to << " mode " << mode;
            EXPECT_EQ("x", ReadTextFile(Host("r/releases/1.2/app.bin")));
            EXPECT_EQ("core", ReadTextFile(Host("r/releases/1.2/lib/core.so")));
        }
    }
    if (bindMount)
        umount2(Host("bound").c_str(), MNT_DETACH);
    else
        std::cerr << "no bind mount here (not root?): the bind-mount case is skipped\n";
    // A real second hard link in another directory is still removed by a replacing move.
    HARD_LINK_OR_SKIP(Host("r/releases/1.2/app.bin").c_str(), Host("r/second.bin").c_str());
    EXPECT_EQ(1, kelvane::PlatformMoveFile(At("r\\second.bin").c_str(), At("r\\current\\app.bin").c_str(), 1));
    EXPECT_FALSE(fs::exists(Host("r/second.bin")));
    EXPECT_EQ("x", ReadTextFile(Host("r/releases/1.2/app.bin")));

    // Through FileCopy: moving a release onto the link that names it keeps every file.
    EXPECT_EQ(1, FileCopy(At("r\\releases\\1.2\\").c_str(), At("r\\current\\").c_str(), 7));
    EXPECT_EQ("x", ReadTextFile(Host("r/releases/1.2/app.bin")));
    EXPECT_EQ("core", ReadTextFile(Host("r/releases/1.2/lib/core.so")));
    EXPECT_TRUE(fs::is_directory(Host("r/releases/1.2/empty")));
    EXPECT_TRUE(fs::is_symlink(Host("r/current")));
}

// A link at the target name is acted on itself: what it points to never changes.
TEST_F(PosixLayer, LinksAtTheTargetNameAreReplacedNeverWrittenThrough) {
    fs::create_directories(Host("src"));
    fs::create_directories(Host("dst"));
    fs::create_directories(Host("outside"));
    WriteTextFile(Host("src/a.txt"), "new");
    WriteTextFile(Host("outside/a.txt"), "outside");
    ASSERT_EQ(0, setxattr(Host("outside/a.txt").c_str(), "user.DOSATTRIB", "0x6", 3, 0));
    chmod(Host("outside/a.txt").c_str(), 0444);
    fs::create_symlink("../outside/a.txt", Host("dst/a.txt"));
    fs::create_symlink("../outside/a.txt", Host("dst/b.txt"));
    auto outsideUnchanged = [&](const char *when) {
        char value[16];
        ssize_t length = getxattr(Host("outside/a.txt").c_str(), "user.DOSATTRIB", value, sizeof value);
        EXPECT_EQ("0x6", std::string(value, length > 0 ? length : 0)) << when;
        EXPECT_EQ(0444u, Mode("outside/a.txt")) << when;
        EXPECT_EQ("outside", ReadTextFile(Host("outside/a.txt"))) << when;
    };
    // Setting attributes on the link changes nothing; it succeeds only where the link reports them already.
    EXPECT_EQ(0x407u, Attributes("dst\\b.txt"));
    for (uint32_t word : {0u, 0x20u, 0x21u, 0x7u}) {
        EXPECT_EQ(word == 0x7u ? 1 : 0, kelvane::PlatformSetAttributes(At("dst\\b.txt").c_str(), word)) << word;
        outsideUnchanged("after setting the link's attributes");
    }
    EXPECT_TRUE(fs::is_symlink(Host("dst/b.txt")));

    // Overwriting replaces the link entry, although it points to a read-only file.
    EXPECT_EQ(1, FileCopy(At("src\\*.txt").c_str(), At("dst\\").c_str(), 2));
    outsideUnchanged("after FileCopy");
    EXPECT_FALSE(fs::is_symlink(Host("dst/a.txt")));
    EXPECT_EQ("new", ReadTextFile(Host("dst/a.txt")));
    EXPECT_EQ(0x20u, Attributes("dst\\a.txt"));
    EXPECT_NE(0, kelvane::PlatformCopyFile(At("src\\a.txt").c_str(), At("dst\\b.txt").c_str(), 0));
    EXPECT_FALSE(fs::is_symlink(Host("dst/b.txt")));
    outsideUnchanged("after CopyFile");
}

// A name without wildcards is looked up as exactly as every other path: one
// that differs from an entry only in letter case is missing, so it can be made.
TEST_F(PosixLayer, PlainNamesMatchExactlyWildcardsIgnoreCase) {
    fs::create_directories(Host("dst"));
    if (fs::exists(Host("DST"))) GTEST_SKIP() << "this file system ignores case: no two names differ by case alone";
    fs::create_directories(Host("src"));
    WriteTextFile(Host("src/f.txt"), "f");
    EXPECT_EQ((std::vector<std::string>{"dst"}), Names(At("dst")));
    EXPECT_TRUE(Names(At("DST")).empty());
    EXPECT_EQ((std::vector<std::string>{"dst"}), Names(At("DS?")));
    EXPECT_EQ(1, FileCopy(At("src\\*").c_str(), At("DST\\").c_str(), 0));
    EXPECT_EQ("f", ReadTextFile(Host("DST/f.txt")));
    EXPECT_TRUE(fs::is_empty(Host("dst")));
}

// Copies are written unnamed and linked into place: on every file system a
// copy leaves only its target, and a killed one leaves no name behind.
// Whether the file system at `directory` makes unnamed files (O_TMPFILE).
bool HasUnnamedFiles(const fs::path &directory) {
    int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Whether the directory's file system makes a second name for a file; without it
// (and without RENAME_NOREPLACE) a copy that must not replace reserves its name
// with an empty placeholder first.
bool HasHardLinks(const fs::path &directory) {
    const fs::path first = directory / "link-probe", second = directory / "link-probe-2";
    WriteTextFile(first, "x");
    const bool linked = link(first.c_str(), second.c_str()) == 0;
    fs::remove(second);
    fs::remove(first);
    return linked;
}

TEST_F(PosixLayer, CopiesAppearWholeOrNotAtAll) {
    std::string bytes(4 * 1024 * 1024 + 5, '\0');
    std::mt19937 random(11);
    for (char &c : bytes) c = static_cast<char>(random());
    WriteTextFile(Host("big"), bytes);
    fs::path shm = fs::path("/dev/shm") / ("kelvane-copies-" + std::to_string(getpid()));
    fs::create_directories(shm);
    std::string shmLibrary = shm.string();
    std::replace(shmLibrary.begin(), shmLibrary.end(), '/', '\\');
    const struct {
        const char *where;
        fs::path host;
        std::string library;
    } places[] = {{"the build's file system", Host("out"), At("out")}, {"tmpfs", shm, shmLibrary}};
    fs::create_directories(Host("out"));
    for (const auto &place : places) {
        SCOPED_TRACE(place.where);
        const bool unnamed = HasUnnamedFiles(place.host), linked = HasHardLinks(place.host);
        std::string target = place.library + "\\t";
        EXPECT_EQ(1, kelvane::PlatformCopyFile(At("big").c_str(), target.c_str(), 1));
        EXPECT_EQ(0, kelvane::PlatformCopyFile(At("big").c_str(), target.c_str(), 1));
        WriteTextFile(place.host / "t", "old");
        EXPECT_EQ(1, kelvane::PlatformCopyFile(At("big").c_str(), target.c_str(), 0));
        EXPECT_TRUE(ReadTextFile(place.host / "t") == bytes);
        std::vector<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(place.host))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{"t"}, names);
        fs::remove(place.host / "t");

        // Killed at a random point of a run of copies: every name holds a whole copy, no other name is left.
        for (int run = 0; run < 4; ++run) {
            pid_t child = fork();
            ASSERT_LE(0, child);
            if (child == 0) {
                for (int n = 0;; ++n) {
                    kelvane::PlatformCopyFile(At("big").c_str(), (place.library + "\\copy-" + std::to_string(n)).c_str(), 1);
                    kelvane::PlatformCopyFile(At("big").c_str(), target.c_str(), 0);
                }
            }
            usleep(static_cast<useconds_t>(10000 + 15000 * run));
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            for (const fs::directory_entry &entry : fs::directory_iterator(place.host)) {
                std::string name = entry.path().filename().string();
                if (name.find(".kelvane-copy-") == 0) {
                    // With unnamed files only the replacing copy has a named moment, between its link and
                    // its rename; without them every copy is written under such a name, so a killed one
                    // may be short. Either way the listing passes over it.
                    if (unnamed) {
                        EXPECT_EQ(bytes.size(), fs::file_size(entry.path())) << name;
                    }
                    EXPECT_EQ(std::vector<std::string>{}, Names(place.library + "\\.kelvane-copy-*")) << name;
                    fs::remove(entry.path());
                    continue;
                }
                EXPECT_TRUE(name == "t" || name.find("copy-") == 0) << name;
                // Killed between a placeholder and the rename over it, a name shows the empty placeholder.
                const uintmax_t size = fs::file_size(entry.path());
                EXPECT_TRUE(size == bytes.size() || (!linked && size == 0 && name != "t")) << name << ": " << size;
                fs::remove(entry.path());
            }
        }
    }
    fs::remove_all(shm);
}

// A file system that fills up during a copy keeps the old target, or holds nothing under the new name.
TEST_F(PosixLayer, AFullFileSystemKeepsTheOldTarget) {
    fs::create_directories(Host("small"));
    if (mount("tmpfs", Host("small").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    WriteTextFile(Host("large"), std::string(2 * 1024 * 1024, 'L'));
    WriteTextFile(Host("fits"), std::string(64 * 1024, 'f'));
    WriteTextFile(Host("small/t"), "old");
    for (int failIfExists : {0, 1}) {
        EXPECT_EQ(0, kelvane::PlatformCopyFile(At("large").c_str(), At("small\\t").c_str(), failIfExists));
        EXPECT_EQ(0, kelvane::PlatformCopyFile(At("large").c_str(), At("small\\new").c_str(), failIfExists));
    }
    EXPECT_EQ(1, kelvane::PlatformCopyFile(At("fits").c_str(), At("small\\copied").c_str(), 1));
    EXPECT_EQ("old", ReadTextFile(Host("small/t")));
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(Host("small")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"copied", "t"}), names);
    umount2(Host("small").c_str(), MNT_DETACH);
}

TEST_F(PosixLayer, DirectoriesAreMadeWithTheUmask) {
    mode_t saved = umask(027);
    EXPECT_NE(0, kelvane::PlatformCreateDirectory(At("made").c_str()));
    umask(saved);
    EXPECT_EQ(0750u, Mode("made"));
}

TEST(PosixPaths, FullPathsAreFoldedWindowsTexts) {
    char cwd[kelvane::posix::HOST_PATH_SIZE];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    std::string here = cwd;
    std::replace(here.begin(), here.end(), '/', '\\');
    const struct {
        const char *path;
        std::string full;
    } cases[] = {
        {"x", here + "\\x"},
        {"C:name", "\\name"},
        {"c:\\a\\.\\b\\..\\c", "\\a\\c"},
        {"\\\\server\\share\\f", "\\server\\share\\f"},
        {"\\..\\..", "\\"},
        {"/a//b/", "\\a\\b\\"},
        {"a\\..", here},
    };
    for (const auto &c : cases) {
        char out[kelvane::posix::HOST_PATH_SIZE];
        EXPECT_EQ(c.full.size(), kelvane::PlatformGetFullPath(c.path, out, sizeof out)) << c.path;
        EXPECT_EQ(c.full, std::string(out)) << c.path;
    }
    // The capacity counts the NUL: an exact fit works, one byte less fails.
    char out[16];
    EXPECT_EQ(5u, kelvane::PlatformGetFullPath("C:\\abcd", out, 6));
    EXPECT_EQ(0u, kelvane::PlatformGetFullPath("C:\\abcd", out, 5));
    // What counts is the folded result, not a longer text on the way to it.
    EXPECT_EQ(2u, kelvane::PlatformGetFullPath("\\aaaaaaaaaaaaaaaa\\..\\b", out, 3));
    EXPECT_STREQ("\\b", out);
    std::string deepCurrent(4000, 'd');
    EXPECT_EQ(2u, kelvane::PlatformGetFullPath(("C:" + deepCurrent + "\\..\\b").c_str(), out, 3));
    EXPECT_EQ(0u, kelvane::PlatformGetFullPath("", out, sizeof out));
    EXPECT_EQ(0u, kelvane::PlatformGetFullPath(nullptr, out, sizeof out));
    EXPECT_EQ(0, kelvane::PlatformSamePath(nullptr, "\\"));
    EXPECT_NE(0, kelvane::PlatformSamePath("\\a", "\\a"));
    EXPECT_EQ(0, kelvane::PlatformSamePath("\\a", "\\A"));
}

}  // namespace
