// name_pattern.h -- whether a found name matches a listing pattern, by its long name only
#ifndef KELVANE_TEXT_NAME_PATTERN_H
#define KELVANE_TEXT_NAME_PATTERN_H

#include "text/name_rules.h"

namespace kelvane {

// Whether `name` matches `pattern` the Windows long-name way: ASCII letters
// without regard to case, every other character exactly, "*" any run and "?"
// one character (a whole UTF-8 sequence; a byte outside one is a character of
// its own); once the name is used up, a rest of the pattern made of "." and
// "*" only still matches (so "*.*" and "name.*" match "name"). Iterative: time
// grows with the product of the two lengths at most.
bool MatchesPattern(const char *name, const char *pattern);

}  // namespace kelvane

#endif  // KELVANE_TEXT_NAME_PATTERN_H
