// files.cpp -- the Windows kernel's file services, called directly
#include <windows.h>

#include <stddef.h>

#include "platform/native.h"

namespace kelvane {
namespace native {

static_assert(sizeof(WIN32_FIND_DATAA) == sizeof(FindRecord), "find record layout");
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == offsetof(FindRecord, name), "find record layout");
static_assert(INVALID_FILE_ATTRIBUTES == INVALID_ATTRIBUTES, "attribute word");
static_assert(MOVEFILE_REPLACE_EXISTING == MOVE_REPLACE_EXISTING, "move mode");

FindHandle FindFirst(const char *pattern, FindRecord *record) {
    return ::FindFirstFileA(pattern, reinterpret_cast<WIN32_FIND_DATAA *>(record));
}

int FindNext(FindHandle handle, FindRecord *record) {
    return ::FindNextFileA(handle, reinterpret_cast<WIN32_FIND_DATAA *>(record));
}

void FindEnd(FindHandle handle) { ::FindClose(handle); }

uint32_t GetAttributes(const char *path) { return ::GetFileAttributesA(path); }

int SetAttributes(const char *path, uint32_t attributes) { return ::SetFileAttributesA(path, attributes); }

int MakeDirectory(const char *path) { return ::CreateDirectoryA(path, NULL); }

int Move(const char *from, const char *to, uint32_t mode) { return ::MoveFileExA(from, to, mode); }

int Copy(const char *from, const char *to, int failIfExists) { return ::CopyFileA(from, to, failIfExists); }

int Delete(const char *path) { return ::DeleteFileA(path); }

int RemoveEmptyDirectory(const char *path) { return ::RemoveDirectoryA(path); }

}  // namespace native
}  // namespace kelvane
