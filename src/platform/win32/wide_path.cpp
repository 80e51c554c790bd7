// wide_path.cpp -- 8-bit path texts into the wide form the kernel's wide file functions take, and found names back
#include <string.h>

#include "platform/win32/layer.h"

namespace kelvane {
namespace win32 {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "\\?\" and "\\.\" texts go to the kernel as they are.
bool IsDevicePath(const wchar_t *path) {
    return path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\';
}

// A path whose full form is the path itself, up to "." and ".." components: "C:\..." or "\\server\...".
bool IsFullyQualified(const wchar_t *path) {
    if (IsSeparator(path[0]) && IsSeparator(path[1])) return true;
    return path[0] != L'\0' && path[1] == L':' && IsSeparator(path[2]);
}

wchar_t *ToWide(const char *path) {
    if (path == NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    const UINT codePage = FileCodePage();
    int size = MultiByteToWideChar(codePage, 0, path, -1, NULL, 0);
    if (size <= 0) return NULL;
    wchar_t *wide = static_cast<wchar_t *>(Allocate(static_cast<size_t>(size) * sizeof(wchar_t)));
    if (wide == NULL) return NULL;
    if (MultiByteToWideChar(codePage, 0, path, -1, wide, size) != size) {
        Release(wide);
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
    const wchar_t *prefix = L"\\\\?\\";
    const size_t room = 7;  // the longest prefix, "\\?\UNC", replaces one "\" of "\\server"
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
    if (IsSeparator(full[0]) && IsSeparator(full[1])) {
        prefix = L"\\\\?\\UNC";
        skip = 1;
    }
    size_t prefixLength = wcslen(prefix);
    memmove(full + prefixLength, full + skip, (length - skip + 1) * sizeof(wchar_t));
    memcpy(full, prefix, prefixLength * sizeof(wchar_t));
    return full;
}

// Resolve's text, or null with "name too long" for one the wide functions
// cannot take at all, which would otherwise reach them and fail as "not found".
wchar_t *Extend(wchar_t *wide, size_t limit) {
    wchar_t *text = Resolve(wide, limit);
    if (text != NULL && wcslen(text) > WIDE_PATH_LIMIT) {
        Release(text);
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return NULL;
    }
    return text;
}

}  // namespace

void *Allocate(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }

void Release(void *block) {
    if (block != NULL) HeapFree(GetProcessHeap(), 0, block);
}

UINT FileCodePage() { return AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

WidePath::WidePath(const char *path, size_t limit) : text_(Extend(ToWide(path), limit)) {}

WidePath::WidePath(wchar_t *owned, size_t limit) : text_(Extend(owned, limit)) {}

// No default character is named, so the code page's own ('?') replaces what
// it cannot show, and best-fit mapping applies, as in the ANSI functions.
void NarrowName(const wchar_t *name, char *out, int size) {
    const UINT codePage = FileCodePage();
    if (WideCharToMultiByte(codePage, 0, name, -1, out, size, NULL, NULL) > 0) return;
    out[0] = '\0';
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return;
    // Longer than the record holds (multi-byte code pages only): the ANSI functions keep what fits.
    int needed = WideCharToMultiByte(codePage, 0, name, -1, NULL, 0, NULL, NULL);
    char *whole = needed > 0 ? static_cast<char *>(Allocate(static_cast<size_t>(needed))) : NULL;
    if (whole == NULL) return;
    if (WideCharToMultiByte(codePage, 0, name, -1, whole, needed, NULL, NULL) > 0) {
        memcpy(out, whole, static_cast<size_t>(size - 1));
        out[size - 1] = '\0';
    }
    Release(whole);
}

}  // namespace win32
}  // namespace kelvane
