// path_text.cpp -- trimming, splitting, bounded joining and existence tests of Windows path texts
#include "text/path_text.h"

#include <string.h>

#include "platform/platform.h"
#include "text/name_rules.h"

namespace kelvane {

bool IsBlank(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= 32;
}

const char *LastSeparator(const char *path) {
    const char *last = nullptr;
    for (const char *c = path; *c != '\0'; ++c)
        if (EndsDirectoryPart(*c)) last = c;
    return last;
}

namespace {

// A scratch copy of `length` bytes of text, NUL-terminated, in a block of `size` bytes (size > length).
char *ScratchCopy(const char *text, size_t length, size_t size) {
    char *copy = static_cast<char *>(PlatformAllocScratch(size));
    if (copy == nullptr) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// LastSeparator over a text of our own, which the splitting then cuts there.
char *LastSeparator(char *path) { return const_cast<char *>(kelvane::LastSeparator(static_cast<const char *>(path))); }

}  // namespace

char *TrimSpaces(char *text) {
    if (text == nullptr) return nullptr;
    const char *start = text;
    while (IsBlank(*start)) ++start;
    size_t length = strlen(start);
    char *copy = ScratchCopy(start, length, length + 1);
    if (copy == nullptr) return nullptr;
    while (length != 0 && IsBlank(copy[length - 1])) --length;
    copy[length] = '\0';
    memcpy(text, copy, length + 1);
    PlatformFreeScratch(copy);
    return text;
}

namespace {

// Cuts a scratch copy of a path (with room for one more byte) down to its
// directory part, in place. False when a trimming copy could not be had.
bool CutToDirectoryPart(char *copy) {
    char *separator = LastSeparator(copy);
    if (separator == nullptr) {
        copy[0] = '\0';
        return true;
    }
    // A "\" or "/" goes with the name; a drive colon stays with the directory.
    separator[*separator == ':' ? 1 : 0] = '\0';
    if (TrimSpaces(copy) == nullptr) return false;
    size_t used = strlen(copy);
    if (used != 0 && copy[used - 1] == ':') {
        // Blanks between a drive letter and its colon go too.
        copy[used - 1] = '\0';
        if (TrimSpaces(copy) == nullptr) return false;
        used = strlen(copy);
        copy[used++] = ':';
    }
    copy[used++] = '\\';
    copy[used] = '\0';
    return true;
}

// The name part of a scratch copy of a path, trimmed in place; null when its trimming copy could not be had.
char *CutToNamePart(char *copy) {
    char *separator = LastSeparator(copy);
    return TrimSpaces(separator != nullptr ? separator + 1 : copy);
}

// Whether the part of path a split takes holds any text whatever memory it
// gets: a directory part whenever path has a separator, a name part when a
// byte other than a blank follows the last one.
bool HasPart(const char *path, PathPart part) {
    const char *separator = kelvane::LastSeparator(path);
    if (part == PathPart::Directory) return separator != nullptr;
    for (const char *c = separator != nullptr ? separator + 1 : path; *c != '\0'; ++c)
        if (!IsBlank(*c)) return true;
    return false;
}

}  // namespace

bool SplitPath(char *out, const char *path, PathPart part) {
    if (out == nullptr) return false;
    out[0] = '\0';
    if (path == nullptr) return false;
    const bool directory = part == PathPart::Directory;
    const size_t length = strlen(path);
    // The directory part may be one byte longer than its path: "C:" gives "C:\".
    char *copy = ScratchCopy(path, length, length + (directory ? 2 : 1));
    if (copy == nullptr) return !HasPart(path, part);
    const char *cut = directory ? (CutToDirectoryPart(copy) ? copy : nullptr) : CutToNamePart(copy);
    if (cut != nullptr) memcpy(out, cut, strlen(cut) + 1);
    PlatformFreeScratch(copy);
    return cut != nullptr || !HasPart(path, part);
}

uint32_t GetDirectoryPart(char *out, const char *path) {
    return SplitPath(out, path, PathPart::Directory) ? static_cast<uint32_t>(strlen(out)) : 0;
}

uint32_t GetNamePart(char *out, const char *path) {
    return SplitPath(out, path, PathPart::Name) ? static_cast<uint32_t>(strlen(out)) : 0;
}

char *AppendBounded(char *out, const char *text, uint32_t capacity) {
    if (out == nullptr || text == nullptr || capacity < 2) return out;
    size_t used = strlen(out);
    if (used >= capacity - 1) return out;
    size_t room = capacity - 1 - used;
    size_t taken = 0;
    while (taken < room && text[taken] != '\0') {
        out[used + taken] = text[taken];
        ++taken;
    }
    out[used + taken] = '\0';
    return out;
}

char *CopyBounded(char *out, const char *text, uint32_t capacity) {
    if (out == nullptr) return nullptr;
    out[0] = '\0';
    if (text == nullptr || capacity < 2) return out;
    uint32_t taken = 0;
    while (taken < capacity - 1 && text[taken] != '\0') {
        out[taken] = text[taken];
        ++taken;
    }
    out[taken] = '\0';
    return out;
}

int PathExists(const char *path, int directoryFlag, int createFlag) {
    if (path == nullptr) return 0;
    size_t length = strlen(path);
    char *copy = ScratchCopy(path, length, length + 1);
    if (copy == nullptr) return 0;
    int result = 0;
    size_t used = TrimSpaces(copy) != nullptr ? strlen(copy) : 0;
    if (used != 0 && IsPathSeparator(copy[used - 1])) copy[--used] = '\0';
    if (used != 0) {
        FindRecord record;
        FindHandle handle = PlatformFindFirst(copy, &record);
        if (handle != KELVANE_INVALID_FIND_HANDLE && handle != KELVANE_FAILED_FIND_HANDLE) {
            do {
                bool isDirectory = (record.attributes & ATTRIBUTE_DIRECTORY) != 0;
                if (isDirectory == (directoryFlag != 0)) result = 1;
            } while (result == 0 && PlatformFindNext(handle, &record) > 0);
            PlatformFindClose(handle);
        }
        if (result == 0 && directoryFlag != 0 && createFlag != 0) result = PlatformCreateDirectory(copy) != 0 ? 1 : 0;
    }
    PlatformFreeScratch(copy);
    return result;
}

}  // namespace kelvane
