// exports.cpp -- the library's exported functions: markers, the four working exports, the wide entries, the callback entries and the last-error reader
#include "kelvane.h"

#include "encoding/encode_text.h"
#include "encoding/encode_timestamp.h"
#include "identifiers/clsid.h"
#include "transfer/file_copy.h"

// On Windows the .def file chooses the exports; elsewhere only these names are visible.
#if defined(_WIN32)
#define KELVANE_EXPORTED
#else
#define KELVANE_EXPORTED __attribute__((visibility("default")))
#endif

extern "C" {

KELVANE_EXPORTED void KELVANE_CALL ____Brightwater_Software____(void) {}
KELVANE_EXPORTED void KELVANE_CALL ____Kelvane_Setup_Library____(void) {}
KELVANE_EXPORTED void KELVANE_CALL ____Version_1_0____(void) {}
KELVANE_EXPORTED void KELVANE_CALL ____Copyright_2025_2026_Brightwater_Software____(void) {}

KELVANE_EXPORTED int32_t KELVANE_CALL Encode(char *output, const char *text, uint32_t length, uint32_t first_key,
                                             uint32_t second_key) {
    return kelvane::Encode(output, text, length, first_key, second_key);
}

KELVANE_EXPORTED int32_t KELVANE_CALL EncodeDateTimeStr(char *output, uint32_t first_key, uint32_t second_key,
                                                        const void *time) {
    return kelvane::EncodeDateTimeStr(output, first_key, second_key, time);
}

KELVANE_EXPORTED int32_t KELVANE_CALL FileCopy(const char *source, const char *target, uint32_t flags) {
    return kelvane::FileCopy(source, target, flags);
}

KELVANE_EXPORTED int32_t KELVANE_CALL FileCopyW(const kelvane_char16 *source, const kelvane_char16 *target,
                                                uint32_t flags) {
    return kelvane::FileCopyW(source, target, flags);
}

KELVANE_EXPORTED int32_t KELVANE_CALL FileCopyEx(const char *source, const char *target, uint32_t flags,
                                                 kelvane_progress progress, void *context) {
    return kelvane::FileCopyEx(source, target, flags, progress, context);
}

KELVANE_EXPORTED int32_t KELVANE_CALL FileCopyExW(const kelvane_char16 *source, const kelvane_char16 *target,
                                                  uint32_t flags, kelvane_progress_w progress, void *context) {
    return kelvane::FileCopyExW(source, target, flags, progress, context);
}

KELVANE_EXPORTED uint32_t KELVANE_CALL FileCopyLastError(void) { return kelvane::FileCopyLastError(); }

KELVANE_EXPORTED int32_t KELVANE_CALL EncodeW(kelvane_char16 *output, const kelvane_char16 *text, uint32_t length,
                                              uint32_t first_key, uint32_t second_key) {
    return kelvane::EncodeW(output, text, length, first_key, second_key);
}

KELVANE_EXPORTED int32_t KELVANE_CALL WriteCLSID(char *output, uint32_t first, uint32_t second, uint32_t third,
                                                 uint32_t fourth) {
    return kelvane::WriteCLSID(output, first, second, third, fourth);
}

}  // extern "C"
