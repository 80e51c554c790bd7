// paths.cpp -- full-path resolution and comparison on Windows
#include <windows.h>

#include "platform/native.h"

namespace kelvane {
namespace native {

uint32_t GetFullPath(const char *path, char *out, uint32_t capacity) {
    if (path == NULL || out == NULL || capacity == 0) return 0;
    DWORD length = ::GetFullPathNameA(path, capacity, out, NULL);
    // A result that does not fit comes back as the size it would need.
    return length < capacity ? length : 0;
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
