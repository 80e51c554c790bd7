// ahead.cpp -- copies made ahead on Windows: a worker copies into a temporary beside the target, the calling thread names it
//
// The plan resolves the paths and reads the source's word on the calling
// thread while its held directories stand; on Windows a held directory
// cannot be renamed or removed, so the paths still lead into it when a worker
// copies and when the calling thread names. A worker only writes its own
// temporary, of the name form every listing passes over.
#include <windows.h>

#include "platform/ahead.h"
#include "platform/win32/layer.h"
#include "platform/native.h"

namespace kelvane {
namespace native {

struct Ahead {
    win32::CopyPlan plan;
};

Ahead *PlanAhead(const char *from, const char *to, uint32_t added) {
    Ahead *ahead = static_cast<Ahead *>(win32::Allocate(sizeof(Ahead)));
    if (ahead == nullptr) return nullptr;
    if (!win32::PlanCopy(from, to, true, added, &ahead->plan)) {
        win32::DropCopy(&ahead->plan);
        win32::Release(ahead);
        return nullptr;
    }
    return ahead;
}

bool MakeAhead(Ahead *ahead) { return win32::MakeCopy(&ahead->plan); }

bool StillAhead(Ahead *ahead) { return win32::CopyStillStands(ahead->plan); }

int NameAhead(Ahead *ahead, int failIfExists) {
    const int named = win32::NameCopy(&ahead->plan, failIfExists) ? 1 : 0;
    win32::DropCopy(&ahead->plan);
    win32::Release(ahead);
    return named;
}

void DropAhead(Ahead *ahead) {
    win32::DropCopy(&ahead->plan);
    win32::Release(ahead);
}

// Measured under Wine (10,000 files of 4 KiB, one directory or 100): two and
// four workers copy a tree alike, and four copy into one large directory
// faster, where each new name is looked up by reading the directory through
// on the thread that makes it. Wine's server answers on one thread, which
// more workers only queue at.
uint32_t DefaultCopyJobs() { return 4; }

}  // namespace native
}  // namespace kelvane
