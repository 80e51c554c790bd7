// wide_path.cpp -- UTF-8 path texts into the wide form the kernel's wide file functions take, and names back
#include <string.h>

#include "platform/win32/layer.h"
#include "platform/native.h"
#include "text/utf16.h"

namespace kelvane {
namespace win32 {
namespace {

// "\\?\" and "\\.\" texts go to the kernel as they are.
bool IsDevicePath(const wchar_t *path) {
    return path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\';
}

// A path whose full form is the path itself, up to "." and ".." components: "C:\..." or "\\server\...".
bool IsFullyQualified(const wchar_t *path) {
    return StartsWithTwoSeparators(path) || StartsWithDriveRoot(path);
}

wchar_t *ToWide(const char *path) {
    if (path == NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    // A UTF-16 text has no more units than its UTF-8 form has bytes.
    const size_t size = strlen(path) + 1;
    wchar_t *wide = static_cast<wchar_t *>(Allocate(size * sizeof(wchar_t)));
    if (wide == NULL) return NULL;
    if (Utf8ToUtf16(path, wide, static_cast<uint32_t>(size)) == 0 && path[0] != '\0') {
        Release(wide);
        SetLastError(ERROR_INVALID_NAME);  // a byte outside any UTF-8 sequence: no Windows name has it
        return NULL;
    }
    return wide;
}

// `wide` itself when its full path stays below `limit` characters, otherwise
// the "\\?\" form of its full path; null when a long path cannot be resolved.
// A short path that cannot be resolved is left to the file function to refuse.
wchar_t *Resolve(wchar_t *wide, size_t limit) {
    if (wide == NULL || IsDevicePath(wide)) return wide;
    const size_t given = wcslen(wide);
    if (given < limit && IsFullyQualified(wide)) return wide;
    DWORD size = GetFullPathNameW(wide, 0, NULL, NULL);  // counts the terminator
    if (size == 0 && given >= limit) {
        Release(wide);
        return NULL;
    }
    if (size == 0 || size - 1 < limit) return wide;
    const wchar_t *prefix = LONG_PATH_PREFIX;
    const size_t room = LONG_UNC_PREFIX_LENGTH;  // the longest prefix replaces one "\" of "\\server"
    wchar_t *full = static_cast<wchar_t *>(Allocate((size + room) * sizeof(wchar_t)));
    DWORD length = full != NULL ? GetFullPathNameW(wide, size, full, NULL) : 0;
    Release(wide);
    if (length == 0 || length >= size) {
        Release(full);
        if (length >= size) SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return NULL;
    }
    if (IsDevicePath(full)) return full;
    size_t skip = 0;
    if (StartsWithTwoSeparators(full)) {
        prefix = LONG_UNC_PREFIX;
        skip = 1;
    }
    size_t prefixLength = wcslen(prefix);
    memmove(full + prefixLength, full + skip, (length - skip + 1) * sizeof(wchar_t));
    memcpy(full, prefix, prefixLength * sizeof(wchar_t));
    return full;
}

// Whether a component of the path is longer than any file system takes.
bool HoldsOverlongName(const wchar_t *path) {
    size_t run = 0;
    for (; *path != L'\0'; ++path) {
        run = IsPathSeparator(*path) ? 0 : run + 1;
        if (run > LONGEST_NAME) return true;
    }
    return false;
}

// Resolve's text, or null with "name too long" for one the wide functions
// cannot take at all, or one with a name no file system takes, which would
// otherwise reach them and fail as "not found".
wchar_t *Extend(wchar_t *wide, size_t limit) {
    wchar_t *text = Resolve(wide, limit);
    if (text != NULL && (wcslen(text) > WIDE_PATH_LIMIT || HoldsOverlongName(text))) {
        Release(text);
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return NULL;
    }
    return text;
}

}  // namespace

size_t DirectoryPartLength(const wchar_t *path) {
    size_t length = wcslen(path);
    while (length > 0 && !EndsDirectoryPart(path[length - 1])) --length;
    return length;
}

// HeapAlloc leaves the last error alone when it fails: the layer says why.
void *Allocate(size_t bytes) {
    void *block = HeapAlloc(GetProcessHeap(), 0, bytes);
    if (block == NULL) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

void Release(void *block) {
    if (block == NULL) return;
    const DWORD error = GetLastError();
    HeapFree(GetProcessHeap(), 0, block);
    SetLastError(error);
}

UINT FileCodePage() { return AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

WidePath::WidePath(const char *path, size_t limit) : text_(Extend(ToWide(path), limit)) {}

WidePath::WidePath(wchar_t *owned, size_t limit) : text_(Extend(owned, limit)) {}

bool StartConversion(const char *text, char *out, uint32_t capacity) {
    if (out == NULL || capacity == 0 || text == NULL) {
        if (out != NULL && capacity != 0) out[0] = '\0';
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    out[0] = '\0';
    return text[0] != '\0';
}

bool NarrowName(const wchar_t *name, char *out, size_t size) {
    return Utf16ToUtf8(name, out, static_cast<uint32_t>(size)) != 0 || name[0] == L'\0';
}

}  // namespace win32

namespace native {

// Exactly, or not at all: a byte the page does not define fails the text, which
// would otherwise reach the file functions as some other name.
uint32_t FromCodePage(const char *text, char *out, uint32_t capacity) {
    if (!win32::StartConversion(text, out, capacity)) return 0;
    const UINT codePage = win32::FileCodePage();
    const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, -1, NULL, 0);
    if (size <= 0) return 0;
    wchar_t *wide = static_cast<wchar_t *>(win32::Allocate(static_cast<size_t>(size) * sizeof(wchar_t)));
    uint32_t length = 0;
    if (wide != NULL && MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, -1, wide, size) == size) {
        length = Utf16ToUtf8(wide, out, capacity);
        if (length == 0) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    }
    win32::Release(wide);
    return length;
}

}  // namespace native
}  // namespace kelvane
