// memory.cpp -- scratch memory from the C heap
#include "platform/native.h"
#include "platform/posix/system.h"

namespace kelvane {
namespace native {

void *AllocScratch(size_t size) { return sys::malloc(size); }

void FreeScratch(void *block) { sys::free(block); }

}  // namespace native
}  // namespace kelvane
