// name_pattern.cpp -- the one matcher of found names against listing patterns
#include "text/name_pattern.h"

#include "text/utf16.h"

namespace kelvane {

bool MatchesPattern(const char *name, const char *pattern) {
    const char *starPattern = nullptr;
    const char *starName = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?') {
            ++pattern;
            name += CharacterLength(name);
        } else if (*pattern != '\0' && UpperAscii(*pattern) == UpperAscii(*name)) {
            ++pattern;
            ++name;
        } else if (starPattern != nullptr) {
            // Back to the last "*", which takes one more character of the name.
            pattern = starPattern;
            starName += CharacterLength(starName);
            name = starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*' || *pattern == '.') ++pattern;
    return *pattern == '\0';
}

}  // namespace kelvane
