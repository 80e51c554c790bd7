// files.cpp -- attributes, directories, moves and removals through the kernel's wide file functions
#include "platform/win32/layer.h"
#include "platform/native.h"

namespace kelvane {
namespace native {

static_assert(INVALID_FILE_ATTRIBUTES == INVALID_ATTRIBUTES, "attribute word");
static_assert(MOVEFILE_REPLACE_EXISTING == MOVE_REPLACE_EXISTING, "move mode");

using win32::LONG_PATH;
using win32::WidePath;

uint32_t GetAttributes(const char *path) {
    WidePath wide(path, LONG_PATH);
    return wide.Text() != NULL ? GetFileAttributesW(wide.Text()) : INVALID_FILE_ATTRIBUTES;
}

// A word the entry already reports is not written again: a read costs far
// less than a set (under Wine none of the server requests a set makes).
// The word is set on the entry itself, by a handle opened on it: a link is
// refused (its word is the file's it points to, which is not to be changed through it).
int SetAttributes(const char *path, uint32_t attributes) {
    WidePath wide(path, LONG_PATH);
    if (wide.Text() == NULL) return 0;
    const DWORD now = GetFileAttributesW(wide.Text());
    if (attributes != INVALID_FILE_ATTRIBUTES && now == attributes) return 1;
    if (now == INVALID_FILE_ATTRIBUTES || attributes == INVALID_FILE_ATTRIBUTES) {
        SetLastError(now == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_INVALID_PARAMETER);
        return 0;
    }
    HANDLE entry = CreateFileW(wide.Text(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (entry == INVALID_HANDLE_VALUE) return 0;
    BOOL set = FALSE;
    if (win32::IsLinkEntry(wide.Text(), entry, now)) {
        SetLastError(ERROR_ACCESS_DENIED);
    } else {
        // Times of zero are left as they are; a word of zero is "normal", as SetFileAttributes takes it.
        FILE_BASIC_INFO basic = {};
        const DWORD settable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
        basic.FileAttributes = settable != 0 ? settable : FILE_ATTRIBUTE_NORMAL;
        set = SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
    }
    const DWORD error = GetLastError();
    CloseHandle(entry);
    SetLastError(error);
    return set;
}

int CreateDirectory(const char *path) {
    WidePath wide(path, win32::LONG_DIRECTORY_PATH);
    return wide.Text() != NULL && CreateDirectoryW(wide.Text(), NULL);
}

int MoveFile(const char *from, const char *to, uint32_t mode) {
    WidePath source(from, LONG_PATH);
    WidePath target(to, LONG_PATH);
    return source.Text() != NULL && target.Text() != NULL && MoveFileExW(source.Text(), target.Text(), mode);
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
