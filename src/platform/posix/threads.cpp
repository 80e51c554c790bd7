// threads.cpp -- the copy pool's threads, lock and signal: POSIX threads, a mutex, a condition variable
#include <pthread.h>

#include "platform/ahead.h"
#include "platform/posix/system.h"

namespace kelvane {
namespace native {
namespace {

struct Thread {
    pthread_t id;
    ThreadBody body;
    void *argument;
};

void *Run(void *parameter) {
    Thread *thread = static_cast<Thread *>(parameter);
    thread->body(thread->argument);
    return nullptr;
}

}  // namespace

void *StartThread(ThreadBody body, void *argument) {
    Thread *thread = static_cast<Thread *>(sys::malloc(sizeof(Thread)));
    if (thread == nullptr) return nullptr;
    thread->body = body;
    thread->argument = argument;
    if (sys::pthread_create(&thread->id, nullptr, Run, thread) != 0) {
        sys::free(thread);
        return nullptr;
    }
    return thread;
}

void JoinThread(void *thread) {
    pthread_join(static_cast<Thread *>(thread)->id, nullptr);
    sys::free(thread);
}

void *NewLock() {
    pthread_mutex_t *lock = static_cast<pthread_mutex_t *>(sys::malloc(sizeof(pthread_mutex_t)));
    if (lock != nullptr) pthread_mutex_init(lock, nullptr);
    return lock;
}
void FreeLock(void *lock) {
    pthread_mutex_destroy(static_cast<pthread_mutex_t *>(lock));
    sys::free(lock);
}
void Acquire(void *lock) { pthread_mutex_lock(static_cast<pthread_mutex_t *>(lock)); }
void Release(void *lock) { pthread_mutex_unlock(static_cast<pthread_mutex_t *>(lock)); }

void *NewSignal() {
    pthread_cond_t *signal = static_cast<pthread_cond_t *>(sys::malloc(sizeof(pthread_cond_t)));
    if (signal != nullptr) pthread_cond_init(signal, nullptr);
    return signal;
}
void FreeSignal(void *signal) {
    pthread_cond_destroy(static_cast<pthread_cond_t *>(signal));
    sys::free(signal);
}
void WaitSignal(void *signal, void *lock) {
    pthread_cond_wait(static_cast<pthread_cond_t *>(signal), static_cast<pthread_mutex_t *>(lock));
}
void WakeAll(void *signal) { pthread_cond_broadcast(static_cast<pthread_cond_t *>(signal)); }

}  // namespace native
}  // namespace kelvane
