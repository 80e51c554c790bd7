// platform_behaviour_test.cpp -- one list of file-service scenarios, run on every build and held against one transcript
//
// Each build writes what its platform services report, in scratch-relative
// terms, and compares it line by line with platform_behaviour.expected. Lines
// that hold on one platform only are marked there, next to their reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/scratch.h"
#include "text/name_rules.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

#ifdef _WIN32
const char PLATFORM[] = "windows";
#else
const char PLATFORM[] = "linux";
#endif

std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%x", value);
    return text;
}

std::string Upper(std::string text) {
    for (char &c : text) c = kelvane::UpperAscii(c);
    return text;
}

class Scenarios {
public:
    explicit Scenarios(const ScratchDirectory &scratch) : scratch_(scratch) {}

    // A path as the library's callers write it; `relative` uses "\".
    std::string At(const std::string &relative) const {
        std::string root = scratch_.LibraryPath();
        return relative.empty() ? root : root + "\\" + relative;
    }
    fs::path Host(const std::string &relative) const {
        std::string slashed = relative;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        return scratch_.HostPath(slashed);
    }
    void Line(const std::string &text) { lines_.push_back(text); }
    const std::vector<std::string> &Lines() const { return lines_; }

    // A listing of a pattern below the scratch directory, or of `pattern` itself when `absolute`.
    void Find(const std::string &pattern, bool absolute = false) {
        kelvane::FindRecord record;
        kelvane::FindHandle handle = kelvane::PlatformFindFirst((absolute ? pattern : At(pattern)).c_str(), &record);
        std::string text = "find " + pattern + ":";
        if (handle == KELVANE_INVALID_FIND_HANDLE) {
            Line(text + " none");
            return;
        }
        do text += " " + std::string(record.name) + "/" + Hex(record.attributes);
        while (kelvane::PlatformFindNext(handle, &record));
        kelvane::PlatformFindClose(handle);
        Line(text);
    }
    // A names-only listing, with the directory and reparse-point bits its records carry.
    void FindNames(const std::string &pattern) {
        kelvane::FindRecord record;
        kelvane::FindHandle handle = kelvane::PlatformFindFirstNames(At(pattern).c_str(), &record);
        std::string text = "names " + pattern + ":";
        if (handle == KELVANE_INVALID_FIND_HANDLE) {
            Line(text + " none");
            return;
        }
        const uint32_t carried = kelvane::ATTRIBUTE_DIRECTORY | kelvane::ATTRIBUTE_REPARSE_POINT;
        do text += " " + std::string(record.name) + "/" + Hex(record.attributes & carried);
        while (kelvane::PlatformFindNext(handle, &record));
        kelvane::PlatformFindClose(handle);
        Line(text);
    }
    void Attributes(const std::string &path) {
        Line("attributes " + path + ": " + Hex(kelvane::PlatformGetAttributes(At(path).c_str())));
    }
    void Set(const std::string &path, uint32_t attributes) {
        int result = kelvane::PlatformSetAttributes(At(path).c_str(), attributes);
        Line("set " + path + " " + Hex(attributes) + ": " + std::to_string(result != 0) + " then " +
             Hex(kelvane::PlatformGetAttributes(At(path).c_str())));
    }
    void Copy(const std::string &from, const std::string &to, int failIfExists) {
        int result = kelvane::PlatformCopyFile(At(from).c_str(), At(to).c_str(), failIfExists);
        Line("copy " + from + " " + to + " fail-if-exists " + std::to_string(failIfExists) + ": " +
             std::to_string(result != 0));
    }
    void CopyWithWord(const std::string &from, const std::string &to, int failIfExists) {
        int result = kelvane::PlatformCopyFileWithAttributes(At(from).c_str(), At(to).c_str(), failIfExists,
                                                             kelvane::ATTRIBUTE_ARCHIVE);
        Line("copy with word " + from + " " + to + " fail-if-exists " + std::to_string(failIfExists) + ": " +
             std::to_string(result != 0) + " then " + Hex(kelvane::PlatformGetAttributes(At(to).c_str())));
    }
    void Move(const std::string &from, const std::string &to, uint32_t mode) {
        int result = kelvane::PlatformMoveFile(At(from).c_str(), At(to).c_str(), mode);
        Line("move " + from + " " + to + " mode " + std::to_string(mode) + ": " + std::to_string(result != 0));
    }
    void Create(const std::string &path) {
        Line("create " + path + ": " + std::to_string(kelvane::PlatformCreateDirectory(At(path).c_str()) != 0));
    }
    void Remove(const std::string &path) {
        Line("remove " + path + ": " + std::to_string(kelvane::PlatformRemoveDirectory(At(path).c_str()) != 0));
    }
    void Delete(const std::string &path) {
        Line("delete " + path + ": " + std::to_string(kelvane::PlatformDeleteFile(At(path).c_str()) != 0));
    }
    // The full path with the scratch directory's own full path shown as "<scratch>".
    void FullPath(const std::string &relative, bool absolute = false) {
        char root[1024], full[1024];
        uint32_t rootLength = kelvane::PlatformGetFullPath(At("").c_str(), root, sizeof root);
        uint32_t length = kelvane::PlatformGetFullPath((absolute ? relative : At(relative)).c_str(), full, sizeof full);
        std::string text = length == 0 ? "(failed)" : std::string(full, length);
        if (rootLength != 0 && text.compare(0, rootLength, root) == 0) text = "<scratch>" + text.substr(rootLength);
        Line("full " + relative + ": " + text);
    }
    // Every entry below `relative`, sorted by upper-case names: path, attribute word, bytes of files.
    void Tree(const std::string &relative) {
        std::vector<std::string> entries;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(Host(relative))) {
            std::string name = fs::relative(entry.path(), Host(relative)).generic_string();
            std::replace(name.begin(), name.end(), '/', '\\');
            std::string path = relative + "\\" + name;
            std::string text = name + "/" + Hex(kelvane::PlatformGetAttributes(At(path).c_str()));
            if (entry.is_regular_file()) text += "=" + ReadTextFile(entry.path());
            entries.push_back(text);
        }
        std::sort(entries.begin(), entries.end(), [](const std::string &a, const std::string &b) {
            return Upper(a) < Upper(b);
        });
        std::string text = "tree " + relative + ":";
        for (const std::string &entry : entries) text += " " + entry;
        Line(text);
    }

private:
    const ScratchDirectory &scratch_;
    std::vector<std::string> lines_;
};

void Listings(Scenarios &s) {
    fs::create_directories(s.Host("e\\Sub"));
    fs::create_directories(s.Host("empty"));
    for (const char *name : {"alpha.txt", "Beta.TXT", "gamma", "delta.tar.gz", "x", "xy", "_u", "Y", ".hidden"})
        WriteTextFile(s.Host(std::string("e\\") + name), "e");
    for (const char *pattern :
         {"e\\*", "e\\*.*", "e\\*.txt", "e\\?", "e\\??", "e\\x?", "e\\A*", "e\\BETA.txt", "e\\*a", "e\\g*.*",
          "e\\gamma.*", "e\\gamma.", "e\\*.", "e\\*.t*", "e\\*x*", "e\\.*", "e\\nothing*", "e\\*?", "e", "e\\.", "e\\Sub\\..", "e\\",
          "e\\gamma\\*", "missing\\*", "empty\\*", "e\\Sub\\*"})
        s.Find(pattern);
    for (const char *pattern : {"e\\*", "e\\*.txt", "e\\Sub", "missing\\*"}) s.FindNames(pattern);
}

void AttributeWords(Scenarios &s) {
    fs::create_directories(s.Host("a\\d"));
    WriteTextFile(s.Host("a\\f"), "f");
    WriteTextFile(s.Host("a\\.dot"), "f");
    for (const char *path : {"a\\f", "a\\d", "a\\.dot", "a\\missing", "a\\f\\", "a\\d\\", "a\\f\\x", "a\\d\\..\\f"})
        s.Attributes(path);
    for (uint32_t word : {0x20u, 0x0u, 0x21u, 0x20u, 0x22u, 0x27u, 0x26u, 0x20u, 0x1u, 0x20u}) s.Set("a\\f", word);
    for (uint32_t word : {0x11u, 0x12u, 0x16u, 0x10u, 0x30u, 0x10u, 0x0u}) s.Set("a\\d", word);
    for (uint32_t word : {0x20u, 0x22u, 0x23u}) s.Set("a\\.dot", word);
    s.Set("a\\missing", 0x20);
}

void Copies(Scenarios &s) {
    fs::create_directories(s.Host("c\\dir"));
    WriteTextFile(s.Host("c\\s"), "source");
    WriteTextFile(s.Host("c\\t"), "taken");
    WriteTextFile(s.Host("c\\ro"), "read-only");
    WriteTextFile(s.Host("c\\hid"), "hidden");
    kelvane::PlatformSetAttributes(s.At("c\\ro").c_str(), 0x21);
    kelvane::PlatformSetAttributes(s.At("c\\hid").c_str(), 0x22);
    s.Copy("c\\s", "c\\new", 1);
    s.Copy("c\\s", "c\\t", 1);
    s.Tree("c");
    s.Copy("c\\s", "c\\t", 0);
    s.Copy("c\\s", "c\\s", 0);
    s.Copy("c\\s", "c\\s", 1);
    s.Copy("c\\s", "c\\dir\\..\\s", 0);
    s.Copy("c\\ro", "c\\ro-copy", 1);
    s.Copy("c\\hid", "c\\hid-copy", 1);
    s.Copy("c\\s", "c\\ro", 0);
    s.Copy("c\\s", "c\\dir", 0);
    s.Copy("c\\dir", "c\\dir-copy", 0);
    s.Copy("c\\missing", "c\\m", 0);
    s.Copy("c\\s", "c\\nodir\\m", 0);
    s.Tree("c");
    // The copy carries the last-write time.
    fs::last_write_time(s.Host("c\\s"), fs::last_write_time(s.Host("c\\s")) - std::chrono::hours(24 * 400));
    s.Copy("c\\s", "c\\dated", 1);
    s.Line(std::string("dated keeps the last-write time: ") +
           (fs::last_write_time(s.Host("c\\dated")) == fs::last_write_time(s.Host("c\\s")) ? "yes" : "no"));
    // Made with its source's word plus the archive bit.
    s.CopyWithWord("c\\ro", "c\\ro-worded", 1);
    s.CopyWithWord("c\\hid", "c\\hid-worded", 1);
    s.CopyWithWord("c\\s", "c\\t", 1);
    s.CopyWithWord("c\\s", "c\\t", 0);
    s.CopyWithWord("c\\s", "c\\dir", 0);
    s.CopyWithWord("c\\missing", "c\\m", 0);
    s.Tree("c");
}

void Moves(Scenarios &s) {
    fs::create_directories(s.Host("m\\d1\\in"));
    fs::create_directories(s.Host("m\\d2"));
    WriteTextFile(s.Host("m\\d1\\in\\deep"), "deep");
    WriteTextFile(s.Host("m\\d2\\x"), "x");
    WriteTextFile(s.Host("m\\f1"), "one");
    WriteTextFile(s.Host("m\\f2"), "two");
    WriteTextFile(s.Host("m\\f3"), "three");
    WriteTextFile(s.Host("m\\f4"), "four");
    WriteTextFile(s.Host("m\\ro"), "read-only");
    kelvane::PlatformSetAttributes(s.At("m\\ro").c_str(), 0x21);
    s.Move("m\\f1", "m\\g1", 0);
    s.Move("m\\g1", "m\\f2", 0);
    s.Move("m\\g1", "m\\f2", 1);
    s.Move("m\\f3", "m\\d2", 1);
    s.Move("m\\f3", "m\\f3", 0);
    s.Move("m\\missing", "m\\h", 1);
    s.Move("m\\d1", "m\\d2", 0);
    s.Move("m\\d1", "m\\d2", 1);
    s.Move("m\\d1", "m\\d1\\in\\below", 0);
    s.Move("m\\d1", "m\\moved", 0);
    s.Move("m\\f4", "m\\ro", 1);
    s.Tree("m");
    WriteTextFile(s.Host("m\\victim"), "kept");
    s.Move("m\\moved", "m\\victim", 1);
    s.Tree("m");
}

void CreateAndRemove(Scenarios &s) {
    fs::create_directories(s.Host("r\\full"));
    WriteTextFile(s.Host("r\\full\\f"), "f");
    WriteTextFile(s.Host("r\\file"), "f");
    WriteTextFile(s.Host("r\\ro"), "f");
    kelvane::PlatformSetAttributes(s.At("r\\ro").c_str(), 0x21);
    for (const char *path : {"r\\new", "r\\new", "r\\file", "r\\no\\deeper", "r\\slash\\"}) s.Create(path);
    for (const char *path : {"r\\new", "r\\new", "r\\full", "r\\file", "r\\slash\\"}) s.Remove(path);
    for (const char *path : {"r\\file\\", "r\\file", "r\\file", "r\\full", "r\\ro"}) s.Delete(path);
    s.Tree("r");
}

void FullPaths(Scenarios &s) {
    for (const char *path : {"x", "a\\..\\b\\.\\c", "a\\b\\", "a\\\\b", "a/b", "a\\b\\..\\..\\x", "."}) s.FullPath(path);
    for (const char *path : {"C:\\a\\..\\..", "C:"}) s.FullPath(path, true);
    // A drive root names no entry of its own.
    for (const char *pattern : {"C:\\", "C:"}) s.Find(pattern, true);
    char upper[1024], lower[1024];
    uint32_t a = kelvane::PlatformGetFullPath(s.At("Same").c_str(), upper, sizeof upper);
    uint32_t b = kelvane::PlatformGetFullPath(s.At("same").c_str(), lower, sizeof lower);
    s.Line("same Same same: " + std::to_string(a != 0 && b != 0 && kelvane::PlatformSamePath(upper, lower) != 0));
    s.Line("same same same: " + std::to_string(b != 0 && kelvane::PlatformSamePath(lower, lower) != 0));
}

// The expected transcript for this platform: unmarked lines, and lines marked
// "[linux]" or "[windows]" for this platform with the mark taken off. Each
// marked line follows a "# differs:" comment that gives its reason.
std::vector<std::string> Expected(const std::string &file, std::vector<std::string> *unexplained) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::string line;
    bool explained = false;
    while (std::getline(in, line)) {
        if (line.empty()) {
            explained = false;
            continue;
        }
        if (line.rfind("# differs:", 0) == 0) {
            explained = true;
            continue;
        }
        if (line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.find("] ");
            if (!explained) unexplained->push_back(line);
            if (close != std::string::npos && line.substr(1, close - 1) == PLATFORM) lines.push_back(line.substr(close + 2));
            continue;
        }
        explained = false;
        lines.push_back(line);
    }
    return lines;
}

TEST(PlatformBehaviour, MatchesTheSharedTranscript) {
    ScratchDirectory scratch;
    Scenarios s(scratch);
    Listings(s);
    AttributeWords(s);
    Copies(s);
    Moves(s);
    CreateAndRemove(s);
    FullPaths(s);

    std::ofstream(std::string(KELVANE_TEST_BINARY_DIR) + "/platform_behaviour.actual", std::ios::binary) << [&] {
        std::ostringstream text;
        for (const std::string &line : s.Lines()) text << line << "\n";
        return text.str();
    }();
    std::vector<std::string> unexplained;
    std::vector<std::string> expected =
        Expected(std::string(KELVANE_TEST_SOURCE_DIR) + "/tests/platform/platform_behaviour.expected", &unexplained);
    EXPECT_TRUE(unexplained.empty()) << "a marked line without a \"# differs:\" reason: " << unexplained[0];
    ASSERT_FALSE(expected.empty()) << "no expected transcript";
    size_t count = std::max(expected.size(), s.Lines().size());
    for (size_t i = 0; i < count; ++i) {
        std::string want = i < expected.size() ? expected[i] : "(nothing)";
        std::string got = i < s.Lines().size() ? s.Lines()[i] : "(nothing)";
        EXPECT_EQ(want, got) << "line " << i + 1 << " of the " << PLATFORM << " transcript";
    }
}

}  // namespace
