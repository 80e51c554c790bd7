// paths.cpp -- full-path resolution and comparison on Windows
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

static char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows names ignore letter case; ASCII folding keeps the answer independent of the locale.
int SamePath(const char *first, const char *second) {
    if (first == NULL || second == NULL) return 0;
    for (; FoldAscii(*first) == FoldAscii(*second); ++first, ++second) {
        if (*first == '\0') return 1;
    }
    return 0;
}

}  // namespace native
}  // namespace kelvane
