// scratch.cpp -- per-test scratch directories and whole-file helpers
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kelvane {
namespace testing {

namespace fs = std::filesystem;

static std::string TestName() {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') c = '_';
    return name;
}

fs::path ScratchRootPath(ScratchRoot which) {
    const bool first = which == ScratchRoot::First;
    const char *named = std::getenv(first ? "KELVANE_SCRATCH_ROOT" : "KELVANE_SECOND_SCRATCH_ROOT");
    if (named == nullptr || named[0] == '\0') return fs::path(KELVANE_TEST_BINARY_DIR) / (first ? "scratch" : "scratch-second");
#if defined(_WIN32)
    if (named[0] == '/') return fs::path(std::string("Z:") + named);
#endif
    return fs::path(named);
}

ScratchDirectory::ScratchDirectory(const std::string &name, ScratchRoot root)
    : root_(ScratchRootPath(root) / (name.empty() ? TestName() : name)) {
    RemoveTree(root_);
    fs::create_directories(root_);
}

ScratchDirectory::~ScratchDirectory() { RemoveTree(root_); }

std::string ScratchDirectory::LibraryPath(const std::string &relative) const {
    std::string text = root_.generic_u8string();
    if (!relative.empty()) text += "/" + relative;
    for (char &c : text)
        if (c == '/') c = '\\';
    return text;
}

fs::path ScratchDirectory::HostPath(const std::string &relative) const {
    return relative.empty() ? root_ : root_ / fs::u8path(relative);
}

void RemoveTree(const fs::path &path) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) return;
    for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path, error);
}

void WriteTextFile(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadTextFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testing
}  // namespace kelvane
