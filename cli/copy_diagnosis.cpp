// copy_diagnosis.cpp -- reads the tree around a FileCopy call to say what it matched and where it stopped
#include "copy_diagnosis.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "kelvane.h"
#include "platform/platform.h"
#include "text/path_text.h"
#include "transfer/wildcard_name.h"
#include "text/name_rules.h"

namespace kelvane {
namespace cli {
namespace {

std::string DirectoryPart(const char *path) {
    std::string out(strlen(path) + 1, '\0');
    out.resize(GetDirectoryPart(&out[0], path));
    return out;
}

std::string NamePart(const char *path) {
    std::string out(strlen(path) + 1, '\0');
    out.resize(GetNamePart(&out[0], path));
    return out;
}

std::string WithoutFinalSeparator(std::string path) {
    if (path.size() > 1 && IsPathSeparator(path.back())) path.pop_back();
    return path;
}

struct Entry {
    std::string name;
    bool directory;
};

// The entries of `directory` (ending in a separator, or empty for the current one) matching `pattern`.
std::vector<Entry> List(const std::string &directory, const std::string &pattern) {
    std::vector<Entry> entries;
    FindRecord record;
    std::string query = directory + (pattern.empty() ? "*" : pattern);
    FindHandle handle = PlatformFindFirst(query.c_str(), &record);
    if (handle == KELVANE_INVALID_FIND_HANDLE || handle == KELVANE_FAILED_FIND_HANDLE) return entries;
    do {
        if (strcmp(record.name, ".") != 0 && strcmp(record.name, "..") != 0) {
            entries.push_back(Entry{record.name, (record.attributes & ATTRIBUTE_DIRECTORY) != 0});
        }
    } while (PlatformFindNext(handle, &record) > 0);
    PlatformFindClose(handle);
    return entries;
}

FILE *OpenForReading(const std::string &path) {
#if defined(_WIN32)
    return fopen(path.c_str(), "rb");
#else
    std::string host(path);
    for (char &c : host) {
        if (c == '\\') c = '/';
    }
    return fopen(host.c_str(), "rb");
#endif
}

bool SameContent(const std::string &first, const std::string &second) {
    FILE *a = OpenForReading(first), *b = OpenForReading(second);
    bool same = a != nullptr && b != nullptr;
    while (same) {
        char x[BUFSIZ], y[BUFSIZ];  // a block of each file at a time, of the C library's own stream size
        size_t n = fread(x, 1, sizeof x, a), m = fread(y, 1, sizeof y, b);
        same = n == m && memcmp(x, y, n) == 0;
        if (n == 0) break;
    }
    if (a != nullptr) fclose(a);
    if (b != nullptr) fclose(b);
    return same;
}

long Count(const std::string &directory, const std::string &pattern, bool recurse) {
    long count = 0;
    for (const Entry &entry : List(directory, pattern)) count += entry.directory ? 0 : 1;
    if (recurse) {
        for (const Entry &entry : List(directory, "*")) {
            if (entry.directory) count += Count(directory + entry.name + "\\", pattern, true);
        }
    }
    return count;
}

bool Exists(const std::string &path) { return PlatformGetAttributes(path.c_str()) != INVALID_ATTRIBUTES; }

// The first reason within one directory level (and below it under recursion), or "". A target
// equal to its source is passed over, but the first one is kept in `equal`, in case nothing else explains it.
std::string Walk(const std::string &from, const std::string &pattern, const std::string &to,
                 const std::string &targetPattern, uint32_t flags, std::string *equal) {
    uint32_t directory = PlatformGetAttributes(WithoutFinalSeparator(to).c_str());
    if (!to.empty() && directory == INVALID_ATTRIBUTES) {
        std::string parent = DirectoryPart(WithoutFinalSeparator(to).c_str());
        if (!parent.empty() && !Exists(WithoutFinalSeparator(parent))) {
            return "the target directory '" + to + "' cannot be made: FileCopy makes one level, and '" + parent +
                   "' does not exist either; make the parents first";
        }
    } else if (directory != INVALID_ATTRIBUTES && (directory & ATTRIBUTE_DIRECTORY) == 0) {
        return "the target directory '" + to + "' is a file";
    } else if ((directory & ATTRIBUTE_READONLY) != 0) {
        return "the target directory '" + to + "' is read-only";
    }
    for (const Entry &entry : List(from, pattern)) {
        if (entry.directory) continue;
        std::string source = from + entry.name;
        std::string mapped(entry.name.size() + targetPattern.size() + 1, '\0');
        MakeWildcardName(&mapped[0], entry.name.c_str(), targetPattern.c_str());
        std::string target = to + mapped.c_str();
        if (source.size() > KELVANE_PATH_MAX || target.size() > KELVANE_PATH_MAX) {
            return "the name '" + (source.size() > KELVANE_PATH_MAX ? source : target) +
                   "' is too long: paths hold at most " + std::to_string(KELVANE_PATH_MAX) + " characters";
        }
        uint32_t existing = PlatformGetAttributes(target.c_str());
        if (existing != INVALID_ATTRIBUTES) {
            if ((existing & ATTRIBUTE_DIRECTORY) != 0) return "the target '" + target + "' is a directory";
            if ((flags & FILECOPY_OVERWRITE) == 0) {
                // A copy this call laid down itself is equal to its source: the failure came later.
                std::string why = "the target '" + target + "' exists: add --overwrite to replace it";
                if ((flags & FILECOPY_MOVE) == 0 && SameContent(source, target)) {
                    if (equal->empty()) *equal = why;
                    continue;
                }
                return why;
            }
        }
        FILE *readable = OpenForReading(source);
        if (readable == nullptr) return "the source '" + source + "' cannot be read";
        fclose(readable);
    }
    if ((flags & FILECOPY_RECURSE) != 0) {
        for (const Entry &entry : List(from, "*")) {
            if (!entry.directory) continue;
            std::string why = Walk(from + entry.name + "\\", pattern, to + entry.name + "\\", targetPattern, flags, equal);
            if (!why.empty()) return why;
        }
    }
    return "";
}

}  // namespace

long CountMatches(const char *source, uint32_t flags) {
    std::string directory = DirectoryPart(source);
    if (!directory.empty() && !Exists(WithoutFinalSeparator(directory))) return -1;
    return Count(directory, NamePart(source), (flags & FILECOPY_RECURSE) != 0);
}

std::string DiagnoseFailure(const char *source, const char *target, uint32_t flags) {
    std::string equal;
    std::string why = Walk(DirectoryPart(source), NamePart(source), DirectoryPart(target), NamePart(target), flags, &equal);
    if (why.empty()) why = equal;
    return why.empty() ? "no file of the tree as it is now shows why" : why;
}

}  // namespace cli
}  // namespace kelvane
