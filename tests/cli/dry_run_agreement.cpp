// dry_run_agreement.cpp -- FileCopy in a dry run against the real run, on a table of trees and on random ones
//
// usage: dry_run_agreement SCRATCH [ROUNDS [SEED]]
//
// Each case builds a tree below SCRATCH, runs FileCopy over the kelvane
// tool's dry-run platform, requires the tree untouched, then runs the same
// call for real and requires the same result, the same cause and the same
// paths in the outcome. The table holds the trees whose causes the overlay
// decides itself; the random rounds mix files, directories, links (to files,
// to directories, to ancestors, dangling), hard links, FIFOs, read-only files
// and names no Windows path holds, under every flag. Prints one line per
// disagreement, with the seed that makes its tree again; exit status 1 then.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dry_run_platform.h"
#include "transfer/file_copy.h"

namespace fs = std::filesystem;

namespace {

// One entry of a tree: a kind, its path below the tree's root, and what it holds or leads to.
enum class Kind { File, Directory, Link, HardLink, Fifo, ReadOnlyFile };
struct Entry {
    Kind kind;
    std::string path;
    std::string body;  // a file's text, a link's target text, a hard link's first name
};

struct Case {
    const char *name;
    std::vector<Entry> tree;
    const char *source;  // below the root, with "\" separators
    const char *target;
    uint32_t flags;
};

const uint32_t MOVE = 1, OVERWRITE = 2, RECURSE = 4;

// k.txt and kdir lie outside every call's reach: what a random link leads to stays as it was.
const std::vector<Entry> BASE = {{Kind::File, "src/a.txt", "alpha"}, {Kind::File, "src/b.txt", "beta"},
                                 {Kind::File, "src/sub/d.txt", "delta"}, {Kind::File, "k.txt", "kept"},
                                 {Kind::File, "kdir/k.txt", "kept"}};

// The trees whose refusals the overlay decides itself, each with the cause the real layer gives.
const std::vector<Case> CASES = {
    {"target exists", {{Kind::File, "dst/a.txt", "old"}}, "src\\*.txt", "dst\\", 0},
    {"move onto an existing name", {{Kind::File, "dst/a.txt", "old"}}, "src\\*.txt", "dst\\", MOVE},
    {"two missing target levels", {}, "src\\*.txt", "new\\deeper\\", 0},
    {"copy onto itself", {}, "src\\*.txt", "src\\", OVERWRITE},
    {"copy onto itself through a link", {{Kind::Link, "alias", "src"}}, "src\\*.txt", "alias\\", OVERWRITE},
    {"copy onto a hard link of the source", {{Kind::HardLink, "dst/a.txt", "src/a.txt"}}, "src\\*.txt", "dst\\",
     OVERWRITE},
    {"read-only target", {{Kind::ReadOnlyFile, "dst/a.txt", "old"}}, "src\\*.txt", "dst\\", OVERWRITE},
    {"move over a read-only target", {{Kind::ReadOnlyFile, "dst/a.txt", "old"}}, "src\\*.txt", "dst\\",
     MOVE | OVERWRITE},
    {"a FIFO source", {{Kind::Fifo, "src/f.txt", ""}}, "src\\*.txt", "dst\\", 0},
    {"a name holding a backslash", {{Kind::File, "src/x\\y.txt", "xy"}}, "src\\*.txt", "dst\\", 0},
    {"a directory at the target name", {{Kind::Directory, "dst/a.txt", ""}}, "src\\*.txt", "dst\\", OVERWRITE},
    {"a file where the target directory goes", {{Kind::File, "dst", "file"}}, "src\\*.txt", "dst\\", 0},
    {"a move refused inside the tree", {{Kind::File, "moved/sub/d.txt", "old"}}, "src\\", "moved\\", MOVE | RECURSE},
    {"a link to an ancestor", {{Kind::Link, "src/sub/up", ".."}}, "src\\", "out\\", RECURSE},
    {"a loop of links", {{Kind::Link, "src/l1.txt", "l2.txt"}, {Kind::Link, "src/l2.txt", "l1.txt"}}, "src\\*.txt",
     "dst\\", OVERWRITE},
};

// Makes one entry; false when its name is taken (never written through) or the system refuses it.
bool Make(const fs::path &root, const Entry &entry) {
    const fs::path path = root / entry.path;
    struct stat taken;
    if (lstat(path.c_str(), &taken) == 0) return false;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    switch (entry.kind) {
    case Kind::Directory:
        return fs::create_directories(path, error) || fs::is_directory(path);
    case Kind::Link:
        // "@name" leads to that entry of the root, by its full path.
        fs::create_symlink(entry.body[0] == '@' ? root / entry.body.substr(1) : fs::path(entry.body), path, error);
        return !error;
    case Kind::HardLink:
        fs::create_hard_link(root / entry.body, path, error);
        return !error;
    case Kind::Fifo:
        return mkfifo(path.c_str(), 0644) == 0;
    case Kind::File:
    case Kind::ReadOnlyFile: {
        std::ofstream(path) << entry.body;
        return entry.kind == Kind::File || chmod(path.c_str(), 0444) == 0;
    }
    }
    return false;
}

// The tree as text: every entry with its kind, identity, size and link target, links not followed.
std::string Snapshot(const fs::path &root) {
    std::vector<std::string> lines;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        struct stat facts;
        if (lstat(it->path().c_str(), &facts) != 0) continue;
        std::string line = it->path().lexically_relative(root).string() + " " + std::to_string(facts.st_mode) + " " +
                           std::to_string(facts.st_ino) + " " + std::to_string(facts.st_nlink) + " " +
                           std::to_string(facts.st_size);
        if (S_ISLNK(facts.st_mode)) line += " -> " + fs::read_symlink(it->path(), error).string();
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

std::string Describe(const std::vector<Entry> &tree) {
    static const char *const KINDS[] = {"file", "directory", "link", "hard link", "fifo", "read-only file"};
    std::string text;
    for (const Entry &entry : tree) {
        text += std::string("  ") + KINDS[static_cast<int>(entry.kind)] + " " + entry.path;
        if (entry.kind == Kind::Link || entry.kind == Kind::HardLink) text += " -> " + entry.body;
        text += "\n";
    }
    return text;
}

struct Run {
    int32_t result;
    kelvane::CopyOutcome outcome;
};

Run Call(const Case &c, bool dry) {
    Run run = {};
    if (dry) {
        FILE *steps = tmpfile();
        kelvane::cli::BeginDryRun(steps);
        run.result = kelvane::FileCopyPathTexts(c.source, c.target, c.flags, nullptr, nullptr, &run.outcome);
        kelvane::cli::EndDryRun();
        fclose(steps);
    } else {
        run.result = kelvane::FileCopyPathTexts(c.source, c.target, c.flags, nullptr, nullptr, &run.outcome);
    }
    return run;
}

// Runs one case in a fresh tree below `scratch` (the working directory during the calls); false on a disagreement.
bool Check(const fs::path &scratch, const Case &c, const std::string &label) {
    const fs::path root = scratch / "tree";
    std::error_code error;
    fs::remove_all(root, error);
    fs::create_directories(root);
    std::vector<Entry> tree = BASE;
    tree.insert(tree.end(), c.tree.begin(), c.tree.end());
    for (const Entry &entry : tree) Make(root, entry);
    const fs::path home = fs::current_path();
    fs::current_path(root);
    const std::string before = Snapshot(root);
    const Run dry = Call(c, true);
    const std::string untouched = Snapshot(root);
    const Run real = Call(c, false);
    fs::current_path(home);
    std::string problems;
    if (untouched != before) problems += "  the dry run changed the tree\n";
    if (dry.result != real.result) problems += "  result: dry " + std::to_string(dry.result) + ", real " + std::to_string(real.result) + "\n";
    // The layer names no cause of its own for a source that is a FIFO or device: the real run's is what came before.
    std::string failed = real.outcome.source;
    std::replace(failed.begin(), failed.end(), '\\', '/');
    struct stat source;
    const bool special = stat((root / failed).c_str(), &source) == 0 && !S_ISREG(source.st_mode) && !S_ISDIR(source.st_mode);
    if (dry.outcome.cause != real.outcome.cause && !special) {
        problems += "  cause: dry " + std::to_string(dry.outcome.cause) + ", real " + std::to_string(real.outcome.cause) + "\n";
    }
    if (strcmp(dry.outcome.source, real.outcome.source) != 0 || strcmp(dry.outcome.target, real.outcome.target) != 0) {
        problems += std::string("  paths: dry ") + dry.outcome.source + " / " + dry.outcome.target + ", real " +
                    real.outcome.source + " / " + real.outcome.target + "\n";
    }
    if (problems.empty()) return true;
    printf("FAIL %s: copy %s %s flags %u\n%s%s", label.c_str(), c.source, c.target, c.flags, Describe(tree).c_str(),
           problems.c_str());
    return false;
}

// A random tree of a few entries below src, dst and the root, and a random call over it.
Case RandomCase(std::mt19937 &random, std::vector<Entry> &tree) {
    static const char *const DIRECTORIES[] = {"src", "src/sub", "dst", "dst/sub", ""};
    static const char *const NAMES[] = {"a.txt", "b.txt", "c.doc", "e.txt", "sub", "x\\y.txt"};
    // Links lead where no call changes anything: the dry run reads a link where it leads on disk.
    static const char *const LINK_TARGETS[] = {"@k.txt", "..", "../..", "@kdir", "nowhere", "@kdir/k.txt"};
    static const char *const SOURCES[] = {"src\\*.txt", "src\\", "src\\*", "src\\a.txt", "dst\\*.txt", "src\\sub\\"};
    static const char *const TARGETS[] = {"dst\\", "dst\\*.bak", "src\\", "src\\sub\\", "new\\deep\\", "dst\\sub\\",
                                          "moved\\"};
    auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
    tree.clear();
    const size_t count = 1 + pick(6);
    for (size_t i = 0; i < count; ++i) {
        std::string directory = DIRECTORIES[pick(5)];
        std::string path = (directory.empty() ? "" : directory + "/") + NAMES[pick(6)];
        switch (pick(7)) {
        case 0: tree.push_back({Kind::Directory, path, ""}); break;
        case 1: tree.push_back({Kind::Link, path, LINK_TARGETS[pick(6)]}); break;
        case 2: tree.push_back({Kind::HardLink, path, BASE[pick(3)].path}); break;
        case 3: tree.push_back({Kind::Fifo, path, ""}); break;
        case 4: tree.push_back({Kind::ReadOnlyFile, path, "read-only"}); break;
        default: tree.push_back({Kind::File, path, std::string(1 + pick(40), 'r')}); break;
        }
    }
    return Case{"random", tree, SOURCES[pick(6)], TARGETS[pick(7)], static_cast<uint32_t>(pick(64))};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: dry_run_agreement SCRATCH [ROUNDS [SEED]]\n");
        return 2;
    }
    const fs::path scratch = fs::absolute(argv[1]);
    const long rounds = argc > 2 ? atol(argv[2]) : 300;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(atol(argv[3])) : 19;
    fs::create_directories(scratch);
    int failures = 0;
    for (const Case &c : CASES) failures += Check(scratch, c, c.name) ? 0 : 1;
    std::vector<Entry> tree;
    for (long round = 0; round < rounds; ++round) {
        std::mt19937 random(seed + static_cast<unsigned>(round));
        const Case c = RandomCase(random, tree);
        failures += Check(scratch, c, "random tree of seed " + std::to_string(seed + round)) ? 0 : 1;
    }
    std::error_code error;
    fs::remove_all(scratch, error);
    if (failures != 0) return 1;
    printf("dry run against the real run: %zu cases and %ld random trees agree in result, cause and paths\n",
           CASES.size(), rounds);
    return 0;
}
