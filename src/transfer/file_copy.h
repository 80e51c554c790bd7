// file_copy.h -- FileCopy: copy or move the matching files of a directory, optionally its whole tree
#ifndef KELVANE_TRANSFER_FILE_COPY_H
#define KELVANE_TRANSFER_FILE_COPY_H

#include <stdint.h>

namespace kelvane {

// The contract is the export's, stated in kelvane.h.
int32_t FileCopy(const char *source, const char *target, uint32_t flags);

}  // namespace kelvane

#endif  // KELVANE_TRANSFER_FILE_COPY_H
