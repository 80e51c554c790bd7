// path_text_test.cpp -- the path primitives over tables of cases, their scratch copies, and PathExists on disk
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/platform_double.h"
#include "support/scratch.h"
#include "text/path_text.h"

namespace {

using kelvane::AppendBounded;
using kelvane::CopyBounded;
using kelvane::PLATFORM_PATH_SIZE;
using kelvane::GetDirectoryPart;
using kelvane::GetNamePart;
using kelvane::PathExists;
using kelvane::PathPart;
using kelvane::SplitPath;
using kelvane::TrimSpaces;
using kelvane::testing::Call;
using kelvane::testing::PlatformDouble;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Service;

const char GUARD = '\x7E';

// A buffer of `size` bytes filled with GUARD, and more GUARD bytes after it,
// holding as much of `initial` as fits.
struct Guarded {
    explicit Guarded(size_t size, const std::string &initial = "") : bytes(size + 16, GUARD) {
        if (size == 0) return;
        size_t kept = std::min(initial.size(), size - 1);
        memcpy(bytes.data(), initial.data(), kept);
        bytes[kept] = '\0';
    }
    char *data() { return bytes.data(); }
    // True when no byte from `from` on was written.
    bool UntouchedFrom(size_t from) const {
        for (size_t i = from; i < bytes.size(); ++i)
            if (bytes[i] != GUARD) return false;
        return true;
    }
    std::vector<char> bytes;
};

struct SplitCase {
    std::string path;
    std::string directory;
    std::string name;
};

const SplitCase SPLITS[] = {
    {"C:\\dir\\file.txt", "C:\\dir\\", "file.txt"},
    {"C:\\dir\\sub", "C:\\dir\\", "sub"},
    {"dir\\sub\\", "dir\\sub\\", ""},
    {"C:\\file.txt", "C:\\", "file.txt"},
    {"C:\\", "C:\\", ""},
    {"C:", "C:\\", ""},
    {"C:file.txt", "C:\\", "file.txt"},
    {"C :file", "C:\\", "file"},
    {"file.txt", "", "file.txt"},
    {"", "", ""},
    {"\\file", "\\", "file"},
    {" \\file", "\\", "file"},
    // "/" separates as "\\" does, alone or mixed with it; the directory part ends in "\\".
    {"a/b", "a\\", "b"},
    {"C:/app/src/", "C:/app/src\\", ""},
    {"C:\\app/src\\*.txt", "C:\\app/src\\", "*.txt"},
    {"C:\\app\\data/*.txt", "C:\\app\\data\\", "*.txt"},
    {"C:/a\\b:c/d", "C:/a\\b:c\\", "d"},
    {"C:\\a/b:c", "C:\\a/b:\\", "c"},
    {"/file", "\\", "file"},
    {"\\\\server\\share\\file", "\\\\server\\share\\", "file"},
    {"  C:\\dir  \\file", "C:\\dir\\", "file"},
    {"C:\\dir\\ na me .txt  ", "C:\\dir\\", "na me .txt"},
    {"C:\\a\\b:c:d", "C:\\a\\b:c:\\", "d"},
    {"dir\\\\x", "dir\\\\", "x"},
    // Blanks are the bytes 1 to 32 only; high bytes are ordinary.
    {"\t\r\nC:\x01\\ \xE9x\x7F \x1F", "C:\\", "\xE9x\x7F"},
    {"d\xDC\\\xE9", "d\xDC\\", "\xE9"},
    {":", ":\\", ""},
    {" : ", ":\\", ""},
    {"a:b\\c", "a:b\\", "c"},
};

TEST(GetDirectoryPart, SplitsAtTheLastSeparator) {
    for (const SplitCase &c : SPLITS) {
        Guarded out(c.path.size() + 2, "junk");
        EXPECT_EQ(c.directory.size(), GetDirectoryPart(out.data(), c.path.c_str())) << "path [" << c.path << "]";
        EXPECT_EQ(c.directory, std::string(out.data())) << "path [" << c.path << "]";
        EXPECT_TRUE(out.UntouchedFrom(c.path.size() + 2)) << "wrote past path length + 2 for [" << c.path << "]";
    }
}

TEST(GetNamePart, TakesWhatFollowsTheLastSeparator) {
    for (const SplitCase &c : SPLITS) {
        Guarded out(c.path.size() + 1, "junk");
        EXPECT_EQ(c.name.size(), GetNamePart(out.data(), c.path.c_str())) << "path [" << c.path << "]";
        EXPECT_EQ(c.name, std::string(out.data())) << "path [" << c.path << "]";
        EXPECT_TRUE(out.UntouchedFrom(c.path.size() + 1)) << "wrote past path length + 1 for [" << c.path << "]";
    }
}

TEST(GetDirectoryAndNamePart, NullArguments) {
    char out[8] = "junk";
    EXPECT_EQ(0u, GetDirectoryPart(nullptr, "C:\\a\\b"));
    EXPECT_EQ(0u, GetNamePart(nullptr, "C:\\a\\b"));
    EXPECT_EQ(0u, GetDirectoryPart(out, nullptr));
    EXPECT_STREQ("", out);
    strcpy(out, "junk");
    EXPECT_EQ(0u, GetNamePart(out, nullptr));
    EXPECT_STREQ("", out);
}

// SplitPath tells a part it could not take for want of scratch memory apart
// from a part that is empty, which it reports as such whatever memory it gets.
TEST(SplitPath, ReportsMissingMemoryApartFromAnEmptyPart) {
    const struct {
        const char *path;
        PathPart part;
        int failedAllocation;  // 0: none fails
        bool taken;
        std::string written;
    } cases[] = {
        {"C:\\dir\\f.txt", PathPart::Directory, 0, true, "C:\\dir\\"},
        {"C:\\dir\\f.txt", PathPart::Name, 0, true, "f.txt"},
        {"f.txt", PathPart::Directory, 0, true, ""},
        {"C:\\dir\\ \t", PathPart::Name, 0, true, ""},
        // A part with text and no memory for its copy or for a trimming of it.
        {"C:\\dir\\f.txt", PathPart::Directory, 1, false, ""},
        {"C:\\dir\\f.txt", PathPart::Directory, 2, false, ""},
        {" C :x", PathPart::Directory, 3, false, ""},
        {"C:\\dir\\f.txt", PathPart::Name, 1, false, ""},
        {"C:\\dir\\f.txt", PathPart::Name, 2, false, ""},
        // An empty part stays an empty part when its memory fails.
        {"f.txt", PathPart::Directory, 1, true, ""},
        {"C:\\dir\\ \t", PathPart::Name, 1, true, ""},
        {"C:\\dir\\ \t", PathPart::Name, 2, true, ""},
    };
    for (const auto &c : cases) {
        const std::string label = std::string("[") + c.path + "] allocation " + std::to_string(c.failedAllocation);
        PlatformDouble platform;
        if (c.failedAllocation != 0) platform.FailAt(Service::AllocScratch, c.failedAllocation);
        Guarded out(strlen(c.path) + 2, "junk");
        EXPECT_EQ(c.taken, SplitPath(out.data(), c.path, c.part)) << label;
        EXPECT_EQ(c.written, std::string(out.data())) << label;
        EXPECT_GE(platform.CallCount(Service::AllocScratch), c.failedAllocation) << label;
        EXPECT_EQ(0, platform.LiveScratchBlocks()) << label;
        EXPECT_TRUE(out.UntouchedFrom(strlen(c.path) + 2)) << label;
    }
    char out[8] = "junk";
    EXPECT_FALSE(SplitPath(nullptr, "C:\\a\\b", PathPart::Name));
    EXPECT_FALSE(SplitPath(out, nullptr, PathPart::Directory));
    EXPECT_STREQ("", out);
}

TEST(TrimSpaces, RemovesBlanksAtBothEnds) {
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"  hello  ", "hello"},
        {"\t\r\nx\x01", "x"},
        {"a b", "a b"},
        {"   ", ""},
        {"", ""},
        {"abc\xE9", "abc\xE9"},
        {"\xDC" "abc", "\xDC" "abc"},
        {"\x7F!\x7F", "\x7F!\x7F"},
        {" \x20\x21\x20 ", "\x21"},
        {"x", "x"},
    };
    for (const auto &c : cases) {
        Guarded text(c.text.size() + 1, c.text);
        EXPECT_EQ(text.data(), TrimSpaces(text.data())) << "[" << c.text << "]";
        EXPECT_EQ(c.trimmed, std::string(text.data())) << "[" << c.text << "]";
        EXPECT_TRUE(text.UntouchedFrom(c.text.size() + 1)) << "[" << c.text << "]";
    }
    EXPECT_EQ(nullptr, TrimSpaces(nullptr));
}

TEST(AppendBounded, AppendsWhatFitsAndNeverShortens) {
    const struct {
        const char *text;
        uint32_t capacity;
        std::string result;
    } cases[] = {
        {"defgh", PLATFORM_PATH_SIZE, "abcdefgh"}, {"defgh", 6, "abcde"}, {"defgh", 4, "abc"}, {"defgh", 3, "abc"},
        {"defgh", 1, "abc"},        {"defgh", 0, "abc"},   {nullptr, 10, "abc"}, {"", 10, "abc"},
        {"d", 5, "abcd"},
    };
    for (const auto &c : cases) {
        Guarded out(16, "abc");
        EXPECT_EQ(out.data(), AppendBounded(out.data(), c.text, c.capacity)) << c.capacity;
        EXPECT_EQ(c.result, std::string(out.data())) << (c.text ? c.text : "(null)") << " in " << c.capacity;
        EXPECT_TRUE(out.UntouchedFrom(std::max<size_t>(c.result.size() + 1, 4)))
            << (c.text ? c.text : "(null)") << " in " << c.capacity;
    }
    EXPECT_EQ(nullptr, AppendBounded(nullptr, "x", 10));
}

TEST(CopyBounded, CopiesWhatFitsAndWritesNothingBeyondItsNul) {
    const struct {
        const char *text;
        uint32_t capacity;
        std::string result;
    } cases[] = {
        {"hello", PLATFORM_PATH_SIZE, "hello"}, {"hello", 6, "hello"},     {"hello", 5, "hell"},
        {"hello", 2, "h"},       {"hello", 1, ""},          {"hello", 0, ""},
        {nullptr, 10, ""},       {"C:\\dir\\", 7, "C:\\dir"}, {"", 10, ""},
    };
    for (const auto &c : cases) {
        Guarded out(16, "previous");
        EXPECT_EQ(out.data(), CopyBounded(out.data(), c.text, c.capacity)) << c.capacity;
        EXPECT_EQ(c.result, std::string(out.data())) << (c.text ? c.text : "(null)") << " in " << c.capacity;
        // Bytes of the old content beyond the new NUL stay as they were.
        std::string old = "previous";
        for (size_t i = c.result.size() + 1; i < old.size() + 1; ++i)
            EXPECT_EQ(old.c_str()[i], out.bytes[i]) << "byte " << i << " of " << (c.text ? c.text : "(null)");
        EXPECT_TRUE(out.UntouchedFrom(old.size() + 1));
    }
    EXPECT_EQ(nullptr, CopyBounded(nullptr, "x", 10));
}

std::vector<Call> CallsOf(const PlatformDouble &platform, Service service) {
    std::vector<Call> found;
    for (const Call &call : platform.Calls())
        if (call.service == service) found.push_back(call);
    return found;
}

// Each operation takes its scratch copy at the stated size and releases it.
TEST(ScratchCopies, AreTakenAtTheStatedSizesAndReleased) {
    PlatformDouble platform;
    char text[] = "  abc  ";
    TrimSpaces(text);
    char out[32];
    GetDirectoryPart(out, "C:\\dir\\f");
    GetNamePart(out, "C:\\dir\\f");
    PathExists("  nowhere  ", 0, 0);
    std::vector<uint64_t> sizes;
    for (const Call &call : CallsOf(platform, Service::AllocScratch)) sizes.push_back(call.number);
    // TrimSpaces: "abc  " plus 1. GetDirectoryPart: 8 + 2, then its TrimSpaces of "C:\dir".
    // GetNamePart: 8 + 1, then its TrimSpaces of "f". PathExists: 11 + 1, then its TrimSpaces.
    EXPECT_EQ((std::vector<uint64_t>{6, 10, 7, 9, 2, 12, 10}), sizes);
    EXPECT_EQ(0, platform.LiveScratchBlocks());
    EXPECT_EQ(platform.CallCount(Service::AllocScratch), platform.CallCount(Service::FreeScratch));
}

// Every allocation of each split made to fail in turn, over the whole table:
// the result is the one for a null path, nothing is written past the buffer
// and no block stays allocated.
TEST(ScratchCopies, AFailedAllocationBehavesAsANullInput) {
    const struct {
        const char *name;
        size_t extra;  // bytes the caller provides beyond the path's length
        uint32_t (*split)(char *, const char *);
    } splits[] = {{"GetDirectoryPart", 2, GetDirectoryPart}, {"GetNamePart", 1, GetNamePart}};
    for (const auto &split : splits) {
        for (const SplitCase &c : SPLITS) {
            for (int k = 1;; ++k) {
                PlatformDouble platform;
                platform.FailAt(Service::AllocScratch, k);
                Guarded out(c.path.size() + split.extra, "junk");
                uint32_t length = split.split(out.data(), c.path.c_str());
                EXPECT_EQ(0, platform.LiveScratchBlocks()) << split.name << " [" << c.path << "] allocation " << k;
                EXPECT_TRUE(out.UntouchedFrom(c.path.size() + split.extra)) << split.name << " [" << c.path << "]";
                if (platform.CallCount(Service::AllocScratch) < k) break;  // the k-th never came
                EXPECT_EQ(0u, length) << split.name << " [" << c.path << "] allocation " << k;
                EXPECT_STREQ("", out.data()) << split.name << " [" << c.path << "] allocation " << k;
            }
        }
    }
}

TEST(ScratchCopies, EachOperationFailsCleanlyAtEachOfItsAllocations) {
    struct Operation {
        const char *name;
        int allocations;  // in a normal run over the input below
        bool (*failedCleanly)();
    };
    const Operation operations[] = {
        {"TrimSpaces", 1,
         [] {
             char text[] = "  keep  ";
             return TrimSpaces(text) == nullptr && strcmp(text, "  keep  ") == 0;
         }},
        {"GetDirectoryPart", 3,
         [] {
             char out[16] = "junk";
             return GetDirectoryPart(out, " C :x") == 0 && out[0] == '\0' && strcmp(out + 1, "unk") == 0;
         }},
        {"GetNamePart", 2,
         [] {
             char out[16] = "junk";
             return GetNamePart(out, "C:\\a\\ b ") == 0 && out[0] == '\0' && strcmp(out + 1, "unk") == 0;
         }},
        {"PathExists", 2, [] { return PathExists(" newdir-never-made\\ ", 1, 1) == 0; }},
    };
    for (const Operation &operation : operations) {
        {
            PlatformDouble platform;
            platform.FailFrom(Service::CreateDirectory, 1);  // make nothing in the working directory
            operation.failedCleanly();
            EXPECT_EQ(operation.allocations, platform.CallCount(Service::AllocScratch)) << operation.name;
        }
        for (int k = 1; k <= operation.allocations; ++k) {
            PlatformDouble platform;
            platform.FailAt(Service::AllocScratch, k);
            EXPECT_TRUE(operation.failedCleanly()) << operation.name << " failing allocation " << k;
            EXPECT_EQ(0, platform.LiveScratchBlocks()) << operation.name << " failing allocation " << k;
            // A failed scratch copy reaches no file service.
            EXPECT_EQ(0, platform.CallCount(Service::FindFirst)) << operation.name;
            EXPECT_EQ(0, platform.CallCount(Service::CreateDirectory)) << operation.name;
        }
    }
}

class PathExistsOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(scratch_.HostPath("dir/sub"));
        kelvane::testing::WriteTextFile(scratch_.HostPath("dir/file.txt"), "x");
        std::filesystem::create_directories(scratch_.HostPath("lonely"));
        kelvane::testing::WriteTextFile(scratch_.HostPath("lonely/only"), "x");
        std::filesystem::create_directories(scratch_.HostPath("mixed/b.dat"));
        kelvane::testing::WriteTextFile(scratch_.HostPath("mixed/a.dat"), "x");
    }
    std::string At(const std::string &relative) const { return scratch_.LibraryPath(relative); }
    ScratchDirectory scratch_;
};

TEST_F(PathExistsOnDisk, FindsEntriesOfTheAskedKind) {
    const struct {
        std::string path;
        int directoryFlag, createFlag, result;
    } cases[] = {
        {At("dir"), 1, 0, 1},
        {"  " + At("dir") + "\\  ", 1, 0, 1},
        {At("dir") + "/", 1, 0, 1},
        {At("dir"), 2, 0, 1},
        {At("dir"), 0, 0, 0},
        {At("dir"), 0, 1, 0},
        {At("dir/file.txt"), 0, 0, 1},
        {At("dir/file.txt"), 1, 0, 0},
        {At("dir/file.txt"), 1, 1, 0},  // a file of that name: not creatable
        {At("dir/*.txt"), 0, 0, 1},
        {At("dir/s?b"), 1, 0, 1},
        {At("dir/nothing"), 0, 0, 0},
        {At("dir/nothing"), 0, 1, 0},
        // "." and ".." come first and are directories: the file comes later.
        {At("lonely/*"), 0, 0, 1},
        {At("mixed/?.dat"), 1, 0, 1},
        {At("mixed/?.dat"), 0, 0, 1},
        {At("missing/deeper"), 1, 1, 0},  // one level only
    };
    for (const auto &c : cases) {
        PlatformDouble platform;
        EXPECT_EQ(c.result, PathExists(c.path.c_str(), c.directoryFlag, c.createFlag))
            << "[" << c.path << "] " << c.directoryFlag << c.createFlag;
        EXPECT_EQ(0, platform.OpenListings()) << c.path;
        EXPECT_EQ(0, platform.LiveScratchBlocks()) << c.path;
        EXPECT_EQ(c.directoryFlag != 0 && c.createFlag != 0 && c.result == 0 ? 1 : 0,
                  platform.CallCount(Service::CreateDirectory))
            << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch_.HostPath("missing")));
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch_.HostPath("dir/file.txt")));
}

TEST_F(PathExistsOnDisk, CreatesOneMissingLevel) {
    std::string path = "  " + At("dir/new") + "\\ ";
    PlatformDouble platform;
    EXPECT_EQ(1, PathExists(path.c_str(), 1, 1));
    EXPECT_TRUE(std::filesystem::is_directory(scratch_.HostPath("dir/new")));
    std::vector<Call> created = CallsOf(platform, Service::CreateDirectory);
    ASSERT_EQ(1u, created.size());
    EXPECT_EQ(At("dir/new"), created[0].first);
    // Now it exists: found, not made again.
    EXPECT_EQ(1, PathExists(path.c_str(), 1, 1));
    EXPECT_EQ(1, platform.CallCount(Service::CreateDirectory));
    EXPECT_EQ(0, platform.LiveScratchBlocks());
}

TEST(PathExists, SearchesTheTrimmedTextLessOneFinalSeparator) {
    const struct {
        const char *path;
        const char *searched;  // null: no file-system call at all
    } cases[] = {
        {"  C:\\dir\\  ", "C:\\dir"}, {"C:\\dir/", "C:\\dir"}, {"C:\\dir\\\\", "C:\\dir\\"},
        {"C:\\", "C:"},               {"\\", nullptr},         {"/", nullptr},
        {"  \t ", nullptr},           {"", nullptr},           {" \\ ", nullptr},
    };
    for (const auto &c : cases) {
        for (int flags = 0; flags < 4; ++flags) {
            PlatformDouble platform;
            // Fail the directory creation so that nothing is ever made on this machine's drive.
            platform.FailFrom(Service::CreateDirectory, 1);
            int result = PathExists(c.path, flags & 1, flags & 2);
            std::vector<Call> searched = CallsOf(platform, Service::FindFirst);
            if (c.searched == nullptr) {
                EXPECT_EQ(0, result) << "[" << c.path << "]";
                EXPECT_TRUE(searched.empty()) << "[" << c.path << "]";
                EXPECT_EQ(0, platform.CallCount(Service::CreateDirectory)) << "[" << c.path << "]";
            } else {
                ASSERT_EQ(1u, searched.size()) << "[" << c.path << "]";
                EXPECT_EQ(c.searched, searched[0].first);
            }
            EXPECT_EQ(0, platform.LiveScratchBlocks());
            EXPECT_EQ(0, platform.OpenListings());
        }
    }
    PlatformDouble platform;
    EXPECT_EQ(0, PathExists(nullptr, 1, 1));
    EXPECT_TRUE(platform.Calls().empty());
}

// The listing is closed however it ends: decided, exhausted, or a failing FindNextFileA.
TEST_F(PathExistsOnDisk, ClosesTheListingOnEveryPath) {
    for (int failNext = 0; failNext <= 1; ++failNext) {
        PlatformDouble platform;
        if (failNext) platform.FailFrom(Service::FindNext, 1);
        int result = PathExists(At("lonely/*").c_str(), 0, 0);
        EXPECT_EQ(failNext ? 0 : 1, result);
        EXPECT_EQ(1, platform.CallCount(Service::FindClose));
        EXPECT_EQ(0, platform.OpenListings());
        EXPECT_EQ(0, platform.LiveScratchBlocks());
    }
}

}  // namespace
