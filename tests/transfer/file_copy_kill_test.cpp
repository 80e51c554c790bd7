// file_copy_kill_test.cpp -- copies with several jobs killed at random moments: whole files under their names, temporaries of one form
//
// A child process copies a directory of files with four jobs again and
// again, each time into a new target directory, until it is killed. Each
// target directory then holds only whole copies under the sources' names and
// at most the temporaries a pool can have in flight (two per worker and the
// one being named), each of the temporary-name form.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "kelvane.h"
#include "support/scratch.h"
#include "text/name_rules.h"
#include "transfer/file_copy.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::ReadTextFile;
using kelvane::testing::ScratchDirectory;
using kelvane::testing::WriteTextFile;

const uint32_t JOBS = 4;
const int FILES = 32;
const size_t FILE_SIZE = 192 * 1024;
const int MOST_CALLS = 400;  // a child that is never killed still ends
const char CHILD_ROOT[] = "KELVANE_KILLED_COPY_ROOT";  // the scratch directory, for a child started anew

// Copies src into dst-0, dst-1, ... with four jobs until killed; `root` ends in its separator.
void CopyUntilKilled(const std::string &root) {
    const std::string source = root + "src\\*";
    for (int n = 0; n < MOST_CALLS; ++n)
        kelvane::FileCopy(source.c_str(), (root + "dst-" + std::to_string(n) + "\\").c_str(), 0, JOBS);
}

// Run only as the child of the test below (Windows starts the program anew).
TEST(FileCopyKill, DISABLED_CopiesUntilKilled) {
    const char *root = getenv(CHILD_ROOT);
    ASSERT_NE(nullptr, root);
    CopyUntilKilled(root);
}

std::string BytesOf(int file) {
    std::string bytes(FILE_SIZE, static_cast<char>('a' + file % 26));
    const std::string mark = "file " + std::to_string(file) + "\n";
    bytes.replace(0, mark.size(), mark);
    return bytes;
}

bool IsTemporaryName(const std::string &name) {
    if (name.compare(0, kelvane::TEMPORARY_PREFIX_LENGTH, KELVANE_TEMPORARY_PREFIX) != 0) return false;
    if (name.size() != kelvane::TEMPORARY_PREFIX_LENGTH + kelvane::TEMPORARY_RANDOM_LENGTH) return false;
    for (size_t i = kelvane::TEMPORARY_PREFIX_LENGTH; i < name.size(); ++i)
        if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Starts the copying child; kills it `delay` after its first target directory appears.
bool RunAndKill(const ScratchDirectory &root, std::chrono::milliseconds delay) {
#ifdef _WIN32
    char program[MAX_PATH];
    if (GetModuleFileNameA(NULL, program, MAX_PATH) == 0) return false;
    SetEnvironmentVariableA(CHILD_ROOT, (root.LibraryPath() + "\\").c_str());
    std::string command = std::string("\"") + program +
                          "\" --gtest_also_run_disabled_tests --gtest_filter=FileCopyKill.DISABLED_CopiesUntilKilled";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(program, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return false;
#else
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        CopyUntilKilled(root.LibraryPath() + "\\");
        _exit(0);
    }
#endif
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(root.HostPath("dst-0")) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(delay);
#ifdef _WIN32
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
#else
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
#endif
    return true;
}

TEST(FileCopyKill, AKilledCallLeavesWholeCopiesAndFewTemporaries) {
    ScratchDirectory root("FileCopyKill");
    std::map<std::string, std::string> sources;
    fs::create_directories(root.HostPath("src"));
    for (int i = 0; i < FILES; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        sources[name] = BytesOf(i);
        WriteTextFile(root.HostPath("src/" + name), sources[name]);
    }
    ASSERT_EQ(FILES, std::distance(fs::directory_iterator(root.HostPath("src")), fs::directory_iterator()));
    std::mt19937 random(20);
    int cutShort = 0, temporaries = 0;
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(RunAndKill(root, std::chrono::milliseconds(random() % 80)));
        for (const fs::directory_entry &directory : fs::directory_iterator(root.HostPath())) {
            const std::string where = directory.path().filename().string();
            if (where == "src") continue;
            int whole = 0, leftTemporaries = 0;
            for (const fs::directory_entry &entry : fs::directory_iterator(directory.path())) {
                const std::string name = entry.path().filename().string();
                if (IsTemporaryName(name)) {
                    ++leftTemporaries;
                    continue;
                }
                ASSERT_TRUE(sources.count(name) != 0) << where << ": " << name << " is neither a copy nor a temporary";
                EXPECT_TRUE(ReadTextFile(entry.path()) == sources[name]) << where << "/" << name << " is not whole";
                ++whole;
            }
            EXPECT_LE(leftTemporaries, static_cast<int>(2 * JOBS + 1)) << where;
            temporaries += leftTemporaries;
            cutShort += whole < FILES ? 1 : 0;
            fs::remove_all(directory.path());
        }
    }
    std::cout << "[ killed   ] " << cutShort << " calls cut short, " << temporaries << " temporaries left\n";
}

}  // namespace
