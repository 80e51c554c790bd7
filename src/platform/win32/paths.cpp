// paths.cpp -- full-path resolution and comparison on Windows, and whether a name is a link
#include <string.h>

#include "platform/win32/layer.h"
#include "platform/native.h"
#include "text/utf16.h"

namespace kelvane {
namespace native {

// Resolved by the wide function, which takes paths of any length, and
// answered as a path text.
uint32_t GetFullPath(const char *path, char *out, uint32_t capacity) {
    if (path == NULL || out == NULL || capacity == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // No "\\?\" form: the answer is the plain full path.
    win32::WidePath wide(path, static_cast<size_t>(-1));
    if (wide.Text() == NULL) return 0;
    DWORD size = GetFullPathNameW(wide.Text(), 0, NULL, NULL);
    wchar_t *full = size != 0 ? static_cast<wchar_t *>(win32::Allocate(size * sizeof(wchar_t))) : NULL;
    DWORD length = full != NULL ? GetFullPathNameW(wide.Text(), size, full, NULL) : 0;
    uint32_t written = 0;
    if (length != 0 && length < size) {
        written = Utf16ToUtf8(full, out, capacity);
        if (written == 0) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    }
    win32::Release(full);
    if (written == 0) out[0] = '\0';
    return written;
}

// Windows names ignore letter case in every script: compared as the file
// system compares them, by the system's own capitals, whatever the locale.
int SamePath(const char *first, const char *second) {
    if (first == NULL || second == NULL) return 0;
    win32::WidePath a(first, static_cast<size_t>(-1)), b(second, static_cast<size_t>(-1));
    if (a.Text() == NULL || b.Text() == NULL) return 0;
    return CompareStringOrdinal(a.Text(), -1, b.Text(), -1, TRUE) == CSTR_EQUAL ? 1 : 0;
}

}  // namespace native

namespace win32 {
namespace {

// The part of a full path (plain or in the "\\?\" form) below its volume, as
// the system names an open file within its volume: "\dir\file" for
// "C:\dir\file", "\server\share\file" for "\\server\share\file". Null for other forms.
const wchar_t *BelowVolume(const wchar_t *full) {
    if (wcsncmp(full, LONG_UNC_PREFIX, LONG_UNC_PREFIX_LENGTH) == 0 && full[LONG_UNC_PREFIX_LENGTH] == L'\\')
        return full + LONG_UNC_PREFIX_LENGTH;
    if (wcsncmp(full, LONG_PATH_PREFIX, LONG_PATH_PREFIX_LENGTH) == 0) full += LONG_PATH_PREFIX_LENGTH;
    else if (StartsWithTwoSeparators(full)) return full + 1;
    if (StartsWithDriveRoot(full)) return full + 2;
    return NULL;
}

// Two names within a volume, as the system writes them, letter case ignored.
bool SameName(const wchar_t *first, const wchar_t *second) {
    return CompareStringOrdinal(first, -1, second, -1, TRUE) == CSTR_EQUAL;
}

// The name the system gives an open file within its volume (under Wine the
// name of the file a link leads to), on the heap; null when it gives none.
wchar_t *OwnName(HANDLE handle) {
    const DWORD bytes = sizeof(FILE_NAME_INFO) + WIDE_PATH_LIMIT * sizeof(wchar_t);
    FILE_NAME_INFO *info = static_cast<FILE_NAME_INFO *>(Allocate(bytes));
    if (info == NULL) return NULL;
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info, bytes) ||
        info->FileNameLength / sizeof(wchar_t) > WIDE_PATH_LIMIT) {
        Release(info);
        return NULL;
    }
    // The text moves to the block's start, over the length it is now done with.
    const size_t length = info->FileNameLength / sizeof(wchar_t);
    wchar_t *name = reinterpret_cast<wchar_t *>(info);
    memmove(name, info->FileName, length * sizeof(wchar_t));
    name[length] = L'\0';
    return name;
}

// The full path of `path`, on the heap.
wchar_t *FullPath(const wchar_t *path) {
    DWORD size = GetFullPathNameW(path, 0, NULL, NULL);
    wchar_t *full = size != 0 ? static_cast<wchar_t *>(Allocate(size * sizeof(wchar_t))) : NULL;
    if (full != NULL && (GetFullPathNameW(path, size, full, NULL) == 0)) {
        Release(full);
        return NULL;
    }
    return full;
}

// Whether the open file's own name `own` is `full`'s last component in
// `full`'s directory, as the system names that directory (so links in
// earlier components are resolved as the file's own name resolves them).
bool LivesUnderItsName(const wchar_t *full, const wchar_t *own) {
    size_t cut = wcslen(full);
    while (cut > 0 && !IsPathSeparator(full[cut - 1])) --cut;
    if (cut < 2) return false;
    wchar_t *directory = static_cast<wchar_t *>(Allocate((cut + 1) * sizeof(wchar_t)));
    if (directory == NULL) return false;
    // "C:\" keeps its separator: "C:" alone would be the drive's current directory.
    const size_t kept = (cut >= 2 && full[cut - 2] == L':') || IsPathSeparator(full[cut - 2]) ? cut : cut - 1;
    memcpy(directory, full, kept * sizeof(wchar_t));
    directory[kept] = L'\0';
    HANDLE opened = CreateFileW(directory, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    Release(directory);
    if (opened == INVALID_HANDLE_VALUE) return false;
    wchar_t *resolved = OwnName(opened);
    CloseHandle(opened);
    if (resolved == NULL) return false;
    size_t length = wcslen(resolved);
    if (length > 0 && IsPathSeparator(resolved[length - 1])) --length;
    const wchar_t *name = full + cut;
    wchar_t *expected = static_cast<wchar_t *>(Allocate((length + wcslen(name) + 2) * sizeof(wchar_t)));
    bool same = false;
    if (expected != NULL) {
        memcpy(expected, resolved, length * sizeof(wchar_t));
        expected[length] = L'\\';
        wcscpy(expected + length + 1, name);
        same = SameName(expected, own);
    }
    Release(expected);
    Release(resolved);
    return same;
}

}  // namespace

// The common case costs one name query: the open file's name is the path's
// own. Only where they differ is the directory asked for its name.
bool IsLinkEntry(const wchar_t *path, HANDLE file, DWORD attributes) {
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    wchar_t *own = OwnName(file);
    wchar_t *full = own != NULL ? FullPath(path) : NULL;
    const wchar_t *below = full != NULL ? BelowVolume(full) : NULL;
    const bool link = below != NULL && !SameName(below, own) && !LivesUnderItsName(full, own);
    Release(full);
    Release(own);
    return link;
}

}  // namespace win32
}  // namespace kelvane
