// file_copy_safety_test.cpp -- FileCopy where the platform fails, identities decide or a root is met, through the double
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/native.h"
#include "support/platform_double.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::FileIdentity;
using kelvane::testing::Argument;
using kelvane::testing::BuildTree;
using kelvane::testing::CurrentDirectory;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::OnThisPlatform;
using kelvane::testing::ParseTreeLine;
using kelvane::testing::PlatformDouble;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Service;
using kelvane::testing::TreeLine;

const uint32_t MOVE = FILECOPY_MOVE, OVERWRITE = FILECOPY_OVERWRITE, RECURSE = FILECOPY_RECURSE;

// Whether a path the library asks about ends in `tail` ("\" separators).
bool EndsWith(const std::string &path, const std::string &tail) {
    return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
}

// The identity of an entry below the scratch directory, asked of the platform itself.
FileIdentity IdentityOf(const ScratchDirectory &root, const std::string &relative) {
    FileIdentity identity = {0, 0, 0};
    kelvane::native::GetIdentity(root.LibraryPath(relative).c_str(), &identity);
    return identity;
}

struct Case {
    const char *title;
    std::vector<std::string> before;
    const char *source;  // "%" is the scratch directory
    const char *target;
    uint32_t flags;
    std::function<void(PlatformDouble &, const ScratchDirectory &)> arrange;
    int32_t result;
    std::vector<std::string> after;
};

void RunCases(const char *suite, const std::vector<Case> &cases) {
    int index = 0;
    for (const Case &c : cases) {
        ScratchDirectory root(std::string(suite) + "." + std::to_string(index++));
        BuildTree(root, c.before);
        const std::string source = Argument(root, c.source), target = Argument(root, c.target);
        int32_t result;
        {
            CurrentDirectory inside(root.HostPath());
            PlatformDouble platform;
            c.arrange(platform, root);
            result = FileCopy(source.c_str(), target.c_str(), c.flags);
            EXPECT_EQ(0, platform.OpenListings()) << c.title;
            EXPECT_EQ(0, platform.LiveScratchBlocks()) << c.title;
        }
        EXPECT_EQ(c.result, result) << c.title;
        EXPECT_EQ(JoinTree(OnThisPlatform(c.after)), JoinTree(ListTree(root))) << c.title;
    }
}

void Fail(PlatformDouble &platform, Service service, int k) { platform.FailAt(service, k); }

// A listing that cannot be read is work not done: 0. A missing directory is
// no work: 1. In a move's clean-up it only keeps the directory. Which listing
// is the k-th: a plain copy's file loop and every descent list names only; a
// move's file loop lists whole words; the probe for a target directory is a
// whole listing of its path.
TEST(FileCopySafety, AListingThatCannotBeReadFailsTheCall) {
    const std::vector<std::string> tree = {"src/a.txt=alpha", "src/sub/d.txt=delta"};
    RunCases("FileCopySafety.Listing", {
        {"an unreadable source: nothing copied, 0", tree, "%\\src\\*.txt", "%\\dst\\", 0,
         [](PlatformDouble &p, const ScratchDirectory &) { Fail(p, Service::FindFirstNames, 1); }, 0,
         {"src/a.txt=alpha", "src/sub/d.txt=delta", "dst/"}},
        {"an unreadable source of a move: nothing moved, nothing removed, 0", tree, "%\\src\\*.txt", "%\\dst\\", MOVE,
         [](PlatformDouble &p, const ScratchDirectory &) { Fail(p, Service::FindFirst, 2); }, 0,
         {"src/a.txt=alpha", "src/sub/d.txt=delta", "dst/"}},
        {"the descent cannot list the source: 0, the files of the top copied", tree, "%\\src\\*.txt", "%\\dst\\",
         RECURSE, [](PlatformDouble &p, const ScratchDirectory &) { Fail(p, Service::FindFirstNames, 2); }, 0,
         {"src/a.txt=alpha", "src/sub/d.txt=delta", "dst/a.txt=alpha"}},
        {"an unreadable subdirectory: 0, its files missing", tree, "%\\src\\*.txt", "%\\dst\\", RECURSE,
         [](PlatformDouble &p, const ScratchDirectory &) { Fail(p, Service::FindFirstNames, 3); }, 0,
         {"src/a.txt=alpha", "src/sub/d.txt=delta", "dst/a.txt=alpha", "dst/sub/"}},
        {"a listing that fails on its way: 0 after the first file", {"src/a.txt=alpha"}, "%\\src\\*.txt",
         "%\\dst\\", OVERWRITE, [](PlatformDouble &p, const ScratchDirectory &) { p.FailFrom(Service::FindNext, 1); },
         0, {"src/a.txt=alpha", "dst/a.txt=alpha"}},
        {"a move's emptiness test that cannot list: the directory stays, 1", {"src/only/a.txt=alpha"},
         "%\\src\\only\\*", "%\\dst\\", MOVE,
         [](PlatformDouble &p, const ScratchDirectory &) { Fail(p, Service::FindFirstNames, 1); }, 1,
         {"src/only/", "dst/a.txt=alpha"}},
        {"a move's emptiness test failing on its way: the directory stays, 1", {"src/only/a.txt=alpha"},
         "%\\src\\only\\*.txt", "%\\dst\\", MOVE,
         // The file loop's listing ends at its first FindNext; the clean-up's delivers "." and then ".." by its first.
         [](PlatformDouble &p, const ScratchDirectory &) { Fail(p, Service::FindNext, 3); }, 1, {"src/only/", "dst/a.txt=alpha"}},
        {"a missing source directory is no failure: 1", tree, "%\\none\\*.txt", "%\\dst\\", MOVE | RECURSE,
         [](PlatformDouble &, const ScratchDirectory &) {}, 1, {"src/a.txt=alpha", "src/sub/d.txt=delta", "dst/"}},
    });
}

// Where an identity cannot be had and the step is safe only for two
// different files, the step is not taken.
TEST(FileCopySafety, AnUnknownIdentityTakesNoRiskyStep) {
    auto noIdentity = [](PlatformDouble &p, const ScratchDirectory &) { p.FailFrom(Service::GetIdentity, 1); };
    RunCases("FileCopySafety.Identity", {
        {"3: the target would be replaced: refused, nothing changed", {"src/a.txt=alpha @23", "dst/a.txt=old @21"},
         "%\\src\\*", "%\\dst\\", MOVE | OVERWRITE, noIdentity, 0, {"src/a.txt=alpha @23", "dst/a.txt=old @21"}},
        {"2: the same for a copy", {"src/a.txt=alpha @23", "dst/a.txt=old"}, "%\\src\\*", "%\\dst\\", OVERWRITE,
         noIdentity, 0, {"src/a.txt=alpha @23", "dst/a.txt=old"}},
        {"2: no existing target: copied, 1", {"src/a.txt=alpha @3", "src/b.txt=bravo"}, "%\\src\\*", "%\\dst\\",
         OVERWRITE, noIdentity, 1, {"src/a.txt=alpha @3", "src/b.txt=bravo", "dst/a.txt=alpha @23", "dst/b.txt=bravo"}},
        {"4: the descent cannot tell its target: 0 before entering", {"src/a.txt=alpha", "src/sub/d.txt=delta"},
         "%\\src\\", "%\\dst\\", RECURSE, noIdentity, 0, {"src/a.txt=alpha", "src/sub/d.txt=delta", "dst/a.txt=alpha"}},
        {"4: a subdirectory without an identity: 0", {"src/a.txt=alpha", "src/sub/d.txt=delta"}, "%\\src\\",
         "%\\dst\\", RECURSE, [](PlatformDouble &p, const ScratchDirectory &) { p.FailAt(Service::GetIdentity, 2); },
         0, {"src/a.txt=alpha", "src/sub/d.txt=delta", "dst/a.txt=alpha"}},
        {"5: a recursive move that cannot tell a root: 0, nothing made", {"src/a.txt=alpha", "src/sub/d.txt=delta"},
         "%\\src\\", "%\\dst\\", MOVE | RECURSE, noIdentity, 0, {"src/a.txt=alpha", "src/sub/d.txt=delta"}},
    });
}

// A recursive move from the root of a drive, a volume or a share fails
// before anything changes; the double makes a scratch directory one.
TEST(FileCopySafety, ARecursiveMoveNeverStartsAtARoot) {
    const std::vector<std::string> tree = {"src/a.tmp=alpha", "src/keep/", "src/sub/b.tmp=bravo", "dst/"};
    // src\.. is src itself, as "/" is its own parent.
    auto ownParent = [](PlatformDouble &p, const ScratchDirectory &root) {
        const FileIdentity source = IdentityOf(root, "src");
        p.RewriteIdentity([source](const std::string &path, FileIdentity &identity) {
            if (EndsWith(path, "src\\..")) identity = source;
        });
    };
    // src is another volume than its parent, as at a mount point.
    auto mounted = [](PlatformDouble &p, const ScratchDirectory &) {
        p.RewriteIdentity([](const std::string &path, FileIdentity &identity) {
            if (!EndsWith(path, "..") && (EndsWith(path, "src") || path.find("src\\") != std::string::npos))
                identity.volume ^= 0x5a5a;
        });
    };
    std::vector<Case> cases;
    using Arrange = std::function<void(PlatformDouble &, const ScratchDirectory &)>;
    for (const Arrange &arrange : {Arrange(ownParent), Arrange(mounted)}) {
        for (const char *source : {"%\\src\\*.tmp", "%\\src\\", "%\\src\\sub\\..\\*.tmp"})
            for (uint32_t flags : {MOVE | RECURSE, MOVE | OVERWRITE | RECURSE})
                cases.push_back({"a root: 0, nothing changed", tree, source, "%\\dst\\", flags, arrange, 0, tree});
    }
    // The case runs in the scratch directory, which the double makes a root.
    cases.push_back({"an empty directory part at a root: 0", tree, "*.tmp", "%\\dst\\", MOVE | RECURSE,
                     [](PlatformDouble &p, const ScratchDirectory &root) {
                         const FileIdentity here = IdentityOf(root, "");
                         p.RewriteIdentity([here](const std::string &path, FileIdentity &identity) {
                             if (EndsWith(path, "\\..")) identity = here;
                         });
                     },
                     0, tree});
    cases.push_back({"a move that is no root's: as ever", tree, "%\\src\\*.tmp",
                     "%\\dst\\", MOVE | RECURSE, [](PlatformDouble &, const ScratchDirectory &) {}, 1,
                     {"dst/a.tmp=alpha", "dst/sub/b.tmp=bravo", "dst/keep/"}});
    cases.push_back({"a flat move is not a tree's: the root test is not made", tree, "%\\src\\*.tmp", "%\\dst\\",
                     MOVE, ownParent, 1, {"src/keep/", "src/sub/b.tmp=bravo", "dst/a.tmp=alpha"}});
    RunCases("FileCopySafety.Root", cases);
}

// A move never descends into a file system mounted below its source: the
// double puts src\mnt on another volume. A copy still enters it.
TEST(FileCopySafety, AMoveDoesNotDescendIntoAnotherVolume) {
    const std::vector<std::string> tree = {"src/a.txt=alpha", "src/mnt/m.txt=mounted", "src/mnt/deep/n.txt=nested",
                                           "src/sub/d.txt=delta"};
    auto mounted = [](PlatformDouble &p, const ScratchDirectory &) {
        p.RewriteIdentity([](const std::string &path, FileIdentity &identity) {
            if (path.find("mnt") != std::string::npos) identity.volume ^= 0x5a5a;
        });
    };
    RunCases("FileCopySafety.Volume", {
        {"5: the mounted directory stays, and so its parent", tree, "%\\src\\*.txt", "%\\dst\\", MOVE | RECURSE,
         mounted, 1, {"src/mnt/m.txt=mounted", "src/mnt/deep/n.txt=nested", "dst/a.txt=alpha", "dst/sub/d.txt=delta"}},
        {"7: the same, merging into an existing target", kelvane::testing::With(tree, {"dst/a.txt=old"}), "%\\src\\",
         "%\\dst\\", MOVE | OVERWRITE | RECURSE, mounted, 1,
         {"src/mnt/m.txt=mounted", "src/mnt/deep/n.txt=nested", "dst/a.txt=alpha", "dst/sub/d.txt=delta"}},
        {"4: a copy enters it", tree, "%\\src\\*.txt", "%\\dst\\", RECURSE, mounted, 1,
         kelvane::testing::With(tree, {"dst/a.txt=alpha", "dst/mnt/m.txt=mounted", "dst/mnt/deep/n.txt=nested",
                                       "dst/sub/d.txt=delta"})},
    });
}

// A failed removal of an emptied directory gives it back its word.
TEST(FileCopySafety, AFailedRemovalRestoresTheDirectory) {
    RunCases("FileCopySafety.Removal", {
        {"1: a hidden, emptied directory that cannot be removed stays hidden", {"src/hid/a.txt=alpha", "src/hid/ @12"},
         "%\\src\\hid\\*.txt", "%\\dst\\", MOVE,
         [](PlatformDouble &p, const ScratchDirectory &) { p.FailFrom(Service::RemoveDirectory, 1); }, 1,
         {"src/hid/ @12", "dst/a.txt=alpha"}},
        {"5: the same at every level of a tree", {"src/a.txt=alpha", "src/s/ @16", "src/s/b.txt=bravo", "src/ @12", "dst/"},
         "%\\src\\*.txt", "%\\dst\\", MOVE | RECURSE,
         [](PlatformDouble &p, const ScratchDirectory &) { p.FailFrom(Service::RemoveDirectory, 1); }, 1,
         {"src/ @12", "src/s/ @16", "dst/a.txt=alpha", "dst/s/b.txt=bravo"}},
    });
}

// Several source files mapped onto one target name: the first is copied or
// moved, the next one that would replace it fails the call with 0, and no
// file's bytes are lost. The listing's order is the platform's, so the case
// states which files meet, not which comes first.
TEST(FileCopySafety, FilesMappedOntoOneNameNeverReplaceEachOther) {
    struct Collision {
        const char *title;
        std::vector<std::string> sources;  // below src/, with their bytes
        const char *source;
        const char *target;
        const char *collidingName;  // below dst/
    };
    const Collision COLLISIONS[] = {
        {"*.bak over two later segments", {"app.exe.config=config", "app.exe.manifest=manifest"}, "%\\src\\app.*",
         "%\\dst\\*.bak", "app.bak"},
        {"*.*.bak over a third segment", {"app.exe.config=config", "app.exe.manifest=manifest"}, "%\\src\\*.*",
         "%\\dst\\*.*.bak", "app.exe.bak"},
        {"one literal name for three logs", {"a.log=one", "b.log=two", "c.log=three"}, "%\\src\\*.log",
         "%\\dst\\setup.log", "setup.log"},
        {"? keeps only the first character", {"x1.txt=first", "x2.txt=second"}, "%\\src\\*.txt", "%\\dst\\?.txt",
         "x.txt"},
    };
    for (const Collision &c : COLLISIONS) {
        for (uint32_t flags : {OVERWRITE, MOVE | OVERWRITE, OVERWRITE | RECURSE, MOVE | OVERWRITE | RECURSE}) {
            const std::string title = std::string(c.title) + ", flags " + std::to_string(flags);
            ScratchDirectory root;
            std::vector<std::string> lines;
            std::set<std::string> bytes;
            for (const std::string &line : c.sources) {
                lines.push_back("src/" + line);
                bytes.insert(line.substr(line.find('=') + 1));
            }
            BuildTree(root, lines);
            EXPECT_EQ(0, FileCopy(Argument(root, c.source).c_str(), Argument(root, c.target).c_str(), flags)) << title;

            const std::string written = ReadTextFile(root.HostPath(std::string("dst/") + c.collidingName));
            EXPECT_EQ(1u, bytes.count(written)) << title << ": " << written;
            // Every source's bytes are still somewhere; in a move the written one left its source.
            std::multiset<std::string> found;
            for (const std::string &line : ListTree(root)) {
                TreeLine entry = ParseTreeLine(line);
                if (!entry.directory) found.insert(entry.bytes);
            }
            for (const std::string &b : bytes)
                EXPECT_EQ((flags & MOVE) != 0 || b != written ? 1u : 2u, found.count(b)) << title << ": " << b;
        }
    }
}

}  // namespace
