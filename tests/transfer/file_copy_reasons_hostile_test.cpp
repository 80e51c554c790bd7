// file_copy_reasons_hostile_test.cpp -- FileCopyEx as a careless host drives it: cancels at every step, re-entry, odd answers, threads, odd trees
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kelvane.h"
#include "platform/causes.h"
#include "support/scratch.h"
#include "transfer/tree.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using kelvane::testing::BuildTree;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::ScratchRoot;

struct Step {
    uint32_t kind;
    std::string source, target;
    uint32_t filesDone, filesTotal, kibDone, kibTotal;
    uint32_t lastError;  // FileCopyLastError() as the callback read it
};

// Records every step and what FileCopyLastError() says during it; answers
// `answer` at the step numbered cancelAt (0 the totals; -1 never).
struct Host {
    std::vector<Step> steps;
    int cancelAt = -1;
    int32_t answer = FILECOPY_CANCEL;
    // Run during each step when set: a host that calls back into the library.
    void (*during)(Host &host, uint32_t kind) = nullptr;
    std::string reentrySource, reentryTarget;
    std::vector<uint32_t> reentryErrors;
};

int32_t KELVANE_CALL Hear(void *context, uint32_t kind, const char *source, const char *target, uint32_t,
                          uint32_t filesDone, uint32_t filesTotal, uint32_t kibDone, uint32_t kibTotal) {
    Host &host = *static_cast<Host *>(context);
    host.steps.push_back({kind, source, target, filesDone, filesTotal, kibDone, kibTotal, FileCopyLastError()});
    if (host.during != nullptr) host.during(host, kind);
    return static_cast<int>(host.steps.size()) - 1 == host.cancelAt ? host.answer : FILECOPY_CONTINUE;
}

// Every file below `directory` (relative "/" paths) with its bytes.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path &directory) {
    std::map<std::string, std::string> files;
    std::error_code error;
    if (!std::filesystem::exists(directory, error)) return files;
    for (auto it = std::filesystem::recursive_directory_iterator(directory); it != std::filesystem::end(it); ++it)
        if (it->is_regular_file())
            files[it->path().lexically_relative(directory).generic_string()] = ReadTextFile(it->path());
    return files;
}

// Whether any entry below `directory` has the temporary name form of an unfinished copy.
bool HoldsTemporaryName(const std::filesystem::path &directory) {
    std::error_code error;
    if (!std::filesystem::exists(directory, error)) return false;
    for (auto it = std::filesystem::recursive_directory_iterator(directory); it != std::filesystem::end(it); ++it)
        if (it->path().filename().string().rfind(".kelvane-copy-", 0) == 0) return true;
    return false;
}

// A cancel at each step in turn, until a run ends without one, in every mode:
// 0 with ERROR_CANCELLED, nothing heard after the cancel, every target file
// whole, no temporary name left, and in a move no source file lost.
TEST(FileCopyHostileCancel, EveryStepOfEveryModeStopsClean) {
    const std::vector<std::string> tree = {"src/a.txt=alpha",   "src/b.txt=" + std::string(3000, 'b'),
                                           "src/e.txt=",        "src/sub/c.txt=charlie",
                                           "src/sub/deep/d.txt=delta", "src/sub/empty/"};
    struct Mode {
        const char *title;
        const char *pattern;
        const char *target;
        uint32_t flags;
        std::vector<std::string> before;  // what the target holds first
        bool otherVolume;
    } const modes[] = {
        {"recursive copy", "src\\*", "dst\\", FILECOPY_RECURSE, {}, false},
        {"recursive copy over old files", "src\\*", "dst\\", FILECOPY_RECURSE | FILECOPY_OVERWRITE,
         {"dst/a.txt=old", "dst/sub/c.txt=old"}, false},
        {"file-by-file move", "src\\*.txt", "dst\\", FILECOPY_MOVE | FILECOPY_RECURSE, {}, false},
        {"whole-directory move into a target that exists", "src\\", "dst\\",
         FILECOPY_MOVE | FILECOPY_RECURSE | FILECOPY_OVERWRITE, {"dst/sub/"}, false},
        {"whole-directory move", "src\\", "dst\\", FILECOPY_MOVE | FILECOPY_RECURSE, {}, false},
        {"move to another volume", "src\\*", "dst\\", FILECOPY_MOVE | FILECOPY_RECURSE, {}, true},
    };
    for (const Mode &mode : modes) {
        for (int k = 0;; ++k) {
            SCOPED_TRACE(std::string(mode.title) + ", cancel at step " + std::to_string(k));
            ScratchDirectory root;
            ScratchDirectory second("", mode.otherVolume ? ScratchRoot::Second : ScratchRoot::First);
            ScratchDirectory &targetRoot = mode.otherVolume ? second : root;
            BuildTree(root, tree);
            BuildTree(targetRoot, mode.before);
            const std::map<std::string, std::string> sources = FilesBelow(root.HostPath("src"));
            Host host;
            host.cancelAt = k;
            const int32_t result = FileCopyEx(root.LibraryPath(mode.pattern).c_str(),
                                              targetRoot.LibraryPath(mode.target).c_str(), mode.flags, Hear, &host);
            const uint32_t error = FileCopyLastError();
            ASSERT_LT(k, 40) << "a run never ended";
            if (result == 1 && static_cast<int>(host.steps.size()) <= k) {
                EXPECT_EQ(kelvane::CAUSE_NONE, error);
                break;
            }
            EXPECT_EQ(0, result);
            EXPECT_EQ(kelvane::CAUSE_CANCELLED, error);
            EXPECT_EQ(static_cast<size_t>(k) + 1, host.steps.size()) << "nothing is heard after the cancel";
            EXPECT_FALSE(HoldsTemporaryName(root.HostPath()));
            EXPECT_FALSE(HoldsTemporaryName(targetRoot.HostPath()));
            const std::map<std::string, std::string> left = FilesBelow(root.HostPath("src"));
            const std::map<std::string, std::string> placed = FilesBelow(targetRoot.HostPath("dst"));
            for (const auto &file : sources) {
                const auto there = placed.find(file.first);
                const bool whole = there != placed.end() && there->second == file.second;
                if (there != placed.end() && there->second != "old") {
                    EXPECT_TRUE(whole) << file.first << " is in the target but not whole";
                }
                if ((mode.flags & FILECOPY_MOVE) != 0) {
                    EXPECT_TRUE(whole || left.count(file.first) == 1) << file.first << " was lost";
                } else {
                    EXPECT_EQ(1u, left.count(file.first)) << file.first << " left its source in a copy";
                }
            }
        }
    }
}

// What a host answers other than 0 or 1 (a Boolean's -1, a 2) stops the
// call as a cancel does, never lets it run on as if it had been told to.
TEST(FileCopyHostileCancel, AnOddAnswerStopsAsACancel) {
    for (int32_t answer : {2, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(answer);
        ScratchDirectory root;
        BuildTree(root, {"src/a.txt=alpha", "src/b.txt=bravo"});
        Host host;
        host.cancelAt = 1;
        host.answer = answer;
        EXPECT_EQ(0, FileCopyEx(root.LibraryPath("src\\*.txt").c_str(), root.LibraryPath("dst\\").c_str(), 0, Hear,
                                &host));
        EXPECT_EQ(kelvane::CAUSE_CANCELLED, FileCopyLastError());
        EXPECT_EQ(2u, host.steps.size());
    }
}

// A call that succeeds, so that the value a later call must replace is ERROR_SUCCESS.
void LeaveSuccess(const ScratchDirectory &root) {
    BuildTree(root, {"ok/one.txt=1"});
    ASSERT_EQ(1, FileCopy(root.LibraryPath("ok\\*").c_str(), root.LibraryPath("ok2\\").c_str(), 0));
    ASSERT_EQ(kelvane::CAUSE_NONE, FileCopyLastError());
}

// Each documented cause, whatever the value was before: a call that
// succeeded first leaves ERROR_SUCCESS behind it; the call stops at a FAILED step.
TEST(FileCopyHostileReasons, EachCauseGivesItsDocumentedCode) {
    struct Case {
        const char *title;
        std::vector<std::string> tree;
        const char *source;
        const char *target;
        uint32_t flags;
        uint32_t cause;
    } const cases[] = {
        {"target exists", {"src/a.txt=alpha", "dst/a.txt=old"}, "src\\*.txt", "dst\\", 0, kelvane::CAUSE_FILE_EXISTS},
        {"a directory at the target name, copy", {"src/a.txt=alpha", "dst/a.txt/"}, "src\\*.txt", "dst\\", 0,
         kelvane::CAUSE_FILE_EXISTS},
        {"a directory at the target name, move", {"src/a.txt=alpha", "dst/a.txt/"}, "src\\*.txt", "dst\\",
         FILECOPY_MOVE, kelvane::CAUSE_FILE_EXISTS},
        {"a directory at the target name, overwrite", {"src/a.txt=alpha", "dst/a.txt/"}, "src\\*.txt", "dst\\",
         FILECOPY_OVERWRITE, kelvane::CAUSE_DIRECTORY_NOT_SUPPORTED},
        {"two sources onto one name", {"src/a.txt=alpha", "src/b.txt=bravo"}, "src\\*.txt", "dst\\x.txt",
         FILECOPY_OVERWRITE, kelvane::CAUSE_ALREADY_EXISTS},
        {"a missing target parent", {"src/a.txt=alpha"}, "src\\*.txt", "dst\\no\\deeper\\", 0,
         kelvane::CAUSE_PATH_NOT_FOUND},
        {"a target directory that is a file", {"src/a.txt=alpha", "dst=file"}, "src\\*.txt", "dst\\", 0,
         kelvane::CAUSE_PATH_NOT_FOUND},
        {"a wildcard in a directory part", {"src/a.txt=alpha"}, "s?c\\*.txt", "dst\\", 0, kelvane::CAUSE_INVALID_NAME},
        {"a target pattern holding a character no Windows name holds", {"src/a.txt=alpha"}, "src\\a.txt",
         "dst\\a<b|c.txt", 0, kelvane::CAUSE_INVALID_NAME},
        {"a copy onto itself", {"src/a.txt=alpha"}, "src\\a.txt", "src\\", FILECOPY_OVERWRITE,
         kelvane::CAUSE_INVALID_PARAMETER},
#if !defined(_WIN32)
        {"a found name no Windows path holds", {"src/a:b.txt=alpha"}, "src\\*", "dst\\", 0, kelvane::CAUSE_INVALID_NAME},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ScratchDirectory root;
        BuildTree(root, c.tree);
        LeaveSuccess(root);
        Host host;
        EXPECT_EQ(0, FileCopyEx(root.LibraryPath(c.source).c_str(), root.LibraryPath(c.target).c_str(), c.flags, Hear,
                                &host));
        EXPECT_EQ(c.cause, FileCopyLastError());
        ASSERT_FALSE(host.steps.empty());
        EXPECT_EQ(uint32_t(FILECOPY_STEP_FAILED), host.steps.back().kind);
    }
}

// During the FAILED step the value already tells why, as a host's log line
// written from the callback reads it: a cause the system gave and one the
// library found, after a call that left ERROR_SUCCESS.
TEST(FileCopyHostileReasons, TheValueDuringTheFailedStepAlreadyTellsWhy) {
    struct Case {
        std::vector<std::string> tree;
        const char *target;
        uint32_t flags;
        uint32_t cause;
    } const cases[] = {
        {{"src/a.txt=alpha", "dst/a.txt=old"}, "dst\\", 0, kelvane::CAUSE_FILE_EXISTS},
        {{"src/a.txt=alpha", "src/b.txt=bravo"}, "dst\\x.txt", FILECOPY_OVERWRITE, kelvane::CAUSE_ALREADY_EXISTS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cause);
        ScratchDirectory root;
        BuildTree(root, c.tree);
        LeaveSuccess(root);
        Host host;
        EXPECT_EQ(0, FileCopyEx(root.LibraryPath("src\\*.txt").c_str(), root.LibraryPath(c.target).c_str(), c.flags,
                                Hear, &host));
        ASSERT_FALSE(host.steps.empty());
        ASSERT_EQ(uint32_t(FILECOPY_STEP_FAILED), host.steps.back().kind);
        EXPECT_EQ(c.cause, host.steps.back().lastError);
    }
}

// A host that calls the library from its callback: the inner calls set their
// own values and the outer call still ends with its own result and cause.
TEST(FileCopyHostileReasons, ACallbackThatCallsTheLibraryLeavesTheOuterCauseAlone) {
    ScratchDirectory root;
    BuildTree(root, {"src/a.txt=alpha", "src/b.txt=bravo", "src/c.txt=charlie", "busy/x.txt=x", "taken/x.txt=y", "dst/"});
    struct Reentry {
        static void During(Host &host, uint32_t) {
            host.reentryErrors.push_back(FileCopy(host.reentrySource.c_str(), host.reentryTarget.c_str(), 0) == 0
                                             ? FileCopyLastError()
                                             : 0xFFFFFFFFu);
        }
    };
    const std::string source = root.LibraryPath("src\\*.txt"), target = root.LibraryPath("dst\\");
    {
        SCOPED_TRACE("an outer call that succeeds, an inner call that fails at each step");
        Host host;
        host.during = Reentry::During;
        host.reentrySource = root.LibraryPath("busy\\*.txt");
        host.reentryTarget = root.LibraryPath("taken\\");
        EXPECT_EQ(1, FileCopyEx(source.c_str(), target.c_str(), 0, Hear, &host));
        EXPECT_EQ(kelvane::CAUSE_NONE, FileCopyLastError());
        EXPECT_EQ(4u, host.steps.size()) << "the totals and three files";
        EXPECT_EQ(4u, host.reentryErrors.size());
        for (uint32_t inner : host.reentryErrors) EXPECT_EQ(kelvane::CAUSE_FILE_EXISTS, inner);
    }
    {
        SCOPED_TRACE("an outer call that fails, an inner call that succeeds during its FAILED step");
        Host host;
        host.during = [](Host &h, uint32_t kind) {
            if (kind == FILECOPY_STEP_FAILED)
                FileCopy(h.reentrySource.c_str(), h.reentryTarget.c_str(), FILECOPY_OVERWRITE);
        };
        host.reentrySource = root.LibraryPath("busy\\*.txt");
        host.reentryTarget = root.LibraryPath("taken\\");
        EXPECT_EQ(0, FileCopyEx(source.c_str(), target.c_str(), 0, Hear, &host));
        EXPECT_EQ(kelvane::CAUSE_FILE_EXISTS, FileCopyLastError());
        EXPECT_EQ(uint32_t(FILECOPY_STEP_FAILED), host.steps.back().kind);
    }
}

// Two threads at once, each with a callback: one call after another fails on
// one thread and succeeds on the other; each thread reads only its own value.
TEST(FileCopyHostileReasons, EachThreadReadsItsOwnValue) {
    ScratchDirectory root;
    std::vector<std::string> tree;
    for (int i = 0; i < 40; ++i) {
        tree.push_back("good/f" + std::to_string(i) + ".txt=x");
        tree.push_back("bad/f" + std::to_string(i) + ".txt=x");
        tree.push_back("badtarget/f" + std::to_string(i) + ".txt=old");
    }
    BuildTree(root, tree);
    // The first unexpected value each thread saw: a code (+1 on the failing thread), all ones for a 0.
    uint32_t goodAfter = 0, badAfter = 0;
    Host good, bad;
    std::thread first([&] {
        for (int round = 0; round < 20; ++round) {
            const std::string target = root.LibraryPath("goodtarget" + std::to_string(round) + "\\");
            // Checked on the test's thread: the Windows builds' test library is not thread-safe.
            const int32_t result = FileCopyEx(root.LibraryPath("good\\*").c_str(), target.c_str(), 0, Hear, &good);
            if (goodAfter == 0) goodAfter = result != 1 ? 0xFFFFFFFFu : FileCopyLastError();
        }
    });
    std::thread second([&] {
        for (int round = 0; round < 200; ++round) {
            FileCopyEx(root.LibraryPath("bad\\*").c_str(), root.LibraryPath("badtarget\\").c_str(), 0, Hear, &bad);
            if (badAfter == 0 && FileCopyLastError() != kelvane::CAUSE_FILE_EXISTS) badAfter = FileCopyLastError() + 1;
        }
    });
    first.join();
    second.join();
    EXPECT_EQ(0u, goodAfter);
    EXPECT_EQ(0u, badAfter);
}

#if !defined(_WIN32)
// Trees with entries that are no plain file of one name: the totals a
// callback hears first are what the run then reports when it succeeds, and a
// run that cannot succeed says why with a nonzero code.
TEST(FileCopyHostileTotals, OddTreesEndAtTheirTotals) {
    struct Tree {
        const char *title;
        void (*make)(const ScratchDirectory &root);
    } const trees[] = {
        {"a link to a file and one to a directory outside",
         [](const ScratchDirectory &root) {
             BuildTree(root, {"src/a.txt=" + std::string(2048, 'a'), "out/big.bin=" + std::string(5000, 'o'),
                              "out/inner/c.txt=c"});
             symlink(root.HostPath("out/big.bin").c_str(), root.HostPath("src/big.lnk").c_str());
             symlink(root.HostPath("out/inner").c_str(), root.HostPath("src/inner").c_str());
         }},
        {"hard links and empty files",
         [](const ScratchDirectory &root) {
             BuildTree(root, {"src/a.txt=alpha", "src/e1=", "src/sub/e2="});
             link(root.HostPath("src/a.txt").c_str(), root.HostPath("src/sub/a2.txt").c_str());
             link(root.HostPath("src/a.txt").c_str(), root.HostPath("src/a3.txt").c_str());
         }},
        {"a big sparse file",
         [](const ScratchDirectory &root) {
             BuildTree(root, {"src/s.bin=", "src/t.txt=t"});
             truncate(root.HostPath("src/s.bin").c_str(), (5LL << 30) + 1);
         }},
        {"a name that is no UTF-8", [](const ScratchDirectory &root) {
             BuildTree(root, {"src/ok.txt=ok", "src/sub/"});
             kelvane::testing::WriteTextFile(root.HostPath("src") / "bad\xff\xfe.txt", "bytes");
             kelvane::testing::WriteTextFile(root.HostPath("src/sub") / "\xed\xa0\x80.txt", "surrogate");
         }},
    };
    for (const Tree &tree : trees)
        for (uint32_t flags : {uint32_t(FILECOPY_RECURSE), uint32_t(FILECOPY_MOVE | FILECOPY_RECURSE)})
            for (const char *pattern : {"src\\*", "src\\"}) {
                SCOPED_TRACE(std::string(tree.title) + ", flags " + std::to_string(flags) + ", " + pattern);
                ScratchDirectory root;
                tree.make(root);
                Host host;
                const int32_t result =
                    FileCopyEx(root.LibraryPath(pattern).c_str(), root.LibraryPath("dst\\").c_str(), flags, Hear, &host);
                const uint32_t error = FileCopyLastError();
                ASSERT_GE(host.steps.size(), 1u);
                EXPECT_EQ(result == 1, error == kelvane::CAUSE_NONE) << "result " << result << ", code " << error;
                EXPECT_EQ(1, result) << "code " << error;
                if (result != 1) continue;
                const Step &totals = host.steps.front(), &last = host.steps.back();
                EXPECT_EQ(last.filesDone, totals.filesTotal);
                EXPECT_EQ(last.kibDone, totals.kibTotal);
            }
}

// A FIFO among the files: the call ends (never waits for a writer) and its 0
// comes with a code that says something.
TEST(FileCopyHostileTotals, AFifoEndsTheCallWithACause) {
    for (uint32_t flags : {0u, uint32_t(FILECOPY_MOVE), uint32_t(FILECOPY_OVERWRITE)}) {
        SCOPED_TRACE(flags);
        ScratchDirectory root;
        BuildTree(root, {"src/a.txt=alpha"});
        ASSERT_EQ(0, mkfifo(root.HostPath("src/pipe").c_str(), 0644));
        Host host;
        const int32_t result =
            FileCopyEx(root.LibraryPath("src\\*").c_str(), root.LibraryPath("dst\\").c_str(), flags, Hear, &host);
        const uint32_t error = FileCopyLastError();
        EXPECT_EQ(result == 1, error == kelvane::CAUSE_NONE) << "result " << result << ", code " << error;
        if (result == 0) {
            EXPECT_NE(kelvane::CAUSE_GEN_FAILURE, error) << "the layer itself refused the FIFO: it knows why";
        }
    }
}
// A link back to its own directory's parent: the copy follows it level after
// level until a path passes its bound (more than 40 links deep, as far as a
// path lookup follows links). The totals come from "the same walk the call
// then makes", so they end where the run ends: the count must not stop
// where a lookup by the whole path gives up, nor take that for an empty directory.
TEST(FileCopyHostileTotals, ALoopedTreeIsCountedAsFarAsItIsCopied) {
    ScratchDirectory root;
    BuildTree(root, {"src/d/f.txt=f"});
    ASSERT_EQ(0, symlink("..", root.HostPath("src/d/up").c_str()));
    Host host;
    EXPECT_EQ(0, FileCopyEx(root.LibraryPath("src\\*").c_str(), root.LibraryPath("dst\\").c_str(), FILECOPY_RECURSE,
                            Hear, &host));
    EXPECT_EQ(kelvane::CAUSE_FILENAME_EXCED_RANGE, FileCopyLastError());
    ASSERT_GE(host.steps.size(), 2u);
    EXPECT_GT(host.steps.back().filesDone, 40u) << "the run follows the link as deep as its paths allow";
    EXPECT_EQ(host.steps.back().filesDone, host.steps.front().filesTotal);
}

// As a user who owns the tree but may not read or write all of it (run it
// with tests/filesystems/run-on --user): an entry the system will not
// describe, and a target directory that cannot be made, are access denied.
TEST(FileCopyHostileReasons, WhatTheUserMayNotDoIsAccessDenied) {
    if (geteuid() == 0) GTEST_SKIP() << "root may read and write everything: run as another user";
    struct Case {
        const char *title;
        const char *source;
        const char *target;
    } const cases[] = {
        {"a file the user may not read, listed among others", "src\\*", "dst\\"},
        {"a target directory in a directory the user may not write", "src\\a.txt", "locked\\new\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ScratchDirectory root;
        BuildTree(root, {"src/a.txt=alpha", "src/b.txt=bravo", "src/c.txt=charlie", "locked/"});
        ASSERT_EQ(0, chmod(root.HostPath("src/b.txt").c_str(), 0));
        ASSERT_EQ(0, chmod(root.HostPath("locked").c_str(), 0555));
        Host host;
        EXPECT_EQ(0, FileCopyEx(root.LibraryPath(c.source).c_str(), root.LibraryPath(c.target).c_str(), 0, Hear, &host));
        EXPECT_EQ(kelvane::CAUSE_ACCESS_DENIED, FileCopyLastError());
        chmod(root.HostPath("src/b.txt").c_str(), 0644);
        chmod(root.HostPath("locked").c_str(), 0755);
    }
}
// A name whose bytes are an encoded surrogate is carried whole, as the wide
// entries carry a lone surrogate of a Windows name: the path the wide callback
// hears, handed back to FileCopyW, names the same file.
TEST(FileCopyHostileNames, TheWideCallbackHearsAPathTheWideEntryTakesBack) {
    ScratchDirectory root;
    BuildTree(root, {"src/"});
    const std::string name = "\xed\xa0\x80.txt";
    kelvane::testing::WriteTextFile(root.HostPath("src") / name, "surrogate");
    struct Heard {
        static int32_t KELVANE_CALL Step(void *context, uint32_t kind, const kelvane_char16 *source,
                                         const kelvane_char16 *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
            if (kind != FILECOPY_STEP_COPIED) return FILECOPY_CONTINUE;
            static_cast<std::basic_string<kelvane_char16> *>(context)->assign(source);
            return FILECOPY_CONTINUE;
        }
    };
    std::basic_string<kelvane_char16> heard;
    ASSERT_EQ(1, FileCopyExW(kelvane::testing::Wide(root.LibraryPath("src\\*")).c_str(),
                             kelvane::testing::Wide(root.LibraryPath("dst\\")).c_str(), 0, Heard::Step, &heard));
    ASSERT_FALSE(heard.empty());
    ASSERT_EQ(1, FileCopyW(heard.c_str(), kelvane::testing::Wide(root.LibraryPath("again\\")).c_str(), 0));
    EXPECT_EQ("surrogate", kelvane::testing::ReadTextFile(root.HostPath("again") / name));
}
#endif

}  // namespace
