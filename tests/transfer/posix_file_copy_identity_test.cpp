// posix_file_copy_identity_test.cpp -- links, hard links and mounted file systems: decided by who a file is, not its path
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/native.h"
#include "support/platform_double.h"
#include "support/mounted_scratch.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::BuildTree;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::MountedScratch;
using kelvane::testing::PlatformDouble;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Service;

const uint32_t MOVE = FILECOPY_MOVE, OVERWRITE = FILECOPY_OVERWRITE, RECURSE = FILECOPY_RECURSE;

uint32_t WordOf(const ScratchDirectory &root, const std::string &relative) {
    return kelvane::native::GetAttributes(root.LibraryPath(relative).c_str());
}

struct Case {
    const char *title;
    std::vector<std::string> before;
    std::function<bool(const ScratchDirectory &)> link;  // makes the links: false where the file system cannot
    const char *source;                                  // below the scratch directory
    const char *target;
    uint32_t flags;
    int32_t result;
    std::function<void(const ScratchDirectory &, const std::string &title)> check;
};

// A source reached again through a link, a hard link or a target inside it.
TEST(FileCopyIdentity, LinksLeadToTheSameFile) {
    const Case CASES[] = {
        {"2: a copy onto itself through a directory link fails, its word kept", {"src/a.txt=alpha @27"},
         [](const ScratchDirectory &r) { fs::create_directory_symlink(r.HostPath("src"), r.HostPath("lnk")); return true; },
         "src\\*", "lnk\\", OVERWRITE, 0,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ(0x27u, WordOf(r, "src\\a.txt")) << t;
             EXPECT_EQ("alpha", ReadTextFile(r.HostPath("src/a.txt"))) << t;
         }},
        {"2: a copy onto a second hard link of itself fails, its word kept", {"src/a.txt=alpha @27", "dst/"},
         [](const ScratchDirectory &r) { std::error_code e; fs::create_hard_link(r.HostPath("src/a.txt"), r.HostPath("dst/a.txt"), e); return !e; },
         "src\\*", "dst\\", OVERWRITE, 0,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ(0x27u, WordOf(r, "src\\a.txt")) << t;
             EXPECT_EQ(2u, fs::hard_link_count(r.HostPath("src/a.txt"))) << t;
         }},
        {"3: a move onto a second hard link of itself loses no bytes", {"src/a.txt=alpha", "dst/"},
         [](const ScratchDirectory &r) { std::error_code e; fs::create_hard_link(r.HostPath("src/a.txt"), r.HostPath("dst/a.txt"), e); return !e; },
         "src\\*", "dst\\", MOVE | OVERWRITE, 1,
         [](const ScratchDirectory &r, const std::string &t) { EXPECT_EQ("alpha", ReadTextFile(r.HostPath("dst/a.txt"))) << t; }},
        {"3: a move onto its own entry through a directory link changes nothing", {"src/a.txt=alpha @23"},
         [](const ScratchDirectory &r) { fs::create_directory_symlink(r.HostPath("src"), r.HostPath("lnk")); return true; },
         "src\\*", "lnk\\", MOVE | OVERWRITE, 1,
         [](const ScratchDirectory &r, const std::string &t) { EXPECT_EQ(0x23u, WordOf(r, "src\\a.txt")) << t; }},
        {"4: a target inside the source reached through a link is copied into once", {"src/a.txt=alpha", "src/sub/b.txt=bravo"},
         [](const ScratchDirectory &r) { fs::create_directory_symlink(r.HostPath("src"), r.HostPath("lnk")); return true; },
         "src\\", "lnk\\backup\\", RECURSE, 1,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ("alpha", ReadTextFile(r.HostPath("src/backup/a.txt"))) << t;
             EXPECT_EQ("bravo", ReadTextFile(r.HostPath("src/backup/sub/b.txt"))) << t;
             EXPECT_FALSE(fs::exists(r.HostPath("src/backup/backup"))) << t;
         }},
        {"7: the same for a move: the files go down once", {"src/a.txt=alpha", "src/sub/b.txt=bravo"},
         [](const ScratchDirectory &r) { fs::create_directory_symlink(r.HostPath("src"), r.HostPath("lnk")); return true; },
         "src\\", "lnk\\backup\\", MOVE | OVERWRITE | RECURSE, 1,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ("alpha", ReadTextFile(r.HostPath("src/backup/a.txt"))) << t;
             EXPECT_EQ("bravo", ReadTextFile(r.HostPath("src/backup/sub/b.txt"))) << t;
             EXPECT_FALSE(fs::exists(r.HostPath("src/a.txt"))) << t;
             EXPECT_FALSE(fs::exists(r.HostPath("src/backup/backup"))) << t;
         }},
        {"6: two levels written onto one file through a target link: the second fails",
         {"src/a.txt=top", "src/sub/a.txt=below", "dst/"},
         [](const ScratchDirectory &r) { fs::create_directory_symlink(".", r.HostPath("dst/sub")); return true; },
         "src\\", "dst\\", OVERWRITE | RECURSE, 0,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ("top", ReadTextFile(r.HostPath("dst/a.txt"))) << t;
             EXPECT_EQ("below", ReadTextFile(r.HostPath("src/sub/a.txt"))) << t;
         }},
    };
    for (const Case &c : CASES) {
        ScratchDirectory root;
        BuildTree(root, c.before);
        if (!c.link(root)) {
            // A file system without hard links (FAT, some FUSE ones) cannot stage the case.
            std::cout << "[  SKIPPED ] " << c.title << ": this file system makes no such link\n";
            continue;
        }
        EXPECT_EQ(c.result, FileCopy(root.LibraryPath(c.source).c_str(), root.LibraryPath(c.target).c_str(), c.flags))
            << c.title << "\n" << JoinTree(ListTree(root));
        c.check(root, c.title);
    }
}

// The whole-directory move never reduces the word of a target directory that
// is a link: that word is the directory's it points to.
TEST(FileCopyIdentity, AWholeDirectoryMoveSetsNoWordThroughATargetLink) {
    ScratchDirectory root;
    BuildTree(root, {"src/a.txt=alpha", "elsewhere/x.txt=outside", "elsewhere/ @12"});
    fs::create_directory_symlink(root.HostPath("elsewhere"), root.HostPath("dst"));
    const std::string target = root.LibraryPath("dst");
    std::vector<kelvane::testing::Call> calls;
    {
        PlatformDouble platform;
        FileCopy(root.LibraryPath("src\\").c_str(), (target + "\\").c_str(), MOVE | OVERWRITE | RECURSE);
        calls = platform.Calls();
    }
    for (const kelvane::testing::Call &call : calls)
        EXPECT_FALSE(call.service == Service::SetAttributes && (call.first == target || call.first == target + "\\"))
            << "set " << std::hex << call.number << " on the link " << call.first;
    EXPECT_EQ(0x12u, WordOf(root, "elsewhere"));
}

// A recursive move from a mounted file system's root fails before anything
// changes, and a move from above passes over it.
TEST(FileCopyIdentity, AMountedFileSystemIsARootAndNotTheSourcesToMove) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    ScratchDirectory root;
    MountedScratch mount(root.HostPath("src/mnt"));
    if (!mount.Mounted()) GTEST_SKIP() << "this system refuses a tmpfs mount";
    BuildTree(root, {"src/a.tmp=alpha", "src/mnt/m.tmp=mounted", "src/mnt/sub/n.tmp=nested", "src/mnt/empty/", "dst/"});
    const std::vector<std::string> before = ListTree(root);
    for (uint32_t flags : {MOVE | RECURSE, MOVE | OVERWRITE | RECURSE}) {
        for (const char *source : {"src\\mnt\\*.tmp", "src\\mnt\\", "src\\mnt\\sub\\..\\*"}) {
            EXPECT_EQ(0, FileCopy(root.LibraryPath(source).c_str(), root.LibraryPath("dst\\").c_str(), flags)) << source;
            EXPECT_EQ(JoinTree(before), JoinTree(ListTree(root))) << source << " flags " << flags;
        }
    }
    EXPECT_EQ(1, FileCopy(root.LibraryPath("src\\*.tmp").c_str(), root.LibraryPath("dst\\").c_str(), MOVE | RECURSE));
    EXPECT_EQ("alpha", ReadTextFile(root.HostPath("dst/a.tmp")));
    EXPECT_EQ("mounted", ReadTextFile(root.HostPath("src/mnt/m.tmp")));
    EXPECT_EQ("nested", ReadTextFile(root.HostPath("src/mnt/sub/n.tmp")));
    EXPECT_TRUE(fs::is_directory(root.HostPath("src/mnt/empty")));
    EXPECT_FALSE(fs::exists(root.HostPath("dst/mnt")));
    // A copy enters it.
    EXPECT_EQ(1, FileCopy(root.LibraryPath("src\\*.tmp").c_str(), root.LibraryPath("copy\\").c_str(), RECURSE));
    EXPECT_EQ("nested", ReadTextFile(root.HostPath("copy/mnt/sub/n.tmp")));
}

}  // namespace
