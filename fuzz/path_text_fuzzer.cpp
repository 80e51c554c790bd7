// path_text_fuzzer.cpp -- the path primitives and full-path folding over arbitrary bytes and capacities
//
// Input: one byte choosing the operation, two bytes of capacity, then the text
// (and, for the joins, a second text after the first NUL). Every output buffer
// is allocated at exactly the size the operation may use, so AddressSanitizer
// sees any byte written past it; the results' stated properties are checked.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#include "text/path_text.h"

namespace {

using kelvane::IsBlank;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

char *Duplicate(const char *text, size_t length) {
    char *copy = static_cast<char *>(malloc(length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// With scratch memory to spare, SplitPath takes each part as its primitive does.
void Split(const char *path, size_t length) {
    char *directory = static_cast<char *>(malloc(length + 2));
    char *part = static_cast<char *>(malloc(length + 2));
    uint32_t written = kelvane::GetDirectoryPart(directory, path);
    Check(written == strlen(directory) && written <= length + 1);
    Check(written == 0 || directory[written - 1] == '\\');
    Check(written == 0 || !IsBlank(directory[0]));
    Check(kelvane::SplitPath(part, path, kelvane::PathPart::Directory) && strcmp(part, directory) == 0);
    free(directory);

    char *name = static_cast<char *>(malloc(length + 1));
    written = kelvane::GetNamePart(name, path);
    Check(written == strlen(name) && written <= length);
    Check(written == 0 || (!IsBlank(name[0]) && !IsBlank(name[written - 1])));
    Check(strchr(name, '\\') == nullptr);
    Check(kelvane::SplitPath(part, path, kelvane::PathPart::Name) && strcmp(part, name) == 0);
    free(name);
    free(part);
}

void Trim(const char *text, size_t length) {
    char *copy = Duplicate(text, length);
    Check(kelvane::TrimSpaces(copy) == copy);
    size_t trimmed = strlen(copy);
    Check(trimmed <= length);
    Check(trimmed == 0 || (!IsBlank(copy[0]) && !IsBlank(copy[trimmed - 1])));
    Check(strstr(text, copy) != nullptr);
    free(copy);
}

void Join(const char *first, const char *second, uint32_t capacity) {
    // CopyBounded into exactly `capacity` bytes (at least one, for the NUL it always writes).
    uint32_t size = capacity == 0 ? 1 : capacity;
    char *out = static_cast<char *>(malloc(size));
    Check(kelvane::CopyBounded(out, first, capacity) == out);
    size_t copied = strlen(out);
    Check(capacity < 2 ? copied == 0 : copied == (strlen(first) < capacity - 1 ? strlen(first) : capacity - 1));
    Check(strncmp(out, first, copied) == 0);
    // AppendBounded onto that text, in the same buffer.
    size_t before = copied;
    Check(kelvane::AppendBounded(out, second, capacity) == out);
    size_t after = strlen(out);
    Check(after >= before && (capacity < 2 || after <= capacity - 1));
    Check(strncmp(out + before, second, after - before) == 0);
    free(out);
}

void Exists(const char *path, uint8_t flags) {
    // Never with the create flag: arbitrary paths must not make directories here.
    int result = kelvane::PathExists(path, flags & 1, 0);
    Check(result == 0 || result == 1);
}

void FullPath(const char *path, uint32_t capacity) {
    char *out = static_cast<char *>(malloc(capacity == 0 ? 1 : capacity));
    uint32_t written = kelvane::PlatformGetFullPath(path, out, capacity);
    Check(written < (capacity == 0 ? 1 : capacity));
    if (written != 0) {
        Check(strlen(out) == written);
        Check(out[0] == '\\' || (written >= 3 && out[1] == ':'));
        Check(strstr(out, "\\.\\") == nullptr && strstr(out, "\\..\\") == nullptr);
    }
    free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    uint8_t operation = data[0];
    uint32_t capacity = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8;
    const char *bytes = reinterpret_cast<const char *>(data + 3);
    size_t length = size - 3;
    char *text = Duplicate(bytes, length);  // ends at the first NUL
    size_t first = strlen(text);
    const char *second = first < length ? text + first + 1 : "";
    char *rest = Duplicate(second, first < length ? length - first - 1 : 0);
    switch (operation % 5) {
    case 0: Split(text, first); break;
    case 1: Trim(text, first); break;
    case 2: Join(text, rest, capacity); break;
    case 3: Exists(text, operation >> 3); break;
    case 4: FullPath(text, capacity); break;
    }
    free(rest);
    free(text);
    return 0;
}
