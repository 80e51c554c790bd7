// files.cpp -- attributes, directories, moves and removals through the kernel's wide file functions
#include "platform/win32/layer.h"
#include "platform/native.h"

namespace kelvane {
namespace win32 {

// Times of zero are left as they are; a word of zero is "normal", as SetFileAttributes takes it.
static BOOL SetBasicAttributes(HANDLE entry, DWORD attributes) {
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
}

// The entry itself, opened to have its word set. Wine refuses the right to
// write attributes to a user for whom the file has no write permission bit
// (an unprivileged user's read-only file) but sets the word through a handle
// opened to read them; Windows refuses that set as before.
static HANDLE OpenEntry(const wchar_t *path) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE entry = CreateFileW(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, share, NULL, OPEN_EXISTING, flags, NULL);
    if (entry == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        entry = CreateFileW(path, FILE_READ_ATTRIBUTES, share, NULL, OPEN_EXISTING, flags, NULL);
    return entry;
}

// A word the entry already reports is not written again: a read costs far
// less than a set (under Wine none of the server requests a set makes).
// The word is set on the entry itself, by a handle opened on it: a link is
// refused (its word is the file's it points to, which is not to be changed through it).
bool SetWord(const wchar_t *path, DWORD attributes) {
    const DWORD now = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && now == attributes) return true;
    if (now == INVALID_FILE_ATTRIBUTES || attributes == INVALID_FILE_ATTRIBUTES) {
        SetLastError(now == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_INVALID_PARAMETER);
        return false;
    }
    HANDLE entry = OpenEntry(path);
    if (entry == INVALID_HANDLE_VALUE) return false;
    BOOL set = FALSE;
    if (IsLinkEntry(path, entry, now)) {
        SetLastError(ERROR_ACCESS_DENIED);
    } else {
        // A file's read-only bit goes on in a set of its own, after the rest of the word: a
        // file system that keeps the hidden and system bits in a store of the file's own
        // (Wine on a Unix drive) writes that store only while the file can still be written.
        const DWORD settable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
        const bool readOnlyFile = (settable & FILE_ATTRIBUTE_READONLY) != 0 && (now & FILE_ATTRIBUTE_DIRECTORY) == 0;
        set = !readOnlyFile || SetBasicAttributes(entry, settable & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        if (set) set = SetBasicAttributes(entry, settable);
    }
    const DWORD error = GetLastError();
    CloseHandle(entry);
    SetLastError(error);
    return set != FALSE;
}

}  // namespace win32

namespace native {

static_assert(INVALID_FILE_ATTRIBUTES == INVALID_ATTRIBUTES, "attribute word");
static_assert(MOVEFILE_REPLACE_EXISTING == MOVE_REPLACE_EXISTING, "move mode");

using win32::LONG_PATH;
using win32::WidePath;

uint32_t GetAttributes(const char *path) {
    WidePath wide(path, LONG_PATH);
    return wide.Text() != NULL ? GetFileAttributesW(wide.Text()) : INVALID_FILE_ATTRIBUTES;
}

int SetAttributes(const char *path, uint32_t attributes) {
    WidePath wide(path, LONG_PATH);
    return wide.Text() != NULL && win32::SetWord(wide.Text(), attributes);
}

int CreateDirectory(const char *path) {
    WidePath wide(path, win32::LONG_DIRECTORY_PATH);
    if (wide.Text() == NULL) return 0;
    if (CreateDirectoryW(wide.Text(), NULL)) return 1;
    win32::TellExistingTarget();
    return 0;
}

int MoveFile(const char *from, const char *to, uint32_t mode) {
    WidePath source(from, LONG_PATH);
    WidePath target(to, LONG_PATH);
    if (source.Text() == NULL || target.Text() == NULL) return 0;
    if (MoveFileExW(source.Text(), target.Text(), mode)) return 1;
    win32::TellExistingTarget();
    return 0;
}

int DeleteFile(const char *path) {
    WidePath wide(path, LONG_PATH);
    return wide.Text() != NULL && DeleteFileW(wide.Text());
}

int RemoveDirectory(const char *path) {
    WidePath wide(path, LONG_PATH);
    return wide.Text() != NULL && RemoveDirectoryW(wide.Text());
}

}  // namespace native
}  // namespace kelvane
