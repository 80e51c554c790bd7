// find.cpp -- directory listings through the wide find functions, delivered as find records of path texts
//
// The copy's own temporary files (".kelvane-copy-" and six characters) are
// passed over, so that a copy left behind by a killed process is never
// carried along as an ordinary file. A pattern is matched as on every build,
// against long names only: the system also matches each entry's short (8.3)
// name, so an entry that has one is delivered only when its long name matches
// ("*.ini" never brings "app.ini_2019" along as "APP~1.INI"); and the system's
// "?" takes one UTF-16 unit, so a pattern with "?" is listed with "*" in its
// place and every entry matched here, where "?" takes one character. A listing that cannot be read is told
// apart from one that finds nothing: only "no such file", "no such path" and
// "no more files" mean nothing matched.
#include <stddef.h>
#include <string.h>

#include "platform/win32/layer.h"
#include "platform/native.h"
#include "text/name_pattern.h"
#include "text/utf16.h"

namespace kelvane {
namespace native {

namespace {

// A long name in capitals as a path text: 255 UTF-16 units.
const size_t NAME_TEXT_SIZE = sizeof(FindRecord::name);

// An open listing: the kernel's handle, the wide record it fills, and the
// pattern's last component in capitals when the system's matching is not the
// whole answer (null for a plain name, "*" and "*.*"); `everyEntry` when each
// entry must be matched here, not only those with a short name.
struct Listing {
    HANDLE handle;
    WIN32_FIND_DATAW found;
    char *pattern;
    bool everyEntry;
    wchar_t upper[MAX_PATH];     // the found long name in capitals
    char name[NAME_TEXT_SIZE];  // the same as a path text
};

// A wide text in capitals, as Windows compares names, into `upper` (room for
// `units` units, NUL included): the units written, or 0 when it cannot be;
// with `units` 0, the room it needs.
int Capitals(const wchar_t *text, wchar_t *upper, int units) {
    return LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text, -1, upper, units);
}

// The Capitals of a wide text, written as a path text to out (size bytes); false
// when it cannot be. For the pattern, which may be longer than a name.
bool UpperText(const wchar_t *text, char *out, size_t size) {
    const int units = Capitals(text, NULL, 0);
    wchar_t *upper = units > 0 ? static_cast<wchar_t *>(win32::Allocate(static_cast<size_t>(units) * sizeof(wchar_t))) : NULL;
    bool done = upper != NULL && Capitals(text, upper, units) == units &&
                win32::NarrowName(upper, out, size);
    win32::Release(upper);
    return done;
}

// The last component of a wide pattern.
wchar_t *LastComponent(wchar_t *pattern) { return pattern + win32::DirectoryPartLength(pattern); }

// Sets the listing's own pattern: the last component in capitals, on the
// heap; null when it holds no wildcard (a plain name, long or short, names
// one entry, which the system finds) or every long name matches it. A
// pattern with "?" goes to the system with "*" in its place. False when
// there is no memory for it.
bool TakePattern(Listing *listing, wchar_t *pattern) {
    wchar_t *name = LastComponent(pattern);
    listing->pattern = NULL;
    listing->everyEntry = false;
    if (wcspbrk(name, L"*?") == NULL || wcscmp(name, L"*") == 0 || wcscmp(name, L"*.*") == 0) return true;
    const size_t size = (wcslen(name) + 1) * UTF8_BYTES_PER_UNIT;
    listing->pattern = static_cast<char *>(win32::Allocate(size));
    if (listing->pattern == NULL || !UpperText(name, listing->pattern, size)) return false;
    listing->everyEntry = wcschr(name, L'?') != NULL;
    for (; *name != L'\0'; ++name)
        if (*name == L'?') *name = L'*';
    return true;
}

// What the listing does with the entry in its record.
enum class Verdict { Deliver, PassOver, Fail };

// A temporary file, or an entry the pattern does not match by its long name,
// is passed over. A long name that cannot be put in capitals fails the
// listing: the entry may be one the pattern does not name.
Verdict Judge(Listing *listing) {
    const WIN32_FIND_DATAW &found = listing->found;
    if (win32::IsCopyTemporary(found.cFileName)) return Verdict::PassOver;
    if (listing->pattern == NULL || (!listing->everyEntry && found.cAlternateFileName[0] == L'\0')) return Verdict::Deliver;
    if (Capitals(found.cFileName, listing->upper, MAX_PATH) == 0 ||
        !win32::NarrowName(listing->upper, listing->name, sizeof listing->name))
        return Verdict::Fail;
    return MatchesPattern(listing->name, listing->pattern) ? Verdict::Deliver : Verdict::PassOver;
}

// Steps past passed-over entries; false when the listing ends or fails, which the last error tells.
bool SkipPassedOver(Listing *listing) {
    for (;;) {
        const Verdict verdict = Judge(listing);
        if (verdict == Verdict::Deliver) return true;
        if (verdict == Verdict::Fail) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        if (!FindNextFileW(listing->handle, &listing->found)) return false;
    }
}

void Free(Listing *listing) {
    win32::Release(listing->pattern);
    win32::Release(listing);
}

bool MeansNothingFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES;
}

// Whether the pattern's directory part names an existing file that is not a
// directory. Wine refuses such a listing as an invalid name, and Windows as
// "not a directory"; either way no such directory exists.
bool DirectoryPartIsAFile(const wchar_t *pattern) {
    size_t end = wcslen(pattern);
    while (end > 0 && !IsPathSeparator(pattern[end - 1])) --end;
    if (end < 2) return false;
    wchar_t *directory = static_cast<wchar_t *>(win32::Allocate(end * sizeof(wchar_t)));
    if (directory == NULL) return false;
    memcpy(directory, pattern, (end - 1) * sizeof(wchar_t));
    directory[end - 1] = L'\0';
    const DWORD word = GetFileAttributesW(directory);
    win32::Release(directory);
    return word != INVALID_FILE_ATTRIBUTES && (word & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The handle for a listing start that failed with `error`, the last error set to it.
FindHandle Refused(DWORD error, const wchar_t *pattern) {
    const bool nothing = MeansNothingFound(error) || (pattern != NULL && DirectoryPartIsAFile(pattern));
    SetLastError(error);
    return nothing ? KELVANE_INVALID_FIND_HANDLE : KELVANE_FAILED_FIND_HANDLE;
}

void PutTime(const FILETIME &time, uint32_t *out) {
    out[0] = time.dwLowDateTime;
    out[1] = time.dwHighDateTime;
}

// A name of at most 255 units always fits the record.
void Deliver(const WIN32_FIND_DATAW &found, FindRecord *record) {
    record->attributes = found.dwFileAttributes;
    PutTime(found.ftCreationTime, record->creationTime);
    PutTime(found.ftLastAccessTime, record->lastAccessTime);
    PutTime(found.ftLastWriteTime, record->lastWriteTime);
    record->sizeHigh = found.nFileSizeHigh;
    record->sizeLow = found.nFileSizeLow;
    record->reserved0 = found.dwReserved0;
    record->reserved1 = found.dwReserved1;
    win32::NarrowName(found.cFileName, record->name, sizeof record->name);
}

// A listing of `pattern`; `level` says how much of each entry the system fills in.
FindHandle Start(const char *pattern, FindRecord *record, FINDEX_INFO_LEVELS level) {
    if (record == NULL || pattern == NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return KELVANE_INVALID_FIND_HANDLE;
    }
    // A pattern that cannot be made a wide path (too long, not convertible) names no readable directory.
    win32::WidePath wide(pattern, win32::LONG_PATH);
    if (wide.Text() == NULL) return Refused(GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_NAME, NULL);
    // "<", ">" and '"' are wildcards to the system (the DOS forms of "*", "?"
    // and "."); to the library they are characters no Windows name holds.
    if (wcspbrk(LastComponent(wide.Text()), L"<>\"") != NULL) return Refused(ERROR_FILE_NOT_FOUND, NULL);
    Listing *listing = static_cast<Listing *>(win32::Allocate(sizeof(Listing)));
    if (listing == NULL) return Refused(ERROR_NOT_ENOUGH_MEMORY, NULL);
    listing->pattern = NULL;
    if (level != FindExInfoBasic && !TakePattern(listing, wide.Text())) {
        Free(listing);
        return Refused(ERROR_NOT_ENOUGH_MEMORY, NULL);
    }
    listing->handle = FindFirstFileExW(wide.Text(), level, &listing->found, FindExSearchNameMatch, NULL, 0);
    if (listing->handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        Free(listing);
        return Refused(error, wide.Text());
    }
    if (SkipPassedOver(listing)) {
        Deliver(listing->found, record);
        return listing;
    }
    // Only temporaries matched, or the listing failed while passing over them.
    const DWORD error = GetLastError();
    ::FindClose(listing->handle);
    Free(listing);
    return MeansNothingFound(error) ? Refused(ERROR_FILE_NOT_FOUND, NULL) : Refused(error, NULL);
}

}  // namespace

FindHandle FindFirst(const char *pattern, FindRecord *record) { return Start(pattern, record, FindExInfoStandard); }

// The basic level leaves out the short name, which Windows then need not
// look up. Taken only for a listing of every name ("*"): other patterns may
// also match through short names, which only the standard level tells.
FindHandle FindFirstNames(const char *pattern, FindRecord *record) {
    size_t length = pattern != NULL ? strlen(pattern) : 0;
    bool everyName = length >= 2 && pattern[length - 1] == '*' &&
                     EndsDirectoryPart(pattern[length - 2]);
    return Start(pattern, record, everyName ? FindExInfoBasic : FindExInfoStandard);
}

int FindNext(FindHandle handle, FindRecord *record) {
    if (handle == KELVANE_INVALID_FIND_HANDLE || handle == KELVANE_FAILED_FIND_HANDLE || handle == NULL || record == NULL)
        return 0;
    Listing *listing = static_cast<Listing *>(handle);
    if (!FindNextFileW(listing->handle, &listing->found) || !SkipPassedOver(listing))
        return GetLastError() == ERROR_NO_MORE_FILES ? 0 : -1;
    Deliver(listing->found, record);
    return 1;
}

void FindClose(FindHandle handle) {
    if (handle == KELVANE_INVALID_FIND_HANDLE || handle == KELVANE_FAILED_FIND_HANDLE || handle == NULL) return;
    Listing *listing = static_cast<Listing *>(handle);
    ::FindClose(listing->handle);
    Free(listing);
}

}  // namespace native
}  // namespace kelvane
