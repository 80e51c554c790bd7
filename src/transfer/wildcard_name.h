// wildcard_name.h -- the target file name made from a found name and a target-name pattern
#ifndef KELVANE_TRANSFER_WILDCARD_NAME_H
#define KELVANE_TRANSFER_WILDCARD_NAME_H

namespace kelvane {

// Walks pattern and name side by side, one dot-separated segment at a time:
// "*" and "?" take characters (whole UTF-8 sequences) from the name, literals replace them, a dot
// brings both to their next segment; an empty pattern keeps the name.
// out must hold strlen(name) + strlen(pattern) + 1 bytes.
// Returns out; null for a null out; out empty when name or pattern is null.
char *MakeWildcardName(char *out, const char *name, const char *pattern);

}  // namespace kelvane

#endif  // KELVANE_TRANSFER_WILDCARD_NAME_H
