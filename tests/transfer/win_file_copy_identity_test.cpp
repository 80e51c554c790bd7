// win_file_copy_identity_test.cpp -- under Wine, links, hard links and short names: decided by who a file is, not its path
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/native.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::BuildTree;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;

const uint32_t MOVE = FILECOPY_MOVE, OVERWRITE = FILECOPY_OVERWRITE, RECURSE = FILECOPY_RECURSE;

std::wstring Widen(const std::string &text) { return std::wstring(text.begin(), text.end()); }

uint32_t WordOf(const ScratchDirectory &root, const std::string &relative) {
    return kelvane::native::GetAttributes(root.LibraryPath(relative).c_str());
}

// The host's name for a Windows path, from Wine's own conversion; empty elsewhere.
std::string UnixName(const std::string &path) {
    typedef char *(__cdecl * Convert)(const wchar_t *);
    Convert convert = reinterpret_cast<Convert>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
    char *name = convert != nullptr ? convert(Widen(path).c_str()) : nullptr;
    if (name == nullptr) return "";
    std::string text(name);
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// Runs a host command and waits until `done` holds (Wine starts a host program without a
// handle to wait on); false when it cannot be started or `done` does not come within 5 s.
bool RunOnHost(std::string command, const std::function<bool()> &done) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int wait = 0; wait < 200; ++wait) {
        if (done()) return true;
        Sleep(25);
    }
    return false;
}

bool Exists(const std::string &path) { return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The links a case made, removed on the host side before the scratch directory goes:
// its removal would follow a directory link, and a link to "." without end.
class HostLinks {
public:
    // A symbolic link made on the host side (Wine 8's CreateSymbolicLinkW reports success and
    // makes none). `pointsTo` is taken as it stands: relative to the link's directory, or a host path.
    bool Make(const std::string &pointsTo, const std::string &link) {
        const std::string host = UnixName(link);
        if (host.empty() || Exists(link)) return false;
        made_.push_back({link, host});
        return RunOnHost("/bin/ln -s \"" + pointsTo + "\" \"" + host + "\"", [&link] { return Exists(link); });
    }
    ~HostLinks() {
        for (const Made &link : made_)
            EXPECT_TRUE(RunOnHost("/bin/rm -f \"" + link.host + "\"", [&link] { return !Exists(link.path); })) << link.path;
    }

private:
    struct Made {
        std::string path, host;
    };
    std::vector<Made> made_;
};

bool DirectoryLink(HostLinks &links, const ScratchDirectory &root, const std::string &to, const std::string &link) {
    return links.Make(UnixName(root.LibraryPath(to)), root.LibraryPath(link));
}

bool HardLink(const ScratchDirectory &root, const std::string &existing, const std::string &link) {
    return CreateHardLinkW(Widen(root.LibraryPath(link)).c_str(), Widen(root.LibraryPath(existing)).c_str(), NULL) != 0;
}

// The number of names a file has, as an open handle tells it; 0 when it cannot be opened.
DWORD LinkCount(const ScratchDirectory &root, const std::string &relative) {
    HANDLE file = CreateFileW(Widen(root.LibraryPath(relative)).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL);
    BY_HANDLE_FILE_INFORMATION information = {};
    const bool read = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &information);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return read ? information.nNumberOfLinks : 0;
}

// The 8.3 form of a path below the root, empty where the file system gives none other than the long one.
std::string ShortForm(const ScratchDirectory &root, const std::string &relative) {
    char text[MAX_PATH];
    const std::string full = root.LibraryPath(relative);
    DWORD length = GetShortPathNameA(full.c_str(), text, sizeof text);
    if (length == 0 || length >= sizeof text || full == text) return "";
    return text;
}

struct Case {
    const char *title;
    std::vector<std::string> before;
    std::function<bool(HostLinks &, const ScratchDirectory &)> link;  // makes the links: false where they cannot be made
    const char *source;                                  // below the scratch directory
    const char *target;
    uint32_t flags;
    int32_t result;
    std::function<void(const ScratchDirectory &, const std::string &title)> check;
};

const auto NO_LINK = [](HostLinks &, const ScratchDirectory &) { return true; };

// A source reached again through a link, a hard link, another spelling or a target inside it.
TEST(FileCopyIdentity, LinksLeadToTheSameFile) {
    const Case CASES[] = {
        {"2: a copy onto itself through a directory link fails, its word kept", {"src/a.txt=alpha @27"},
         [](HostLinks &l, const ScratchDirectory &r) { return DirectoryLink(l, r, "src", "lnk"); }, "src\\*", "lnk\\", OVERWRITE, 0,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ(0x27u, WordOf(r, "src\\a.txt")) << t;
             EXPECT_EQ("alpha", ReadTextFile(r.HostPath("src/a.txt"))) << t;
         }},
        {"2: a copy onto itself through \".\" fails, its word kept", {"src/a.txt=alpha @23"}, NO_LINK,
         "src\\*", "src\\.\\", OVERWRITE, 0,
         [](const ScratchDirectory &r, const std::string &t) { EXPECT_EQ(0x23u, WordOf(r, "src\\a.txt")) << t; }},
        {"2: a copy onto a second hard link of itself fails, its word kept", {"src/a.txt=alpha @27", "dst/"},
         [](HostLinks &, const ScratchDirectory &r) { return HardLink(r, "src\\a.txt", "dst\\a.txt"); }, "src\\*", "dst\\",
         OVERWRITE, 0,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ(0x27u, WordOf(r, "src\\a.txt")) << t;
             EXPECT_EQ(2u, LinkCount(r, "src\\a.txt")) << t;
             EXPECT_EQ("alpha", ReadTextFile(r.HostPath("dst/a.txt"))) << t;
         }},
        {"3: a move onto a second hard link of itself loses no bytes", {"src/a.txt=alpha @23", "dst/"},
         [](HostLinks &, const ScratchDirectory &r) { return HardLink(r, "src\\a.txt", "dst\\a.txt"); }, "src\\*", "dst\\",
         MOVE | OVERWRITE, 1,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ("alpha", ReadTextFile(r.HostPath("dst/a.txt"))) << t;
             EXPECT_EQ(0x23u, WordOf(r, "dst\\a.txt")) << t;
         }},
        {"3: a move onto its own entry through a directory link changes nothing", {"src/a.txt=alpha @23"},
         [](HostLinks &l, const ScratchDirectory &r) { return DirectoryLink(l, r, "src", "lnk"); }, "src\\*", "lnk\\",
         MOVE | OVERWRITE, 1,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ(0x23u, WordOf(r, "src\\a.txt")) << t;
             EXPECT_EQ("alpha", ReadTextFile(r.HostPath("src/a.txt"))) << t;
         }},
        {"3: a move onto its own entries spelt in other letter case changes nothing",
         {"src/a.txt=alpha @23", "src/B.TXT=bravo"}, NO_LINK, "src\\*.TXT", "SRC\\*.txt", MOVE | OVERWRITE, 1,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ("alpha", ReadTextFile(r.HostPath("src/a.txt"))) << t;
             EXPECT_EQ("bravo", ReadTextFile(r.HostPath("src/B.TXT"))) << t;
             EXPECT_EQ(0x23u, WordOf(r, "src\\a.txt")) << t;
         }},
        {"4: a target inside the source reached through a link is copied into once",
         {"src/a.txt=alpha", "src/sub/b.txt=bravo"}, [](HostLinks &l, const ScratchDirectory &r) { return DirectoryLink(l, r, "src", "lnk"); },
         "src\\", "lnk\\backup\\", RECURSE, 1,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ("alpha", ReadTextFile(r.HostPath("src/backup/a.txt"))) << t;
             EXPECT_EQ("bravo", ReadTextFile(r.HostPath("src/backup/sub/b.txt"))) << t;
             EXPECT_FALSE(fs::exists(r.HostPath("src/backup/backup"))) << t;
         }},
        {"7: the same for a move: the files go down once", {"src/a.txt=alpha", "src/sub/b.txt=bravo"},
         [](HostLinks &l, const ScratchDirectory &r) { return DirectoryLink(l, r, "src", "lnk"); }, "src\\", "lnk\\backup\\",
         MOVE | OVERWRITE | RECURSE, 1,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ("alpha", ReadTextFile(r.HostPath("src/backup/a.txt"))) << t;
             EXPECT_EQ("bravo", ReadTextFile(r.HostPath("src/backup/sub/b.txt"))) << t;
             EXPECT_FALSE(fs::exists(r.HostPath("src/a.txt"))) << t;
             EXPECT_FALSE(fs::exists(r.HostPath("src/backup/backup"))) << t;
         }},
        {"6: two levels written onto one file through a target link: the second fails",
         {"src/a.txt=top", "src/sub/a.txt=below", "dst/"},
         [](HostLinks &l, const ScratchDirectory &r) { return l.Make(".", r.LibraryPath("dst\\sub")); }, "src\\", "dst\\",
         OVERWRITE | RECURSE, 0,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ("top", ReadTextFile(r.HostPath("dst/a.txt"))) << t;
             EXPECT_EQ("below", ReadTextFile(r.HostPath("src/sub/a.txt"))) << t;
         }},
        {"7: the same for a move: the second stays where it was", {"src/a.txt=top", "src/sub/a.txt=below", "dst/"},
         [](HostLinks &l, const ScratchDirectory &r) { return l.Make(".", r.LibraryPath("dst\\sub")); }, "src\\", "dst\\",
         MOVE | OVERWRITE | RECURSE, 0,
         [](const ScratchDirectory &r, const std::string &t) {
             EXPECT_EQ("top", ReadTextFile(r.HostPath("dst/a.txt"))) << t;
             EXPECT_EQ("below", ReadTextFile(r.HostPath("src/sub/a.txt"))) << t;
         }},
    };
    for (const Case &c : CASES) {
        ScratchDirectory root;
        HostLinks links;
        BuildTree(root, c.before);
        if (!c.link(links, root)) {
            std::cout << "[  SKIPPED ] " << c.title << ": no such link can be made here\n";
            continue;
        }
        EXPECT_EQ(c.result, FileCopy(root.LibraryPath(c.source).c_str(), root.LibraryPath(c.target).c_str(), c.flags))
            << c.title << "\n" << JoinTree(ListTree(root));
        c.check(root, c.title);
    }
}

// A target inside the source named by the source's 8.3 short name is entered once, in both modes.
TEST(FileCopyIdentity, ATargetInsideTheSourceByItsShortName) {
    for (uint32_t flags : {RECURSE, MOVE | OVERWRITE | RECURSE}) {
        ScratchDirectory root;
        BuildTree(root, {"sourcefolder/a.txt=alpha", "sourcefolder/subfolder/b.txt=bravo"});
        const std::string shortSource = ShortForm(root, "sourcefolder");
        if (shortSource.empty()) GTEST_SKIP() << "this file system gives no 8.3 names";
        const std::string where = shortSource + ", flags " + std::to_string(flags);
        EXPECT_EQ(1, FileCopy(root.LibraryPath("sourcefolder\\").c_str(), (shortSource + "\\backup\\").c_str(), flags))
            << where << "\n" << JoinTree(ListTree(root));
        EXPECT_EQ("alpha", ReadTextFile(root.HostPath("sourcefolder/backup/a.txt"))) << where;
        EXPECT_EQ("bravo", ReadTextFile(root.HostPath("sourcefolder/backup/subfolder/b.txt"))) << where;
        EXPECT_FALSE(fs::exists(root.HostPath("sourcefolder/backup/backup"))) << where;
        EXPECT_EQ((flags & MOVE) == 0, fs::exists(root.HostPath("sourcefolder/a.txt"))) << where;
    }
}

}  // namespace
