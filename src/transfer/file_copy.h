// file_copy.h -- FileCopy: copy or move the matching files of a directory, optionally its whole tree
#ifndef KELVANE_TRANSFER_FILE_COPY_H
#define KELVANE_TRANSFER_FILE_COPY_H

#include <stdint.h>

#include "kelvane.h"
#include "text/utf16.h"

namespace kelvane {

// Room for every path text of a call, NUL included: KELVANE_PATH_MAX UTF-16
// units in UTF-8, and one more character (a separator, or a name's first
// character, that makes a child path fail its own bound).
const uint32_t PATH_TEXT_SIZE = KELVANE_PATH_MAX * UTF8_BYTES_PER_UNIT + 5;

// The contracts are the exports', stated in kelvane.h. Each entry brings its
// arguments into the platform's path texts and runs FileCopyPathTexts.
int32_t FileCopy(const char *source, const char *target, uint32_t flags);
int32_t FileCopyW(const kelvane_char16 *source, const kelvane_char16 *target, uint32_t flags);

// FileCopy over path texts as the platform layer takes them (UTF-8; on POSIX
// systems the bytes of the names on disk), each bounded at KELVANE_PATH_MAX UTF-16 units.
int32_t FileCopyPathTexts(const char *source, const char *target, uint32_t flags);

}  // namespace kelvane

#endif  // KELVANE_TRANSFER_FILE_COPY_H
