// find.cpp -- directory listings through the wide find functions, delivered as ANSI find records
//
// The copy's own temporary files (".kelvane-copy-" and six characters) are
// passed over, so that a copy left behind by a killed process is never
// carried along as an ordinary file. A listing that cannot be read is told
// apart from one that finds nothing: only "no such file", "no such path" and
// "no more files" mean nothing matched.
#include <stddef.h>
#include <string.h>

#include "platform/win32/layer.h"
#include "platform/native.h"

namespace kelvane {
namespace native {

static_assert(sizeof(WIN32_FIND_DATAA) == sizeof(FindRecord), "find record layout");
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == offsetof(FindRecord, name), "find record layout");
static_assert(offsetof(WIN32_FIND_DATAA, cAlternateFileName) == offsetof(FindRecord, shortName), "find record layout");

namespace {

// An open listing: the kernel's handle and the wide record it fills.
struct Listing {
    HANDLE handle;
    WIN32_FIND_DATAW found;
};

// Steps past temporary files; false when the listing ends or fails, which the last error tells.
bool SkipTemporaries(Listing *listing) {
    while (win32::IsCopyTemporary(listing->found.cFileName))
        if (!FindNextFileW(listing->handle, &listing->found)) return false;
    return true;
}

bool MeansNothingFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES;
}

// Whether the pattern's directory part names an existing file that is not a
// directory. Wine refuses such a listing as an invalid name, and Windows as
// "not a directory"; either way no such directory exists.
bool DirectoryPartIsAFile(const wchar_t *pattern) {
    size_t end = wcslen(pattern);
    while (end > 0 && pattern[end - 1] != L'\\' && pattern[end - 1] != L'/') --end;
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

void Deliver(const WIN32_FIND_DATAW &found, FindRecord *record) {
    WIN32_FIND_DATAA *out = reinterpret_cast<WIN32_FIND_DATAA *>(record);
    out->dwFileAttributes = found.dwFileAttributes;
    out->ftCreationTime = found.ftCreationTime;
    out->ftLastAccessTime = found.ftLastAccessTime;
    out->ftLastWriteTime = found.ftLastWriteTime;
    out->nFileSizeHigh = found.nFileSizeHigh;
    out->nFileSizeLow = found.nFileSizeLow;
    out->dwReserved0 = found.dwReserved0;
    out->dwReserved1 = found.dwReserved1;
    win32::NarrowName(found.cFileName, out->cFileName, sizeof out->cFileName);
    win32::NarrowName(found.cAlternateFileName, out->cAlternateFileName, sizeof out->cAlternateFileName);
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
    Listing *listing = static_cast<Listing *>(win32::Allocate(sizeof(Listing)));
    if (listing == NULL) return Refused(ERROR_NOT_ENOUGH_MEMORY, NULL);
    listing->handle = FindFirstFileExW(wide.Text(), level, &listing->found, FindExSearchNameMatch, NULL, 0);
    if (listing->handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        win32::Release(listing);
        return Refused(error, wide.Text());
    }
    if (SkipTemporaries(listing)) {
        Deliver(listing->found, record);
        return listing;
    }
    // Only temporaries matched, or the listing failed while passing over them.
    const DWORD error = GetLastError();
    ::FindClose(listing->handle);
    win32::Release(listing);
    return MeansNothingFound(error) ? Refused(ERROR_FILE_NOT_FOUND, NULL) : Refused(error, NULL);
}

}  // namespace

FindHandle FindFirst(const char *pattern, FindRecord *record) { return Start(pattern, record, FindExInfoStandard); }

// The basic level leaves out the short name, which Windows then need not
// look up. Taken only for a listing of every name ("*"): other patterns may
// also match through short names, and keep the standard level's matching.
FindHandle FindFirstNames(const char *pattern, FindRecord *record) {
    size_t length = pattern != NULL ? strlen(pattern) : 0;
    bool everyName = length >= 2 && pattern[length - 1] == '*' &&
                     (pattern[length - 2] == '\\' || pattern[length - 2] == '/' || pattern[length - 2] == ':');
    return Start(pattern, record, everyName ? FindExInfoBasic : FindExInfoStandard);
}

int FindNext(FindHandle handle, FindRecord *record) {
    if (handle == KELVANE_INVALID_FIND_HANDLE || handle == KELVANE_FAILED_FIND_HANDLE || handle == NULL || record == NULL)
        return 0;
    Listing *listing = static_cast<Listing *>(handle);
    if (!FindNextFileW(listing->handle, &listing->found) || !SkipTemporaries(listing))
        return GetLastError() == ERROR_NO_MORE_FILES ? 0 : -1;
    Deliver(listing->found, record);
    return 1;
}

void FindClose(FindHandle handle) {
    if (handle == KELVANE_INVALID_FIND_HANDLE || handle == KELVANE_FAILED_FIND_HANDLE || handle == NULL) return;
    Listing *listing = static_cast<Listing *>(handle);
    ::FindClose(listing->handle);
    win32::Release(listing);
}

}  // namespace native
}  // namespace kelvane
