// copy_pool.cpp -- a call's pool of workers that copy its files ahead, named in order by the calling thread
//
// The calling thread prepares copies in the order it will ask for them; up to
// `jobs` workers make them meanwhile, each taking the oldest copy nobody has
// taken yet. The calling thread asks for them in the same order, waits for
// the one it asks for (or makes it itself, when no worker has taken it) and
// names it. Prepared copies wait in a ring of at most two per worker, so that
// the workers are kept busy and little is made that a failure would throw away. The pool belongs to one call: it keeps nothing
// between calls, and once closed none of its threads runs.
#include <string.h>

#include "platform/ahead.h"
#include "platform/native.h"

namespace kelvane {
namespace native {
namespace {

const uint32_t MOST_WORKERS = 8;
const uint32_t WAITING_PER_WORKER = 2;
const uint32_t MOST_PREPARED = MOST_WORKERS * WAITING_PER_WORKER;

enum class State { Waiting, Copying, Made, Failed };

struct Job {
    Ahead *ahead;
    char *texts;  // from, NUL, to, NUL
    State state;
};

// Each sleeper has a signal of its own, so that a change wakes only the one
// thread it concerns: a copy prepared wakes one idle worker, a copy made
// wakes the calling thread only while it waits.
struct Pool {
    void *lock;
    void *made;  // the calling thread's: a copy was made or failed
    bool callerWaits;
    uint32_t jobs, started;
    bool closing;
    uint32_t head, count;  // the prepared copies, oldest first, in the ring
    Job ring[MOST_PREPARED];
    void *threads[MOST_WORKERS];
    void *wake[MOST_WORKERS];  // each worker's: a copy waits, or the pool closes
    bool idle[MOST_WORKERS];
    struct Worker *workers[MOST_WORKERS];
};

// What a worker's thread is started with.
struct Worker {
    Pool *pool;
    uint32_t index;
};

Job &At(Pool &pool, uint32_t position) { return pool.ring[(pool.head + position) % MOST_PREPARED]; }

Job *OldestWaiting(Pool &pool) {
    for (uint32_t i = 0; i < pool.count; ++i)
        if (At(pool, i).state == State::Waiting) return &At(pool, i);
    return nullptr;
}

// Under the lock: one idle worker, woken to take a copy that waits.
void WakeOneWorker(Pool &pool) {
    for (uint32_t i = 0; i < pool.started; ++i)
        if (pool.idle[i]) {
            pool.idle[i] = false;
            WakeAll(pool.wake[i]);
            return;
        }
}

void Work(void *argument) {
    Pool &pool = *static_cast<Worker *>(argument)->pool;
    const uint32_t index = static_cast<Worker *>(argument)->index;
    Acquire(pool.lock);
    for (;;) {
        Job *job = OldestWaiting(pool);
        if (job == nullptr) {
            if (pool.closing) break;
            pool.idle[index] = true;
            WaitSignal(pool.wake[index], pool.lock);
            pool.idle[index] = false;
            continue;
        }
        job->state = State::Copying;
        Release(pool.lock);
        const bool made = MakeAhead(job->ahead);
        Acquire(pool.lock);
        job->state = made ? State::Made : State::Failed;
        if (pool.callerWaits) WakeAll(pool.made);
    }
    Release(pool.lock);
}

// One worker more, with its signal; none where either cannot be had.
void StartWorker(Pool &pool) {
    const uint32_t index = pool.started;
    Worker *worker = static_cast<Worker *>(AllocScratch(sizeof(Worker)));
    void *wake = NewSignal();
    void *thread = nullptr;
    if (worker != nullptr && wake != nullptr) {
        *worker = Worker{&pool, index};
        pool.wake[index] = wake;
        pool.idle[index] = false;
        // Published under the lock: a running worker wakes idle ones by index.
        Acquire(pool.lock);
        thread = StartThread(Work, worker);
        if (thread != nullptr) {
            pool.threads[index] = thread;
            pool.workers[index] = worker;
            ++pool.started;
        }
        Release(pool.lock);
    }
    if (thread != nullptr) return;
    if (wake != nullptr) FreeSignal(wake);
    if (worker != nullptr) FreeScratch(worker);
}

// The oldest prepared copy, once no worker is making it, out of the ring: its
// state. One no worker has taken yet is made here rather than waited for.
State TakeOldest(Pool &pool, Job *taken) {
    Acquire(pool.lock);
    Job &job = At(pool, 0);
    if (job.state == State::Waiting) {
        job.state = State::Copying;
        Release(pool.lock);
        const bool made = MakeAhead(job.ahead);
        Acquire(pool.lock);
        job.state = made ? State::Made : State::Failed;
    }
    while (job.state == State::Copying) {
        pool.callerWaits = true;
        WaitSignal(pool.made, pool.lock);
        pool.callerWaits = false;
    }
    *taken = job;
    pool.head = (pool.head + 1) % MOST_PREPARED;
    --pool.count;
    Release(pool.lock);
    return taken->state;
}

void Discard(Job &job) {
    DropAhead(job.ahead);
    FreeScratch(job.texts);
}

}  // namespace

void *OpenCopies(uint32_t jobs) {
    if (jobs == 0) jobs = DefaultCopyJobs();
    if (jobs > MOST_WORKERS) jobs = MOST_WORKERS;
    if (jobs < 2) return nullptr;  // one job is the calling thread's own
    Pool *pool = static_cast<Pool *>(AllocScratch(sizeof(Pool)));
    if (pool == nullptr) return nullptr;
    pool->lock = NewLock();
    pool->made = NewSignal();
    pool->callerWaits = false;
    pool->jobs = jobs;
    pool->started = 0;
    pool->closing = false;
    pool->head = pool->count = 0;
    if (pool->lock == nullptr || pool->made == nullptr) {
        CloseCopies(pool);
        return nullptr;
    }
    return pool;
}

int PrepareCopy(void *copies, const char *from, const char *to, uint32_t added) {
    Pool *pool = static_cast<Pool *>(copies);
    if (pool == nullptr || pool->count >= pool->jobs * WAITING_PER_WORKER) return 0;
    const size_t fromSize = strlen(from) + 1, toSize = strlen(to) + 1;
    char *texts = static_cast<char *>(AllocScratch(fromSize + toSize));
    if (texts == nullptr) return 0;
    memcpy(texts, from, fromSize);
    memcpy(texts + fromSize, to, toSize);
    Ahead *ahead = PlanAhead(texts, texts + fromSize, added);
    if (ahead == nullptr) {
        FreeScratch(texts);
        return 0;
    }
    // A worker more while more copies wait than workers run.
    if (pool->started < pool->jobs && pool->count >= pool->started) StartWorker(*pool);
    if (pool->started == 0) {
        DropAhead(ahead);
        FreeScratch(texts);
        return 0;
    }
    Acquire(pool->lock);
    At(*pool, pool->count++) = Job{ahead, texts, State::Waiting};
    // An idle worker is woken once two copies wait: a single one is taken by
    // a worker that comes free, or made by the calling thread when its turn
    // comes. A wake for every copy cost about as much as the copy.
    uint32_t waiting = 0;
    for (uint32_t i = 0; i < pool->count; ++i) waiting += At(*pool, i).state == State::Waiting ? 1 : 0;
    if (waiting >= 2) WakeOneWorker(*pool);
    Release(pool->lock);
    return 1;
}

int CopyPrepared(void *copies, const char *from, const char *to, int failIfExists, uint32_t added) {
    Pool *pool = static_cast<Pool *>(copies);
    // Copies prepared for other texts are older than this one and were not
    // asked for: never named.
    while (pool != nullptr && pool->count > 0) {
        Job job;
        const State state = TakeOldest(*pool, &job);
        const char *preparedFrom = job.texts, *preparedTo = job.texts + strlen(job.texts) + 1;
        if (strcmp(preparedFrom, from) != 0 || strcmp(preparedTo, to) != 0) {
            Discard(job);
            continue;
        }
        if (state != State::Made || !StillAhead(job.ahead)) {
            // Made again in order; the copies made ahead of later files go
            // first, so that the room they hold is free as it would be for one thread.
            Discard(job);
            DropPrepared(pool);
            break;
        }
        const int named = NameAhead(job.ahead, failIfExists);
        FreeScratch(job.texts);
        return named;
    }
    return CopyFileWithAttributes(from, to, failIfExists, added);
}

void DropPrepared(void *copies) {
    Pool *pool = static_cast<Pool *>(copies);
    if (pool == nullptr) return;
    // Copies nobody has taken are not made at all.
    Acquire(pool->lock);
    for (uint32_t i = 0; i < pool->count; ++i)
        if (At(*pool, i).state == State::Waiting) At(*pool, i).state = State::Failed;
    Release(pool->lock);
    while (pool->count > 0) {
        Job job;
        TakeOldest(*pool, &job);
        Discard(job);
    }
}

void CloseCopies(void *copies) {
    Pool *pool = static_cast<Pool *>(copies);
    if (pool == nullptr) return;
    if (pool->lock != nullptr && pool->made != nullptr) {
        DropPrepared(pool);
        Acquire(pool->lock);
        pool->closing = true;
        for (uint32_t i = 0; i < pool->started; ++i) WakeAll(pool->wake[i]);
        Release(pool->lock);
        for (uint32_t i = 0; i < pool->started; ++i) {
            JoinThread(pool->threads[i]);
            FreeSignal(pool->wake[i]);
            FreeScratch(pool->workers[i]);
        }
    }
    if (pool->made != nullptr) FreeSignal(pool->made);
    if (pool->lock != nullptr) FreeLock(pool->lock);
    FreeScratch(pool);
}

}  // namespace native
}  // namespace kelvane
