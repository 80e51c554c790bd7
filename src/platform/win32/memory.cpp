// memory.cpp -- scratch memory from the Windows global heap
#include <windows.h>

#include "platform/native.h"

namespace kelvane {
namespace native {

void *AllocScratch(size_t size) { return ::GlobalAlloc(GMEM_FIXED, size); }

void FreeScratch(void *block) {
    if (block != NULL) ::GlobalFree(block);
}

}  // namespace native
}  // namespace kelvane
