// file_copy_fault_test.cpp -- FileCopy with each platform call made to fail in turn
//
// For each operation below: one clean run is recorded; then, for every
// service and every k up to that service's count in the clean run, the
// operation runs again on a fresh tree with the k-th call of the service
// failing. Every run must close its listings, release its scratch
// memory, lose no source file's bytes, delete no source before its copy
// has been checked, and give the result its failure point calls for. An
// operation marked across volumes has every rename refused in all its runs,
// as between two volumes, so that each file takes the copy-and-delete way.
// Every operation runs so with one job and with four: the calls that only a
// copy's pool makes (opening it, preparing a copy, and the identities asked to
// learn whether a level's target is another directory) change no result when they fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kelvane.h"
#include "support/platform_double.h"
#include "support/scratch.h"
#include "transfer/file_copy.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::Argument;
using kelvane::testing::BuildTree;
using kelvane::testing::CanFail;
using kelvane::testing::Call;
using kelvane::testing::CurrentDirectory;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::ParseTreeLine;
using kelvane::testing::PlatformDouble;
using kelvane::testing::SERVICE_COUNT;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Service;
using kelvane::testing::ServiceName;
using kelvane::testing::TREE;
using kelvane::testing::TreeLine;
using kelvane::testing::With;

struct Operation {
    const char *title;
    std::vector<std::string> before;  // every file's bytes are unique
    const char *source;               // "%" is the scratch directory
    const char *target;
    uint32_t flags;
    bool acrossVolumes = false;
};

const Operation OPERATIONS[] = {
    {"recursive copy, read-only and hidden files among them", {"src/a.txt=alpha @23", "src/b.txt=bravo @3", "src/c.doc=charlie", "src/sub/d.txt=delta", "src/sub/deep/"}, "%\\src\\", "%\\dst\\",
     FILECOPY_RECURSE},
    {"recursive copy replacing a file", With(TREE, {"dst/a.txt=old"}), "%\\src\\*.txt", "%\\dst\\",
     FILECOPY_OVERWRITE | FILECOPY_RECURSE},
    {"recursive move file by file, renamed, emptied tree removed", TREE, "%\\src\\*.*", "%\\dst\\*.bak",
     FILECOPY_MOVE | FILECOPY_RECURSE},
    {"whole-directory move", With(TREE, {"src/ @12"}), "%\\src\\", "%\\new\\", FILECOPY_MOVE | FILECOPY_RECURSE},
    {"recursive move into the source's own subdirectory", TREE, "%\\src\\", "%\\src\\backup\\",
     FILECOPY_MOVE | FILECOPY_OVERWRITE | FILECOPY_RECURSE},
    {"flat move replacing a file", {"src/a.txt=alpha", "src/b.txt=bravo", "dst/b.txt=old"}, "%\\src\\*", "%\\dst\\",
     FILECOPY_MOVE | FILECOPY_OVERWRITE},
    {"recursive move across volumes, replacing a file", With(TREE, {"dst/b.txt=old"}), "%\\src\\", "%\\dst\\",
     FILECOPY_MOVE | FILECOPY_OVERWRITE | FILECOPY_RECURSE, true},
};

// The services that can fail, each made to fail in turn. A comparison of
// two texts, a close, a release and the clock have no failure of their own.
std::vector<Service> FailingServices() {
    std::vector<Service> failing;
    for (int i = 0; i < SERVICE_COUNT; ++i)
        if (CanFail(static_cast<Service>(i))) failing.push_back(static_cast<Service>(i));
    return failing;
}
const std::vector<Service> FAILING = FailingServices();

// The cause each injected failure leaves, a code no system gives: a call
// that stops at that failure must report exactly it.
const uint32_t INJECTED_CAUSE = 0x4B1D;

struct Outcome {
    int32_t result;
    uint32_t cause;  // the last-error value the call left
    std::vector<Call> calls;
    std::vector<std::string> tree;
    int openListings;
    int liveScratch;
    int heldDirectories;
};

Outcome RunOnce(const Operation &op, uint32_t jobs, const char *scratchName, Service failing, int k) {
    ScratchDirectory root(scratchName);
    BuildTree(root, op.before);
    const std::string source = Argument(root, op.source), target = Argument(root, op.target);
    Outcome run;
    {
        // Relative paths, were any to arise, stay inside the scratch directory.
        CurrentDirectory inside(root.HostPath());
        PlatformDouble platform;
        if (op.acrossVolumes) platform.FailFrom(Service::MoveFile, 1);
        if (k != 0) platform.FailAt(failing, k, INJECTED_CAUSE);
        run.result = kelvane::FileCopy(source.c_str(), target.c_str(), op.flags, jobs);
        run.cause = FileCopyLastError();
        run.calls = platform.Calls();
        run.openListings = platform.OpenListings();
        run.liveScratch = platform.LiveScratchBlocks();
        run.heldDirectories = platform.HeldDirectories();
    }
    run.tree = ListTree(root);
    return run;
}

// bytes -> path of every file in a listing
std::map<std::string, std::string> FilesByBytes(const std::vector<std::string> &tree) {
    std::map<std::string, std::string> files;
    for (const std::string &line : tree) {
        TreeLine entry = ParseTreeLine(line);
        if (!entry.directory) files[entry.bytes] = entry.path;
    }
    return files;
}

// The listing without attribute words, directories included.
std::set<std::string> Shape(const std::vector<std::string> &tree) {
    std::set<std::string> shape;
    for (const std::string &line : tree) {
        TreeLine entry = ParseTreeLine(line);
        shape.insert(entry.path + (entry.directory ? "/" : "=" + entry.bytes));
    }
    return shape;
}

// The clean run's k-th call of a service.
const Call *NthCall(const std::vector<Call> &calls, Service service, int k) {
    for (const Call &call : calls)
        if (call.service == service && --k == 0) return &call;
    return nullptr;
}

// The calls before `at`, scratch memory aside, nearest first.
const Call *CallBefore(const std::vector<Call> &calls, const Call *at) {
    for (const Call *before = at; before != &calls.front();) {
        --before;
        if (before->service != Service::AllocScratch && before->service != Service::FreeScratch) return before;
    }
    return nullptr;
}

// The listing start that a FindNext call reads on: the latest before it with its handle.
const Call *ListingOf(const std::vector<Call> &calls, const Call *next) {
    for (const Call *before = next; before != &calls.front();) {
        --before;
        if ((before->service == Service::FindFirst || before->service == Service::FindFirstNames) &&
            before->number == next->number)
            return before;
    }
    return nullptr;
}

// Whether a listing start is the emptiness test of a move's clean-up, which
// reads the directory's word (its path ends in a separator) just before it lists it with "*".
bool IsEmptinessTest(const std::vector<Call> &calls, const Call *start) {
    const Call *before = CallBefore(calls, start);
    return before != nullptr && before->service == Service::GetAttributes && before->first + "*" == start->first;
}

// Whether a call writes a target: a copy (made by the call or asked of its pool) or a rename.
bool Writes(Service service) {
    return service == Service::CopyFile || service == Service::CopyFileWithAttributes ||
           service == Service::CopyPrepared || service == Service::MoveFile;
}

// Whether an identity is asked of the target that the latest copy or rename made.
bool IsJustWritten(const std::vector<Call> &calls, const Call *asked) {
    for (const Call *before = asked; before != &calls.front();) {
        --before;
        if (before->service == Service::GetIdentity) return false;
        if (Writes(before->service)) return before->result != 0 && before->second == asked->first;
    }
    return false;
}

// Whether an identity is asked to learn if a level's files may be copied
// ahead: the next call, identities and scratch memory aside, opens the pool
// or reads the level's listing ahead.
bool IsAheadCheck(const std::vector<Call> &calls, const Call *asked) {
    for (const Call *after = asked + 1; after != &calls.back() + 1; ++after) {
        if (after->service == Service::GetIdentity || after->service == Service::AllocScratch ||
            after->service == Service::FreeScratch)
            continue;
        return after->service == Service::OpenCopies || after->service == Service::FindNext;
    }
    return false;
}

// Whether an identity is asked just before an emptied directory is removed:
// the calls after it, other identities aside, look at the directory's entry
// (a link there stays), clear the directory's word, let the held directory go
// and remove it by its name (the text without its final separator).
bool IsBeforeRemoval(const std::vector<Call> &calls, const Call *asked) {
    const Call *after = asked + 1;
    while (after != &calls.back() + 1 && after->service == Service::GetIdentity) ++after;
    if (after + 3 > &calls.back()) return false;
    const Call &look = *after, &clear = *(after + 1), &release = *(after + 2), &removal = *(after + 3);
    return look.service == Service::GetAttributes && look.first == removal.first &&
           clear.service == Service::SetAttributes && release.service == Service::ReleaseDirectory &&
           removal.service == Service::RemoveDirectory && removal.first + "\\" == clear.first;
}

// The result a failure calls for, when it can be told from the clean run's
// record; -1 when only its consequences can be checked (scratch memory).
// `ahead`: a copy (not a move) with more than one job, whose files may be made ahead.
int ExpectedResult(const std::vector<Call> &clean, Service service, int k, int32_t cleanResult, bool ahead) {
    const Call *failed = NthCall(clean, service, k);
    switch (service) {
    case Service::CopyFile:      // the file's copy fails after its rename, if any, failed
    case Service::CopyFileWithAttributes:
    case Service::CopyPrepared:
    case Service::GetFileFacts:  // a copy that cannot be checked keeps its source
    case Service::GetFullPath:   // a recursive move cannot tell whether it starts at a root
    case Service::DeleteFile:    // a moved file's source that stays: the file is not moved
    case Service::HoldDirectory: // a directory that exists but cannot be held is not worked in
    case Service::FromCodePage:  // an argument that cannot be read: nothing is done
        return 0;
    // A listing that cannot be read is work not done, and says 0, except in
    // the clean-up's emptiness test, where it only keeps the directory. (Such a
    // failure used to be taken for an empty listing, and the call said 1 with
    // the directory's files missing from the target.)
    // A pattern without wildcards is the probe for a target directory, which is
    // then made, or found to exist when that fails.
    case Service::FindFirst:
    case Service::FindFirstNames:
        if (failed->first.find('*') == std::string::npos) return cleanResult;
        return IsEmptinessTest(clean, failed) ? cleanResult : 0;
    case Service::FindNext:
        return IsEmptinessTest(clean, ListingOf(clean, failed)) ? cleanResult : 0;
    // No step is taken that is safe only for two different files; but a file
    // just written whose identity is unknown is only not remembered (met
    // again, it is unknown, and so never replaced).
    // An emptied directory whose identity or its target's is unknown only stays.
    case Service::GetIdentity:
        return IsJustWritten(clean, failed) || IsBeforeRemoval(clean, failed) ||
                       (ahead && IsAheadCheck(clean, failed))
                   ? cleanResult
                   : 0;
    case Service::CreateDirectory: {
        // A directory that files or directories were put into.
        const std::string below = failed->first + "\\";
        for (const Call &call : clean)
            if (Writes(call.service) && call.result != 0 &&
                call.second.compare(0, below.size(), below) == 0)
                return 0;
        return cleanResult;
    }
    case Service::AllocScratch:
        return -1;
    // A pool that cannot be had, or a copy it does not take, is a copy made in order.
    default:  // listings that end early, attributes, renames with a fallback, deletions, removals, the pool
        return cleanResult;
    }
}

// Directories of a listing that hold no file at any depth.
std::set<std::string> EmptyBranches(const std::set<std::string> &shape) {
    std::set<std::string> empty;
    for (const std::string &entry : shape) {
        if (entry.back() != '/') continue;
        bool holdsFile = false;
        for (const std::string &other : shape)
            if (other.back() != '/' && other.compare(0, entry.size(), entry) == 0) holdsFile = true;
        if (!holdsFile) empty.insert(entry);
    }
    return empty;
}

TEST(FileCopyFaults, EveryFailurePointKeepsTheData) {
  int totalRuns = 0;
  for (const uint32_t jobs : {1u, 4u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    for (const Operation &op : OPERATIONS) {
        SCOPED_TRACE(op.title);
        const Outcome clean = RunOnce(op, jobs, "FileCopyFaults", Service::FindFirst, 0);
        ASSERT_EQ(1, clean.result) << JoinTree(clean.tree);
        ASSERT_EQ(0, clean.openListings);
        ASSERT_EQ(0, clean.liveScratch);
        ASSERT_EQ(0, clean.heldDirectories);

        std::map<std::string, std::string> original;  // bytes -> source path
        for (const std::string &line : op.before) {
            TreeLine entry = ParseTreeLine(line);
            if (!entry.directory && entry.path.compare(0, 4, "src/") == 0) original[entry.bytes] = entry.path;
        }
        const std::map<std::string, std::string> moved = FilesByBytes(clean.tree);
        const std::set<std::string> cleanShape = Shape(clean.tree);

        int runs = 0;
        for (Service service : FAILING) {
            if (op.acrossVolumes && service == Service::MoveFile) continue;  // refused in every run
            int count = 0;
            for (const Call &call : clean.calls) count += call.service == service;
            for (int k = 1; k <= count; ++k) {
                ++runs;
                const Outcome run = RunOnce(op, jobs, "FileCopyFaults", service, k);
                const std::string where = std::string(ServiceName(service)) + " call " + std::to_string(k) +
                                          " (" + NthCall(clean.calls, service, k)->first + ")";
                EXPECT_EQ(0, run.openListings) << where;
                EXPECT_EQ(0, run.liveScratch) << where;
                EXPECT_EQ(0, run.heldDirectories) << where;

                // Up to the failure, the run is the clean run.
                size_t failedAt = 0;
                while (failedAt < run.calls.size() && !run.calls[failedAt].injected) ++failedAt;
                ASSERT_LT(failedAt, run.calls.size()) << where << ": the failure was not reached";
                for (size_t i = 0; i < failedAt; ++i)
                    ASSERT_TRUE(run.calls[i].service == clean.calls[i].service &&
                                run.calls[i].first == clean.calls[i].first)
                        << where << ": runs part at call " << i;

                // Every source file's bytes are at its source or where the clean run put them.
                const std::map<std::string, std::string> after = FilesByBytes(run.tree);
                for (const auto &file : original) {
                    auto found = after.find(file.first);
                    bool kept = found != after.end() &&
                                (found->second == file.second || found->second == moved.at(file.first));
                    EXPECT_TRUE(kept) << where << ": lost " << file.second << "\n" << JoinTree(run.tree);
                }
                // A source goes only right after its copy succeeded and was found to be
                // a plain file of the source's size, with the source itself unchanged.
                for (size_t i = 0; i < run.calls.size(); ++i) {
                    if (run.calls[i].service != Service::DeleteFile) continue;
                    const std::string &deleted = run.calls[i].first;
                    std::vector<const Call *> before;  // the calls before, scratch memory aside, nearest first
                    for (size_t j = i; j > 0 && before.size() < 3; --j)
                        if (run.calls[j - 1].service != Service::AllocScratch &&
                            run.calls[j - 1].service != Service::FreeScratch)
                            before.push_back(&run.calls[j - 1]);
                    ASSERT_EQ(3u, before.size()) << where;
                    const Call &source = *before[0], &copied = *before[1], &copy = *before[2];
                    EXPECT_TRUE(source.service == Service::GetFileFacts && source.result != 0 &&
                                source.first == deleted && copied.service == Service::GetFileFacts &&
                                copied.result != 0 && copied.first == copy.second &&
                                copied.number == source.number && copy.service == Service::CopyFile &&
                                copy.result != 0 && copy.first == deleted)
                        << where << ": deleted " << deleted << " without its checked copy";
                }

                int expected = ExpectedResult(clean.calls, service, k, clean.result,
                                              jobs > 1 && (op.flags & FILECOPY_MOVE) == 0);
                // A 1 comes with no cause, a 0 with one; a call that stops at the failure itself
                // reports the cause the system gave it (the entries decide a conversion's own;
                // a directory not made, or memory not had, is met later as whatever follows from it).
                if (run.result != 0) {
                    EXPECT_EQ(kelvane::CAUSE_NONE, run.cause) << where;
                } else if (service == Service::FromCodePage) {
                    EXPECT_EQ(kelvane::CAUSE_NO_UNICODE_TRANSLATION, run.cause) << where;
                } else if (expected == 0 && service != Service::CreateDirectory) {
                    EXPECT_EQ(INJECTED_CAUSE, run.cause) << where;
                } else {
                    EXPECT_NE(kelvane::CAUSE_NONE, run.cause) << where;
                }
                if (expected >= 0) {
                    EXPECT_EQ(expected, run.result) << where << "\n" << JoinTree(run.tree);
                } else {
                    // Scratch memory: a success must have done the clean run's work (an empty
                    // directory whose creation failed aside, which then stays at its source in a
                    // move, with the directories above it); a failure must have left some undone.
                    const std::set<std::string> shape = Shape(run.tree);
                    std::set<std::string> missing, extra;
                    for (const std::string &e : cleanShape)
                        if (!shape.count(e)) missing.insert(e);
                    for (const std::string &e : shape)
                        if (!cleanShape.count(e)) extra.insert(e);
                    if (run.result == 1) {
                        const std::set<std::string> empty = EmptyBranches(cleanShape);
                        for (const std::string &e : missing)
                            EXPECT_TRUE(empty.count(e)) << where << ": reported success without " << e;
                        const std::set<std::string> emptyNow = EmptyBranches(shape);
                        for (const std::string &e : extra)
                            EXPECT_TRUE(emptyNow.count(e))
                                << where << ": reported success with " << e;
                    } else {
                        EXPECT_EQ(0, run.result) << where;
                        EXPECT_FALSE(missing.empty() && extra.empty()) << where << ": failed with all work done";
                    }
                }
            }
        }
        totalRuns += runs;
        std::cout << "[ faults   ] jobs " << jobs << ", " << op.title << ": " << clean.calls.size()
                  << " calls in the clean run, " << runs << " failure points, one run each\n";
    }
  }
    std::cout << "[ faults   ] " << totalRuns << " failure points in all, one run each\n";
}

}  // namespace
