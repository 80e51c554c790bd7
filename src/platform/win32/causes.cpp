// causes.cpp -- why a service failed, the host's last-error value, and path texts back in the host's code page
#include <windows.h>

#include "platform/native.h"
#include "platform/win32/layer.h"

namespace kelvane {
namespace native {

uint32_t LastSystemError() { return GetLastError(); }

void SetCallError(uint32_t code) { SetLastError(code); }

uint32_t CallError() { return GetLastError(); }

uint32_t ToCodePage(const char *text, char *out, uint32_t capacity) {
    if (out == NULL || capacity == 0) return 0;
    out[0] = '\0';
    if (text == NULL || text[0] == '\0') return 0;
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
    if (units <= 0) return 0;
    wchar_t *wide = static_cast<wchar_t *>(win32::Allocate(static_cast<size_t>(units) * sizeof(wchar_t)));
    uint32_t length = 0;
    if (wide != NULL && MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units) == units) {
        const int bytes = WideCharToMultiByte(win32::FileCodePage(), 0, wide, -1, out, static_cast<int>(capacity), NULL, NULL);
        length = bytes > 0 ? static_cast<uint32_t>(bytes - 1) : 0;
    }
    if (length == 0) out[0] = '\0';
    win32::Release(wide);
    return length;
}

}  // namespace native
}  // namespace kelvane
