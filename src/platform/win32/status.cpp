// status.cpp -- what a handle tells of a path: whether it is a plain disk file, with its size and last-write time
#include <windows.h>

#include "platform/win32/layer.h"
#include "platform/native.h"

namespace kelvane {
namespace win32 {

// Opening asks for no data access, so no sharing mode is in the way and a
// FIFO or device is not read from; backup semantics let a directory open too.
// A link at the end is followed. A reserved device name (NUL, CON, COM1, ...)
// opens the device, whose type is not a disk file.
bool QueryByHandle(const char *path, BY_HANDLE_FILE_INFORMATION *information, DWORD *type) {
    if (path == NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    WidePath wide(path, LONG_PATH);
    if (wide.Text() == NULL) return false;
    HANDLE file = ::CreateFileW(wide.Text(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    *type = ::GetFileType(file);
    BOOL read = ::GetFileInformationByHandle(file, information);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(error);
    return read != 0;
}

}  // namespace win32

namespace native {

// A directory is refused by its attributes, a device by its type, as the other build refuses them.
int GetFileFacts(const char *path, FileFacts *facts) {
    if (facts == NULL) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information;
    DWORD type;
    if (!win32::QueryByHandle(path, &information, &type)) return 0;
    if (type != FILE_TYPE_DISK || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::SetLastError(type != FILE_TYPE_DISK ? ERROR_NOT_SUPPORTED : CAUSE_DIRECTORY_NOT_SUPPORTED);
        return 0;
    }
    facts->size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    facts->lastWriteTime = (static_cast<uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
                           information.ftLastWriteTime.dwLowDateTime;
    return 1;
}

}  // namespace native
}  // namespace kelvane
