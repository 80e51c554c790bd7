// posix_layer_faults_test.cpp -- every system call of a copy, a move, an attribute change and a listing made to fail
// in turn, also where the file system lacks a feature
//
// This program runs over a second build of the POSIX layer with its fault hook
// compiled in (tests/platform/tests.cmake): FaultAt below decides which call fails.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ahead.h"
#include "platform/native.h"
#include "platform/posix/system.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::ReadTextFile;
using kelvane::testing::RemoveTree;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

// The hook's plan: while armed, the calls are counted and the ones at the chosen positions fail.
struct Plan {
    bool armed = false;
    int calls = 0;
    int firstAt = 0, firstError = 0;
    int secondAt = 0, secondError = 0;
    std::vector<std::string> names;   // every call, in order
    std::vector<std::string> failed;  // the calls made to fail
    std::vector<int> errors;          // and the errno each was given
    // Calls that always fail with their errno, as on a file system that lacks what they do.
    std::vector<std::pair<std::string, int>> lacking;
    // Calls that fail once, the first time each comes, with their errno.
    std::vector<std::pair<std::string, int>> once;
    // Run before each call, to change the files under the layer's feet.
    std::function<void(const char *call)> before;
    // Every stat call reports inode 0, as some file systems do.
    bool inodeZero = false;
    // An extended-attribute call failed with ENOTSUP or EPERM: as on a file system without
    // user attributes, a copy goes on without the stored word.
    bool noUserAttributes = false;
    // An lstat failed with ENOENT or ENOTDIR: to the layer, that entry was removed meanwhile.
    bool removedEntry = false;
} plan;

}  // namespace

int kelvane::posix::FaultAt(const char *call) {
    if (!plan.armed) return 0;
    if (plan.before) plan.before(call);
    for (const auto &lacking : plan.lacking)
        if (lacking.first == call) return lacking.second;
    ++plan.calls;
    plan.names.push_back(call);
    int error = plan.calls == plan.firstAt ? plan.firstError : plan.calls == plan.secondAt ? plan.secondError : 0;
    for (auto failing = plan.once.begin(); error == 0 && failing != plan.once.end(); ++failing)
        if (failing->first == call) {
            error = failing->second;
            plan.once.erase(failing);
            break;
        }
    if (error != 0) plan.failed.push_back(call), plan.errors.push_back(error);
    if ((error == ENOTSUP || error == EPERM) && strstr(call, "xattr") != nullptr) plan.noUserAttributes = true;
    if ((error == ENOENT || error == ENOTDIR) && strcmp(call, "lstat") == 0) plan.removedEntry = true;
    return error;
}

void kelvane::posix::FaultStatus(struct stat *st) {
    if (plan.armed && plan.inodeZero) st->st_ino = 0;
}

namespace {

const std::string SOURCE_BYTES = [] {
    std::string bytes(20000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}();

int OpenDescriptors() {
    int count = 0;
    DIR *directory = opendir("/proc/self/fd");
    while (readdir(directory) != nullptr) ++count;
    closedir(directory);
    return count;
}

std::string StoredWord(const fs::path &path) {
    char value[32];
    ssize_t length = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    return length > 0 ? std::string(value, static_cast<size_t>(length)) : "";
}

mode_t Mode(const fs::path &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// With two failures the second may be the clean-up's own unlink, or the lstat
// that makes sure what it removes is its own, which then leaves what it was to
// remove; one failure never leaves anything.
bool CleanUpFailed() {
    return plan.failed.size() > 1 && (plan.failed.back() == "unlink" || plan.failed.back() == "lstat");
}

// Whether `path` is the empty placeholder that reserves a name where the file
// system has neither no-replace renames nor hard links.
bool IsPlaceholder(const fs::path &path) { return fs::is_regular_file(path) && fs::file_size(path) == 0; }

// One operation of the layer on a fresh work directory, and what must hold after it for its result.
struct Operation {
    const char *name;
    std::function<void(const ScratchDirectory &)> setUp;
    std::function<int(const ScratchDirectory &)> run;
    std::function<void(const ScratchDirectory &, int result)> check;
};

void MakeSource(const ScratchDirectory &s) {
    fs::create_directories(s.HostPath("w"));
    WriteTextFile(s.HostPath("w/src"), SOURCE_BYTES);
    ASSERT_EQ(0, setxattr(s.HostPath("w/src").c_str(), "user.DOSATTRIB", "0x6", 3, 0));
    chmod(s.HostPath("w/src").c_str(), 0640);
}

// The source as it was made: bytes, mode and stored word (which a copy
// made where no user attributes can be stored lacks). A copy that replaced
// a file has that file's mode.
void ExpectSource(const fs::path &path, bool copy = false, mode_t mode = 0640) {
    EXPECT_TRUE(fs::exists(path) && ReadTextFile(path) == SOURCE_BYTES) << path;
    EXPECT_EQ(mode, Mode(path)) << path;
    if (!copy || !plan.noUserAttributes) {
        EXPECT_EQ("0x6", StoredWord(path)) << path;
    }
}

// A file for a copy to replace, with a mode of its own, which the copy keeps.
const mode_t OLD_TARGET_MODE = 0660;
void MakeOldTarget(const ScratchDirectory &s) {
    MakeSource(s);
    WriteTextFile(s.HostPath("w/dst"), "old");
    chmod(s.HostPath("w/dst").c_str(), OLD_TARGET_MODE);
}

int Copy(const ScratchDirectory &s, int failIfExists) {
    return kelvane::native::CopyFile(s.LibraryPath("w/src").c_str(), s.LibraryPath("w/dst").c_str(), failIfExists);
}

// A copy made with its final word: the source's (hidden and system, mode 0640) plus archive.
int CopyWithWord(const ScratchDirectory &s, int failIfExists) {
    return kelvane::native::CopyFileWithAttributes(s.LibraryPath("w/src").c_str(), s.LibraryPath("w/dst").c_str(),
                                                   failIfExists, kelvane::ATTRIBUTE_ARCHIVE);
}

// The same copy made ahead, as the copy pool makes it, with its steps on this
// one thread so that each call has its place: planned, made, then named; a
// copy that cannot be planned or made is made again in order.
int CopyMadeAhead(const ScratchDirectory &s, int failIfExists) {
    const std::string from = s.LibraryPath("w/src"), to = s.LibraryPath("w/dst");
    kelvane::native::Ahead *ahead = kelvane::native::PlanAhead(from.c_str(), to.c_str(), kelvane::ATTRIBUTE_ARCHIVE);
    if (ahead != nullptr && kelvane::native::MakeAhead(ahead)) return kelvane::native::NameAhead(ahead, failIfExists);
    if (ahead != nullptr) kelvane::native::DropAhead(ahead);
    return CopyWithWord(s, failIfExists);
}

// A copy with the final word, the source's (hidden and system) plus archive.
void ExpectCopyWithWord(const fs::path &path, mode_t mode) {
    EXPECT_TRUE(ReadTextFile(path) == SOURCE_BYTES) << path;
    EXPECT_EQ(mode, Mode(path)) << path;
    if (!plan.noUserAttributes) {
        EXPECT_EQ("0x26", StoredWord(path)) << path;
    }
}

// After a copy with the final word to a new name: the copy, or no entry at all.
void ExpectNewCopyWithWord(const ScratchDirectory &s, int result) {
    ExpectSource(s.HostPath("w/src"));
    if (result != 0) {
        ExpectCopyWithWord(s.HostPath("w/dst"), 0640);
    } else if (!CleanUpFailed()) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(s.HostPath("w/dst"))));
    }
}

// A source with holes: SOURCE_BYTES at 64 KiB and a last byte at 192 KiB.
const off_t SPARSE_AT = 64 << 10, SPARSE_SIZE = 192 << 10;

void MakeSparseSource(const ScratchDirectory &s) {
    fs::create_directories(s.HostPath("w"));
    int fd = open(s.HostPath("w/src").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
    ASSERT_EQ(static_cast<ssize_t>(SOURCE_BYTES.size()), pwrite(fd, SOURCE_BYTES.data(), SOURCE_BYTES.size(), SPARSE_AT));
    ASSERT_EQ(1, pwrite(fd, "z", 1, SPARSE_SIZE - 1));
    close(fd);
}

// The sparse source's bytes, holes read as zeros.
std::string SparseBytes() {
    std::string bytes(static_cast<size_t>(SPARSE_SIZE), '\0');
    bytes.replace(static_cast<size_t>(SPARSE_AT), SOURCE_BYTES.size(), SOURCE_BYTES);
    bytes.back() = 'z';
    return bytes;
}

int Move(const ScratchDirectory &s, const char *to, uint32_t mode) {
    return kelvane::native::MoveFile(s.LibraryPath("w/src").c_str(), s.LibraryPath(std::string("w/") + to).c_str(), mode);
}

kelvane::FindHandle started;  // the last listing's handle as it started

// The names and words of a listing of w, in order; empty when it could not start.
std::vector<std::string> Listing(const ScratchDirectory &s, bool namesOnly = false) {
    std::vector<std::string> names;
    kelvane::FindRecord record;
    const std::string pattern = s.LibraryPath("w/*");
    kelvane::FindHandle handle = namesOnly ? kelvane::native::FindFirstNames(pattern.c_str(), &record)
                                           : kelvane::native::FindFirst(pattern.c_str(), &record);
    started = handle;
    if (handle == KELVANE_INVALID_FIND_HANDLE || handle == KELVANE_FAILED_FIND_HANDLE) return names;
    do names.push_back(std::string(record.name) + "/" + std::to_string(record.attributes));
    while (kelvane::native::FindNext(handle, &record));
    kelvane::native::FindClose(handle);
    return names;
}

void MakeListingDirectory(const ScratchDirectory &s) {
    MakeSource(s);
    fs::create_directories(s.HostPath("w/d"));
    WriteTextFile(s.HostPath("w/a"), "a");
    fs::create_symlink("a", s.HostPath("w/l"));
}

std::vector<std::string> listed;  // the last listing's names

// A listing of a directory that exists starts, or says it failed: "no such
// directory" only when the system said so of the directory itself.
void ExpectListingStartedOrFailed() {
    if (!listed.empty()) return;
    bool missing = !plan.failed.empty() && plan.failed[0] == "opendir" &&
                   (plan.errors[0] == ENOENT || plan.errors[0] == ENOTDIR);
    EXPECT_EQ(missing ? KELVANE_INVALID_FIND_HANDLE : KELVANE_FAILED_FIND_HANDLE, started);
}
const std::vector<std::string> FULL_LISTING = {"./16", "../16", "a/32", "d/16", "l/1056", "src/6"};
const std::vector<std::string> NAMES_LISTING = {"./16", "../16", "a/0", "d/16", "l/1024", "src/0"};

const Operation OPERATIONS[] = {
    {"copy to a new name", MakeSource, [](const ScratchDirectory &s) { return Copy(s, 1); },
     [](const ScratchDirectory &s, int result) {
         ExpectSource(s.HostPath("w/src"));
         if (result != 0) {
             ExpectSource(s.HostPath("w/dst"), true);
         } else if (CleanUpFailed() && IsPlaceholder(s.HostPath("w/dst"))) {
             // the reserved name, which could not be taken back
         } else if (CleanUpFailed() && fs::exists(s.HostPath("w/dst"))) {
             ExpectSource(s.HostPath("w/dst"), true);  // a whole copy that could not be taken back
         } else {
             EXPECT_FALSE(fs::exists(fs::symlink_status(s.HostPath("w/dst"))));
         }
     }},
    {"copy over an old target", MakeOldTarget, [](const ScratchDirectory &s) { return Copy(s, 0); },
     [](const ScratchDirectory &s, int result) {
         ExpectSource(s.HostPath("w/src"));
         if (result != 0) {
             // A target the layer was told is missing is replaced as one that came meanwhile.
             ExpectSource(s.HostPath("w/dst"), true, plan.removedEntry ? 0640 : OLD_TARGET_MODE);
         } else {
             EXPECT_EQ("old", ReadTextFile(s.HostPath("w/dst")));
         }
     }},
    {"copy with its final word to a new name", MakeSource, [](const ScratchDirectory &s) { return CopyWithWord(s, 1); },
     ExpectNewCopyWithWord},
    {"copy made ahead to a new name", MakeSource, [](const ScratchDirectory &s) { return CopyMadeAhead(s, 1); },
     ExpectNewCopyWithWord},
    {"copy made ahead over an old target", MakeOldTarget, [](const ScratchDirectory &s) { return CopyMadeAhead(s, 0); },
     [](const ScratchDirectory &s, int result) {
         ExpectSource(s.HostPath("w/src"));
         if (result != 0) {
             // A target the layer was told is missing is replaced as one that came meanwhile.
             ExpectCopyWithWord(s.HostPath("w/dst"), plan.removedEntry ? 0640 : OLD_TARGET_MODE);
         } else {
             EXPECT_EQ("old", ReadTextFile(s.HostPath("w/dst")));
         }
     }},
    {"copy of a file with holes over an old target",
     [](const ScratchDirectory &s) {
         MakeSparseSource(s);
         WriteTextFile(s.HostPath("w/dst"), "old");
     },
     [](const ScratchDirectory &s) { return CopyWithWord(s, 0); },
     [](const ScratchDirectory &s, int result) {
         static const std::string bytes = SparseBytes();
         EXPECT_TRUE(ReadTextFile(s.HostPath("w/src")) == bytes);
         if (result != 0) {
             EXPECT_TRUE(ReadTextFile(s.HostPath("w/dst")) == bytes);
         } else {
             EXPECT_EQ("old", ReadTextFile(s.HostPath("w/dst")));
         }
     }},
    {"move to a new name", MakeSource, [](const ScratchDirectory &s) { return Move(s, "moved", 0); },
     [](const ScratchDirectory &s, int result) {
         ExpectSource(s.HostPath(result != 0 ? "w/moved" : "w/src"));
         if (result == 0 && CleanUpFailed() && fs::exists(s.HostPath("w/moved"))) {
             // The reserved name, or a second name of the source, that could not be taken back.
             if (!IsPlaceholder(s.HostPath("w/moved"))) ExpectSource(s.HostPath("w/moved"));
             return;
         }
         EXPECT_FALSE(fs::exists(s.HostPath(result != 0 ? "w/src" : "w/moved")));
     }},
    {"move replacing a file",
     [](const ScratchDirectory &s) {
         MakeSource(s);
         WriteTextFile(s.HostPath("w/dst"), "old");
     },
     [](const ScratchDirectory &s) { return Move(s, "dst", 1); },
     [](const ScratchDirectory &s, int result) {
         if (result != 0) {
             ExpectSource(s.HostPath("w/dst"));
             EXPECT_FALSE(fs::exists(s.HostPath("w/src")));
         } else {
             ExpectSource(s.HostPath("w/src"));
             EXPECT_EQ("old", ReadTextFile(s.HostPath("w/dst")));
         }
     }},
    {"attribute change", MakeSource,
     [](const ScratchDirectory &s) { return kelvane::native::SetAttributes(s.LibraryPath("w/src").c_str(), 0x23); },
     [](const ScratchDirectory &s, int result) {
         EXPECT_TRUE(ReadTextFile(s.HostPath("w/src")) == SOURCE_BYTES);
         if (result != 0) {
             EXPECT_EQ(0x23u, kelvane::native::GetAttributes(s.LibraryPath("w/src").c_str()));
             EXPECT_EQ(0440u, Mode(s.HostPath("w/src")));
         }
     }},
    {"listing", MakeListingDirectory,
     [](const ScratchDirectory &s) {
         listed = Listing(s);
         return listed.empty() ? 0 : 1;
     },
     [](const ScratchDirectory &s, int) {
         ExpectSource(s.HostPath("w/src"));
         ExpectListingStartedOrFailed();
         if (listed.empty()) return;
         // An entry the system failed to describe comes as an empty name, which its caller refuses;
         // one whose lstat said "no such file" was removed since the listing was read, and comes
         // under its name with the word its listed type gives: a file's archive bit alone.
         const bool removed = plan.removedEntry;
         size_t next = 0;
         for (const std::string &entry : listed) {
             ASSERT_LT(next, FULL_LISTING.size()) << entry;
             const std::string name = FULL_LISTING[next].substr(0, FULL_LISTING[next].find('/'));
             if (entry[0] == '/') {
                 // nameless, and so refused by its caller
             } else if (plan.noUserAttributes) {
                 EXPECT_EQ(name, entry.substr(0, entry.find('/')));
             } else if (removed && entry != FULL_LISTING[next]) {
                 EXPECT_EQ(name + "/32", entry);
             } else {
                 EXPECT_EQ(FULL_LISTING[next], entry);
             }
             ++next;
         }
         EXPECT_EQ(FULL_LISTING.size(), listed.size());
     }},
    {"names-only listing", MakeListingDirectory,
     [](const ScratchDirectory &s) {
         listed = Listing(s, true);
         return listed.empty() ? 0 : 1;
     },
     [](const ScratchDirectory &s, int) {
         ExpectSource(s.HostPath("w/src"));
         ExpectListingStartedOrFailed();
         if (listed.empty()) return;
         // The entry types come from the listing where the file system gives them; the link,
         // and on a file system that gives none every entry, is looked up, and one the system
         // fails to describe comes as an empty name. One whose lstat said "no such file" was
         // removed since the listing was read, and comes under its name as the listing typed
         // it, or as a file where it gave no type.
         size_t next = 0;
         for (const std::string &entry : listed) {
             if (entry[0] != '/') {
                 ASSERT_LT(next, NAMES_LISTING.size()) << entry;
                 const std::string name = NAMES_LISTING[next].substr(0, NAMES_LISTING[next].find('/'));
                 if (plan.removedEntry && entry != NAMES_LISTING[next]) {
                     EXPECT_EQ(name + "/0", entry);
                 } else {
                     EXPECT_EQ(NAMES_LISTING[next], entry);
                 }
             }
             ++next;
         }
         EXPECT_EQ(NAMES_LISTING.size(), listed.size());
     }},
};

// Whether the operations run with their work directory held, so that every
// call reaches it through the held descriptor (the hold's own calls fail in
// turn too; a hold that fails leaves the operation undone, result 0).
bool holdWorkDirectory = false;

int RunArmed(const Operation &op, const ScratchDirectory &s) {
    if (!holdWorkDirectory) return op.run(s);
    kelvane::FileIdentity identity;
    void *hold = kelvane::native::HoldDirectory(s.LibraryPath("w\\").c_str(), 0, &identity);
    if (hold == nullptr) {
        // Nothing ran: a listing did not start, for a reason other than a missing directory.
        listed.clear();
        started = KELVANE_FAILED_FIND_HANDLE;
        return 0;
    }
    int result = op.run(s);
    kelvane::native::ReleaseDirectory(hold);
    return result;
}

// Runs one operation under a plan and holds what must hold whatever failed.
void RunOnce(const Operation &op, const ScratchDirectory &s, int firstAt, int firstError, int secondAt,
             int secondError) {
    RemoveTree(s.HostPath("w"));
    op.setUp(s);
    int descriptors = OpenDescriptors();
    plan = Plan();
    plan.firstAt = firstAt, plan.firstError = firstError, plan.secondAt = secondAt, plan.secondError = secondError;
    plan.armed = true;
    int result = RunArmed(op, s);
    plan.armed = false;
    std::string failed;
    for (const std::string &call : plan.failed) failed += call + " ";
    SCOPED_TRACE(std::string(op.name) + ": failing " + failed + "(calls " + std::to_string(firstAt) + " errno " +
                 std::to_string(firstError) + ", " + std::to_string(secondAt) + " errno " +
                 std::to_string(secondError) + "), result " + std::to_string(result));
    EXPECT_TRUE(result == 0 || result == 1);
    op.check(s, result);
    EXPECT_EQ(descriptors, OpenDescriptors());
    for (const fs::directory_entry &entry : fs::directory_iterator(s.HostPath("w")))
        if (!CleanUpFailed()) {
            EXPECT_NE(0u, entry.path().filename().string().find(".kelvane-copy-")) << entry.path();
        }
}

void FailEveryCallOfEveryOperation() {
    // Errors that fail a call outright, that are retried, and that make the layer take another way.
    const int single[] = {EIO, EINTR, ENOSPC, EINVAL, EOPNOTSUPP, EXDEV, ENOSYS, ENOENT, EEXIST};
    const int detours[] = {EINVAL, EOPNOTSUPP, EXDEV, ENOSYS, ENOENT, EEXIST, EPERM};
    for (const Operation &op : OPERATIONS) {
        ScratchDirectory s;
        RemoveTree(s.HostPath("w"));
        op.setUp(s);
        plan = Plan();
        plan.armed = true;
        EXPECT_EQ(1, RunArmed(op, s)) << op.name << " without failures";
        plan.armed = false;
        int calls = plan.calls;
        ASSERT_GE(calls, 2) << op.name << ": the hook sees the calls";
        for (int at = 1; at <= calls; ++at) {
            for (int error : single) RunOnce(op, s, at, error, 0, 0);
            // A detour, then a failure on the way it leads to.
            for (int error : detours)
                for (int second = at + 1; second <= calls + 8; ++second) RunOnce(op, s, at, error, second, EIO);
        }
        if (::testing::Test::HasFailure()) {
            std::string names;
            for (const std::string &call : plan.names) names += call + " ";
            ADD_FAILURE() << op.name << " makes these calls: " << names;
            return;
        }
    }
}

TEST(PosixLayerFaults, EveryFailedSystemCallLeavesAResultThatHolds) { FailEveryCallOfEveryOperation(); }

// The same with the work directory held: the calls go relative to its descriptor.
TEST(PosixLayerFaults, EveryFailedSystemCallInAHeldDirectoryLeavesAResultThatHolds) {
    holdWorkDirectory = true;
    FailEveryCallOfEveryOperation();
    holdWorkDirectory = false;
}

// A failure's errno outlives the clean-up after it, which fails too here: the
// cause read after the service is the first failure's.
TEST(PosixLayerFaults, TheFirstFailureIsTheCause) {
    const struct {
        const char *what;
        std::vector<std::pair<std::string, int>> lacking;
        std::vector<std::pair<std::string, int>> once;  // the failure, then the clean-up's
        std::function<int(const ScratchDirectory &)> run;
        uint32_t cause;
    } cases[] = {
        {"a named temporary not written, then not removed", {{"open_unnamed", EOPNOTSUPP}},
         {{"copy_file_range", ENOSPC}, {"unlink", EACCES}}, [](const ScratchDirectory &s) { return Copy(s, 1); },
         kelvane::CAUSE_DISK_FULL},
        {"an unnamed copy not linked, then not closed", {}, {{"linkat", ENOSPC}, {"close", EIO}},
         [](const ScratchDirectory &s) { return Copy(s, 1); }, kelvane::CAUSE_DISK_FULL},
        {"a copy over a target not renamed, then its temporary not removed", {},
         {{"rename", ENOSPC}, {"unlink", EACCES}},
         [](const ScratchDirectory &s) { return Copy(s, 0); }, kelvane::CAUSE_DISK_FULL},
        {"a move over a placeholder not renamed, then the placeholder not removed",
         {{"renameat2", EINVAL}, {"link", EPERM}}, {{"rename", ENOSPC}, {"unlink", EACCES}},
         [](const ScratchDirectory &s) { return Move(s, "moved", 0); }, kelvane::CAUSE_DISK_FULL},
        {"a hold not looked at, then its descriptor not closed", {}, {{"fstat", EIO}, {"close", EACCES}},
         [](const ScratchDirectory &s) {
             kelvane::FileIdentity identity;
             return kelvane::native::HoldDirectory(s.LibraryPath("w").c_str(), 1, &identity) != nullptr ? 1 : 0;
         },
         kelvane::CAUSE_GEN_FAILURE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory s;
        MakeOldTarget(s);
        plan = Plan();
        plan.lacking = c.lacking;
        plan.once = c.once;
        plan.armed = true;
        const int result = c.run(s);
        plan.armed = false;
        EXPECT_EQ(0, result);
        // A file system that lacks what a case relies on (unnamed files, hard links) takes another way.
        if (plan.failed.empty() || plan.failed[0] != c.once.front().first) continue;
        EXPECT_TRUE(plan.once.empty()) << "the clean-up's failure was not reached";
        EXPECT_EQ(c.cause, kelvane::native::LastSystemError());
    }
}

// File systems that lack the calls a copy or a move would use first: with
// every other call working, each still ends right and never replaces a file
// without overwrite; with any one more call failing, each still holds.
TEST(PosixLayerFaults, FileSystemsWithoutNoReplaceRenamesHardLinksOrUnnamedFiles) {
    const struct {
        const char *what;
        std::vector<std::pair<std::string, int>> lacking;
    } systems[] = {
        {"no RENAME_NOREPLACE", {{"renameat2", EINVAL}}},
        {"no unnamed files", {{"open_unnamed", EOPNOTSUPP}}},
        {"no unnamed files, no RENAME_NOREPLACE", {{"open_unnamed", EOPNOTSUPP}, {"renameat2", EINVAL}}},
        {"no hard links (EPERM), no RENAME_NOREPLACE", {{"link", EPERM}, {"renameat2", EINVAL}}},
        {"a stick: no hard links (EPERM), unnamed files or RENAME_NOREPLACE",
         {{"open_unnamed", EOPNOTSUPP}, {"link", EPERM}, {"renameat2", EINVAL}}},
        {"no hard links (EOPNOTSUPP) and the rest", {{"open_unnamed", EISDIR}, {"link", EOPNOTSUPP}, {"renameat2", EINVAL}}},
        {"no hard links (ENOSYS) and the rest", {{"open_unnamed", EOPNOTSUPP}, {"link", ENOSYS}, {"renameat2", ENOSYS}}},
        {"too many links (EMLINK) and the rest", {{"open_unnamed", EOPNOTSUPP}, {"link", EMLINK}, {"renameat2", EINVAL}}},
        {"unnamed files that cannot be linked, no hard links, no RENAME_NOREPLACE",
         {{"linkat", EPERM}, {"link", EPERM}, {"renameat2", EINVAL}}},
        {"unnamed files that cannot be linked (EOPNOTSUPP)", {{"linkat", EOPNOTSUPP}, {"link", EOPNOTSUPP}}},
    };
    // Without overwrite, onto a name that is taken: refused, the taken name unchanged.
    const Operation refusals[] = {
        {"copy onto a taken name", MakeOldTarget, [](const ScratchDirectory &s) { return Copy(s, 1); },
         [](const ScratchDirectory &s, int result) {
             EXPECT_EQ(0, result);
             EXPECT_EQ("old", ReadTextFile(s.HostPath("w/dst")));
             ExpectSource(s.HostPath("w/src"));
         }},
        {"move onto a taken name", MakeOldTarget, [](const ScratchDirectory &s) { return Move(s, "dst", 0); },
         [](const ScratchDirectory &s, int result) {
             EXPECT_EQ(0, result);
             EXPECT_EQ("old", ReadTextFile(s.HostPath("w/dst")));
             ExpectSource(s.HostPath("w/src"));
         }},
        {"move of a directory onto a taken name",
         [](const ScratchDirectory &s) {
             fs::create_directories(s.HostPath("w/tree"));
             WriteTextFile(s.HostPath("w/tree/f"), "f");
             fs::create_directories(s.HostPath("w/empty"));
         },
         [](const ScratchDirectory &s) {
             return kelvane::native::MoveFile(s.LibraryPath("w/tree").c_str(), s.LibraryPath("w/empty").c_str(), 0);
         },
         [](const ScratchDirectory &s, int result) {
             EXPECT_EQ(0, result);
             EXPECT_EQ("f", ReadTextFile(s.HostPath("w/tree/f")));
             EXPECT_TRUE(fs::is_empty(s.HostPath("w/empty")));
         }},
    };
    const Operation moveOfADirectory = {
        "move of a directory to a new name",
        [](const ScratchDirectory &s) {
            fs::create_directories(s.HostPath("w/tree"));
            WriteTextFile(s.HostPath("w/tree/f"), "f");
        },
        [](const ScratchDirectory &s) {
            return kelvane::native::MoveFile(s.LibraryPath("w/tree").c_str(), s.LibraryPath("w/moved").c_str(), 0);
        },
        [](const ScratchDirectory &s, int result) {
            EXPECT_EQ("f", ReadTextFile(s.HostPath(result != 0 ? "w/moved/f" : "w/tree/f")));
            EXPECT_FALSE(fs::exists(s.HostPath(result != 0 ? "w/tree" : "w/moved")));
        }};
    std::vector<const Operation *> operations;
    for (const Operation &op : OPERATIONS)
        if (strstr(op.name, "listing") == nullptr && strstr(op.name, "attribute") == nullptr) operations.push_back(&op);
    operations.push_back(&moveOfADirectory);
    for (const auto &system : systems) {
        SCOPED_TRACE(system.what);
        ScratchDirectory s;
        auto run = [&](const Operation &op, int at) {
            RemoveTree(s.HostPath("w"));
            op.setUp(s);
            int descriptors = OpenDescriptors();
            plan = Plan();
            plan.lacking = system.lacking;
            plan.firstAt = at, plan.firstError = EIO;
            plan.armed = true;
            int result = op.run(s);
            plan.armed = false;
            SCOPED_TRACE(std::string(op.name) + ": failing " + (plan.failed.empty() ? "nothing" : plan.failed[0]) +
                         " at call " + std::to_string(at) + ", result " + std::to_string(result));
            EXPECT_TRUE(result == 0 || result == 1);
            op.check(s, result);
            EXPECT_EQ(descriptors, OpenDescriptors());
            // A temporary file stays only where its own removal was the call that failed.
            bool cleanUpFailed = !plan.failed.empty() && plan.failed.back() == "unlink";
            for (const fs::directory_entry &entry : fs::directory_iterator(s.HostPath("w")))
                if (!cleanUpFailed) {
                    EXPECT_NE(0u, entry.path().filename().string().find(".kelvane-copy-")) << entry.path();
                }
            return result;
        };
        for (const Operation *op : operations) {
            EXPECT_EQ(1, run(*op, 0)) << op->name << " with every other call working";
            int calls = plan.calls;
            for (int at = 1; at <= calls; ++at) run(*op, at);
        }
        for (const Operation &op : refusals) {
            run(op, 0);
            int calls = plan.calls;
            for (int at = 1; at <= calls; ++at) run(op, at);
        }
    }
}

// A source that is not what its size said when the copy opened it: one that
// shrinks is copied to where its data ends, never padded to the old size; one
// that grows is copied up to the size it had. Dense and sparse sources alike.
TEST(PosixLayerFaults, CopiesEndWhereTheSourceEnded) {
    ScratchDirectory s;
    const off_t shrunk = SPARSE_AT + 5000, grown = SPARSE_SIZE + (64 << 10);
    const struct {
        const char *what;
        bool sparse;
        off_t changeTo;   // the source's size once the copy has started
        size_t expected;  // the copy's size
    } cases[] = {
        {"a file that shrinks", false, 5000, 5000},
        {"a file that shrinks to nothing", false, 0, 0},
        {"a file that grows", false, 50000, SOURCE_BYTES.size()},
        {"a sparse file that shrinks inside its data", true, shrunk, static_cast<size_t>(shrunk)},
        {"a sparse file that shrinks inside a hole", true, SPARSE_AT - 100, static_cast<size_t>(SPARSE_AT - 100)},
        {"a sparse file that grows", true, grown, static_cast<size_t>(SPARSE_SIZE)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(s.HostPath("w"));
        if (c.sparse)
            MakeSparseSource(s);
        else
            MakeSource(s);
        const std::string original = ReadTextFile(s.HostPath("w/src"));
        plan = Plan();
        bool changed = false;
        const std::string source = s.HostPath("w/src").string();
        // The change comes once the copy has opened the source and read its size.
        plan.before = [&](const char *call) {
            if (changed || (strcmp(call, "copy_file_range") != 0 && strcmp(call, "lseek") != 0)) return;
            changed = true;
            if (c.changeTo > static_cast<off_t>(original.size())) {
                int fd = open(source.c_str(), O_WRONLY);
                ASSERT_EQ(1, pwrite(fd, "g", 1, c.changeTo - 1));
                close(fd);
            } else {
                ASSERT_EQ(0, truncate(source.c_str(), c.changeTo));
            }
        };
        plan.armed = true;
        int result = Copy(s, 1);
        plan.armed = false;
        ASSERT_TRUE(changed);
        EXPECT_EQ(1, result);
        std::string copy = ReadTextFile(s.HostPath("w/dst"));
        EXPECT_EQ(c.expected, copy.size());
        EXPECT_TRUE(copy == original.substr(0, c.expected)) << "the copy holds what the source held";
    }
}

// A file system that reports inode 0 gives no identity: whatever would be
// safe only for two different files (replacing by a move, removing a second
// name, overwriting by a copy) is refused with nothing changed; whatever
// needs no identity still works.
TEST(PosixLayerFaults, WithoutInodesNothingIsReplacedOnTheStrengthOfIdentity) {
    ScratchDirectory s;
    const std::string OLD = "old";
    const struct {
        const char *what;
        std::function<int()> run;
        int result;
        std::vector<std::pair<const char *, const std::string *>> names;  // what each name holds then; null: absent
    } cases[] = {
        {"move replacing a file", [&] { return Move(s, "dst", 1); }, 0, {{"src", &SOURCE_BYTES}, {"dst", &OLD}}},
        {"move replacing a second name of itself", [&] { return Move(s, "hard", 1); }, 0,
         {{"src", &SOURCE_BYTES}, {"hard", &SOURCE_BYTES}}},
        {"move onto a taken name", [&] { return Move(s, "dst", 0); }, 0, {{"src", &SOURCE_BYTES}, {"dst", &OLD}}},
        {"move to a new name", [&] { return Move(s, "moved", 0); }, 1, {{"src", nullptr}, {"moved", &SOURCE_BYTES}}},
        {"move with overwrite to a new name", [&] { return Move(s, "moved", 1); }, 1,
         {{"src", nullptr}, {"moved", &SOURCE_BYTES}}},
        {"copy over a file", [&] { return Copy(s, 0); }, 0, {{"src", &SOURCE_BYTES}, {"dst", &OLD}}},
        {"copy over a second name of itself",
         [&] {
             return kelvane::native::CopyFile(s.LibraryPath("w/src").c_str(), s.LibraryPath("w/hard").c_str(), 0);
         },
         0, {{"src", &SOURCE_BYTES}, {"hard", &SOURCE_BYTES}}},
        {"copy to a new name",
         [&] {
             return kelvane::native::CopyFile(s.LibraryPath("w/src").c_str(), s.LibraryPath("w/new").c_str(), 1);
         },
         1, {{"src", &SOURCE_BYTES}, {"new", &SOURCE_BYTES}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(s.HostPath("w"));
        MakeSource(s);
        WriteTextFile(s.HostPath("w/dst"), OLD);
        if (link(s.HostPath("w/src").c_str(), s.HostPath("w/hard").c_str()) != 0)
            GTEST_SKIP() << "this file system makes no hard links: " << strerror(errno);
        plan = Plan();
        plan.inodeZero = true;
        plan.armed = true;
        int result = c.run();
        plan.armed = false;
        EXPECT_EQ(c.result, result);
        for (const auto &name : c.names) {
            fs::path path = s.HostPath(std::string("w/") + name.first);
            if (name.second == nullptr) {
                EXPECT_FALSE(fs::exists(path)) << name.first;
            } else {
                EXPECT_TRUE(fs::exists(path) && ReadTextFile(path) == *name.second) << name.first;
            }
        }
    }
}

// A clock the system cannot read gives the epoch, 1970-01-01 00:00:00.000, a Thursday.
TEST(PosixLayerFaults, AClockThatCannotBeReadGivesTheEpoch) {
    kelvane::SystemTime time;
    memset(&time, 0xFF, sizeof time);
    plan = Plan();
    plan.lacking = {{"clock_gettime", EINVAL}};
    plan.armed = true;
    kelvane::native::GetSystemTime(&time);
    plan.armed = false;
    const std::vector<int> read = {time.year, time.month,  time.day,   time.dayOfWeek,
                                   time.hour, time.minute, time.second, time.milliseconds};
    EXPECT_EQ((std::vector<int>{1970, 1, 1, 4, 0, 0, 0, 0}), read);
}

}  // namespace
