// platform_causes_test.cpp -- why each service failed, as PlatformLastSystemError reads it on every build
#include <errno.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "transfer/tree.h"

namespace kelvane {
namespace testing {
namespace {

// The tree every case starts from.
const std::vector<std::string> TREE = {"dir/", "dir/a=alpha", "dir/b=beta", "full/", "full/c=gamma", "empty/"};

// One failing call: it returns nonzero when the service reported its failure.
struct CauseCase {
    const char *what;
    std::function<bool(const ScratchDirectory &root)> fails;
    uint32_t cause;
};

std::string At(const ScratchDirectory &root, const char *relative) { return root.LibraryPath(relative); }

bool CopyFails(const ScratchDirectory &root, const char *from, const char *to, int failIfExists) {
    return PlatformCopyFile(At(root, from).c_str(), At(root, to).c_str(), failIfExists) == 0;
}

bool MoveFails(const ScratchDirectory &root, const char *from, const char *to, uint32_t mode) {
    return PlatformMoveFile(At(root, from).c_str(), At(root, to).c_str(), mode) == 0;
}

// Whether a listing start reports nothing found (the invalid handle); an open listing is closed.
bool ListingFindsNothing(const ScratchDirectory &root, const char *pattern) {
    FindRecord record;
    FindHandle handle = PlatformFindFirst(At(root, pattern).c_str(), &record);
    if (handle == KELVANE_INVALID_FIND_HANDLE) return true;
    if (handle != KELVANE_FAILED_FIND_HANDLE) PlatformFindClose(handle);
    return false;
}

// Removing a file as a directory: Windows says "the directory name is invalid"; POSIX has no errno
// for it apart from the one of a file on the way, which reads as a path not found.
#ifdef _WIN32
const uint32_t NOT_A_DIRECTORY = CAUSE_DIRECTORY;
#else
const uint32_t NOT_A_DIRECTORY = CAUSE_PATH_NOT_FOUND;
#endif

// A name longer than any file system's component (255).
const std::string LONG_NAME(300, 'n');

TEST(PlatformCauses, EachFailureLeavesItsCause) {
    const CauseCase CASES[] = {
        // An existing target: one code on every build, for copies, moves and new directories alike.
        {"copy onto an existing file", [](const ScratchDirectory &r) { return CopyFails(r, "dir/a", "dir/b", 1); },
         CAUSE_FILE_EXISTS},
        {"move onto an existing file", [](const ScratchDirectory &r) { return MoveFails(r, "dir/a", "dir/b", 0); },
         CAUSE_FILE_EXISTS},
        {"move a directory onto one", [](const ScratchDirectory &r) { return MoveFails(r, "empty", "full", 0); },
         CAUSE_FILE_EXISTS},
        {"directory over an existing one",
         [](const ScratchDirectory &r) { return PlatformCreateDirectory(At(r, "full").c_str()) == 0; },
         CAUSE_FILE_EXISTS},
        // A missing file, and a missing directory on the way to it.
        {"copy of a missing file", [](const ScratchDirectory &r) { return CopyFails(r, "dir/none", "dir/x", 1); },
         CAUSE_FILE_NOT_FOUND},
        {"copy from a missing directory",
         [](const ScratchDirectory &r) { return CopyFails(r, "none/a", "dir/x", 1); }, CAUSE_PATH_NOT_FOUND},
        {"copy into a missing directory",
         [](const ScratchDirectory &r) { return CopyFails(r, "dir/a", "none/a", 1); }, CAUSE_PATH_NOT_FOUND},
        {"copy over into a missing directory",
         [](const ScratchDirectory &r) { return CopyFails(r, "dir/a", "none/a", 0); }, CAUSE_PATH_NOT_FOUND},
        {"move of a missing file", [](const ScratchDirectory &r) { return MoveFails(r, "dir/none", "dir/x", 0); },
         CAUSE_FILE_NOT_FOUND},
        {"move into a missing directory",
         [](const ScratchDirectory &r) { return MoveFails(r, "dir/a", "none/a", 0); }, CAUSE_PATH_NOT_FOUND},
        {"move over into a missing directory",
         [](const ScratchDirectory &r) { return MoveFails(r, "dir/a", "none/a", MOVE_REPLACE_EXISTING); },
         CAUSE_PATH_NOT_FOUND},
        {"directory in a missing one",
         [](const ScratchDirectory &r) { return PlatformCreateDirectory(At(r, "none/sub").c_str()) == 0; },
         CAUSE_PATH_NOT_FOUND},
        {"removal of a missing file",
         [](const ScratchDirectory &r) { return PlatformDeleteFile(At(r, "dir/none").c_str()) == 0; },
         CAUSE_FILE_NOT_FOUND},
        {"removal in a missing directory",
         [](const ScratchDirectory &r) { return PlatformDeleteFile(At(r, "none/a").c_str()) == 0; },
         CAUSE_PATH_NOT_FOUND},
        {"attributes of a missing file",
         [](const ScratchDirectory &r) { return PlatformGetAttributes(At(r, "dir/none").c_str()) == INVALID_ATTRIBUTES; },
         CAUSE_FILE_NOT_FOUND},
        {"attributes in a missing directory",
         [](const ScratchDirectory &r) { return PlatformGetAttributes(At(r, "none/a").c_str()) == INVALID_ATTRIBUTES; },
         CAUSE_PATH_NOT_FOUND},
        {"listing that matches nothing", [](const ScratchDirectory &r) { return ListingFindsNothing(r, "dir/*.none"); },
         CAUSE_FILE_NOT_FOUND},
        {"listing of a missing directory", [](const ScratchDirectory &r) { return ListingFindsNothing(r, "none/*"); },
         CAUSE_PATH_NOT_FOUND},
        // What the layer refuses itself.
        {"copy over a directory", [](const ScratchDirectory &r) { return CopyFails(r, "dir/a", "empty", 0); },
         CAUSE_ACCESS_DENIED},
        {"copy of a directory", [](const ScratchDirectory &r) { return CopyFails(r, "full", "dir/x", 1); },
         CAUSE_ACCESS_DENIED},
        {"copy of a file onto itself", [](const ScratchDirectory &r) { return CopyFails(r, "dir/a", "dir/a", 0); },
         CAUSE_SHARING_VIOLATION},
        {"move over a directory",
         [](const ScratchDirectory &r) { return MoveFails(r, "dir/a", "empty", MOVE_REPLACE_EXISTING); },
         CAUSE_ACCESS_DENIED},
        {"removal of a directory as a file",
         [](const ScratchDirectory &r) { return PlatformDeleteFile(At(r, "empty").c_str()) == 0; },
         CAUSE_ACCESS_DENIED},
        {"removal of a full directory",
         [](const ScratchDirectory &r) { return PlatformRemoveDirectory(At(r, "full").c_str()) == 0; },
         CAUSE_DIR_NOT_EMPTY},
        {"removal of a file as a directory",
         [](const ScratchDirectory &r) { return PlatformRemoveDirectory(At(r, "dir/a").c_str()) == 0; },
         NOT_A_DIRECTORY},
        {"facts of a directory",
         [](const ScratchDirectory &r) {
             FileFacts facts;
             return PlatformGetFileFacts(At(r, "empty").c_str(), &facts) == 0;
         },
         CAUSE_DIRECTORY_NOT_SUPPORTED},
        {"hold of a file",
         [](const ScratchDirectory &r) {
             FileIdentity identity;
             return PlatformHoldDirectory(At(r, "dir/a").c_str(), 1, &identity) == nullptr;
         },
         CAUSE_PATH_NOT_FOUND},
        {"name longer than a component",
         [](const ScratchDirectory &r) { return CopyFails(r, "dir/a", ("dir/" + LONG_NAME).c_str(), 1); },
         CAUSE_FILENAME_EXCED_RANGE},
        {"path longer than any",
         [](const ScratchDirectory &r) {
             std::string path = At(r, "dir");
             while (path.size() < 40000) path += "\\" + std::string(200, 'p');
             return PlatformCreateDirectory(path.c_str()) == 0;
         },
         CAUSE_FILENAME_EXCED_RANGE},
        {"text back that does not fit",
         [](const ScratchDirectory &) {
             char out[4];
             return PlatformToCodePage("longer", out, sizeof out) == 0;
         },
         CAUSE_FILENAME_EXCED_RANGE},
        {"text in that does not fit",
         [](const ScratchDirectory &) {
             char out[4];
             return PlatformFromCodePage("longer", out, sizeof out) == 0;
         },
         CAUSE_FILENAME_EXCED_RANGE},
    };
    for (const CauseCase &c : CASES) {
        SCOPED_TRACE(c.what);
        ScratchDirectory root("PlatformCauses");
        BuildTree(root, TREE);
        errno = 0;
        PlatformSetCallError(CAUSE_NONE);  // the system's last error too, on Windows
        ASSERT_TRUE(c.fails(root));
        EXPECT_EQ(c.cause, PlatformLastSystemError());
        EXPECT_EQ(SortedTree(TREE), ListTree(root)) << "a failed call changed the tree";
    }
}

}  // namespace
}  // namespace testing
}  // namespace kelvane
