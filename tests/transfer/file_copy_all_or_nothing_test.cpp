// file_copy_all_or_nothing_test.cpp -- an all-or-nothing FileCopy with each platform call made to fail in turn
//
// For each operation below: one clean run is recorded; then, for every
// service and every k up to that service's count in the clean run, the
// operation runs again on a fresh tree with the k-th call of the service
// failing. A run that returns 0 must leave the tree exactly as it was before
// (every entry, every file's bytes, attribute word and last-write time, no
// entry of the temporary-name form); one that returns 1 must hold the clean
// run's files. Every run must close its listings, release its scratch memory
// and let its directories go. An operation marked across volumes has every
// rename refused in all its runs, so that each file takes the copy-and-delete way.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "kelvane.h"
#include "support/platform_double.h"
#include "support/scratch.h"
#include "transfer/snapshot.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::Argument;
using kelvane::testing::BuildTree;
using kelvane::testing::CanFail;
using kelvane::testing::CurrentDirectory;
using kelvane::testing::JoinTree;
using kelvane::testing::PlatformDouble;
using kelvane::testing::SERVICE_COUNT;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Service;
using kelvane::testing::ServiceName;
using kelvane::testing::SetAge;
using kelvane::testing::Snapshot;
using kelvane::testing::TemporaryNames;
using kelvane::testing::TREE;
using kelvane::testing::With;

const uint32_t WHOLE = FILECOPY_ALL_OR_NOTHING;

struct Operation {
    const char *title;
    std::vector<std::string> before;
    const char *source;  // "%" is the scratch directory
    const char *target;
    uint32_t flags;
    bool acrossVolumes = false;
};

// Targets replaced at two levels, read-only and hidden among them, with times of their own.
const std::vector<std::string> REPLACED = With(TREE, {"src/a.txt=alpha @3", "dst/a.txt=old-a @23", "dst/sub/d.txt=old-d @1"});

const Operation OPERATIONS[] = {
    {"recursive copy into a new tree", TREE, "%\\src\\", "%\\dst\\", WHOLE | FILECOPY_RECURSE},
    {"recursive copy replacing files", REPLACED, "%\\src\\", "%\\dst\\",
     WHOLE | FILECOPY_OVERWRITE | FILECOPY_RECURSE},
    {"recursive move file by file, replacing files, emptied tree removed", REPLACED, "%\\src\\*.*", "%\\dst\\",
     WHOLE | FILECOPY_MOVE | FILECOPY_OVERWRITE | FILECOPY_RECURSE},
    {"whole-directory move", With(TREE, {"src/ @12"}), "%\\src\\", "%\\new\\app\\",
     WHOLE | FILECOPY_MOVE | FILECOPY_RECURSE},
    {"recursive copy replacing only older files", REPLACED, "%\\src\\", "%\\dst\\",
     WHOLE | FILECOPY_IF_NEWER | FILECOPY_RECURSE},
    {"recursive move keeping existing files", REPLACED, "%\\src\\*.txt", "%\\dst\\",
     WHOLE | FILECOPY_SKIP_EXISTING | FILECOPY_MOVE | FILECOPY_RECURSE},
    {"recursive move across volumes", TREE, "%\\src\\", "%\\dst\\", WHOLE | FILECOPY_MOVE | FILECOPY_RECURSE, true},
};

std::vector<Service> FailingServices() {
    std::vector<Service> failing;
    for (int i = 0; i < SERVICE_COUNT; ++i)
        if (CanFail(static_cast<Service>(i))) failing.push_back(static_cast<Service>(i));
    return failing;
}
const std::vector<Service> FAILING = FailingServices();

struct Outcome {
    int32_t result;
    uint32_t cause;
    std::vector<kelvane::testing::Call> calls;
    std::vector<std::string> before, after;
    int openListings, liveScratch, heldDirectories;
};

Outcome RunOnce(const Operation &op, Service failing, int k) {
    ScratchDirectory root("FileCopyAllOrNothing");
    BuildTree(root, op.before);
    // The source files newer than the targets they meet, so that an if-newer call replaces them.
    for (const char *name : {"dst/a.txt", "dst/sub/d.txt", "src/a.txt", "src/sub/d.txt"})
        if (std::filesystem::exists(root.HostPath(name))) SetAge(root, name, name[0] == 's' ? 100 : 0);
    Outcome run;
    run.before = Snapshot(root);
    const std::string source = Argument(root, op.source), target = Argument(root, op.target);
    {
        CurrentDirectory inside(root.HostPath());
        PlatformDouble platform;
        if (op.acrossVolumes) platform.FailFrom(Service::MoveFile, 1);
        if (k != 0) platform.FailAt(failing, k);
        run.result = FileCopy(source.c_str(), target.c_str(), op.flags);
        run.cause = FileCopyLastError();
        run.calls = platform.Calls();
        run.openListings = platform.OpenListings();
        run.liveScratch = platform.LiveScratchBlocks();
        run.heldDirectories = platform.HeldDirectories();
    }
    run.after = Snapshot(root);
    return run;
}

// The files of a snapshot as path and bytes, with neither words, times, directories nor temporary names.
std::set<std::string> Files(const std::vector<std::string> &snapshot) {
    std::set<std::string> files;
    for (const std::string &line : snapshot) {
        const size_t word = line.rfind(" @");
        if (line.find('=') == std::string::npos || line.find(KELVANE_TEMPORARY_PREFIX) != std::string::npos) continue;
        files.insert(line.substr(0, word));
    }
    return files;
}

TEST(FileCopyAllOrNothing, EveryFailurePointLeavesTheTreeAsItWas) {
    int totalRuns = 0;
    for (const Operation &op : OPERATIONS) {
        SCOPED_TRACE(op.title);
        const Outcome clean = RunOnce(op, Service::FindFirst, 0);
        ASSERT_EQ(1, clean.result) << JoinTree(clean.after);
        ASSERT_EQ("", JoinTree(TemporaryNames(clean.after)));
        ASSERT_NE(JoinTree(clean.before), JoinTree(clean.after));
        int runs = 0, undone = 0;
        for (Service service : FAILING) {
            if (op.acrossVolumes && service == Service::MoveFile) continue;  // refused in every run
            int count = 0;
            for (const auto &call : clean.calls) count += call.service == service;
            for (int k = 1; k <= count; ++k) {
                ++runs;
                const Outcome run = RunOnce(op, service, k);
                const std::string where = std::string(ServiceName(service)) + " call " + std::to_string(k);
                EXPECT_EQ(0, run.openListings) << where;
                EXPECT_EQ(0, run.liveScratch) << where;
                EXPECT_EQ(0, run.heldDirectories) << where;
                if (run.result == 0) {
                    ++undone;
                    EXPECT_NE(kelvane::CAUSE_NONE, run.cause) << where;
                    EXPECT_EQ(JoinTree(run.before), JoinTree(run.after)) << where;
                    continue;
                }
                // A failure the call goes on from: as many files, each where the clean run put
                // it or still where it was (a subdirectory a move passes over). A kept-aside
                // file whose deletion at the end failed may stay, under its temporary name.
                EXPECT_EQ(1, run.result) << where;
                EXPECT_EQ(kelvane::CAUSE_NONE, run.cause) << where;
                const std::set<std::string> files = Files(run.after), cleanFiles = Files(clean.after),
                                            beforeFiles = Files(run.before);
                std::set<std::string> bytes;
                for (const std::string &file : files) {
                    EXPECT_TRUE(cleanFiles.count(file) != 0 || beforeFiles.count(file) != 0) << where << ": " << file;
                    bytes.insert(file.substr(file.find('=')));
                }
                for (const std::string &file : cleanFiles)
                    EXPECT_EQ(1u, bytes.count(file.substr(file.find('=')))) << where << ": lost " << file;
                if (service != Service::DeleteFile && service != Service::SetAttributes) {
                    EXPECT_EQ("", JoinTree(TemporaryNames(run.after))) << where;
                }
            }
        }
        EXPECT_LT(0, undone);
        totalRuns += runs;
        std::cout << "[ undo     ] " << op.title << ": " << clean.calls.size() << " calls in the clean run, " << runs
                  << " failure points, " << undone << " undone\n";
    }
    std::cout << "[ undo     ] " << totalRuns << " failure points in all, one run each\n";
}

}  // namespace
