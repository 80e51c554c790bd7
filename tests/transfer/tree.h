// tree.h -- small directory trees for the transfer tests: built from lines, listed as lines
//
// A line names one entry below a scratch directory, with "/" between levels:
//   "src/sub/"            a directory (attribute word 0x10)
//   "src/a.txt=alpha"     a file and its bytes (attribute word 0x20, the archive bit)
//   "src/r.txt=x @23"     any other attribute word, in hexadecimal
// Attribute words are read and set through the build's own platform layer,
// never through the recording double, so the tests' own file work is neither
// recorded nor made to fail.
#ifndef KELVANE_TESTS_TRANSFER_TREE_H
#define KELVANE_TESTS_TRANSFER_TREE_H

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvane.h"
#include "platform/native.h"
#include "support/scratch.h"
#include "text/utf16.h"
#include "text/name_rules.h"
#include "transfer/file_copy.h"

namespace kelvane {
namespace testing {

const uint32_t FILE_DEFAULT_ATTRIBUTES = 0x20;
const uint32_t DIRECTORY_DEFAULT_ATTRIBUTES = 0x10;

struct TreeLine {
    std::string path;  // without the final "/" of a directory
    bool directory;
    std::string bytes;
    uint32_t attributes;
};

inline TreeLine ParseTreeLine(const std::string &line) {
    TreeLine entry{line, false, "", 0};
    size_t at = entry.path.rfind(" @");
    bool explicitAttributes = at != std::string::npos;
    if (explicitAttributes) {
        entry.attributes = static_cast<uint32_t>(std::stoul(entry.path.substr(at + 2), nullptr, 16));
        entry.path.erase(at);
    }
    size_t equals = entry.path.find('=');
    if (equals != std::string::npos) {
        entry.bytes = entry.path.substr(equals + 1);
        entry.path.erase(equals);
    } else if (!entry.path.empty() && entry.path.back() == '/') {
        entry.directory = true;
        entry.path.pop_back();
    }
    if (!explicitAttributes) entry.attributes = entry.directory ? DIRECTORY_DEFAULT_ATTRIBUTES : FILE_DEFAULT_ATTRIBUTES;
    return entry;
}

inline std::string FormatTreeLine(const TreeLine &entry) {
    std::string line = entry.path + (entry.directory ? "/" : "=" + entry.bytes);
    uint32_t usual = entry.directory ? DIRECTORY_DEFAULT_ATTRIBUTES : FILE_DEFAULT_ATTRIBUTES;
    if (entry.attributes != usual) {
        char word[16];
        snprintf(word, sizeof word, " @%x", static_cast<unsigned>(entry.attributes));
        line += word;
    }
    return line;
}

// Makes every entry (and the directories leading to it), then sets the
// attribute words, deepest first, so that a read-only directory is set last.
inline void BuildTree(const ScratchDirectory &root, const std::vector<std::string> &lines) {
    std::vector<TreeLine> entries;
    for (const std::string &line : lines) entries.push_back(ParseTreeLine(line));
    for (const TreeLine &entry : entries) {
        std::filesystem::path host = root.HostPath(entry.path);
        if (entry.directory) {
            std::filesystem::create_directories(host);
        } else {
            std::filesystem::create_directories(host.parent_path());
            WriteTextFile(host, entry.bytes);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const TreeLine &a, const TreeLine &b) { return a.path.size() > b.path.size(); });
    for (const TreeLine &entry : entries)
        native::SetAttributes(root.LibraryPath(entry.path).c_str(), entry.attributes);
}

// Every entry below `relative` (which is empty or ends in "/"), listed
// through the platform's own listing, so that names are the bytes the
// library sees.
inline void ListBelow(const ScratchDirectory &root, const std::string &relative, std::vector<std::string> &lines) {
    FindRecord record;
    const std::string directory = relative.empty() ? "" : relative.substr(0, relative.size() - 1);
    FindHandle handle = native::FindFirst((root.LibraryPath(directory) + "\\*").c_str(), &record);
    if (handle == KELVANE_INVALID_FIND_HANDLE || handle == KELVANE_FAILED_FIND_HANDLE) return;
    std::vector<std::string> below;
    do {
        std::string name = record.name;
        if (kelvane::IsDotsName(name.c_str())) continue;
        TreeLine entry;
        entry.path = relative + name;
        entry.directory = (record.attributes & 0x10) != 0;
        entry.bytes = entry.directory ? "" : ReadTextFile(root.HostPath(entry.path));
        entry.attributes = native::GetAttributes(root.LibraryPath(entry.path).c_str());
        lines.push_back(FormatTreeLine(entry));
        if (entry.directory) below.push_back(entry.path + "/");
    } while (native::FindNext(handle, &record) > 0);
    native::FindClose(handle);
    for (const std::string &next : below) ListBelow(root, next, lines);
}

// Every entry below the root, sorted, in the form BuildTree takes.
inline std::vector<std::string> ListTree(const ScratchDirectory &root) {
    std::vector<std::string> lines;
    ListBelow(root, "", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// An expected tree in ListTree's form: the directories that lead to an entry
// are added with the usual attribute word unless the lines name them.
inline std::vector<std::string> SortedTree(const std::vector<std::string> &lines) {
    std::vector<TreeLine> entries;
    for (const std::string &line : lines) entries.push_back(ParseTreeLine(line));
    auto named = [&entries](const std::string &path) {
        return std::any_of(entries.begin(), entries.end(), [&path](const TreeLine &e) { return e.path == path; });
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string path = entries[i].path;
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            std::string parent = path.substr(0, slash);
            if (!named(parent)) entries.push_back(TreeLine{parent, true, "", DIRECTORY_DEFAULT_ATTRIBUTES});
        }
    }
    std::vector<std::string> sorted;
    for (const TreeLine &entry : entries) sorted.push_back(FormatTreeLine(entry));
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// An expected tree as this build's file system reports it: the tables state
// what the POSIX layer reports; Wine reports the archive bit on every file,
// whatever was set, and ignores read-only on directories.
inline std::vector<std::string> OnThisPlatform(const std::vector<std::string> &expected) {
    std::vector<std::string> lines;
    for (const std::string &line : SortedTree(expected)) {
        TreeLine entry = ParseTreeLine(line);
#if defined(_WIN32)
        if (entry.directory)
            entry.attributes &= ~0x1u;
        else
            entry.attributes |= 0x20;
#endif
        lines.push_back(FormatTreeLine(entry));
    }
    return SortedTree(lines);
}

// The tree most FileCopy tests start from.
const std::vector<std::string> TREE = {
    "src/a.txt=alpha", "src/b.txt=bravo", "src/c.doc=charlie", "src/sub/d.txt=delta", "src/sub/deep/",
};

// `lines` and then `more`.
inline std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string> &more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// A FileCopy argument written against a scratch directory: "%" stands for
// its path as the library takes it, "&" for the same spelt with "/"
// separators. A "|" is replaced by as many blanks as make the argument
// `length` characters long.
inline std::string Argument(const ScratchDirectory &root, std::string text, size_t length = 0) {
    size_t percent = text.find('%');
    if (percent != std::string::npos) text.replace(percent, 1, root.LibraryPath());
    size_t ampersand = text.find('&');
    if (ampersand != std::string::npos) {
        std::string slashed = root.LibraryPath();
        for (char &c : slashed)
            if (c == '\\') c = '/';
        text.replace(ampersand, 1, slashed);
    }
    size_t bar = text.find('|');
    if (bar != std::string::npos) text.replace(bar, 1, length > text.size() - 1 ? length - (text.size() - 1) : 0, ' ');
    return text;
}

// The UTF-16 form of a path text (UTF-8); empty for one that has none.
inline std::basic_string<kelvane_char16> Wide(const std::string &text) {
    std::basic_string<kelvane_char16> wide(text.size() + 1, 0);
    wide.resize(Utf8ToUtf16(text.c_str(), &wide[0], static_cast<uint32_t>(wide.size())));
    return wide;
}

// FileCopy's two entries: the 8-bit one given the texts as they are, the wide one their UTF-16 form.
enum class Entry { Narrow, Wide };
const Entry ENTRIES[] = {Entry::Narrow, Entry::Wide};
inline const char *EntryName(Entry entry) { return entry == Entry::Narrow ? "FileCopy" : "FileCopyW"; }

// Through the export, or (jobs not 0) through the entry with that number of jobs.
inline int32_t CallFileCopy(Entry entry, const std::string &source, const std::string &target, uint32_t flags,
                            uint32_t jobs = 0) {
    if (jobs != 0 && entry == Entry::Narrow)
        return kelvane::FileCopyEx(source.c_str(), target.c_str(), flags, nullptr, nullptr, jobs);
    if (jobs != 0) return kelvane::FileCopyExW(Wide(source).c_str(), Wide(target).c_str(), flags, nullptr, nullptr, jobs);
    if (entry == Entry::Narrow) return ::FileCopy(source.c_str(), target.c_str(), flags);
    return ::FileCopyW(Wide(source).c_str(), Wide(target).c_str(), flags);
}

inline std::string JoinTree(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += "  " + line + "\n";
    return text;
}

}  // namespace testing
}  // namespace kelvane

#endif  // KELVANE_TESTS_TRANSFER_TREE_H
