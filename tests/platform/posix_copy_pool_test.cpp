// posix_copy_pool_test.cpp -- copies made ahead by a pool's workers and named in order: the same files, words and causes
// as copies made in order, nothing left by a dropped copy, no thread left by a closed pool
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

int CountEntries(const char *directory) {
    int count = 0;
    DIR *listing = opendir(directory);
    while (readdir(listing) != nullptr) ++count;
    closedir(listing);
    return count;
}
int OpenDescriptors() { return CountEntries("/proc/self/fd"); }
int Threads() { return CountEntries("/proc/self/task") - 2; }
// The threads once those joined have left /proc too, which the kernel finishes
// a moment after a join returns: waits up to two seconds for at most `expected`.
int SettledThreads(int expected) {
    for (int i = 0; i < 2000 && Threads() > expected; ++i) usleep(1000);
    return Threads();
}
// The threads while no pool runs, once a thread has been started and joined,
// so that a thread a runtime starts along with the first (a sanitizer's) counts.
int ThreadsWithoutPool() {
    std::thread([] {}).join();
    int fewest = Threads();
    for (int i = 0; i < 200; ++i, usleep(1000)) fewest = std::min(fewest, Threads());
    return fewest;
}

// What a copy shows: its bytes, mode, modification time and attribute word.
struct Shown {
    std::string bytes;
    mode_t mode;
    int64_t modified;
    uint32_t word;
    bool operator==(const Shown &other) const {
        return bytes == other.bytes && mode == other.mode && modified == other.modified && word == other.word;
    }
};

Shown Show(const ScratchDirectory &s, const std::string &relative) {
    struct stat st;
    if (lstat(s.HostPath(relative).c_str(), &st) != 0) return Shown{"(none)", 0, 0, 0};
    if (S_ISDIR(st.st_mode)) return Shown{"(directory)", st.st_mode & 07777, 0, 0};
    return Shown{ReadTextFile(s.HostPath(relative)), st.st_mode & 07777,
                 static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                 kelvane::PlatformGetAttributes(s.LibraryPath(relative).c_str())};
}

// Sources of every kind a copy carries: sizes from nothing to several blocks,
// a file with holes, stored words, read-only and other modes, old times.
std::vector<std::string> MakeSources(const ScratchDirectory &s, int count) {
    fs::create_directories(s.HostPath("src"));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(100 + i);
        const std::string path = s.HostPath("src/" + name).string();
        WriteTextFile(path, std::string(static_cast<size_t>(i % 7 == 0 ? 0 : (i * 977) % 300000), char('a' + i % 26)));
        if (i % 5 == 1) setxattr(path.c_str(), "user.DOSATTRIB", "0x6", 3, 0);
        if (i % 9 == 4) truncate(path.c_str(), 1 << 20);  // a hole after its data
        const struct timespec times[2] = {{0, UTIME_NOW}, {1000000000 + i, 1000 * i}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        chmod(path.c_str(), i % 6 == 2 ? 0444 : i % 6 == 3 ? 0640 : 0644);
        names.push_back(name);
    }
    return names;
}

// Copies each source into `into`, through a pool of `jobs` workers (prepared as
// far ahead as the pool takes) or, with jobs 1, in order; the results in order.
std::vector<int> CopyAll(const ScratchDirectory &s, const std::vector<std::string> &names, const std::string &into,
                         uint32_t jobs) {
    fs::create_directories(s.HostPath(into));
    kelvane::FileIdentity identity;
    void *hold = kelvane::PlatformHoldDirectory(s.LibraryPath("src").c_str(), 0, &identity);
    void *copies = kelvane::PlatformOpenCopies(jobs);
    auto from = [&](size_t i) { return s.LibraryPath("src/" + names[i]); };
    auto to = [&](size_t i) { return s.LibraryPath(into + "/" + names[i]); };
    std::vector<int> results;
    size_t prepared = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        prepared = std::max(prepared, i);
        while (prepared < names.size() &&
               kelvane::PlatformPrepareCopy(copies, from(prepared).c_str(), to(prepared).c_str(),
                                            kelvane::ATTRIBUTE_ARCHIVE) != 0)
            ++prepared;
        results.push_back(
            kelvane::PlatformCopyPrepared(copies, from(i).c_str(), to(i).c_str(), 1, kelvane::ATTRIBUTE_ARCHIVE));
    }
    kelvane::PlatformCloseCopies(copies);
    kelvane::PlatformReleaseDirectory(hold);
    return results;
}

// Copies made ahead by 2 and 8 workers show exactly what copies made in order
// show, the read-only and hidden ones among them, and leave no descriptor,
// temporary or thread behind.
TEST(CopyPool, CopiesMadeAheadAreTheCopiesMadeInOrder) {
    ScratchDirectory s;
    const std::vector<std::string> names = MakeSources(s, 60);
    const int descriptors = OpenDescriptors(), threads = ThreadsWithoutPool();
    ASSERT_EQ(std::vector<int>(names.size(), 1), CopyAll(s, names, "in-order", 1));
    for (uint32_t jobs : {2u, 8u}) {
        SCOPED_TRACE(std::to_string(jobs) + " workers");
        const std::string into = "ahead" + std::to_string(jobs);
        EXPECT_EQ(std::vector<int>(names.size(), 1), CopyAll(s, names, into, jobs));
        for (const std::string &name : names) {
            const Shown expected = Show(s, "in-order/" + name), made = Show(s, into + "/" + name);
            EXPECT_TRUE(expected == made) << name << ": mode " << std::oct << made.mode << " word " << std::hex
                                          << made.word << " size " << std::dec << made.bytes.size();
        }
        EXPECT_EQ(names.size(), static_cast<size_t>(CountEntries(s.HostPath(into).c_str()) - 2)) << "only the copies";
        EXPECT_EQ(descriptors, OpenDescriptors());
        EXPECT_EQ(threads, SettledThreads(threads));
    }
    // The words the copies carry: the source's, archive added.
    EXPECT_EQ(kelvane::ATTRIBUTE_HIDDEN | kelvane::ATTRIBUTE_SYSTEM | kelvane::ATTRIBUTE_ARCHIVE,
              Show(s, "ahead8/" + names[1]).word);
    EXPECT_EQ(kelvane::ATTRIBUTE_READONLY | kelvane::ATTRIBUTE_ARCHIVE, Show(s, "ahead8/" + names[2]).word);
}

// An old file at `target`, with a time of its own, so that two made alike show alike.
void PutOld(const fs::path &target, mode_t mode) {
    WriteTextFile(target, "old");
    const struct timespec times[2] = {{0, UTIME_NOW}, {900000000, 0}};
    utimensat(AT_FDCWD, target.c_str(), times, 0);
    chmod(target.c_str(), mode);
}

// What changes at the target between a copy's preparing and its naming is met
// at its naming, with the result and cause of a copy made in order then.
TEST(CopyPool, TheTargetIsMetWhenTheCopyIsNamed) {
    const struct {
        const char *what;
        int failIfExists;
        void (*change)(const fs::path &target);
        int result;
        uint32_t cause;
    } cases[] = {
        {"a file appeared, without overwrite", 1, [](const fs::path &t) { PutOld(t, 0644); }, 0,
         kelvane::CAUSE_FILE_EXISTS},
        {"a directory appeared, without overwrite", 1, [](const fs::path &t) { fs::create_directory(t); }, 0,
         kelvane::CAUSE_FILE_EXISTS},
        {"a directory appeared, with overwrite", 0, [](const fs::path &t) { fs::create_directory(t); }, 0,
         kelvane::CAUSE_ACCESS_DENIED},
        {"a read-only file appeared, with overwrite", 0, [](const fs::path &t) { PutOld(t, 0444); }, 0,
         kelvane::CAUSE_ACCESS_DENIED},
        {"a file of mode 0600 appeared, with overwrite: it keeps its mode", 0, [](const fs::path &t) { PutOld(t, 0600); },
         1, 0},
        {"nothing appeared", 1, [](const fs::path &) {}, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory s;
        const std::vector<std::string> names = MakeSources(s, 4);
        fs::create_directories(s.HostPath("dst"));
        fs::create_directories(s.HostPath("ref"));
        const std::string from = s.LibraryPath("src/" + names[1]);
        // The copy made in order, onto the same change.
        c.change(s.HostPath("ref/x"));
        const int inOrder = kelvane::PlatformCopyFileWithAttributes(from.c_str(), s.LibraryPath("ref/x").c_str(),
                                                                    c.failIfExists, kelvane::ATTRIBUTE_ARCHIVE);
        const uint32_t inOrderCause = inOrder != 0 ? 0 : kelvane::PlatformLastSystemError();

        void *copies = kelvane::PlatformOpenCopies(4);
        ASSERT_NE(nullptr, copies);
        const std::string to = s.LibraryPath("dst/x");
        ASSERT_EQ(1, kelvane::PlatformPrepareCopy(copies, from.c_str(), to.c_str(), kelvane::ATTRIBUTE_ARCHIVE));
        c.change(s.HostPath("dst/x"));
        const int result = kelvane::PlatformCopyPrepared(copies, from.c_str(), to.c_str(), c.failIfExists,
                                                         kelvane::ATTRIBUTE_ARCHIVE);
        const uint32_t cause = result != 0 ? 0 : kelvane::PlatformLastSystemError();
        kelvane::PlatformCloseCopies(copies);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.cause, cause);
        EXPECT_EQ(inOrder, result);
        EXPECT_EQ(inOrderCause, cause);
        EXPECT_TRUE(Show(s, "ref/x") == Show(s, "dst/x"));
        EXPECT_EQ(3, CountEntries(s.HostPath("dst").c_str())) << "no temporary left";
    }
}

// Dropped copies, and copies passed over by a later one asked for first, are
// never named and leave nothing; a text asked for that was dropped is copied in order.
TEST(CopyPool, DroppedAndPassedOverCopiesLeaveNothing) {
    ScratchDirectory s;
    const std::vector<std::string> names = MakeSources(s, 8);
    fs::create_directories(s.HostPath("dst"));
    const int descriptors = OpenDescriptors();
    auto from = [&](int i) { return s.LibraryPath("src/" + names[static_cast<size_t>(i)]); };
    auto to = [&](int i) { return s.LibraryPath("dst/" + names[static_cast<size_t>(i)]); };
    void *copies = kelvane::PlatformOpenCopies(2);
    ASSERT_NE(nullptr, copies);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(1, kelvane::PlatformPrepareCopy(copies, from(i).c_str(), to(i).c_str(), kelvane::ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(0, kelvane::PlatformPrepareCopy(copies, from(4).c_str(), to(4).c_str(), kelvane::ATTRIBUTE_ARCHIVE))
        << "two waiting per worker";
    // Asked for the third: the first two are passed over.
    EXPECT_EQ(1, kelvane::PlatformCopyPrepared(copies, from(2).c_str(), to(2).c_str(), 1, kelvane::ATTRIBUTE_ARCHIVE));
    kelvane::PlatformDropPrepared(copies);
    std::vector<std::string> left;
    for (const fs::directory_entry &entry : fs::directory_iterator(s.HostPath("dst")))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{names[2]}, left);
    EXPECT_EQ(descriptors, OpenDescriptors()) << "the dropped copies' descriptors are closed";
    // The dropped fourth, asked for now, is made in order.
    EXPECT_EQ(1, kelvane::PlatformCopyPrepared(copies, from(3).c_str(), to(3).c_str(), 1, kelvane::ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(ReadTextFile(s.HostPath("src/" + names[3])), ReadTextFile(s.HostPath("dst/" + names[3])));
    kelvane::PlatformCloseCopies(copies);
    EXPECT_EQ(descriptors, OpenDescriptors());
}

// One job is no pool; a pool starts no thread before a copy is prepared and
// leaves none once closed; two pools on two threads at once stay apart.
TEST(CopyPool, ThreadsLiveOnlyWhileAPoolCopies) {
    EXPECT_EQ(nullptr, kelvane::PlatformOpenCopies(1));
    ScratchDirectory s;
    const std::vector<std::string> names = MakeSources(s, 40);
    const int threads = ThreadsWithoutPool();
    void *copies = kelvane::PlatformOpenCopies(4);
    ASSERT_NE(nullptr, copies);
    EXPECT_EQ(threads, Threads()) << "no worker before a copy is prepared";
    fs::create_directories(s.HostPath("dst"));
    for (int i = 0; i < 6; ++i)
        kelvane::PlatformPrepareCopy(copies, s.LibraryPath("src/" + names[static_cast<size_t>(i)]).c_str(),
                                     s.LibraryPath("dst/" + names[static_cast<size_t>(i)]).c_str(),
                                     kelvane::ATTRIBUTE_ARCHIVE);
    EXPECT_LT(threads, Threads()) << "workers while copies are prepared";
    kelvane::PlatformCloseCopies(copies);
    EXPECT_EQ(threads, SettledThreads(threads));
    EXPECT_EQ(2, CountEntries(s.HostPath("dst").c_str())) << "closed before any was asked for: none named";

    std::vector<int> first, second;
    std::thread one([&] { first = CopyAll(s, names, "one", 4); });
    std::thread two([&] { second = CopyAll(s, names, "two", 3); });
    one.join();
    two.join();
    EXPECT_EQ(std::vector<int>(names.size(), 1), first);
    EXPECT_EQ(std::vector<int>(names.size(), 1), second);
    for (const std::string &name : names) {
        EXPECT_TRUE(Show(s, "one/" + name) == Show(s, "two/" + name)) << name;
    }
    EXPECT_EQ(threads, SettledThreads(threads));
}

}  // namespace
