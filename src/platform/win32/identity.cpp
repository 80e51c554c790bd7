// identity.cpp -- who an entry is: its volume serial, file index and link count, from an open handle
#include <windows.h>

#include "platform/win32/layer.h"
#include "platform/native.h"

namespace kelvane {
namespace native {

// The handle is opened as for a file's facts, so no other open of the file is
// in the way. A file index of 0 names nothing for sure.
int GetIdentity(const char *path, FileIdentity *identity) {
    if (identity == NULL) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information;
    DWORD type;
    if (!win32::QueryByHandle(path, &information, &type)) return 0;
    const uint64_t index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    if (index == 0) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    identity->volume = information.dwVolumeSerialNumber;
    identity->index = index;
    identity->links = information.nNumberOfLinks;
    return 1;
}

}  // namespace native
}  // namespace kelvane
