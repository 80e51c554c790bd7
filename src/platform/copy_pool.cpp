// copy_pool.cpp -- a call's pool of workers that copy its files ahead, named in order by the calling thread
//
// The calling thread prepares copies in the order it will ask for them; up to
// `jobs` workers make them meanwhile, each taking the oldest copy nobody has
// taken yet. The calling thread asks for them in the same order, waits for
// the one it asks for and names it. Prepared copies wait in a ring of at most
// two per worker, so that the workers are kept busy and little is made that a
// failure would throw away. The pool belongs to one call: it keeps nothing
// between calls, and once closed none of its threads runs.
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

struct Pool {
    void *lock;
    void *changed;  // a job changed state, or the pool closes
    uint32_t jobs, started;
    bool closing;
    uint32_t head, count;  // the prepared copies, oldest first, in the ring
    Job ring[MOST_PREPARED];
    void *threads[MOST_WORKERS];
};

Job &At(Pool &pool, uint32_t position) { return pool.ring[(pool.head + position) % MOST_PREPARED]; }

Job *OldestWaiting(Pool &pool) {
    for (uint32_t i = 0; i < pool.count; ++i)
        if (At(pool, i).state == State::Waiting) return &At(pool, i);
    return nullptr;
}

void Work(void *argument) {
    Pool &pool = *static_cast<Pool *>(argument);
    Acquire(pool.lock);
    for (;;) {
        Job *job = OldestWaiting(pool);
        if (job == nullptr) {
            if (pool.closing) break;
            WaitSignal(pool.changed, pool.lock);
            continue;
        }
        job->state = State::Copying;
        Release(pool.lock);
        const bool made = MakeAhead(job->ahead);
        Acquire(pool.lock);
        job->state = made ? State::Made : State::Failed;
        WakeAll(pool.changed);
    }
    Release(pool.lock);
}

size_t Length(const char *text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

bool SameText(const char *first, const char *second) {
    while (*first != '\0' && *first == *second) ++first, ++second;
    return *first == *second;
}

// The oldest prepared copy, once no worker is making it, out of the ring: its state.
State TakeOldest(Pool &pool, Job *taken) {
    Acquire(pool.lock);
    Job &job = At(pool, 0);
    while (job.state == State::Copying || (job.state == State::Waiting && !pool.closing && pool.started > 0))
        WaitSignal(pool.changed, pool.lock);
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
    pool->changed = NewSignal();
    pool->jobs = jobs;
    pool->started = 0;
    pool->closing = false;
    pool->head = pool->count = 0;
    if (pool->lock == nullptr || pool->changed == nullptr) {
        CloseCopies(pool);
        return nullptr;
    }
    return pool;
}

int PrepareCopy(void *copies, const char *from, const char *to, uint32_t added) {
    Pool *pool = static_cast<Pool *>(copies);
    if (pool == nullptr || pool->count >= pool->jobs * WAITING_PER_WORKER) return 0;
    const size_t fromSize = Length(from) + 1, toSize = Length(to) + 1;
    char *texts = static_cast<char *>(AllocScratch(fromSize + toSize));
    if (texts == nullptr) return 0;
    for (size_t i = 0; i < fromSize; ++i) texts[i] = from[i];
    for (size_t i = 0; i < toSize; ++i) texts[fromSize + i] = to[i];
    Ahead *ahead = PlanAhead(texts, texts + fromSize, added);
    if (ahead == nullptr) {
        FreeScratch(texts);
        return 0;
    }
    // A worker more while more copies wait than workers run.
    if (pool->started < pool->jobs && pool->count >= pool->started) {
        void *thread = StartThread(Work, pool);
        if (thread != nullptr) pool->threads[pool->started++] = thread;
    }
    if (pool->started == 0) {
        DropAhead(ahead);
        FreeScratch(texts);
        return 0;
    }
    Acquire(pool->lock);
    At(*pool, pool->count++) = Job{ahead, texts, State::Waiting};
    WakeAll(pool->changed);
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
        const char *preparedFrom = job.texts, *preparedTo = job.texts + Length(job.texts) + 1;
        if (!SameText(preparedFrom, from) || !SameText(preparedTo, to)) {
            Discard(job);
            continue;
        }
        if (state != State::Made) {
            Discard(job);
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
    if (pool->lock != nullptr && pool->changed != nullptr) {
        DropPrepared(pool);
        Acquire(pool->lock);
        pool->closing = true;
        WakeAll(pool->changed);
        Release(pool->lock);
        for (uint32_t i = 0; i < pool->started; ++i) JoinThread(pool->threads[i]);
    }
    if (pool->changed != nullptr) FreeSignal(pool->changed);
    if (pool->lock != nullptr) FreeLock(pool->lock);
    FreeScratch(pool);
}

}  // namespace native
}  // namespace kelvane
