// path_text.h -- bounded text and path operations over 8-bit Windows path texts
//
// Blanks are the bytes 1 to 32; "\" and "/" separate directories and ":" ends
// a drive prefix; bytes are compared exactly. The last separator of a path is
// its last "\" or "/", unless a ":" stands after it, in which case the last such ":".
// Output buffers must differ from the inputs. Scratch copies come from the
// platform's scratch memory and are released before each operation returns;
// when none can be had, the operation behaves as for a null input (SplitPath
// alone tells that apart).
#ifndef KELVANE_TEXT_PATH_TEXT_H
#define KELVANE_TEXT_PATH_TEXT_H

#include <stdint.h>

namespace kelvane {

// Whether c is a blank: a byte from 1 to 32.
bool IsBlank(char c);

// The last separator of path, as the splitting operations cut there; null when it has none.
const char *LastSeparator(const char *path);

// Removes blanks at both ends of text, in place. Returns text (null for null).
char *TrimSpaces(char *text);

// Which part of a path a split takes.
enum class PathPart { Directory, Name };

// Writes the directory part (as GetDirectoryPart) or the name part (as
// GetNamePart) of path to out, which must hold what that operation asks.
// Returns true with the part in out, empty or not; false, with out empty
// (when out is not null), when the part holds text but no scratch memory
// could be had to take it, or when out or path is null. A part that is empty
// is reported as such whether or not memory could be had.
bool SplitPath(char *out, const char *path, PathPart part);

// Writes the directory part of path (the text before its last separator,
// trimmed, ending in "\" whichever separator it had; every drive form gives "X:\") to out, or empty text
// when path has no separator. out must hold the path's length plus 2 bytes.
// Returns the length written; 0 when out or path is null.
uint32_t GetDirectoryPart(char *out, const char *path);

// Writes the name part of path (the text after its last separator, trimmed)
// to out, which must hold the path's length plus 1 bytes. Returns the length
// written; 0 when out or path is null.
uint32_t GetNamePart(char *out, const char *path);

// Appends as much of text to out as fits in capacity bytes, NUL included;
// never shortens out. Returns out (unchanged when text is null or capacity < 2).
char *AppendBounded(char *out, const char *text, uint32_t capacity);

// Copies at most capacity - 1 characters of text to out and ends it with a
// NUL; out is empty when text is null or capacity < 2. Returns out (null for null).
char *CopyBounded(char *out, const char *text, uint32_t capacity);

// 1 when an entry of the asked kind (a directory when directoryFlag is
// nonzero, else a file) matches path (trimmed, one final "\" or "/" removed,
// wildcards allowed); otherwise, when both flags are nonzero, 1 when one
// missing directory level could be created. 0 in every other case.
int PathExists(const char *path, int directoryFlag, int createFlag);

}  // namespace kelvane

#endif  // KELVANE_TEXT_PATH_TEXT_H
