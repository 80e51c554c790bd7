// layer.h -- what the Windows layer's files share: heap memory, wide path texts, the copy's temporary names
//
// Path texts arrive in UTF-8 (a lone surrogate in its generalised form) and go
// to the wide functions as the UTF-16 names they spell, exactly. Short paths are handed over exactly as the ANSI functions
// would hand them on; a path whose full form reaches the ANSI functions' limit
// goes as "\\?\" (or "\\?\UNC\") plus its full path, which the wide functions
// take up to 32,767 characters.
#ifndef KELVANE_PLATFORM_WIN32_LAYER_H
#define KELVANE_PLATFORM_WIN32_LAYER_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include "text/name_rules.h"

namespace kelvane {
namespace win32 {

// Lengths from which the "\\?\" form is needed: MAX_PATH, and 248 for a new
// directory, which must leave room for a short file name below it.
const size_t LONG_PATH = MAX_PATH;
const size_t LONG_DIRECTORY_PATH = MAX_PATH - 12;
// The longest text, in characters, the wide functions take.
const size_t WIDE_PATH_LIMIT = 32767;
// The longest name, in UTF-16 units, any Windows file system takes for one component.
const size_t LONGEST_NAME = 255;

// The prefix that hands a full path to the wide functions as it is, "\\?\",
// and its form for a "\\server\share" path, "\\?\UNC", which takes the place
// of the path's first "\".
const wchar_t LONG_PATH_PREFIX[] = L"\\\\?\\";
const size_t LONG_PATH_PREFIX_LENGTH = sizeof LONG_PATH_PREFIX / sizeof(wchar_t) - 1;
const wchar_t LONG_UNC_PREFIX[] = L"\\\\?\\UNC";
const size_t LONG_UNC_PREFIX_LENGTH = sizeof LONG_UNC_PREFIX / sizeof(wchar_t) - 1;

// Whether a wide path starts with two separators: a "\\server\share" path (or a device path).
inline bool StartsWithTwoSeparators(const wchar_t *path) {
    return IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

// Whether a wide path starts with a drive and a separator, "C:\".
inline bool StartsWithDriveRoot(const wchar_t *path) {
    return path[0] != L'\0' && path[1] == L':' && IsPathSeparator(path[2]);
}

// The length of a wide path's directory part: up to its last separator or
// drive ":", after which its last component starts.
size_t DirectoryPartLength(const wchar_t *path);

// The layer's own working memory, from the process heap: null when none can
// be had, with the last error ERROR_NOT_ENOUGH_MEMORY. Release keeps the last
// error, so a failure's cause outlives the cleanup after it.
void *Allocate(size_t bytes);
void Release(void *block);

// After a failed create or rename: the system's "already exists" (183) as
// ERROR_FILE_EXISTS (80), the one code of an existing target on every build;
// every other last error is left as it is.
void TellExistingTarget();

// The code page the ANSI file functions convert with: the 8-bit entries' arguments are in it.
UINT FileCodePage();

// The start of a text conversion into `out` (capacity bytes): false, with out
// empty where it can be, when there is nothing to convert (an empty text) or
// the arguments are invalid (then with ERROR_INVALID_PARAMETER).
bool StartConversion(const char *text, char *out, uint32_t capacity);

// A path text as the wide functions take it, held on the heap. Text() is
// null when the path cannot be converted or, being long, resolved, or holds
// a name longer than LONGEST_NAME; the last error then says why.
class WidePath {
public:
    // From a path text.
    WidePath(const char *path, size_t limit);
    // From a wide text on the heap, which the object takes over.
    WidePath(wchar_t *owned, size_t limit);
    ~WidePath() { Release(text_); }
    WidePath(const WidePath &) = delete;
    WidePath &operator=(const WidePath &) = delete;

    const wchar_t *Text() const { return text_; }
    wchar_t *Text() { return text_; }
    // Hands the text over to the caller, who releases it.
    wchar_t *Take() {
        wchar_t *text = text_;
        text_ = NULL;
        return text;
    }

private:
    wchar_t *text_;
};

// A wide name as a path text into a buffer of `size` bytes: exact, or false with out empty when it does not fit.
bool NarrowName(const wchar_t *name, char *out, size_t size);

// Whether `path`, an entry that `file` was opened on with FILE_FLAG_OPEN_REPARSE_POINT
// and whose attribute word is `attributes`, is a link: a reparse point, or
// (under Wine, which reports no reparse bit for a link to a file) a name whose
// open file lives under another name or in another directory. A name the
// system resolves differently for any other reason (an 8.3 alias) also counts.
bool IsLinkEntry(const wchar_t *path, HANDLE file, DWORD attributes);

// Sets an entry's attribute word on the entry itself, never through a link
// (refused with access denied), and only where the word differs.
bool SetWord(const wchar_t *path, DWORD attributes);

// Whether a name has the form of the copy's temporary files, ".kelvane-copy-" and six characters.
bool IsCopyTemporary(const wchar_t *name);

// One copy in three steps: planned (the paths resolved and the source's word
// read), made (the source copied to a temporary beside the target, which may
// run on another thread) and named (the temporary put in the target's place,
// with CopyFile's checks of an existing target), or dropped.
struct CopyPlan {
    wchar_t *source, *target, *temporary;  // on the heap
    DWORD sourceWord;  // as read when planned
    DWORD finalWord;   // the word the named copy is given; INVALID_FILE_ATTRIBUTES: the one it carries
    bool made;
};
// False, with the cause, when the paths cannot be had or (withWord) the source's word cannot be read.
bool PlanCopy(const char *from, const char *to, bool withWord, DWORD added, CopyPlan *plan);
// Copies the source into a fresh temporary: false, with the cause, when none was made.
bool MakeCopy(CopyPlan *plan);
// Whether a made copy still stands for its source: the temporary is there with
// the source's size and last-write time, and the source's word is the one planned.
bool CopyStillStands(const CopyPlan &plan);
// Names a made copy as CopyFile would, checking an existing target now; a copy not named is removed.
bool NameCopy(CopyPlan *plan, int failIfExists);
// Removes a made copy and releases the plan's texts; keeps the last error.
void DropCopy(CopyPlan *plan);

// Opens `path` for its attributes only (full sharing, a link at the end followed)
// and reads what the handle tells; false when it cannot be opened or asked.
bool QueryByHandle(const char *path, BY_HANDLE_FILE_INFORMATION *information, DWORD *type);

}  // namespace win32
}  // namespace kelvane

#endif  // KELVANE_PLATFORM_WIN32_LAYER_H
