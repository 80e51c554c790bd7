// ahead.cpp -- copies made ahead on POSIX systems: planned, but made in order for now
#include "platform/ahead.h"
#include "platform/native.h"
#include "platform/posix/system.h"

namespace kelvane {
namespace native {

struct Ahead {
    const char *from, *to;
    uint32_t added;
};

Ahead *PlanAhead(const char *from, const char *to, uint32_t added) {
    Ahead *ahead = static_cast<Ahead *>(sys::malloc(sizeof(Ahead)));
    if (ahead != nullptr) *ahead = Ahead{from, to, added};
    return ahead;
}

bool MakeAhead(Ahead *) { return false; }

int NameAhead(Ahead *ahead, int failIfExists) {
    const int named = CopyFileWithAttributes(ahead->from, ahead->to, failIfExists, ahead->added);
    sys::free(ahead);
    return named;
}

void DropAhead(Ahead *ahead) { sys::free(ahead); }

uint32_t DefaultCopyJobs() { return 8; }

}  // namespace native
}  // namespace kelvane
