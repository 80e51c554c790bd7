// identity.cpp -- who an entry is: its volume serial, file index and link count, from an open handle
#include <windows.h>

#include "platform/win32/layer.h"
#include "platform/native.h"

namespace kelvane {
namespace native {

// Opened for attributes only, with full sharing, so that no other open of the
// file is in the way; backup semantics open a directory too. A link at the
// end is followed, so a link is the entry it points to. A file index of 0
// names nothing for sure.
int GetIdentity(const char *path, FileIdentity *identity) {
    if (path == NULL || identity == NULL) return 0;
    win32::WidePath wide(path, win32::LONG_PATH);
    if (wide.Text() == NULL) return 0;
    HANDLE file = ::CreateFileW(wide.Text(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information;
    BOOL read = ::GetFileInformationByHandle(file, &information);
    ::CloseHandle(file);
    if (!read) return 0;
    const uint64_t index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    if (index == 0) return 0;
    identity->volume = information.dwVolumeSerialNumber;
    identity->index = index;
    identity->links = information.nNumberOfLinks;
    return 1;
}

}  // namespace native
}  // namespace kelvane
