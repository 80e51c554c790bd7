// name_rules.h -- the small rules of Windows path texts that the logic and both layers share
#ifndef KELVANE_TEXT_NAME_RULES_H
#define KELVANE_TEXT_NAME_RULES_H

#include <stddef.h>

// The name form of a copy's temporary files, in the target's directory, on
// both platforms: this prefix, then six letters or digits. Listings of a
// copied tree recognise it (one is left only by a copy cut short).
#define KELVANE_TEMPORARY_PREFIX ".kelvane-copy-"

namespace kelvane {

const size_t TEMPORARY_PREFIX_LENGTH = sizeof KELVANE_TEMPORARY_PREFIX - 1;
const size_t TEMPORARY_RANDOM_LENGTH = 6;

// Whether c separates two components of a path: "\" or "/". A drive's ":" is
// no separator here (see EndsDirectoryPart). Works on UTF-8 bytes and UTF-16 units alike.
template <typename Char>
constexpr bool IsPathSeparator(Char c) {
    return c == static_cast<Char>('\\') || c == static_cast<Char>('/');
}

// Whether c ends the directory part of a path, so that a name starts after it:
// a separator, or the ":" of a drive prefix ("C:name" names "name" in C:'s current directory).
template <typename Char>
constexpr bool EndsDirectoryPart(Char c) {
    return IsPathSeparator(c) || c == static_cast<Char>(':');
}

// Whether a listed name is "." or "..", the entries for a directory itself and its parent.
inline bool IsDotsName(const char *name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Names that differ only in ASCII letter case are one name to Windows' listing
// patterns: ASCII letters as capitals, every other byte as it is.
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace kelvane

#endif  // KELVANE_TEXT_NAME_RULES_H
