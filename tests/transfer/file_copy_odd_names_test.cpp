// file_copy_odd_names_test.cpp -- odd names and patterns: "?" over whole characters, no file reached by a name it lacks, no lost twin
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "kelvane.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::Argument;
using kelvane::testing::BuildTree;
using kelvane::testing::CallFileCopy;
using kelvane::testing::Entry;
using kelvane::testing::ENTRIES;
using kelvane::testing::EntryName;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::OnThisPlatform;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::TreeLine;
using kelvane::testing::ParseTreeLine;

const uint32_t MOVE = FILECOPY_MOVE, OVERWRITE = FILECOPY_OVERWRITE;

// The names of the files below `directory/` in a listed tree.
std::vector<std::string> FilesBelow(const std::vector<std::string> &tree, const std::string &directory) {
    std::vector<std::string> names;
    for (const std::string &line : tree) {
        TreeLine entry = ParseTreeLine(line);
        if (!entry.directory && entry.path.compare(0, directory.size() + 1, directory + "/") == 0)
            names.push_back(entry.path.substr(directory.size() + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes of every file in a listed tree, sorted: what a call must never lose.
std::vector<std::string> Contents(const std::vector<std::string> &tree) {
    std::vector<std::string> bytes;
    for (const std::string &line : tree) {
        TreeLine entry = ParseTreeLine(line);
        if (!entry.directory) bytes.push_back(entry.bytes);
    }
    std::sort(bytes.begin(), bytes.end());
    return bytes;
}

// "é" composed (one character) and decomposed ("e" and a combining acute: two).
const std::string COMPOSED = "\xC3\xA9", DECOMPOSED = "e\xCC\x81";

const std::vector<std::string> NAMES = {"a.txt", "ab.txt", "b", "😀.txt", COMPOSED + ".txt", DECOMPOSED + ".txt",
                                        "😀😀.txt"};

struct PatternCase {
    const char *pattern;
    std::vector<std::string> taken;
};

// "?" is one character (a surrogate pair, a composed letter; a combining mark
// is a character of its own) and never none.
const PatternCase PATTERNS[] = {
    {"a?.txt", {"ab.txt"}},
    {"?", {"b"}},
    {"?.txt", {"a.txt", COMPOSED + ".txt", "😀.txt"}},
    {"??.txt", {"ab.txt", DECOMPOSED + ".txt", "😀😀.txt"}},
    {"*?*", {"a.txt", "ab.txt", "b", COMPOSED + ".txt", DECOMPOSED + ".txt", "😀.txt", "😀😀.txt"}},
    {"?*.txt", {"a.txt", "ab.txt", COMPOSED + ".txt", DECOMPOSED + ".txt", "😀.txt", "😀😀.txt"}},
};

TEST(FileCopyOddNames, QuestionMarkTakesOneWholeCharacter) {
    int index = 0;
    for (Entry entry : ENTRIES)
        for (const PatternCase &c : PATTERNS) {
            SCOPED_TRACE(std::string(EntryName(entry)) + " " + c.pattern);
            ScratchDirectory root("FileCopyOddNames.Q" + std::to_string(index++));
            std::vector<std::string> lines;
            for (const std::string &name : NAMES) lines.push_back("src/" + name + "=" + name);
            BuildTree(root, lines);
            EXPECT_EQ(1, CallFileCopy(entry, Argument(root, std::string("%\\src\\") + c.pattern),
                                      Argument(root, "%\\dst\\"), 0));
            std::vector<std::string> taken = c.taken;
            std::sort(taken.begin(), taken.end());
            EXPECT_EQ(taken, FilesBelow(ListTree(root), "dst"));
        }
}

// A pattern spelt with a character that no Windows name holds (the system's
// own listing takes "<", ">" and '"' as wildcards of its own) names no file:
// a move of it leaves every file where it was.
TEST(FileCopyOddNames, APatternWithReservedCharactersMovesNothing) {
    int index = 0;
    for (Entry entry : ENTRIES)
        for (const char *pattern : {"a>txt", "a.tx>", "a<", "<", "a\"txt", "*\"txt", "<.txt"}) {
            SCOPED_TRACE(std::string(EntryName(entry)) + " " + pattern);
            ScratchDirectory root("FileCopyOddNames.R" + std::to_string(index++));
            BuildTree(root, {"src/a.txt=alpha", "src/b.txt=bravo"});
            CallFileCopy(entry, Argument(root, std::string("%\\src\\") + pattern), Argument(root, "%\\dst\\"), MOVE);
            const std::vector<std::string> tree = ListTree(root);
            EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), FilesBelow(tree, "src"));
            EXPECT_EQ(std::vector<std::string>{}, FilesBelow(tree, "dst"));
        }
}

// A pattern with "?" is matched by the library alone, one without it first by
// the system: the same letters in capitals must take the same names either way.
TEST(FileCopyOddNames, CapitalsTakeTheSameNamesWithAndWithoutQuestionMark) {
    // Letters whose capitals are ASCII, change length in UTF-8, or exist in two forms.
    const std::vector<std::string> names = {"xı.txt", "xi.txt", "xſ.txt", "xs.txt", "xß.txt", "xẞ.txt", "xς.txt",
                                            "xσ.txt", "xﬁ.txt", "xǆ.txt", "xǅ.txt", "xµ.txt", "xμ.txt", "xK.txt",
                                            "xk.txt", "xä.txt", "xɐ.txt"};
    const char *letters[] = {"I", "S", "ẞ", "ß", "Σ", "FI", "Ǆ", "Μ", "K", "Ä", "Ɐ", "ǅ"};
    int index = 0;
    for (const char *letter : letters) {
        SCOPED_TRACE(letter);
        ScratchDirectory root("FileCopyOddNames.C" + std::to_string(index++));
        std::vector<std::string> lines;
        for (const std::string &name : names) lines.push_back("src/" + name + "=" + name);
        BuildTree(root, lines);
        EXPECT_EQ(1, CallFileCopy(Entry::Wide, Argument(root, std::string("%\\src\\*") + letter + ".txt"),
                                  Argument(root, "%\\star\\"), 0));
        EXPECT_EQ(1, CallFileCopy(Entry::Wide, Argument(root, std::string("%\\src\\?") + letter + ".txt"),
                                  Argument(root, "%\\mark\\"), 0));
        const std::vector<std::string> tree = ListTree(root);
        EXPECT_EQ(FilesBelow(tree, "star"), FilesBelow(tree, "mark"));
    }
}

#if defined(_WIN32)
// Renames an entry on the host side (Wine runs a host program given by its
// Unix path), where names that differ only in letter case are two entries.
void RenameOnHost(const ScratchDirectory &root, const std::string &from, const std::string &to) {
    std::string directory = root.HostPath().string();
    ASSERT_EQ(0u, directory.find("Z:")) << "the scratch root must be on Wine's drive Z:";
    directory = directory.substr(2);
    std::replace(directory.begin(), directory.end(), '\\', '/');
    std::string command = "/bin/mv \"" + directory + "/" + from + "\" \"" + directory + "/" + to + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ASSERT_TRUE(CreateProcessA("Z:\\bin\\mv", &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process));
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 100 && std::filesystem::exists(root.HostPath(from)); ++i) Sleep(50);
    ASSERT_FALSE(std::filesystem::exists(root.HostPath(from)));
}
#endif

// Two files whose names differ only in letter case, as a Linux directory holds
// them (under Wine too): a move with overwrite onto names that the system takes
// for either of them never loses one of the two.
TEST(FileCopyOddNames, CaseTwinsKeepTheirData) {
    struct Twins {
        const char *source;
        const char *target;
        uint32_t flags;
    };
    const Twins calls[] = {
        {"%\\src\\*.txt", "%\\src\\*.TXT", MOVE | OVERWRITE},
        {"%\\src\\*.txt", "%\\src\\*.TXT", OVERWRITE},
        {"%\\src\\*.txt", "%\\dst\\", MOVE | OVERWRITE},
        {"%\\src\\*.txt", "%\\dst\\*.TXT", MOVE | OVERWRITE},
    };
    // ASCII capitals, and capitals of another script, which Windows folds as well.
    const char *pairs[][2] = {{"A", "a"}, {"Ä", "ä"}};
    int index = 0;
    for (Entry entry : ENTRIES)
        for (const auto &pair : pairs)
            for (const Twins &c : calls) {
                SCOPED_TRACE(std::string(EntryName(entry)) + " " + pair[0] + " " + c.source + " " + c.target);
                ScratchDirectory root("FileCopyOddNames.T" + std::to_string(index++));
                const std::string upper = std::string("src/") + pair[0] + ".txt";
                const std::string lower = std::string("src/") + pair[1] + ".txt";
#if defined(_WIN32)
                BuildTree(root, {upper + "=upper", "src/second=lower"});
                RenameOnHost(root, "src/second", lower);
#else
                BuildTree(root, {upper + "=upper", lower + "=lower"});
#endif
                const std::vector<std::string> before = Contents(ListTree(root));
                ASSERT_EQ((std::vector<std::string>{"lower", "upper"}), before);
                CallFileCopy(entry, Argument(root, c.source), Argument(root, c.target), c.flags);
                std::vector<std::string> after = Contents(ListTree(root));
                after.erase(std::unique(after.begin(), after.end()), after.end());
                EXPECT_EQ(before, after) << "every file's bytes are still somewhere";
            }
}

#if !defined(_WIN32)
// On Linux names are bytes: one that is no UTF-8 text is found, counted by
// characters (a stray byte is one) and renamed as itself through either entry.
TEST(FileCopyOddNames, NamesThatAreNoUtf8TextAreCarriedAsBytes) {
    const std::vector<std::string> before = {"src/\xFF\xFE.txt=ff", "src/caf\xE9.txt=latin",
                                             "src/\xED\xA0\x80.txt=lone", "src/\xC3.txt=cut"};
    struct Case {
        const char *source;
        const char *target;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"%\\src\\*", "%\\dst\\",
         {"dst/\xFF\xFE.txt=ff", "dst/caf\xE9.txt=latin", "dst/\xED\xA0\x80.txt=lone", "dst/\xC3.txt=cut"}},
        {"%\\src\\??.txt", "%\\dst\\?x*.*", {"dst/\xFFx.txt=ff"}},
        {"%\\src\\?.txt", "%\\dst\\*.bak", {"dst/\xED\xA0\x80.bak=lone", "dst/\xC3.bak=cut"}},
        {"%\\src\\caf?.*", "%\\dst\\???\xC3\xA9.*", {"dst/caf\xC3\xA9.txt=latin"}},
    };
    int index = 0;
    for (Entry entry : ENTRIES)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(EntryName(entry)) + " " + c.source + " " + c.target);
            ScratchDirectory root("FileCopyOddNames.B" + std::to_string(index++));
            BuildTree(root, before);
            std::vector<std::string> expected = before;
            for (const std::string &line : c.after) expected.push_back(line);
            EXPECT_EQ(1, CallFileCopy(entry, Argument(root, c.source), Argument(root, c.target), 0));
            EXPECT_EQ(JoinTree(OnThisPlatform(expected)), JoinTree(ListTree(root)));
        }
}
#endif

}  // namespace
