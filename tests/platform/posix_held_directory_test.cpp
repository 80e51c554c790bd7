// posix_held_directory_test.cpp -- a held directory is reached by its old text after it was renamed and a link took its name
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/native.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;
namespace native = kelvane::native;

// d is held, then renamed to "parked", and "d" becomes a link to "outside",
// which holds files of the same names.
struct Swapped {
    ScratchDirectory root;
    void *hold = nullptr;
    kelvane::FileIdentity held = {};
    Swapped() {
        fs::create_directories(root.HostPath("d"));
        fs::create_directories(root.HostPath("outside"));
        WriteTextFile(root.HostPath("d/f.txt"), "inside");
        WriteTextFile(root.HostPath("outside/f.txt"), "outside");
        hold = native::HoldDirectory(root.LibraryPath("d\\").c_str(), 0, &held);
        fs::rename(root.HostPath("d"), root.HostPath("parked"));
        fs::create_directory_symlink(root.HostPath("outside"), root.HostPath("d"));
    }
    ~Swapped() { native::ReleaseDirectory(hold); }
    std::string Path(const std::string &relative) const { return root.LibraryPath(relative); }
};

TEST(PosixHeldDirectory, ServicesInsideReachTheHeldDirectory) {
    Swapped s;
    ASSERT_NE(nullptr, s.hold);
    struct stat parked;
    ASSERT_EQ(0, stat(s.root.HostPath("parked").c_str(), &parked));
    EXPECT_EQ(static_cast<uint64_t>(parked.st_ino), s.held.index);

    // Reading, copying, making, renaming and removing inside the held text all act in "parked".
    kelvane::FileIdentity identity;
    ASSERT_EQ(1, native::GetIdentity(s.Path("d\\").c_str(), &identity));
    EXPECT_EQ(s.held.index, identity.index);
    EXPECT_EQ(1, native::CopyFile(s.Path("d\\f.txt").c_str(), s.Path("copy.txt").c_str(), 1));
    EXPECT_EQ("inside", ReadTextFile(s.root.HostPath("copy.txt")));
    EXPECT_EQ(1, native::CreateDirectory(s.Path("d\\new").c_str()));
    EXPECT_EQ(1, native::MoveFile(s.Path("d\\f.txt").c_str(), s.Path("d\\g.txt").c_str(), 0));
    EXPECT_EQ(1, native::SetAttributes(s.Path("d\\g.txt").c_str(), kelvane::ATTRIBUTE_HIDDEN));
    EXPECT_EQ(kelvane::ATTRIBUTE_HIDDEN, native::GetAttributes(s.Path("d\\g.txt").c_str()));
    EXPECT_EQ(1, native::CopyFile(s.Path("copy.txt").c_str(), s.Path("d\\h.txt").c_str(), 1));
    EXPECT_TRUE(fs::is_directory(s.root.HostPath("parked/new")));
    EXPECT_EQ("inside", ReadTextFile(s.root.HostPath("parked/g.txt")));
    EXPECT_EQ("inside", ReadTextFile(s.root.HostPath("parked/h.txt")));
    kelvane::FindRecord record;
    kelvane::FindHandle listing = native::FindFirst(s.Path("d\\*.txt").c_str(), &record);
    ASSERT_NE(KELVANE_INVALID_FIND_HANDLE, listing);
    ASSERT_NE(KELVANE_FAILED_FIND_HANDLE, listing);
    EXPECT_STREQ("g.txt", record.name);
    native::FindClose(listing);
    EXPECT_EQ(1, native::DeleteFile(s.Path("d\\h.txt").c_str()));
    EXPECT_EQ(1, native::RemoveDirectory(s.Path("d\\new").c_str()));

    // The outside directory was never reached.
    EXPECT_EQ("outside", ReadTextFile(s.root.HostPath("outside/f.txt")));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(s.root.HostPath("outside")), fs::directory_iterator()));
}

// The held text without its final separator is the entry in the parent: the link put there.
TEST(PosixHeldDirectory, TheHeldTextAloneNamesTheEntryInItsParent) {
    Swapped s;
    ASSERT_NE(nullptr, s.hold);
    const uint32_t entry = native::GetAttributes(s.Path("d").c_str());
    EXPECT_NE(0u, entry & kelvane::ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(0u, native::GetAttributes(s.Path("d\\").c_str()) & kelvane::ATTRIBUTE_REPARSE_POINT);
}

// Refused: a link with followLink 0, a file, a missing directory. Followed: a link with followLink 1.
TEST(PosixHeldDirectory, WhatIsHeld) {
    ScratchDirectory root;
    fs::create_directories(root.HostPath("outside"));
    WriteTextFile(root.HostPath("outside/f.txt"), "outside");
    WriteTextFile(root.HostPath("file"), "x");
    fs::create_directory_symlink(root.HostPath("outside"), root.HostPath("link"));
    kelvane::FileIdentity identity;
    const struct {
        const char *path;
        int followLink;
        bool held;
    } CASES[] = {
        {"link\\", 0, false}, {"link", 0, false}, {"file\\", 1, false}, {"missing\\", 1, false},
        {"link\\", 1, true},  {"outside", 0, true},
    };
    struct stat outside;
    ASSERT_EQ(0, stat(root.HostPath("outside").c_str(), &outside));
    for (const auto &c : CASES) {
        void *hold = native::HoldDirectory(root.LibraryPath(c.path).c_str(), c.followLink, &identity);
        EXPECT_EQ(c.held, hold != nullptr) << c.path << " follow " << c.followLink;
        if (hold != nullptr) {
            EXPECT_EQ(static_cast<uint64_t>(outside.st_ino), identity.index) << c.path;
        }
        native::ReleaseDirectory(hold);
    }
    native::ReleaseDirectory(nullptr);
}

}  // namespace
