// status.cpp -- whether a path is a plain disk file, with its size and last-write time
#include <windows.h>

#include "platform/win32/layer.h"
#include "platform/native.h"

namespace kelvane {
namespace native {

// Opening asks for no data access, so no sharing mode is in the way and a
// FIFO or device is not read from; backup semantics let a directory open too,
// which is then refused by its attributes. A reserved device name (NUL, CON,
// COM1, ...) opens the device, whose type is not a disk file.
int GetFileFacts(const char *path, FileFacts *facts) {
    if (path == NULL || facts == NULL) return 0;
    win32::WidePath wide(path, win32::LONG_PATH);
    if (wide.Text() == NULL) return 0;
    HANDLE file = ::CreateFileW(wide.Text(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information;
    int plain = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information) &&
                (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(file);
    if (!plain) return 0;
    facts->size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    facts->lastWriteTime = (static_cast<uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
                           information.ftLastWriteTime.dwLowDateTime;
    return 1;
}

}  // namespace native
}  // namespace kelvane
