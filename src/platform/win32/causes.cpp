// causes.cpp -- why a service failed, the host's last-error value, and path texts back in the host's code page
#include <windows.h>

#include "platform/native.h"
#include "platform/win32/layer.h"

namespace kelvane {
namespace win32 {

void TellExistingTarget() {
    if (GetLastError() == ERROR_ALREADY_EXISTS) SetLastError(ERROR_FILE_EXISTS);
}

}  // namespace win32

namespace native {

uint32_t LastSystemError() { return GetLastError(); }

// The host reads the last-error value, which SetCallError sets; nothing else to keep.
void EnterCall() {}

void SetCallError(uint32_t code) { SetLastError(code); }

uint32_t CallError() { return GetLastError(); }

// A result that does not fit fails as a name too long, as on every build.
uint32_t ToCodePage(const char *text, char *out, uint32_t capacity) {
    if (!win32::StartConversion(text, out, capacity)) return 0;
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
    if (units <= 0) return 0;
    wchar_t *wide = static_cast<wchar_t *>(win32::Allocate(static_cast<size_t>(units) * sizeof(wchar_t)));
    uint32_t length = 0;
    if (wide != NULL && MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units) == units) {
        const int bytes = WideCharToMultiByte(win32::FileCodePage(), 0, wide, -1, out, static_cast<int>(capacity), NULL, NULL);
        length = bytes > 0 ? static_cast<uint32_t>(bytes - 1) : 0;
        if (bytes <= 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    }
    if (length == 0) out[0] = '\0';
    win32::Release(wide);
    return length;
}

}  // namespace native
}  // namespace kelvane
