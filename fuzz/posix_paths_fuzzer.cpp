// posix_paths_fuzzer.cpp -- the POSIX layer's path folding, last component, full path and name matching
//
// Input: one byte choosing the operation, two bytes of capacity (or, for
// matching, two positions), then a text and, after the first NUL, a second
// text. Paths are folded with both separators and at the given capacity into
// buffers of exactly that size; names and patterns are matched from copies of
// exactly their size, so AddressSanitizer sees any byte read or written past
// them. The results' stated properties are checked. Runs in any directory
// whose path holds no "\".
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/native.h"
#include "platform/posix/layer.h"
#include "text/name_pattern.h"
#include "text/utf16.h"

namespace {

using kelvane::posix::FoldPath;
using kelvane::posix::LastComponent;
using kelvane::CharacterLength;
using kelvane::MatchesPattern;
using kelvane::UpperAscii;

const size_t TAIL = 32;
const unsigned char TAIL_BYTE = 0xA5;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool EqualIgnoringCase(const char *a, const char *b, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

char *Duplicate(const char *text, size_t length) {
    char *copy = static_cast<char *>(malloc(length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The current directory, read once.
const char *CurrentDirectory() {
    static char directory[kelvane::posix::HOST_PATH_SIZE];
    if (directory[0] == '\0' && getcwd(directory, sizeof directory) == nullptr) __builtin_trap();
    return directory;
}

bool CurrentDirectoryHasBackslash() { return strchr(CurrentDirectory(), '\\') != nullptr; }

// Room for any fold of path: the current directory, a separator, the path and the NUL.
size_t Room(const char *path) { return strlen(CurrentDirectory()) + strlen(path) + 2; }

// The properties of a successful fold of `path` into `length` bytes of out.
void CheckFolded(const char *path, char separator, const char *out, size_t length) {
    char other = separator == '/' ? '\\' : '/';
    Check(strlen(out) == length);
    Check(out[0] == separator);  // absolute
    Check(strchr(out, other) == nullptr);
    bool finalSeparator = kelvane::IsPathSeparator(path[strlen(path) - 1]);
    if (length > 1) Check((out[length - 1] == separator) == finalSeparator);
    // Every component between the root and the final separator is a real name.
    size_t end = length > 1 && out[length - 1] == separator ? length - 1 : length;
    size_t start = 1;
    while (start < end) {
        size_t stop = start;
        while (stop < end && out[stop] != separator) ++stop;
        size_t size = stop - start;
        Check(size != 0);
        Check(!(size == 1 && out[start] == '.'));
        Check(!(size == 2 && out[start] == '.' && out[start + 1] == '.'));
        start = stop + 1;
    }
}

// Folds path with one separator at `capacity` into a buffer of exactly that
// size. Returns the folded text (owned by the caller) or null for a 0.
char *FoldChecked(const char *path, char separator, size_t capacity) {
    char *out = static_cast<char *>(malloc(capacity == 0 ? 1 : capacity));
    size_t length = FoldPath(path, separator, out, capacity);
    size_t room = Room(path);
    char *unbounded = static_cast<char *>(malloc(room));
    size_t full = FoldPath(path, separator, unbounded, room);
    Check((full == 0) == (path[0] == '\0'));
    if (length == 0) {
        // 0 means the folded text does not fit.
        Check(path[0] == '\0' || capacity < 2 || full + 1 > capacity);
        free(unbounded);
        free(out);
        return nullptr;
    }
    Check(length < capacity);
    Check(length == full && memcmp(out, unbounded, length + 1) == 0);
    CheckFolded(path, separator, out, length);
    // Folding again changes nothing, and needs no more room than the text itself.
    char *again = static_cast<char *>(malloc(length + 1));
    Check(FoldPath(out, separator, again, length + 1) == length);
    Check(memcmp(again, out, length + 1) == 0);
    Check(FoldPath(out, separator, again, length) == 0);
    free(again);
    free(unbounded);
    return out;
}

// `folded`: hostPath is a fold, with no empty component.
void CheckLastComponent(const char *hostPath, bool folded) {
    size_t length = strlen(hostPath);
    const char *last = LastComponent(hostPath);
    Check(last >= hostPath && last <= hostPath + length);
    Check(last == hostPath || last[-1] == '/');
    const char *slash = strchr(last, '/');
    // Within the component only a final separator, and only when something precedes it.
    Check(slash == nullptr || slash == hostPath + length - 1);
    if (folded) Check(slash == nullptr || slash != last);
    if (strcmp(hostPath, "/") == 0) Check(*last == '\0');
}

void CheckGetFullPath(const char *path, const char *folded, uint32_t capacity) {
    unsigned char *buffer = static_cast<unsigned char *>(malloc(capacity + TAIL));
    memset(buffer, TAIL_BYTE, capacity + TAIL);
    char *out = reinterpret_cast<char *>(buffer);
    uint32_t written = kelvane::native::GetFullPath(path, out, capacity);
    for (size_t i = capacity; i < capacity + TAIL; ++i) Check(buffer[i] == TAIL_BYTE);
    if (capacity == 0) {
        Check(written == 0);
    } else if (written == 0) {
        Check(out[0] == '\0');
    } else {
        Check(written < capacity && folded != nullptr);
        Check(strcmp(out, folded) == 0);
    }
    free(buffer);
}


void Paths(const char *path, uint32_t capacity) {
    char *windows = FoldChecked(path, '\\', capacity);
    char *host = FoldChecked(path, '/', capacity);
    if (!CurrentDirectoryHasBackslash()) {
        // The two separators give the same text, separator for separator.
        Check((windows == nullptr) == (host == nullptr));
        if (windows != nullptr) {
            for (char *c = host; *c != '\0'; ++c)
                if (*c == '/') *c = '\\';
            Check(strcmp(windows, host) == 0);
        }
    }
    char *hostFull = static_cast<char *>(malloc(Room(path)));
    if (FoldPath(path, '/', hostFull, Room(path)) != 0) CheckLastComponent(hostFull, true);
    free(hostFull);
    CheckLastComponent(path, false);  // any text, not only a fold
    CheckGetFullPath(path, windows, capacity);
    free(host);
    free(windows);
}

// What a pattern without "*" or "?" matches: the name ignoring ASCII case,
// where the pattern may add a run of "." after the name.
bool PlainPatternMatches(const char *name, const char *pattern) {
    size_t length = strlen(name);
    if (strlen(pattern) < length || !EqualIgnoringCase(name, pattern, length)) return false;
    return strspn(pattern + length, ".") == strlen(pattern + length);
}

bool Matches(const char *name, size_t nameLength, const char *pattern, size_t patternLength) {
    // Exact-size copies, so any read past either text is seen.
    char *n = Duplicate(name, nameLength);
    char *p = Duplicate(pattern, patternLength);
    bool result = MatchesPattern(n, p);
    free(p);
    free(n);
    return result;
}

// Whether a character of name (a whole UTF-8 sequence, or a byte) starts at offset `at`, or the name ends there.
bool StartsCharacter(const char *name, size_t at) {
    size_t offset = 0;
    while (offset < at && name[offset] != '\0') offset += CharacterLength(name + offset);
    return offset == at;
}

void Matching(const char *name, const char *pattern, uint8_t first, uint8_t second) {
    size_t nameLength = strlen(name);
    size_t patternLength = strlen(pattern);
    bool result = Matches(name, nameLength, pattern, patternLength);
    Check(Matches(name, nameLength, "*", 1));
    Check(Matches(name, nameLength, name, nameLength));
    if (strpbrk(pattern, "*?") == nullptr) Check(result == PlainPatternMatches(name, pattern));
    if (nameLength == 0) Check(result == (strspn(pattern, "*.") == patternLength));
    // A "*" added at the end keeps a match.
    if (result) {
        char *starred = Duplicate(pattern, patternLength + 1);
        starred[patternLength] = '*';
        Check(Matches(name, nameLength, starred, patternLength + 1));
        free(starred);
    }
    // The name with one character (a whole UTF-8 sequence, or a byte) made "?"
    // and a run of bytes made "*" still matches it.
    if (nameLength != 0) {
        size_t at = 0;
        for (size_t skip = first % nameLength; skip > 0 && name[at] != '\0'; --skip) at += CharacterLength(name + at);
        if (name[at] == '\0') at = 0;
        const size_t taken = CharacterLength(name + at);
        char *questioned = Duplicate(name, nameLength);
        questioned[at] = '?';
        memmove(questioned + at + 1, name + at + taken, nameLength - at - taken + 1);
        Check(Matches(name, nameLength, questioned, strlen(questioned)));
        free(questioned);
        // The run starts and ends where characters do.
        size_t from = first % (nameLength + 1), to;
        while (!StartsCharacter(name, from)) --from;
        to = from + second % (nameLength - from + 1);
        while (!StartsCharacter(name, to)) ++to;
        char *starred = static_cast<char *>(malloc(nameLength + 2));
        memcpy(starred, name, from);
        starred[from] = '*';
        memcpy(starred + from + 1, name + to, nameLength - to + 1);
        Check(Matches(name, nameLength, starred, strlen(starred)));
        free(starred);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    uint8_t operation = data[0];
    const char *bytes = reinterpret_cast<const char *>(data + 3);
    size_t length = size - 3;
    char *text = Duplicate(bytes, length);  // ends at the first NUL
    size_t first = strlen(text);
    char *second = Duplicate(first < length ? text + first + 1 : "", first < length ? length - first - 1 : 0);
    if (operation % 2 == 0) {
        // Capacities from 0 to a few bytes more than any fold of the text can need.
        uint32_t capacity = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8;
        Paths(text, capacity % static_cast<uint32_t>(Room(text) + 8));
    } else
        Matching(text, second, data[1], data[2]);
    free(second);
    free(text);
    return 0;
}
