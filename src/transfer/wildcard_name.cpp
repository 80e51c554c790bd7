// wildcard_name.cpp -- the target file name made from a found name and a target-name pattern
#include "transfer/wildcard_name.h"

#include <stddef.h>

#include "text/utf16.h"

namespace kelvane {
namespace {

// Appends the character at text[*at] (a whole UTF-8 sequence, or one byte) to out at o; returns the new end.
size_t Take(char *out, size_t o, const char *text, size_t *at) {
    const uint32_t length = CharacterLength(text + *at);
    for (uint32_t i = 0; i < length; ++i) out[o++] = text[(*at)++];
    return o;
}

}  // namespace

char *MakeWildcardName(char *out, const char *name, const char *pattern) {
    if (out == nullptr) return nullptr;
    out[0] = '\0';
    if (name == nullptr || pattern == nullptr) return out;

    const bool emptyPattern = pattern[0] == '\0';
    size_t p = 0, n = 0, o = 0;
    while (pattern[p] != '\0' || name[n] != '\0') {
        if (emptyPattern || pattern[p] == '*' || pattern[p] == '?') {
            // A wildcard takes the name's character; at the end of the name's
            // segment the pattern moves on to its own next segment.
            if (name[n] == '\0' || name[n] == '.') {
                while (pattern[p] != '\0' && pattern[p] != '.') ++p;
                if (pattern[p] == '.') ++p;
            } else if (pattern[p] == '?') {
                ++p;
            }
            if (name[n] != '\0') o = Take(out, o, name, &n);
        } else {
            // A literal (or the pattern's dot or end) replaces the name's
            // character; a dot or the end drops the rest of the name's segment.
            if (pattern[p] == '\0' || pattern[p] == '.') {
                while (name[n] != '\0' && name[n] != '.') ++n;
                if (name[n] == '.') ++n;
            } else if (name[n] != '\0' && name[n] != '.') {
                n += CharacterLength(name + n);
            }
            if (pattern[p] != '\0') o = Take(out, o, pattern, &p);
        }
    }
    out[o] = '\0';
    return out;
}

}  // namespace kelvane
