// wildcard_name_fuzzer.cpp -- MakeWildcardName over arbitrary names and patterns
//
// Input: the found name, a NUL, then the pattern (the whole input is the name
// when there is no NUL). The output is allocated at exactly the stated bound,
// so AddressSanitizer sees any byte written past it; the mapping's stated
// properties are checked.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "transfer/wildcard_name.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

size_t Count(const char *text, char c) {
    size_t n = 0;
    for (; *text != '\0'; ++text) n += *text == c;
    return n;
}

size_t Wildcards(const char *text) { return Count(text, '*') + Count(text, '?'); }

// Whether the pattern is one or more lone "*" segments ("*", "*.*", ...).
bool OnlyStars(const char *pattern) {
    if (*pattern == '\0') return false;
    for (const char *p = pattern; *p != '\0'; ++p) {
        bool segmentStart = p == pattern || p[-1] == '.';
        if (segmentStart ? *p != '*' : *p != '.') return false;
    }
    return pattern[strlen(pattern) - 1] == '*';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char *input = static_cast<char *>(malloc(size + 2));
    memcpy(input, data, size);
    input[size] = '\0';
    input[size + 1] = '\0';
    const char *name = input;
    const char *pattern = input + strlen(input) + 1;
    if (pattern > input + size) pattern = input + size + 1;  // no NUL: an empty pattern

    size_t bound = strlen(name) + strlen(pattern) + 1;
    char *out = static_cast<char *>(malloc(bound));
    Check(kelvane::MakeWildcardName(out, name, pattern) == out);
    size_t length = strlen(out);
    Check(length < bound);
    // Wildcards of the pattern are never written; every "*" or "?" comes from the name.
    Check(Wildcards(out) <= Wildcards(name));
    if (*pattern == '\0') Check(strcmp(out, name) == 0);
    if (*pattern != '\0' && Wildcards(pattern) == 0) Check(strcmp(out, pattern) == 0);
    // As many lone "*" segments as the name has segments keep the name whole.
    if (OnlyStars(pattern) && Count(name, '.') <= Count(pattern, '.')) Check(strcmp(out, name) == 0);
    free(out);
    free(input);
    return 0;
}
