// scratch.h -- a fresh directory of its own for each test, in the build tree or on a file system named for the run
#ifndef KELVANE_TESTS_SCRATCH_H
#define KELVANE_TESTS_SCRATCH_H

#include <filesystem>
#include <string>

namespace kelvane {
namespace testing {

// The directories that hold the scratch directories. The first is KELVANE_SCRATCH_ROOT when set,
// else <build>/scratch; the second, for tests that work across two file systems, is
// KELVANE_SECOND_SCRATCH_ROOT when set, else <build>/scratch-second. A value is a host path
// ("/mnt/x"); the Windows builds take it through Wine's drive Z: ("Z:/mnt/x").
enum class ScratchRoot { First, Second };
std::filesystem::path ScratchRootPath(ScratchRoot which);

class ScratchDirectory {
public:
    // <root>/<name>, or <Suite>.<Test> of the running test when name is empty.
    // Made empty on construction and removed on destruction.
    explicit ScratchDirectory(const std::string &name = "", ScratchRoot root = ScratchRoot::First);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    // A path below the directory as the library's callers write it, Windows
    // syntax on every build ("Z:\...\name\a\b" under Wine, "\...\name\a\b" on
    // POSIX). `relative` uses "/" and may be empty; it is appended after a "\".
    std::string LibraryPath(const std::string &relative = "") const;
    // The same place as the test's own file functions take it.
    std::filesystem::path HostPath(const std::string &relative = "") const;

private:
    std::filesystem::path root_;
};

// Makes `path` the current directory for the object's lifetime.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path &path) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~CurrentDirectory() { std::filesystem::current_path(saved_); }
    CurrentDirectory(const CurrentDirectory &) = delete;
    CurrentDirectory &operator=(const CurrentDirectory &) = delete;

private:
    std::filesystem::path saved_;
};

// Removes a tree even where read-only entries stand in the way.
void RemoveTree(const std::filesystem::path &path);
// Whole-file helpers for tests.
void WriteTextFile(const std::filesystem::path &path, const std::string &bytes);
std::string ReadTextFile(const std::filesystem::path &path);

}  // namespace testing
}  // namespace kelvane

#endif  // KELVANE_TESTS_SCRATCH_H
