// paths.cpp -- full-path resolution and comparison on Windows, and whether a name is a link
#include <string.h>

#include "platform/win32/layer.h"
#include "platform/native.h"

namespace kelvane {
namespace native {

// Resolved by the wide function, which takes paths of any length, and
// answered in the ANSI functions' code page; short paths resolve exactly as
// the ANSI function resolves them.
uint32_t GetFullPath(const char *path, char *out, uint32_t capacity) {
    if (path == NULL || out == NULL || capacity == 0) return 0;
    // No "\\?\" form: the answer is the plain full path.
    win32::WidePath wide(path, static_cast<size_t>(-1));
    if (wide.Text() == NULL) return 0;
    DWORD size = GetFullPathNameW(wide.Text(), 0, NULL, NULL);
    wchar_t *full = size != 0 ? static_cast<wchar_t *>(win32::Allocate(size * sizeof(wchar_t))) : NULL;
    DWORD length = full != NULL ? GetFullPathNameW(wide.Text(), size, full, NULL) : 0;
    int written = 0;
    if (length != 0 && length < size)
        written = WideCharToMultiByte(win32::FileCodePage(), 0, full, -1, out, static_cast<int>(capacity), NULL, NULL);
    win32::Release(full);
    if (written > 0) return static_cast<uint32_t>(written - 1);
    out[0] = '\0';
    return 0;
}

namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Windows names ignore letter case; ASCII folding keeps the answer independent of the locale.
int SamePath(const char *first, const char *second) {
    if (first == NULL || second == NULL) return 0;
    for (; FoldAscii(*first) == FoldAscii(*second); ++first, ++second) {
        if (*first == '\0') return 1;
    }
    return 0;
}

}  // namespace native

namespace win32 {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where a full path's own text starts, past a "\\?\" prefix, and for a
// network path ("\\server", "\\?\UNC\server") at its server's name.
const wchar_t *Unprefixed(const wchar_t *path, bool *network) {
    *network = true;
    if (wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) return path + 8;
    *network = false;
    if (wcsncmp(path, L"\\\\?\\", 4) == 0) return path + 4;
    *network = IsSeparator(path[0]) && IsSeparator(path[1]);
    return *network ? path + 2 : path;
}

// Two full paths, either possibly in the "\\?\" form, that spell the same place,
// letter case ignored. Both come from the system, which writes "\\" throughout.
bool SameSpelling(const wchar_t *first, const wchar_t *second) {
    bool firstNetwork, secondNetwork;
    first = Unprefixed(first, &firstNetwork);
    second = Unprefixed(second, &secondNetwork);
    return firstNetwork == secondNetwork && CompareStringOrdinal(first, -1, second, -1, TRUE) == CSTR_EQUAL;
}

// The name the system gives an open handle, on the heap; null when it gives none.
wchar_t *FinalPath(HANDLE handle) {
    DWORD size = GetFinalPathNameByHandleW(handle, NULL, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) return NULL;
    wchar_t *path = static_cast<wchar_t *>(Allocate((size + 1) * sizeof(wchar_t)));
    if (path == NULL) return NULL;
    DWORD length = GetFinalPathNameByHandleW(handle, path, size + 1, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length > size) {
        Release(path);
        return NULL;
    }
    return path;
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

// Whether the open file's own name is `full`'s last component in `full`'s
// directory, as the system names that directory (links in earlier components resolved).
bool LivesUnderItsName(const wchar_t *full, const wchar_t *final) {
    size_t cut = wcslen(full);
    while (cut > 0 && !IsSeparator(full[cut - 1])) --cut;
    if (cut < 2) return false;
    wchar_t *directory = static_cast<wchar_t *>(Allocate(cut * sizeof(wchar_t)));
    if (directory == NULL) return false;
    memcpy(directory, full, (cut - 1) * sizeof(wchar_t));
    directory[cut - 1] = L'\0';
    HANDLE opened = CreateFileW(directory, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    Release(directory);
    if (opened == INVALID_HANDLE_VALUE) return false;
    wchar_t *resolved = FinalPath(opened);
    CloseHandle(opened);
    if (resolved == NULL) return false;
    const size_t length = wcslen(resolved);
    const wchar_t *name = full + cut;
    wchar_t *expected = static_cast<wchar_t *>(Allocate((length + wcslen(name) + 2) * sizeof(wchar_t)));
    bool same = false;
    if (expected != NULL) {
        memcpy(expected, resolved, length * sizeof(wchar_t));
        expected[length] = L'\\';
        wcscpy(expected + length + 1, name);
        same = SameSpelling(expected, final);
    }
    Release(expected);
    Release(resolved);
    return same;
}

}  // namespace

// The common case costs one name query: the open file's name is the path's
// own full path. Only where they differ is the directory asked for its name.
bool IsLinkEntry(const wchar_t *path, HANDLE file, DWORD attributes) {
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    wchar_t *final = FinalPath(file);
    if (final == NULL) return false;
    wchar_t *full = FullPath(path);
    const bool link = full != NULL && !SameSpelling(full, final) && !LivesUnderItsName(full, final);
    Release(full);
    Release(final);
    return link;
}

}  // namespace win32
}  // namespace kelvane
