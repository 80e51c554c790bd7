// file_copy_race_test.cpp -- a subdirectory swapped for a link to an outside directory while a move runs
//
// The double runs the swap right after a chosen service call, as another
// process would do it between two steps of the move: the subdirectory is
// renamed away ("parked") and a link to an outside directory takes its name.
// Whatever the moment, nothing of the outside tree is moved, changed or
// removed, nothing of it lands in the target, and no file is lost.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kelvane.h"
#include "platform/native.h"
#include "support/platform_double.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::BuildTree;
using kelvane::testing::Call;
using kelvane::testing::JoinTree;
using kelvane::testing::ListTree;
using kelvane::testing::PlatformDouble;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::Service;

const std::vector<std::string> SOURCE = {"src/a.txt=alpha", "src/sub/b1.txt=bravo one", "src/sub/b2.txt=bravo two",
                                         "src/sub/deep/c.txt=charlie"};
// The outside directory holds the same names, so that a path led there would find a file to take.
const std::vector<std::string> OUTSIDE = {"outside/b1.txt=outside one", "outside/b2.txt=outside two",
                                          "outside/deep/c.txt=outside deep", "outside/keep.txt=outside keep"};

#ifdef _WIN32
// A Windows path on Wine's drive Z:, the Unix root, as its Unix path; empty for any other.
std::string UnixPath(const fs::path &path) {
    std::string text = path.string();
    if (text.size() < 3 || (text[0] != 'Z' && text[0] != 'z') || text[1] != ':') return "";
    text.erase(0, 2);
    for (char &c : text)
        if (c == '\\') c = '/';
    return text;
}
#endif

// A link at `at` to the directory `to`. Wine 8 makes no link for a Windows
// program, but runs a Unix program on request (start /unix): there the link
// is a Unix one, made by ln. Where no link can be made, the swap only renames
// the subdirectory away.
bool MakeDirectoryLink(const fs::path &to, const fs::path &at) {
    std::error_code error;
    fs::create_directory_symlink(to, at, error);
    if (!error) return true;
#ifdef _WIN32
    const std::string target = UnixPath(to), link = UnixPath(at);
    if (target.empty() || link.empty()) return false;
    const std::string command = "start /wait /unix /bin/ln -s \"" + target + "\" \"" + link + "\"";
    return system(command.c_str()) == 0 && fs::exists(at);
#else
    return false;
#endif
}

// Removes the link made above, never what it points to.
void RemoveDirectoryLink(const fs::path &at) {
#ifdef _WIN32
    const std::string link = UnixPath(at);
    if (!link.empty() && system(("start /wait /unix /bin/rm -f \"" + link + "\"").c_str()) == 0) return;
#endif
    std::error_code error;
    fs::remove(at, error);
}

// Whether the entry is a link, as the platform reports it (Wine's own file
// functions do not tell a Unix link from a directory).
bool IsLinkEntry(const fs::path &path) {
    const uint32_t word = kelvane::native::GetAttributes(path.string().c_str());
    return word != kelvane::INVALID_ATTRIBUTES && (word & kelvane::ATTRIBUTE_REPARSE_POINT) != 0;
}

struct Swap {
    bool done = false;
    bool renamed = false;  // the subdirectory was renamed away
    bool linked = false;   // and a link to the outside directory took its name
};

// The lines of `tree` whose path starts with `prefix`.
std::vector<std::string> Below(const std::vector<std::string> &tree, const std::string &prefix) {
    std::vector<std::string> lines;
    for (const std::string &line : tree)
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    return lines;
}

bool Holds(const std::vector<std::string> &tree, const std::string &bytes) {
    for (const std::string &line : tree)
        if (line.compare(0, 8, "outside/") != 0 && line.find("=" + bytes) != std::string::npos) return true;
    return false;
}

TEST(FileCopyRace, ASubdirectorySwappedForALinkLeadsNowhere) {
    // When the swap comes: the parent's last look at the subdirectory before
    // the descent (where the subdirectory would next be moved whole, or file
    // by file into an existing target); the subdirectory's own hold; the first
    // file of the subdirectory moved (between two files of one level).
    const struct {
        const char *moment;
        Service service;
        const char *path;  // the call's path, below the scratch root
        bool targetHasSub;
    } MOMENTS[] = {
        {"after the parent's last look", Service::GetAttributes, "src\\sub", false},
        {"after the parent's last look, into an existing target", Service::GetAttributes, "src\\sub", true},
        {"after the subdirectory is held", Service::HoldDirectory, "src\\sub\\", true},
        {"between two files of the subdirectory", Service::MoveFile, "src\\sub\\b1.txt", true},
    };
    for (const auto &moment : MOMENTS) {
        for (const char *source : {"src\\", "src\\*.*"}) {
            for (uint32_t flags : {FILECOPY_MOVE | FILECOPY_RECURSE, FILECOPY_MOVE | FILECOPY_OVERWRITE | FILECOPY_RECURSE}) {
                const std::string title = std::string(moment.moment) + ", " + source + ", flags " + std::to_string(flags);
                ScratchDirectory root;
                std::vector<std::string> lines = SOURCE;
                lines.insert(lines.end(), OUTSIDE.begin(), OUTSIDE.end());
                lines.push_back(moment.targetHasSub ? "dst/sub/" : "dst/");  // existing: no whole-directory move there
                BuildTree(root, lines);
                const std::vector<std::string> outsideBefore = Below(ListTree(root), "outside/");

                Swap swap;
                int32_t result;
                {
                    PlatformDouble platform;
                    const std::string at = root.LibraryPath(moment.path);
                    platform.AfterCall(moment.service, [&](const Call &call) {
                        if (swap.done || call.first != at || call.result == 0) return;
                        swap.done = true;
                        std::error_code error;
                        fs::rename(root.HostPath("src/sub"), root.HostPath("parked"), error);
                        swap.renamed = !error;
                        swap.linked = swap.renamed && MakeDirectoryLink(root.HostPath("outside"), root.HostPath("src/sub"));
                    });
                    result = FileCopy(root.LibraryPath(source).c_str(), root.LibraryPath("dst\\").c_str(), flags);
                    EXPECT_EQ(0, platform.HeldDirectories()) << title;
                }
                const std::vector<std::string> after = ListTree(root);
                ASSERT_TRUE(swap.done) << title << ": the moment never came";
#ifdef _WIN32
                // A held directory cannot be renamed; before it is held, the rename goes.
                if (moment.service != Service::GetAttributes) {
                    EXPECT_FALSE(swap.renamed) << title << ": a held directory was renamed";
                } else {
                    EXPECT_TRUE(swap.renamed) << title;
                    if (!swap.linked) printf("[ race     ] %s: no link made here, the swap only renamed\n", title.c_str());
                }
#else
                EXPECT_TRUE(swap.linked) << title;
#endif
                // Passed over, or done in the directory the call held: 1 either way.
                EXPECT_EQ(1, result) << title << "\n" << JoinTree(after);
                EXPECT_EQ(outsideBefore, Below(after, "outside/")) << title;
                for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root.HostPath("dst")))
                    EXPECT_FALSE(IsLinkEntry(entry.path())) << title << ": " << entry.path();
                for (const std::string &line : Below(after, "dst/"))
                    EXPECT_EQ(std::string::npos, line.find("=outside")) << title << ": " << line;
                for (const std::string &line : SOURCE) {
                    const std::string bytes = line.substr(line.find('=') + 1);
                    EXPECT_TRUE(Holds(after, bytes)) << title << ": lost " << bytes << "\n" << JoinTree(after);
                }
                if (swap.linked) {
                    EXPECT_TRUE(IsLinkEntry(root.HostPath("src/sub"))) << title << ": the link put there went";
                    RemoveDirectoryLink(root.HostPath("src/sub"));
                }
            }
        }
    }
}

}  // namespace
