// hold.cpp -- a directory held open, so that no one renames or removes it while a level works in it
#include "platform/win32/layer.h"
#include "platform/native.h"

namespace kelvane {
namespace native {

namespace {

// Drops a final separator, except the one of a root ("X:\", or "\" alone).
void WithoutFinalSeparator(wchar_t *text) {
    size_t length = wcslen(text);
    if (length < 2 || (text[length - 1] != L'\\' && text[length - 1] != L'/')) return;
    if (text[length - 2] == L':' || text[length - 2] == L'\\' || text[length - 2] == L'/') return;
    text[length - 1] = L'\0';
}

}  // namespace

// Opened for listing and attributes, sharing reading and writing but not
// deletion: while the handle is open the directory cannot be renamed or
// removed by anyone, so its paths keep leading to it. The link at the last
// component is opened itself (FILE_FLAG_OPEN_REPARSE_POINT), and refused with
// followLink 0; with followLink 1 it is opened again through.
void *HoldDirectory(const char *path, int followLink, FileIdentity *identity) {
    if (path == NULL || identity == NULL) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    win32::WidePath wide(path, win32::LONG_PATH);
    if (wide.Text() == NULL) return NULL;
    WithoutFinalSeparator(wide.Text());
    const DWORD access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE directory = ::CreateFileW(wide.Text(), access, share, NULL, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (directory == INVALID_HANDLE_VALUE) return NULL;
    BY_HANDLE_FILE_INFORMATION information;
    bool read = ::GetFileInformationByHandle(directory, &information) != 0;
    if (read && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(directory);
        // A refused link, as a file, is no directory on the path: "path not found", as on the other build.
        if (followLink == 0) {
            ::SetLastError(ERROR_PATH_NOT_FOUND);
            return NULL;
        }
        directory = ::CreateFileW(wide.Text(), access, share, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
        if (directory == INVALID_HANDLE_VALUE) return NULL;
        read = ::GetFileInformationByHandle(directory, &information) != 0;
    }
    if (read && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        read = false;
        ::SetLastError(ERROR_PATH_NOT_FOUND);
    }
    if (!read) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(directory);
        ::SetLastError(error);
        return NULL;
    }
    identity->volume = information.dwVolumeSerialNumber;
    identity->index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity->links = information.nNumberOfLinks;
    return directory;
}

void ReleaseDirectory(void *hold) {
    if (hold != NULL) ::CloseHandle(static_cast<HANDLE>(hold));
}

}  // namespace native
}  // namespace kelvane
