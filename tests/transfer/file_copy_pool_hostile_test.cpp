// file_copy_pool_hostile_test.cpp -- a copy on a pool of jobs against one job, where a host or the disk changes things between a file's read-ahead and its turn
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/causes.h"
#include "support/scratch.h"
#include "transfer/snapshot.h"
#include "transfer/tree.h"

#if !defined(_WIN32)
#include <sys/mount.h>
#endif

namespace {

namespace fs = std::filesystem;
using kelvane::testing::BuildTree;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Snapshot;
using kelvane::testing::TemporaryNames;

// The last path component, whichever separator the step's path uses.
std::string LastName(const std::string &path) {
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Every entry below the root with its bytes (their count, for a long file)
// and word, temporaries included; file times aside, which differ from run to run.
std::string Entries(const ScratchDirectory &root) {
    std::string text;
    for (std::string line : Snapshot(root)) {
        const size_t time = line.rfind(" ~");
        if (time != std::string::npos) line.erase(time);
        const size_t equals = line.find('='), word = line.rfind(" @");
        if (equals != std::string::npos && word - equals > 41)
            line.replace(equals + 1, word - equals - 1, std::to_string(word - equals - 1) + " bytes");
        text += "  " + line + "\n";
    }
    return text;
}

// What a host does in its callback: `act` runs once, at the step whose target
// is named `when` (and after it is heard); every step is written down.
struct Host {
    std::string heard;
    std::string when;
    std::function<void()> act;
};

int32_t KELVANE_CALL Hear(void *context, uint32_t step, const char *source, const char *target, uint32_t sizeKib,
                          uint32_t filesDone, uint32_t filesTotal, uint32_t kibDone, uint32_t kibTotal) {
    Host &host = *static_cast<Host *>(context);
    host.heard += std::to_string(step) + " " + LastName(source) + " -> " + LastName(target) + " " +
                  std::to_string(sizeKib) + " " + std::to_string(filesDone) + "/" + std::to_string(filesTotal) + " " +
                  std::to_string(kibDone) + "/" + std::to_string(kibTotal);
    if (step == FILECOPY_STEP_FAILED) host.heard += " cause " + std::to_string(FileCopyLastError());
    host.heard += "\n";
    if (host.act && !host.when.empty() && LastName(target) == host.when) {
        host.act();
        host.act = nullptr;
    }
    return FILECOPY_CONTINUE;
}

// Ten files, so that the later ones are read ahead and made by the pool
// while the first are at their turn.
std::vector<std::string> TenFiles() {
    std::vector<std::string> tree;
    for (int i = 0; i < 10; ++i) tree.push_back("src/f" + std::to_string(i) + ".txt=old " + std::to_string(i));
    return tree;
}

// A host that changes a later file of the copy from its callback, at the step
// of f1: one job then meets the change at that file's turn, and four jobs,
// whose copy of it was made ahead already, must meet it the same way: the
// same result, cause, steps and tree.
TEST(FileCopyPoolHostile, AChangeMadeBeforeAFilesTurnIsMetAtItsTurn) {
    const struct {
        const char *title;
        std::function<void(const ScratchDirectory &)> change;
        uint32_t flags;
    } CASES[] = {
        {"a later source rewritten",
         [](const ScratchDirectory &root) { kelvane::testing::WriteTextFile(root.HostPath("src/f6.txt"), "new bytes"); },
         0},
        {"a later source removed", [](const ScratchDirectory &root) { fs::remove(root.HostPath("src/f6.txt")); }, 0},
        {"a later source replaced by a directory",
         [](const ScratchDirectory &root) {
             fs::remove(root.HostPath("src/f6.txt"));
             fs::create_directory(root.HostPath("src/f6.txt"));
         },
         0},
        {"a later target made, skip existing",
         [](const ScratchDirectory &root) { kelvane::testing::WriteTextFile(root.HostPath("dst/f6.txt"), "user's"); },
         FILECOPY_SKIP_EXISTING},
        {"a later target made",
         [](const ScratchDirectory &root) { kelvane::testing::WriteTextFile(root.HostPath("dst/f6.txt"), "user's"); },
         0},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.title);
        std::string seen[2];
        for (int run = 0; run < 2; ++run) {
            ScratchDirectory root("FileCopyPoolHostile.change");
            BuildTree(root, TenFiles());
            BuildTree(root, {"dst/"});
            Host host;
            host.when = "f1.txt";
            host.act = [&root, &c] { c.change(root); };
            const int32_t result = kelvane::FileCopyEx(root.LibraryPath("src\\*.txt").c_str(),
                                                       root.LibraryPath("dst\\").c_str(), c.flags, Hear, &host,
                                                       run == 0 ? 1 : 4);
            seen[run] = std::to_string(result) + " cause " + std::to_string(FileCopyLastError()) + "\n" + host.heard +
                        Entries(root);
        }
        EXPECT_EQ(seen[0], seen[1]) << "one job first, four jobs second";
    }
}

#if !defined(_WIN32)
// A tmpfs of `size` mounted on a scratch directory for the test's lifetime.
class SmallVolume {
public:
    SmallVolume(const fs::path &at, const char *size) : at_(at) {
        fs::create_directories(at);
        mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, size) == 0;
    }
    ~SmallVolume() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_;
};

// A target volume that fills up during a copy of many files: four jobs stop
// at the file one job stops at, with disk full, and leave the same files
// whole and no temporary; with all or nothing, nothing at all.
TEST(FileCopyPoolHostile, AFullDiskStopsFourJobsWhereItStopsOne) {
    std::vector<std::string> tree;
    for (int i = 0; i < 16; ++i) tree.push_back("src/f" + std::to_string(10 + i) + ".bin=" + std::string(150 * 1024, 'a' + i));
    for (uint32_t flags : {0u, uint32_t(FILECOPY_ALL_OR_NOTHING)}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        std::string seen[2];
        for (int run = 0; run < 2; ++run) {
            ScratchDirectory root("FileCopyPoolHostile.full");
            BuildTree(root, tree);
            SmallVolume volume(root.HostPath("dst"), "size=1m");
            if (!volume.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
            Host host;
            const int32_t result = kelvane::FileCopyEx(root.LibraryPath("src\\*").c_str(),
                                                       root.LibraryPath("dst\\").c_str(), flags, Hear, &host,
                                                       run == 0 ? 1 : 4);
            seen[run] = std::to_string(result) + " cause " + std::to_string(FileCopyLastError()) + "\n" + host.heard +
                        Entries(root);
        }
        EXPECT_NE(std::string::npos, seen[0].find("0 cause 112\n")) << seen[0];
        EXPECT_EQ(seen[0], seen[1]) << "one job first, four jobs second";
    }
}
#endif

}  // namespace
