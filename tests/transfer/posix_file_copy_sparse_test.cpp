// posix_file_copy_sparse_test.cpp -- files with holes are copied with their holes: the copy takes no more room than its data
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "kelvane.h"
#include "platform/platform.h"
#include "support/scratch.h"

namespace {

using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

const off_t SIZE = 64 << 20;

struct Case {
    const char *title;
    std::vector<std::pair<off_t, size_t>> data;  // where the source holds data, and how much
    uint32_t flags;
    bool oldTarget;  // a target to replace
};

const Case CASES[] = {
    {"data at the start, in the middle and at the end", {{0, 4096}, {SIZE / 2, 2048}, {SIZE - 3000, 3000}}, 0, false},
    {"a hole first, data in the middle only, replacing a target", {{SIZE / 4 + 1, 5000}}, FILECOPY_OVERWRITE, true},
    {"holes only", {}, 0, false},
    {"moved across volumes: copied, then deleted", {{4096, 4096}, {SIZE - 1, 1}}, FILECOPY_MOVE, false},
};

struct stat StatOf(const std::string &path) {
    struct stat st = {};
    EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
    return st;
}

std::string ReadAll(const std::string &path) {
    std::string bytes(static_cast<size_t>(SIZE), '\x7f');
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    size_t got = 0;
    for (ssize_t n; got < bytes.size() && (n = read(fd, &bytes[got], bytes.size() - got)) > 0;) got += static_cast<size_t>(n);
    close(fd);
    bytes.resize(got);
    return bytes;
}

// Whether the file system at `path`'s directory tells a hole from data: a file of
// one hole reports its first hole at 0. One that does not (FUSE without lseek)
// cannot give the copy its holes.
bool ShowsHoles(const std::string &path) {
    const std::string probe = path + ".probe";
    int fd = open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool shows = ftruncate(fd, 1 << 20) == 0 && lseek(fd, 0, SEEK_HOLE) == 0;
    close(fd);
    unlink(probe.c_str());
    return shows;
}

TEST(FileCopySparse, HolesStayHoles) {
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.title);
        ScratchDirectory root;
        // The source on the shared-memory file system, which keeps holes too, for the move across volumes.
        const bool across = (c.flags & FILECOPY_MOVE) != 0;
        // Named for this process, so that runs on other scratch roots at the same time keep apart.
        const std::string shared = "/dev/shm/kelvane-sparse-test-" + std::to_string(getpid());
        std::string sourceDirectory = across ? shared : root.HostPath("src").string();
        mkdir(sourceDirectory.c_str(), 0777);
        mkdir(root.HostPath("dst").c_str(), 0777);
        const std::string source = sourceDirectory + "/big.bin", copy = root.HostPath("dst/big.bin").string();
        int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string written(static_cast<size_t>(SIZE), '\0');
        for (const auto &region : c.data) {
            std::string bytes(region.second, '\0');
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(1 + (region.first + i) % 251);
            ASSERT_EQ(static_cast<ssize_t>(bytes.size()), pwrite(fd, bytes.data(), bytes.size(), region.first));
            written.replace(static_cast<size_t>(region.first), bytes.size(), bytes);
        }
        ASSERT_EQ(0, ftruncate(fd, SIZE));
        close(fd);
        if (c.oldTarget) WriteTextFile(root.HostPath("dst/big.bin"), "old");
        const struct stat original = StatOf(source);
        if (original.st_blocks * 512 >= SIZE) GTEST_SKIP() << "this file system keeps no holes";
        if (!ShowsHoles(copy)) GTEST_SKIP() << "the target's file system does not say where a file's holes are";

        std::string from = across ? shared + "/big.bin" : root.LibraryPath("src/big.bin");
        EXPECT_EQ(1, FileCopy(from.c_str(), root.LibraryPath("dst/").c_str(), c.flags));
        const struct stat made = StatOf(copy);
        EXPECT_EQ(SIZE, made.st_size);
        EXPECT_TRUE(ReadAll(copy) == written) << "the copy's bytes differ";
        // The data rounded up to whole blocks, and some room for the file system's own bookkeeping.
        EXPECT_LE(made.st_blocks * 512, original.st_blocks * 512 + 64 * 1024)
            << "source " << original.st_blocks * 512 << " bytes allocated, copy " << made.st_blocks * 512;
        if (across) {
            EXPECT_NE(0, access(source.c_str(), F_OK)) << "the moved source stays";
            unlink(source.c_str());
            rmdir(sourceDirectory.c_str());
        }
    }
}

// An ordinary file has no holes to find: it is copied whole, as one piece.
TEST(FileCopySparse, OrdinaryFilesAreCopiedWhole) {
    ScratchDirectory root;
    std::string bytes(3 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 4099);
    mkdir(root.HostPath("src").c_str(), 0777);
    WriteTextFile(root.HostPath("src/plain.bin"), bytes);
    EXPECT_EQ(1, FileCopy(root.LibraryPath("src/plain.bin").c_str(), root.LibraryPath("dst/").c_str(), 0));
    const struct stat made = StatOf(root.HostPath("dst/plain.bin").string());
    EXPECT_EQ(static_cast<off_t>(bytes.size()), made.st_size);
    EXPECT_GE(made.st_blocks * 512, made.st_size);
    EXPECT_TRUE(ReadAll(root.HostPath("dst/plain.bin").string()) == bytes);
}

}  // namespace
