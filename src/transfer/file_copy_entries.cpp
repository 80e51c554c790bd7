// file_copy_entries.cpp -- FileCopy's two entries: 8-bit texts in the host's code page, and UTF-16 texts
#include "transfer/file_copy.h"

#include "platform/platform.h"

namespace kelvane {
namespace {

// Whether an 8-bit text holds more than `limit` bytes.
bool LongerThanBytes(const char *text, uint32_t limit) {
    for (uint32_t i = 0; i <= limit; ++i)
        if (text[i] == '\0') return false;
    return true;
}

}  // namespace

// The 8-bit entry counts its bound in the bytes it was given.
int32_t FileCopy(const char *source, const char *target, uint32_t flags) {
    if (source == nullptr || target == nullptr) return 0;
    if (LongerThanBytes(source, KELVANE_PATH_MAX) || LongerThanBytes(target, KELVANE_PATH_MAX)) return 0;
    char sourceText[PATH_TEXT_SIZE], targetText[PATH_TEXT_SIZE];
    if ((PlatformFromCodePage(source, sourceText, PATH_TEXT_SIZE) == 0 && source[0] != '\0') ||
        (PlatformFromCodePage(target, targetText, PATH_TEXT_SIZE) == 0 && target[0] != '\0'))
        return 0;
    return FileCopyPathTexts(sourceText, targetText, flags);
}

// The wide entry counts its bound in UTF-16 units.
int32_t FileCopyW(const kelvane_char16 *source, const kelvane_char16 *target, uint32_t flags) {
    if (source == nullptr || target == nullptr) return 0;
    if (BoundedLength(source, KELVANE_PATH_MAX) > KELVANE_PATH_MAX || BoundedLength(target, KELVANE_PATH_MAX) > KELVANE_PATH_MAX)
        return 0;
    char sourceText[PATH_TEXT_SIZE], targetText[PATH_TEXT_SIZE];
    if ((Utf16ToUtf8(source, sourceText, PATH_TEXT_SIZE) == 0 && source[0] != 0) ||
        (Utf16ToUtf8(target, targetText, PATH_TEXT_SIZE) == 0 && target[0] != 0))
        return 0;
    return FileCopyPathTexts(sourceText, targetText, flags);
}

}  // namespace kelvane
