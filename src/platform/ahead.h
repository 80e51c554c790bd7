// ahead.h -- what each layer gives the shared pool of copy workers (copy_pool.cpp)
//
// A copy made ahead is PlatformCopyFileWithAttributes cut in two: a worker
// makes the copy in a temporary that takes no name a listing shows (or, where
// the system has no unnamed files, one of the temporary-name form), and the
// calling thread later gives it its name, in the order the call asks for
// them. Only the calling thread plans, names and drops; a worker only makes.
#ifndef KELVANE_PLATFORM_AHEAD_H
#define KELVANE_PLATFORM_AHEAD_H

#include <stdint.h>

namespace kelvane {
namespace native {

// A layer's record of one copy made ahead.
struct Ahead;

// Calling thread: what a worker needs to copy `from` for `to` later, resolved
// while the caller's held directories stand. Null when it cannot be had: the
// copy is then made in order. The texts stay valid until the copy is named or dropped.
Ahead *PlanAhead(const char *from, const char *to, uint32_t added);
// Worker: makes the copy. False when it could not: it is then made again in
// order, which tells why. Touches no name and no state of the calling thread.
bool MakeAhead(Ahead *ahead);
// Calling thread, at the copy's turn: whether the copy made still stands for
// its source, which is the same file with the same data, times and word as
// when the copy was made, and is still at hand. False: it is made again in
// order, which meets whatever changed meanwhile.
bool StillAhead(Ahead *ahead);
// Calling thread: names a made copy `to` as PlatformCopyFileWithAttributes
// would (replacing an existing file unless failIfExists), with its result and
// cause, and releases it.
int NameAhead(Ahead *ahead, int failIfExists);
// Calling thread: discards a planned or made copy, leaving no trace, and releases it.
void DropAhead(Ahead *ahead);
// How many workers copy best on this system, measured.
uint32_t DefaultCopyJobs();

// Threads and the one lock and signal of a pool.
typedef void (*ThreadBody)(void *argument);
void *StartThread(ThreadBody body, void *argument);  // null when no thread can start
void JoinThread(void *thread);                       // waits for its end and releases it
void *NewLock();                                     // null when none can be had
void FreeLock(void *lock);
void Acquire(void *lock);
void Release(void *lock);
void *NewSignal();  // null when none can be had
void FreeSignal(void *signal);
void WaitSignal(void *signal, void *lock);  // releases the lock while it waits
void WakeAll(void *signal);

}  // namespace native
}  // namespace kelvane

#endif  // KELVANE_PLATFORM_AHEAD_H
