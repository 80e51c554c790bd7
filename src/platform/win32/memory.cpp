// memory.cpp -- scratch memory from the Windows global heap
#include <windows.h>

#include "platform/native.h"

namespace kelvane {
namespace native {

void *AllocScratch(size_t size) {
    void *block = ::GlobalAlloc(GMEM_FIXED, size);
    if (block == NULL) ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

void FreeScratch(void *block) {
    if (block != NULL) ::GlobalFree(block);
}

}  // namespace native
}  // namespace kelvane
