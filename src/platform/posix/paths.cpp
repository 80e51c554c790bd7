// paths.cpp -- Windows path texts made absolute and folded, for the system and for comparison
#include <errno.h>
#include <string.h>

#include "platform/native.h"
#include "platform/posix/layer.h"
#include "platform/posix/system.h"
#include "text/name_rules.h"

namespace kelvane {
namespace posix {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether path starts with a drive, "X:", which names the root.
bool HasDrive(const char *path) { return IsAsciiLetter(path[0]) && path[1] == ':'; }

// The folded path under construction: always starts with the separator (the root).
struct Folded {
    char *out;
    size_t capacity;
    size_t used;
    char separator;
    bool fits;
};

// Adds one component: "." is dropped, ".." takes the last one away (never the root).
void AddComponent(Folded *f, const char *start, size_t length) {
    if (length == 0 || (length == 1 && start[0] == '.')) return;
    if (length == 2 && start[0] == '.' && start[1] == '.') {
        while (f->used > 1 && f->out[f->used - 1] != f->separator) --f->used;
        if (f->used > 1) --f->used;
        return;
    }
    size_t needed = (f->used > 1 ? 1 : 0) + length;
    if (f->used + needed + 1 > f->capacity) {
        f->fits = false;
        return;
    }
    if (f->used > 1) f->out[f->used++] = f->separator;
    memcpy(f->out + f->used, start, length);
    f->used += length;
}

// Adds every component of text, split at the bytes for which isSeparator holds.
void AddComponents(Folded *f, const char *text, bool (*isSeparator)(char)) {
    while (*text != '\0' && f->fits) {
        while (isSeparator(*text)) ++text;
        const char *start = text;
        while (*text != '\0' && !isSeparator(*text)) ++text;
        AddComponent(f, start, static_cast<size_t>(text - start));
    }
}

bool IsSlash(char c) { return c == '/'; }

// FoldPath into `out` directly: 0 also when a longer text on the way (before a
// ".." shortens it) passes the capacity.
size_t FoldInPlace(const char *path, char separator, char *out, size_t capacity) {
    Folded f = {out, capacity, 1, separator, true};
    out[0] = separator;
    const char *rest = path;
    if (HasDrive(path)) {
        rest = path + 2;  // a drive, with or without a separator after it, is the root
    } else if (!IsPathSeparator(path[0])) {
        char directory[HOST_PATH_SIZE];
        if (sys::getcwd(directory, sizeof directory) == nullptr) return 0;
        AddComponents(&f, directory, IsSlash);
    }
    AddComponents(&f, rest, IsPathSeparator<char>);
    size_t length = strlen(path);
    if (f.fits && f.used > 1 && IsPathSeparator(path[length - 1])) {
        if (f.used + 2 > capacity)
            f.fits = false;
        else
            out[f.used++] = separator;
    }
    if (!f.fits) {
        errno = ENAMETOOLONG;
        return 0;
    }
    out[f.used] = '\0';
    return f.used;
}

// Whether a component of path is "..", which can make the folded text shorter than the text on the way.
bool HasParentComponent(const char *path) {
    for (const char *c = path; (c = strstr(c, "..")) != nullptr; c += 2) {
        bool starts = c == path || IsPathSeparator(c[-1]) || (c == path + 2 && HasDrive(path));
        if (starts && (c[2] == '\0' || IsPathSeparator(c[2]))) return true;
    }
    return false;
}

}  // namespace

size_t FoldPath(const char *path, char separator, char *out, size_t capacity) {
    if (path == nullptr || out == nullptr || capacity < 2) {
        errno = EINVAL;
        return 0;
    }
    if (path[0] == '\0') {
        errno = ENOENT;
        return 0;
    }
    size_t length = FoldInPlace(path, separator, out, capacity);
    if (length != 0 || !HasParentComponent(path)) return length;
    // Fold again with room for the current directory and the whole text, then keep the result if it fits.
    size_t room = HOST_PATH_SIZE + strlen(path) + 2;
    char *wide = static_cast<char *>(sys::malloc(room));
    if (wide == nullptr) return 0;
    length = FoldInPlace(path, separator, wide, room);
    if (length != 0 && length < capacity) {
        memcpy(out, wide, length + 1);
    } else if (length != 0) {
        length = 0;
        errno = ENAMETOOLONG;
    }
    sys::free(wide);
    return length;
}

const char *LastComponent(const char *hostPath) {
    size_t end = strlen(hostPath);
    if (end > 1 && hostPath[end - 1] == '/') --end;  // a final separator belongs to the last component
    while (end > 0 && hostPath[end - 1] != '/') --end;
    return hostPath + end;
}

}  // namespace posix

namespace native {

uint32_t GetFullPath(const char *path, char *out, uint32_t capacity) {
    if (out == nullptr || capacity == 0) {
        errno = EINVAL;
        return 0;
    }
    size_t length = posix::FoldPath(path, '\\', out, capacity);
    if (length == 0) out[0] = '\0';
    return static_cast<uint32_t>(length);
}

// POSIX names are case-sensitive: two full paths name the same place only when they are equal.
int SamePath(const char *first, const char *second) {
    if (first == nullptr || second == nullptr) return 0;
    return strcmp(first, second) == 0 ? 1 : 0;
}

// Path texts on POSIX systems are the bytes of the names on disk: the 8-bit entries' texts are taken as they are.
uint32_t FromCodePage(const char *text, char *out, uint32_t capacity) {
    if (out == nullptr || capacity == 0 || text == nullptr) {
        if (out != nullptr && capacity != 0) out[0] = '\0';
        errno = EINVAL;
        return 0;
    }
    out[0] = '\0';
    const size_t length = strlen(text);
    if (length == 0) return 0;
    if (length >= capacity) {
        errno = ENAMETOOLONG;
        return 0;
    }
    memcpy(out, text, length + 1);
    return static_cast<uint32_t>(length);
}

}  // namespace native
}  // namespace kelvane
