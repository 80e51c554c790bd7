// threads.cpp -- the copy pool's threads, lock and signal: kernel threads, a slim lock, a condition variable
#include <windows.h>

#include "platform/ahead.h"

namespace kelvane {
namespace native {
namespace {

struct Start {
    ThreadBody body;
    void *argument;
};

DWORD WINAPI Run(LPVOID parameter) {
    Start start = *static_cast<Start *>(parameter);
    HeapFree(GetProcessHeap(), 0, parameter);
    start.body(start.argument);
    return 0;
}

template <typename T>
T *NewZeroed() {
    return static_cast<T *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(T)));
}

}  // namespace

void *StartThread(ThreadBody body, void *argument) {
    Start *start = NewZeroed<Start>();
    if (start == NULL) return nullptr;
    *start = Start{body, argument};
    // A small stack: a worker copies through a buffer of its own, not on the stack.
    HANDLE thread = CreateThread(NULL, 64 * 1024, Run, start, STACK_SIZE_PARAM_IS_A_RESERVATION, NULL);
    if (thread == NULL) HeapFree(GetProcessHeap(), 0, start);
    return thread;
}

void JoinThread(void *thread) {
    WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread));
}

void *NewLock() { return NewZeroed<SRWLOCK>(); }  // zeroed is SRWLOCK_INIT
void FreeLock(void *lock) { HeapFree(GetProcessHeap(), 0, lock); }
void Acquire(void *lock) { AcquireSRWLockExclusive(static_cast<PSRWLOCK>(lock)); }
void Release(void *lock) { ReleaseSRWLockExclusive(static_cast<PSRWLOCK>(lock)); }

void *NewSignal() { return NewZeroed<CONDITION_VARIABLE>(); }  // zeroed is CONDITION_VARIABLE_INIT
void FreeSignal(void *signal) { HeapFree(GetProcessHeap(), 0, signal); }
void WaitSignal(void *signal, void *lock) {
    SleepConditionVariableSRW(static_cast<PCONDITION_VARIABLE>(signal), static_cast<PSRWLOCK>(lock), INFINITE, 0);
}
void WakeAll(void *signal) { WakeAllConditionVariable(static_cast<PCONDITION_VARIABLE>(signal)); }

}  // namespace native
}  // namespace kelvane
