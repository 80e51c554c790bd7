// snapshot.h -- a tree's every entry with its bytes, attribute word and last-write time, and files made older or newer
//
// The snapshot lists through the host's own directory functions, not the
// platform layer, so that it also shows entries of the temporary-name form,
// which the layer's listings pass over. Words and times are read through the
// build's own layer, never through the recording double.
#ifndef KELVANE_TESTS_TRANSFER_SNAPSHOT_H
#define KELVANE_TESTS_TRANSFER_SNAPSHOT_H

#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/native.h"
#include "support/scratch.h"
#include "text/name_rules.h"

namespace kelvane {
namespace testing {

// Every entry below the root, sorted: "path/ @word" for a directory (whose
// time changes as entries come and go), "path=bytes @word ~time" for a file.
inline std::vector<std::string> Snapshot(const ScratchDirectory &root) {
    std::vector<std::string> lines;
    const std::filesystem::path top = root.HostPath();
    for (const auto &entry : std::filesystem::recursive_directory_iterator(top)) {
        const std::string relative = entry.path().lexically_relative(top).generic_string();
        const std::string library = root.LibraryPath(relative);
        const uint32_t word = native::GetAttributes(library.c_str());
        if (entry.is_directory()) {
            lines.push_back(relative + "/ @" + std::to_string(word));
            continue;
        }
        FileFacts facts = FileFacts();
        native::GetFileFacts(library.c_str(), &facts);
        lines.push_back(relative + "=" + ReadTextFile(entry.path()) + " @" + std::to_string(word) + " ~" +
                        std::to_string(facts.lastWriteTime));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The entries of a snapshot whose names have the temporary-name form.
inline std::vector<std::string> TemporaryNames(const std::vector<std::string> &snapshot) {
    std::vector<std::string> found;
    for (const std::string &line : snapshot)
        if (line.find(KELVANE_TEMPORARY_PREFIX) != std::string::npos) found.push_back(line);
    return found;
}

// Gives a file the last-write time of a fixed day plus `seconds`; a read-only
// file is made writable for it (Windows refuses the time otherwise) and given its word back.
inline void SetAge(const ScratchDirectory &root, const std::string &relative, int seconds) {
    const std::string library = root.LibraryPath(relative);
    const uint32_t word = native::GetAttributes(library.c_str());
    native::SetAttributes(library.c_str(), 0x20);
    static const auto day = std::chrono::floor<std::chrono::seconds>(std::filesystem::file_time_type::clock::now() -
                                                                      std::chrono::hours(24 * 30));
    std::filesystem::last_write_time(root.HostPath(relative), day + std::chrono::seconds(seconds));
    native::SetAttributes(library.c_str(), word);
}

}  // namespace testing
}  // namespace kelvane

#endif  // KELVANE_TESTS_TRANSFER_SNAPSHOT_H
