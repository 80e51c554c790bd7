// find.cpp -- directory listings through the wide find functions, delivered as ANSI find records
//
// The copy's own temporary files (".kelvane-copy-" and six characters) are
// passed over, so that a copy left behind by a killed process is never
// carried along as an ordinary file.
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

// Steps past temporary files; false when the listing ends.
bool SkipTemporaries(Listing *listing) {
    while (win32::IsCopyTemporary(listing->found.cFileName))
        if (!FindNextFileW(listing->handle, &listing->found)) return false;
    return true;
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
    if (record == NULL) return KELVANE_INVALID_FIND_HANDLE;
    win32::WidePath wide(pattern, win32::LONG_PATH);
    if (wide.Text() == NULL) return KELVANE_INVALID_FIND_HANDLE;
    Listing *listing = static_cast<Listing *>(win32::Allocate(sizeof(Listing)));
    if (listing == NULL) return KELVANE_INVALID_FIND_HANDLE;
    listing->handle = FindFirstFileExW(wide.Text(), level, &listing->found, FindExSearchNameMatch, NULL, 0);
    if (listing->handle != INVALID_HANDLE_VALUE && SkipTemporaries(listing)) {
        Deliver(listing->found, record);
        return listing;
    }
    DWORD error = listing->handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_FILE_NOT_FOUND;
    if (listing->handle != INVALID_HANDLE_VALUE) ::FindClose(listing->handle);
    win32::Release(listing);
    SetLastError(error);
    return KELVANE_INVALID_FIND_HANDLE;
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
    if (handle == KELVANE_INVALID_FIND_HANDLE || handle == NULL || record == NULL) return 0;
    Listing *listing = static_cast<Listing *>(handle);
    if (!FindNextFileW(listing->handle, &listing->found) || !SkipTemporaries(listing)) return 0;
    Deliver(listing->found, record);
    return 1;
}

void FindClose(FindHandle handle) {
    if (handle == KELVANE_INVALID_FIND_HANDLE || handle == NULL) return;
    Listing *listing = static_cast<Listing *>(handle);
    ::FindClose(listing->handle);
    win32::Release(listing);
}

}  // namespace native
}  // namespace kelvane
