// file_copy_input_test.cpp -- FileCopy on odd arguments: empty and blank texts, high bytes, long names and patterns
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvane.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

using kelvane::testing::BuildTree;
using kelvane::testing::CurrentDirectory;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::SortedTree;

// Empty and blank texts have no directory part: both name the current
// directory, and the empty source pattern becomes "*".
TEST(FileCopyInput, EmptyAndBlankTextsNameTheCurrentDirectory) {
    const char *const texts[][2] = {{"", ""}, {"   ", " \t\r\n "}, {"", "   "}};
    for (uint32_t flags = 0; flags < 8; ++flags) {
        for (const auto &text : texts) {
            ScratchDirectory root;
            CurrentDirectory inside(root.HostPath());
            EXPECT_EQ(1, FileCopy(text[0], text[1], flags)) << "nothing to copy, flags " << flags;
            EXPECT_TRUE(ListTree(root).empty());
        }
    }
    // A file there is its own target, which exists.
    ScratchDirectory root;
    BuildTree(root, {"a.txt=alpha"});
    {
        CurrentDirectory inside(root.HostPath());
        EXPECT_EQ(0, FileCopy("", "", 0));
    }
    EXPECT_EQ(JoinTree(SortedTree({"a.txt=alpha"})), JoinTree(ListTree(root)));
}

// Bytes of the host's code page (here those of 1252's letters) name the same
// files the layer names in its own texts (on POSIX systems, the bytes themselves).
TEST(FileCopyInput, HighBytesAreOrdinaryCharacters) {
    auto layer = [](const char *text) {
        char out[64];
        EXPECT_NE(0u, kelvane::native::FromCodePage(text, out, sizeof out)) << text;
        return std::string(out);
    };
    ScratchDirectory root;
    BuildTree(root, {layer("src/caf\xE9.txt=e"), layer("src/\xC4\xFC/x\xFF.txt=y")});
    EXPECT_EQ(1, FileCopy(root.LibraryPath("src\\*.txt").c_str(), root.LibraryPath("dst\\*.b\xE4k").c_str(),
                          FILECOPY_RECURSE));
    EXPECT_EQ(JoinTree(SortedTree({layer("src/caf\xE9.txt=e"), layer("src/\xC4\xFC/x\xFF.txt=y"),
                                   layer("dst/caf\xE9.b\xE4k=e"), layer("dst/\xC4\xFC/x\xFF.b\xE4k=y")})),
              JoinTree(ListTree(root)));
}

// A long found name meets a long target pattern. A mapped name or target path
// past the argument bound fails its file (its name is longer than any file
// system takes) rather than being cut short to a name that would fit.
TEST(FileCopyInput, LongNamesMeetingLongPatterns) {
    ScratchDirectory root;
    const size_t directory = root.LibraryPath("dst\\").size();
    // Long enough for a mapped name two characters past the bound within a target argument at the bound.
    const std::string name(std::max<size_t>(150, directory + 3), 'n');
    const size_t PAST_BOUND = KELVANE_PATH_MAX + 2;
    struct Case {
        std::string pattern;
        int32_t result;
        std::string made;  // the new file's name, or empty
    };
    const Case cases[] = {
        // The literals after "*" in its segment are never used: the result is
        // short. The pattern fills the target argument to the bound.
        {"*" + std::string(KELVANE_PATH_MAX - directory - 5, 'y') + ".bak", 1, name + ".bak"},
        // The mapped name would be two characters past the bound.
        {"*." + std::string(PAST_BOUND - name.size() - 1, 'x'), 0, ""},
        // The mapped name is shorter; the target path holding it would be two characters past the bound.
        {"*." + std::string(PAST_BOUND - directory - name.size() - 1, 'x'), 0, ""},
    };
    for (const Case &c : cases) {
        BuildTree(root, {"src/" + name + ".txt=long"});
        const std::string target = root.LibraryPath("dst\\") + c.pattern;
        ASSERT_LE(target.size(), static_cast<size_t>(KELVANE_PATH_MAX));
        EXPECT_EQ(c.result, FileCopy(root.LibraryPath("src\\*.txt").c_str(), target.c_str(), FILECOPY_MOVE))
            << c.pattern.size();
        std::vector<std::string> expected = {"dst/"};
        expected.push_back(c.made.empty() ? "src/" + name + ".txt=long" : "dst/" + c.made + "=long");
        EXPECT_EQ(JoinTree(SortedTree(expected)), JoinTree(ListTree(root))) << c.pattern.size();
        kelvane::testing::RemoveTree(root.HostPath("src"));
        kelvane::testing::RemoveTree(root.HostPath("dst"));
    }
}

}  // namespace
