// file_copy_entries.cpp -- FileCopy's two entries: 8-bit texts in the host's code page, and UTF-16 texts
//
// Each entry checks its bound in its own units, writes both arguments as path
// texts into one block of scratch memory (the stack of a host's thread may be
// small) and runs the one FileCopy over them.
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

// Converts both arguments with `convert` (which answers 0 for an empty text
// and for one it cannot convert) and runs FileCopyPathTexts over them.
template <typename Unit, typename Convert>
int32_t RunConverted(const Unit *source, const Unit *target, uint32_t flags, Convert convert) {
    char *texts = static_cast<char *>(PlatformAllocScratch(2 * PATH_TEXT_SIZE));
    if (texts == nullptr) return 0;
    char *sourceText = texts, *targetText = texts + PATH_TEXT_SIZE;
    int32_t result = 0;
    if ((convert(source, sourceText) != 0 || source[0] == 0) && (convert(target, targetText) != 0 || target[0] == 0))
        result = FileCopyPathTexts(sourceText, targetText, flags);
    PlatformFreeScratch(texts);
    return result;
}

}  // namespace

// The 8-bit entry counts its bound in the bytes it was given.
int32_t FileCopy(const char *source, const char *target, uint32_t flags) {
    if (source == nullptr || target == nullptr) return 0;
    if (LongerThanBytes(source, KELVANE_PATH_MAX) || LongerThanBytes(target, KELVANE_PATH_MAX)) return 0;
    return RunConverted(source, target, flags,
                        [](const char *text, char *out) { return PlatformFromCodePage(text, out, PATH_TEXT_SIZE); });
}

// The wide entry counts its bound in UTF-16 units.
int32_t FileCopyW(const kelvane_char16 *source, const kelvane_char16 *target, uint32_t flags) {
    if (source == nullptr || target == nullptr) return 0;
    if (BoundedLength(source, KELVANE_PATH_MAX) > KELVANE_PATH_MAX || BoundedLength(target, KELVANE_PATH_MAX) > KELVANE_PATH_MAX)
        return 0;
    return RunConverted(source, target, flags,
                        [](const kelvane_char16 *text, char *out) { return Utf16ToUtf8(text, out, PATH_TEXT_SIZE); });
}

}  // namespace kelvane
