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
int SetAttributes(const char *path, uint32_t attributes) {
    WidePath wide(path, LONG_PATH);
    if (wide.Text() == NULL) return 0;
    if (attributes != INVALID_FILE_ATTRIBUTES && GetFileAttributesW(wide.Text()) == attributes) return 1;
    return SetFileAttributesW(wide.Text(), attributes);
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
