// ahead.cpp -- copies made ahead on Windows: planned, but made in order for now
#include <windows.h>

#include "platform/ahead.h"
#include "platform/native.h"

namespace kelvane {
namespace native {

struct Ahead {
    const char *from, *to;
    uint32_t added;
};

Ahead *PlanAhead(const char *from, const char *to, uint32_t added) {
    Ahead *ahead = static_cast<Ahead *>(HeapAlloc(GetProcessHeap(), 0, sizeof(Ahead)));
    if (ahead != nullptr) *ahead = Ahead{from, to, added};
    return ahead;
}

bool MakeAhead(Ahead *) { return false; }

int NameAhead(Ahead *ahead, int failIfExists) {
    const int named = CopyFileWithAttributes(ahead->from, ahead->to, failIfExists, ahead->added);
    HeapFree(GetProcessHeap(), 0, ahead);
    return named;
}

void DropAhead(Ahead *ahead) { HeapFree(GetProcessHeap(), 0, ahead); }

uint32_t DefaultCopyJobs() { return 2; }

}  // namespace native
}  // namespace kelvane
