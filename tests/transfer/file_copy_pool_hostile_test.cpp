// file_copy_pool_hostile_test.cpp -- four jobs against one where a host or the disk changes things between a file's read-ahead and its turn
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/causes.h"
#include "support/scratch.h"
#include "transfer/snapshot.h"
#include "transfer/tree.h"

#if !defined(_WIN32)
#include "support/mounted_scratch.h"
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
// and word, temporaries included; file times aside, which differ from run to
// run.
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

// A call's result and the value it left, read at once, before any other call.
std::string Outcome(int32_t result) {
    const uint32_t cause = FileCopyLastError();
    return std::to_string(result) + " cause " + std::to_string(cause) + "\n";
}

// What a host does in its callback: `act` runs once, at the step whose target
// is named `when` (and after it is heard); every step is written down.
struct Host {
    std::string heard;
    std::string when;
    std::function<void()> act;
    int cancelAt = -1;  // the step numbered so (0 the totals) is answered FILECOPY_CANCEL
    int steps = 0;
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
    return host.steps++ == host.cancelAt ? FILECOPY_CANCEL : FILECOPY_CONTINUE;
}

// Writes a file anew: "" when the system let it, else why not.
std::string Rewrite(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return out ? "" : "refused";
}

// What a change the system refused (a file a worker holds open) says, "" for one it let.
std::string Refusal(const std::error_code &error) {
    return error ? error.message() : "";
}

#if defined(_WIN32)
const bool ON_WINDOWS = true;
#else
const bool ON_WINDOWS = false;
#endif

// The lines of `entries` for the files a copy put into dst/, by name.
std::map<std::string, std::string> CopiedFiles(const std::string &entries) {
    std::map<std::string, std::string> files;
    size_t start = 0;
    for (size_t end; (end = entries.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = entries.substr(start, end - start);
        const size_t equals = line.find('=');
        if (line.compare(0, 6, "  dst/") == 0 && equals != std::string::npos) files[line.substr(0, equals)] = line;
    }
    return files;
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
// same result, cause, steps and tree; and a change one job lets the host
// make, four must let it make too. Where a row cannot be the same on a
// build (`alike` false there, the reason beside it), every file both runs
// copied must still hold the same bytes and word.
TEST(FileCopyPoolHostile, AChangeMadeBeforeAFilesTurnIsMetAtItsTurn) {
    const struct {
        const char *title;
        std::function<std::string(const ScratchDirectory &)> change;  // "" when made, else why not
        uint32_t flags;
        bool alike;
    } CASES[] = {
        {"a later source rewritten",
         [](const ScratchDirectory &root) { return Rewrite(root.HostPath("src/f6.txt"), "new bytes"); }, 0, true},
        {"a later source removed",
         [](const ScratchDirectory &root) {
             std::error_code error;
             fs::remove(root.HostPath("src/f6.txt"), error);
             return Refusal(error);
         },
         0, true},
        {"a later source replaced by a directory",
         [](const ScratchDirectory &root) {
             std::error_code error;
             if (fs::remove(root.HostPath("src/f6.txt"), error))
                 fs::create_directory(root.HostPath("src/f6.txt"), error);
             return Refusal(error);
         },
         // A Linux listing reads each entry's kind as it reaches it, four jobs up to 20 entries
         // ahead: they fail at the directory (5) that one job, reading it later, passes over. On
         // Windows a worker may hold the file open, and its name stays taken until the worker is done.
         0, false},
        {"a later target made, skip existing",
         [](const ScratchDirectory &root) { return Rewrite(root.HostPath("dst/f6.txt"), "user's"); },
         FILECOPY_SKIP_EXISTING, true},
        {"a later source made read-only and hidden",
         [](const ScratchDirectory &root) {
             return std::string(
                 kelvane::native::SetAttributes(root.LibraryPath("src/f6.txt").c_str(), 0x23) != 0 ? "" : "refused");
         },
         0, true},
        {"the target directory moved away and made anew",
         [](const ScratchDirectory &root) {
             std::error_code error;
             fs::rename(root.HostPath("dst"), root.HostPath("dst-old"), error);
             if (!error) fs::create_directory(root.HostPath("dst"), error);
             return Refusal(error);
         },
         // On Windows the temporaries of copies in flight stay in the directory moved away.
         0, !ON_WINDOWS},
        {"the leftovers of an interrupted copy deleted from the target, as the guide says",
         [](const ScratchDirectory &root) {
             std::string refusals;
             for (const auto &entry : fs::directory_iterator(root.HostPath("dst"))) {
                 std::error_code error;
                 if (entry.path().filename().string().rfind(KELVANE_TEMPORARY_PREFIX, 0) == 0)
                     fs::remove(entry.path(), error);
                 refusals += Refusal(error);
             }
             return refusals;
         },
         // On Windows the temporaries of copies in flight are open: the system refuses to delete them.
         0, !ON_WINDOWS},
        {"a copy with a pool of its own, made from the callback",
         [](const ScratchDirectory &root) {
             Host inner;
             const int32_t result = kelvane::FileCopyEx(root.LibraryPath("src\\*").c_str(),
                                                        root.LibraryPath("other\\").c_str(), 0, Hear, &inner, 4);
             return result == 1 ? std::string() : "the inner copy failed: " + Outcome(result);
         },
         0, true},
        {"a later target made",
         [](const ScratchDirectory &root) { return Rewrite(root.HostPath("dst/f6.txt"), "user's"); }, 0, true},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.title);
        std::string seen[2], files[2];
        for (int run = 0; run < 2; ++run) {
            ScratchDirectory root("FileCopyPoolHostile.change");
            BuildTree(root, TenFiles());
            BuildTree(root, {"dst/"});
            Host host;
            host.when = "f1.txt";
            host.act = [&root, &c, &host] {
                const std::string refusal = c.change(root);
                if (!refusal.empty()) host.heard += "the host's change was refused: " + refusal + "\n";
            };
            const int32_t result =
                kelvane::FileCopyEx(root.LibraryPath("src\\*.txt").c_str(), root.LibraryPath("dst\\").c_str(), c.flags,
                                    Hear, &host, run == 0 ? 1 : 4);
            seen[run] = Outcome(result);
            files[run] = Entries(root);
            seen[run] += host.heard + files[run];
        }
        if (c.alike) {
            EXPECT_EQ(seen[0], seen[1]) << "one job first, four jobs second";
            continue;
        }
        const std::map<std::string, std::string> one = CopiedFiles(files[0]), four = CopiedFiles(files[1]);
        for (const auto &file : four) {
            if (one.count(file.first) != 0) {
                EXPECT_EQ(one.at(file.first), file.second) << seen[0] << seen[1];
            }
        }
        EXPECT_FALSE(four.empty()) << seen[1];
    }
}

// A source removed after the listing was read and before its turn fails the
// call with file not found, as it does without a callback: a host that
// listens, with one job or four, must not see it skipped unheard (counts
// ending short of their totals) nor copied from what it held before.
TEST(FileCopyPoolHostile, ASourceRemovedBeforeItsTurnFailsTheCallWithACallbackToo) {
    for (uint32_t jobs : {1u, 4u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        ScratchDirectory root;
        BuildTree(root, TenFiles());
        BuildTree(root, {"dst/"});
        Host host;
        host.when = "f1.txt";
        host.act = [&root] {
            std::error_code error;
            EXPECT_TRUE(fs::remove(root.HostPath("src/f6.txt"), error)) << "refused: " << error.message();
        };
        const int32_t result = kelvane::FileCopyEx(root.LibraryPath("src\\*.txt").c_str(),
                                                   root.LibraryPath("dst\\").c_str(), 0, Hear, &host, jobs);
        EXPECT_EQ("0 cause 2\n", Outcome(result));
        EXPECT_NE(std::string::npos, host.heard.find("\n4 f6.txt -> f6.txt 0 6/10 6/10 cause 2\n")) << host.heard;
        EXPECT_FALSE(fs::exists(root.HostPath("dst/f6.txt")));
        EXPECT_FALSE(fs::exists(root.HostPath("dst/f7.txt"))) << "the call stops at the file that went away";
    }
}

// A recursive tree with targets met at two levels, copied with each policy
// and cancelled at every step in turn: four jobs give the steps, counts,
// cause and tree of one job, and leave no temporary; all or nothing leaves
// the tree as it was.
TEST(FileCopyPoolHostile, ACancelAtEveryStepOfEveryPolicyIsOneJobs) {
    std::vector<std::string> tree;
    for (int i = 0; i < 7; ++i) {
        tree.push_back("src/f" + std::to_string(i) + ".txt=" + std::string(i * 600, 'a' + i));
        tree.push_back("src/sub/g" + std::to_string(i) + ".txt=" + std::to_string(i));
    }
    const std::vector<std::string> met = {"dst/f2.txt=older", "dst/f5.txt=newer", "dst/sub/g3.txt=older"};
    const uint32_t policies[] = {FILECOPY_RECURSE | FILECOPY_OVERWRITE, FILECOPY_RECURSE | FILECOPY_SKIP_EXISTING,
                                 FILECOPY_RECURSE | FILECOPY_IF_NEWER,
                                 FILECOPY_RECURSE | FILECOPY_OVERWRITE | FILECOPY_ALL_OR_NOTHING,
                                 FILECOPY_RECURSE | FILECOPY_IF_NEWER | FILECOPY_ALL_OR_NOTHING};
    for (uint32_t flags : policies)
        for (int k = 0;; ++k) {
            SCOPED_TRACE("flags " + std::to_string(flags) + ", cancel at step " + std::to_string(k));
            std::string seen[2], before;
            int32_t result = 0;
            for (int run = 0; run < 2; ++run) {
                ScratchDirectory root("FileCopyPoolHostile.cancel");
                BuildTree(root, tree);
                BuildTree(root, met);
                kelvane::testing::SetAge(root, "dst/f2.txt", 0);
                kelvane::testing::SetAge(root, "dst/sub/g3.txt", 0);
                kelvane::testing::SetAge(root, "src/f5.txt", 0);
                before = Entries(root);
                Host host;
                host.cancelAt = k;
                result = kelvane::FileCopyEx(root.LibraryPath("src\\*").c_str(), root.LibraryPath("dst\\").c_str(),
                                             flags, Hear, &host, run == 0 ? 1 : 4);
                seen[run] = Outcome(result);
                seen[run] += host.heard + Entries(root);
                EXPECT_TRUE(TemporaryNames(Snapshot(root)).empty()) << seen[run];
                if (result == 0 && (flags & FILECOPY_ALL_OR_NOTHING) != 0) {
                    EXPECT_EQ(before, Entries(root));
                }
            }
            EXPECT_EQ(seen[0], seen[1]) << "one job first, four jobs second";
            if (result == 1 || k > 40) break;
        }
}

// The totals a callback hears first are what the steps then count, with
// each policy over a tree whose targets partly exist: every file, skipped
// ones among them, ends in files_done and its KiB in kib_done.
TEST(FileCopyPoolHostile, TheTotalsAreWhatThePoliciesThenCount) {
    const uint32_t policies[] = {FILECOPY_RECURSE | FILECOPY_SKIP_EXISTING, FILECOPY_RECURSE | FILECOPY_IF_NEWER,
                                 FILECOPY_RECURSE | FILECOPY_SKIP_EXISTING | FILECOPY_MOVE,
                                 FILECOPY_RECURSE | FILECOPY_IF_NEWER | FILECOPY_MOVE | FILECOPY_ALL_OR_NOTHING};
    for (uint32_t flags : policies)
        for (uint32_t jobs : {1u, 4u}) {
            SCOPED_TRACE("flags " + std::to_string(flags) + ", jobs " + std::to_string(jobs));
            ScratchDirectory root;
            BuildTree(root, {"src/a.txt=" + std::string(3000, 'a'), "src/b.txt=" + std::string(1, 'b'),
                             "src/sub/c.txt=" + std::string(2049, 'c'), "src/sub/d.txt=", "dst/a.txt=user's",
                             "dst/sub/c.txt=user's"});
            kelvane::testing::SetAge(root, "dst/a.txt", 0);  // older than its source: if newer replaces it
            Host host;
            ASSERT_EQ(1, kelvane::FileCopyEx(root.LibraryPath("src\\*.txt").c_str(), root.LibraryPath("dst\\").c_str(),
                                             flags, Hear, &host, jobs))
                << host.heard;
            const std::string totals = host.heard.substr(0, host.heard.find('\n'));
            EXPECT_EQ("0 *.txt ->  0 0/4 0/7", totals) << "3 + 1 + 3 + 0 KiB";
            const std::string last = host.heard.substr(host.heard.rfind('\n', host.heard.size() - 2) + 1);
            EXPECT_NE(std::string::npos, last.find(" 4/4 7/7")) << host.heard;
            size_t files = 0;
            for (size_t at = 0; (at = host.heard.find('\n', at)) != std::string::npos; ++at)
                if (host.heard.compare(at + 1, 2, "1 ") == 0 || host.heard.compare(at + 1, 2, "2 ") == 0 ||
                    host.heard.compare(at + 1, 2, "3 ") == 0)
                    ++files;
            EXPECT_EQ(4u, files) << host.heard;
        }
}

#if !defined(_WIN32)
// A target volume that fills up during a copy of many files: four jobs stop
// at the file one job stops at, with disk full, and leave the same files
// whole and no temporary; with all or nothing, nothing at all. Four jobs run
// several times: where the disk fills among copies in flight is a matter of timing.
TEST(FileCopyPoolHostile, AFullDiskStopsFourJobsWhereItStopsOne) {
    std::vector<std::string> tree;
    for (int i = 0; i < 16; ++i)
        tree.push_back("src/f" + std::to_string(10 + i) + ".bin=" + std::string(150 * 1024, 'a' + i));
    for (uint32_t flags : {0u, uint32_t(FILECOPY_ALL_OR_NOTHING)}) {
        std::string oneJob;
        for (int run = 0; run < 6; ++run) {
            SCOPED_TRACE("flags " + std::to_string(flags) + ", run " + std::to_string(run));
            ScratchDirectory root("FileCopyPoolHostile.full");
            BuildTree(root, tree);
            kelvane::testing::MountedScratch volume(root.HostPath("dst"));
            if (!volume.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
            Host host;
            const int32_t result =
                kelvane::FileCopyEx(root.LibraryPath("src\\*").c_str(), root.LibraryPath("dst\\").c_str(), flags, Hear,
                                    &host, run == 0 ? 1 : 4);
            std::string seen = Outcome(result);
            seen += host.heard + Entries(root);
            if (run == 0) {
                oneJob = seen;
                ASSERT_NE(std::string::npos, oneJob.find("0 cause 112\n")) << oneJob;
            } else {
                ASSERT_EQ(oneJob, seen) << "one job first, four jobs second";
            }
        }
    }
}
#endif

}  // namespace
