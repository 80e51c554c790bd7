// posix_unprivileged_test.cpp -- the layer for a user without privileges: read-only entries' words, unreadable listings
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

// The user the calls run as when the test runs as root.
const uid_t NOBODY = 65534;

// Runs each call as a user without privileges and gives back their results,
// in order: in a child process as NOBODY (all groups dropped) when the test
// runs as root, in this process otherwise. Empty when the child failed.
std::vector<int> RunUnprivileged(const std::vector<std::function<int()>> &calls) {
    std::vector<int> results;
    if (geteuid() != 0) {
        for (const auto &call : calls) results.push_back(call());
        return results;
    }
    int channel[2];
    if (pipe(channel) != 0) return results;
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(2);
        for (const auto &call : calls) {
            int result = call();
            if (write(channel[1], &result, sizeof result) != sizeof result) _exit(3);
        }
        _exit(0);
    }
    close(channel[1]);
    int result;
    while (read(channel[0], &result, sizeof result) == sizeof result) results.push_back(result);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) results.clear();
    return results;
}

// Whether NOBODY can pass through every directory leading to `path`: not where
// the build tree lies below a directory closed to others.
bool NobodyReaches(const std::string &path) {
    if (geteuid() != 0) return true;
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(2);
        _exit(access(path.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A scratch tree the unprivileged user owns, as that user's own install would be.
class Unprivileged : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = umask(022);
        if (!NobodyReaches(scratch_.HostPath("").string()))
            GTEST_SKIP() << "the unprivileged user cannot reach the scratch directory: a directory above it is closed to others";
        if (geteuid() == 0) chown(scratch_.HostPath("").c_str(), NOBODY, NOBODY);
    }
    void TearDown() override { umask(saved_); }
    // Makes an entry of the user's with `mode` and, unless empty, the stored word `stored`.
    void Make(const std::string &name, bool directory, mode_t mode, const std::string &stored) {
        fs::path path = scratch_.HostPath(name);
        if (directory)
            fs::create_directories(path);
        else
            WriteTextFile(path, "data");
        if (!stored.empty()) {
            ASSERT_EQ(0, setxattr(path.c_str(), "user.DOSATTRIB", stored.data(), stored.size(), 0));
        }
        if (geteuid() == 0) {
            ASSERT_EQ(0, chown(path.c_str(), NOBODY, NOBODY));
        }
        chmod(path.c_str(), mode);
    }
    mode_t Mode(const std::string &name) const {
        struct stat st;
        return lstat(scratch_.HostPath(name).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    std::string At(const std::string &name) const { return scratch_.LibraryPath(name); }
    ScratchDirectory scratch_;
    mode_t saved_ = 022;
};

// User attributes can be written only while the entry is writable: the word
// goes on before the write bits go, after they come, and with the owner's
// write bit for that moment where the entry has none before or after. So no
// hidden, system or archive bit is lost on a read-only entry, and a move that
// clears read-only, fails, and sets the word back leaves the word as it was.
TEST_F(Unprivileged, ReadOnlyEntriesKeepTheirStoredBits) {
    struct Case {
        const char *name;
        bool directory;
        mode_t mode;
        const char *stored;
        std::vector<uint32_t> words;  // set in turn; a word of 0xFFFFFFFF is a failing move of the entry instead
        std::vector<int> results;
        mode_t modeAfter;
        uint32_t attributesAfter;
    };
    const uint32_t FAILING_MOVE = 0xFFFFFFFFu;
    const std::vector<Case> cases = {
        {"made-read-only", false, 0644, "0x2", {0x23}, {1}, 0444, 0x23},
        {"read-only-gains-system", false, 0444, "0x2", {0x27}, {1}, 0444, 0x27},
        {"read-only-loses-hidden", false, 0444, "0x2", {0x21}, {1}, 0444, 0x21},
        {"read-only-no-archive", false, 0644, "", {0x1}, {1}, 0444, 0x1},
        {"made-writable", false, 0444, "0x6", {0x20}, {1}, 0644, 0x20},
        {"directory-without-write-bits", true, 0555, "", {0x13}, {1}, 0555, 0x13},
        {"failed-move-restores", false, 0444, "0x6", {0x6, FAILING_MOVE, 0x7}, {1, 0, 1}, 0444, 0x7},
        {"failed-move-with-archive", false, 0444, "0x22", {0x22, FAILING_MOVE, 0x23}, {1, 0, 1}, 0444, 0x23},
    };
    Make("taken", false, 0444, "");
    std::vector<std::function<int()>> calls;
    for (const Case &c : cases) {
        Make(c.name, c.directory, c.mode, c.stored);
        for (uint32_t word : c.words) {
            std::string path = At(c.name);
            if (word == FAILING_MOVE)
                calls.push_back([path, this] { return kelvane::PlatformMoveFile(path.c_str(), At("taken").c_str(), 1); });
            else
                calls.push_back([path, word] { return kelvane::PlatformSetAttributes(path.c_str(), word); });
        }
    }
    // A copy of a read-only hidden file is made with its word too.
    Make("copied-source", false, 0444, "0x2");
    calls.push_back([this] {
        return kelvane::PlatformCopyFileWithAttributes(At("copied-source").c_str(), At("copied").c_str(), 1,
                                                       kelvane::ATTRIBUTE_ARCHIVE);
    });
    std::vector<int> results = RunUnprivileged(calls);
    ASSERT_EQ(calls.size(), results.size()) << "the unprivileged calls did not all run";
    size_t next = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int expected : c.results) EXPECT_EQ(expected, results[next++]);
        EXPECT_EQ(c.modeAfter, Mode(c.name));
        EXPECT_EQ(c.attributesAfter, kelvane::PlatformGetAttributes(At(c.name).c_str()));
    }
    EXPECT_EQ(1, results[next]);
    EXPECT_EQ(0444u, Mode("copied"));
    EXPECT_EQ(0x23u, kelvane::PlatformGetAttributes(At("copied").c_str()));
}

// A directory the user may not read or pass through fails a listing of it;
// it is no missing directory.
TEST_F(Unprivileged, ADirectoryThatCannotBeReadFailsTheListing) {
    Make("closed", true, 0, "");
    Make("open", true, 0755, "");
    const struct {
        std::string pattern;
        int start;  // 0 missing, 1 open, 2 failed
    } cases[] = {
        {At("closed\\*"), 2}, {At("closed\\x"), 2}, {At("closed\\sub\\*"), 2},
        {At("open\\*"), 1},   {At("open\\x"), 0},
    };
    std::vector<std::function<int()>> calls;
    for (const auto &c : cases)
        for (bool namesOnly : {false, true})
            calls.push_back([&c, namesOnly] {
                kelvane::FindRecord record;
                kelvane::FindHandle handle = namesOnly ? kelvane::PlatformFindFirstNames(c.pattern.c_str(), &record)
                                                       : kelvane::PlatformFindFirst(c.pattern.c_str(), &record);
                if (handle == KELVANE_INVALID_FIND_HANDLE) return 0;
                if (handle == KELVANE_FAILED_FIND_HANDLE) return 2;
                kelvane::PlatformFindClose(handle);
                return 1;
            });
    std::vector<int> results = RunUnprivileged(calls);
    ASSERT_EQ(calls.size(), results.size()) << "the unprivileged calls did not all run";
    size_t next = 0;
    for (const auto &c : cases)
        for (bool namesOnly : {false, true})
            EXPECT_EQ(c.start, results[next++]) << c.pattern << (namesOnly ? " (names only)" : "");
    chmod(scratch_.HostPath("closed").c_str(), 0755);
}

// What a user without the right is refused reads as access denied: writing in a
// directory without write permission, reading one without any.
TEST_F(Unprivileged, RefusalsReadAsAccessDenied) {
    Make("read-only", true, 0755, "");
    Make("read-only/a", false, 0644, "");
    Make("read-only", true, 0555, "");
    Make("open", true, 0755, "");
    Make("closed", true, 0755, "");
    Make("closed/a", false, 0644, "");
    Make("closed", true, 0, "");
    // Each call's cause when it failed, else -1.
    auto cause = [](bool failed) { return failed ? static_cast<int>(kelvane::PlatformLastSystemError()) : -1; };
    const struct {
        const char *what;
        std::function<int()> call;
    } cases[] = {
        {"copy into it",
         [&] { return cause(!kelvane::PlatformCopyFile(At("open\\x").c_str(), At("read-only\\b").c_str(), 1)); }},
        {"directory in it", [&] { return cause(!kelvane::PlatformCreateDirectory(At("read-only\\sub").c_str())); }},
        {"removal from it", [&] { return cause(!kelvane::PlatformDeleteFile(At("read-only\\a").c_str())); }},
        {"move out of it",
         [&] { return cause(!kelvane::PlatformMoveFile(At("read-only\\a").c_str(), At("open\\a").c_str(), 0)); }},
        {"copy out of a closed one",
         [&] { return cause(!kelvane::PlatformCopyFile(At("closed\\a").c_str(), At("open\\b").c_str(), 1)); }},
        {"listing of a closed one",
         [&] {
             kelvane::FindRecord record;
             return cause(kelvane::PlatformFindFirst(At("closed\\*").c_str(), &record) == KELVANE_FAILED_FIND_HANDLE);
         }},
    };
    WriteTextFile(scratch_.HostPath("open/x"), "x");
    std::vector<std::function<int()>> calls;
    for (const auto &c : cases) calls.push_back(c.call);
    std::vector<int> results = RunUnprivileged(calls);
    ASSERT_EQ(calls.size(), results.size()) << "the unprivileged calls did not all run";
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(5, results[i]) << cases[i].what;
    chmod(scratch_.HostPath("closed").c_str(), 0755);
    chmod(scratch_.HostPath("read-only").c_str(), 0755);
}

}  // namespace
