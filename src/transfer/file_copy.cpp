// file_copy.cpp -- placeholder until the file transfer lands
#include "transfer/file_copy.h"

namespace kelvane {

int32_t FileCopy(const char *, const char *, uint32_t) { return 0; }

}  // namespace kelvane
