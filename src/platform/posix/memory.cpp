// memory.cpp -- scratch memory from the C heap
#include <stdlib.h>

#include "platform/native.h"

namespace kelvane {
namespace native {

void *AllocScratch(size_t size) { return malloc(size); }

void FreeScratch(void *block) { free(block); }

}  // namespace native
}  // namespace kelvane
