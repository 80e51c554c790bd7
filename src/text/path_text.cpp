// path_text.cpp -- trimming, splitting, bounded joining and existence tests of Windows path texts
#include "text/path_text.h"

#include <string.h>

#include "platform/platform.h"

namespace kelvane {

bool IsBlank(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= 32;
}

const char *LastSeparator(const char *path) {
    const char *slash = nullptr;
    for (const char *c = path; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/') slash = c;
    const char *colon = strrchr(slash != nullptr ? slash : path, ':');
    return colon != nullptr ? colon : slash;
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

// The common start of the two splitting operations: out becomes empty text,
// and path gets a scratch copy in a block of its length plus `extra` bytes.
// Null when out or path is null or no scratch memory can be had.
char *StartSplit(char *out, const char *path, size_t extra) {
    if (out == nullptr) return nullptr;
    out[0] = '\0';
    if (path == nullptr) return nullptr;
    size_t length = strlen(path);
    return ScratchCopy(path, length, length + extra);
}

}  // namespace

uint32_t GetDirectoryPart(char *out, const char *path) {
    char *copy = StartSplit(out, path, 2);
    if (copy == nullptr) return 0;
    uint32_t written = 0;
    char *separator = LastSeparator(copy);
    if (separator != nullptr) {
        // A "\" or "/" goes with the name; a drive colon stays with the directory.
        separator[*separator == ':' ? 1 : 0] = '\0';
        bool trimmed = TrimSpaces(copy) != nullptr;
        size_t used = strlen(copy);
        if (trimmed && used != 0 && copy[used - 1] == ':') {
            // Blanks between a drive letter and its colon go too.
            copy[used - 1] = '\0';
            trimmed = TrimSpaces(copy) != nullptr;
            used = strlen(copy);
            copy[used++] = ':';
        }
        if (trimmed) {
            copy[used++] = '\\';
            copy[used] = '\0';
            memcpy(out, copy, used + 1);
            written = static_cast<uint32_t>(used);
        }
    }
    PlatformFreeScratch(copy);
    return written;
}

uint32_t GetNamePart(char *out, const char *path) {
    char *copy = StartSplit(out, path, 1);
    if (copy == nullptr) return 0;
    uint32_t written = 0;
    char *separator = LastSeparator(copy);
    char *name = separator != nullptr ? separator + 1 : copy;
    if (TrimSpaces(name) != nullptr) {
        size_t used = strlen(name);
        memcpy(out, name, used + 1);
        written = static_cast<uint32_t>(used);
    }
    PlatformFreeScratch(copy);
    return written;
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
    if (used != 0 && (copy[used - 1] == '\\' || copy[used - 1] == '/')) copy[--used] = '\0';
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
