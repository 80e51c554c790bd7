// platform_double.cpp -- the Platform* services for test programs: pass-through plus recording and failures
#include "support/platform_double.h"

#include <mutex>
#include <set>
#include <type_traits>

#include "platform/forwarding.h"

namespace kelvane {
namespace testing {
namespace {

struct State {
    std::mutex mutex;
    bool active = false;
    unsigned generation = 0;  // counts the PlatformDouble objects made
    std::vector<Call> calls;
    int counts[SERVICE_COUNT] = {};
    int failFrom[SERVICE_COUNT] = {};   // 0: no failure
    bool failOnce[SERVICE_COUNT] = {};  // fail only the call numbered failFrom
    uint32_t failCause[SERVICE_COUNT] = {};  // what an injected failure leaves for LastSystemError
    std::set<const void *> listings;
    std::set<const void *> scratch;
    std::set<const void *> holds;
    std::function<void(const Call &)> afterCall[SERVICE_COUNT];
    int pretendCopyAt = 0;  // 0: none
    std::function<void(const std::string &, const std::string &)> afterCopy;
    std::function<void(const std::string &, FileIdentity &)> rewriteIdentity;
};

State &Shared() {
    static State state;
    return state;
}

// What PlatformLastSystemError answers on the calling thread: the cause its last service that may
// change the system's last error left, read right after that call (or injected), so that the
// double's own bookkeeping and a test's actions cannot change it.
struct HeldError {
    bool held = false;
    unsigned generation = 0;  // of the object that was alive then
    uint32_t cause = CAUSE_NONE;
};
thread_local HeldError lastError;

// Whether a call of the service may change the system's last error: every service that can fail,
// and SetCallError, which on Windows writes that very value.
bool ChangesSystemError(Service service) { return CanFail(service) || service == Service::SetCallError; }

// Counts the call; true when it is to fail.
bool Begin(Service service) {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.active) return false;
    int i = static_cast<int>(service);
    int n = ++s.counts[i];
    return s.failFrom[i] != 0 && (s.failOnce[i] ? n == s.failFrom[i] : n >= s.failFrom[i]);
}

// The cause the thread holds, while the object alive at its call still lives.
bool HeldCause(uint32_t *cause) {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.active || !lastError.held || lastError.generation != s.generation) return false;
    *cause = lastError.cause;
    return true;
}

// Records the call, then runs the test's action for that service, if any, outside the lock.
// Called right after the call, it first holds the cause the call left: the injected one, or the system's.
void Record(Service service, const char *first, const char *second, uint64_t number, int64_t result, bool injected) {
    const uint32_t systemError = native::LastSystemError();
    State &s = Shared();
    const Call call{service, first ? first : "", second ? second : "", number, result, injected};
    std::function<void(const Call &)> action;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.active) return;
        if (ChangesSystemError(service)) {
            const int i = static_cast<int>(service);
            lastError.held = true;
            lastError.generation = s.generation;
            lastError.cause = injected && CanFail(service) ? s.failCause[i] : systemError;
        }
        s.calls.push_back(call);
        action = s.afterCall[static_cast<int>(service)];
    }
    if (action) action(call);
}

void Track(std::set<const void *> State::*which, const void *block, bool add) {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.active) return;
    if (add)
        (s.*which).insert(block);
    else
        (s.*which).erase(block);
}

}  // namespace

const char *ServiceName(Service service) {
#define KELVANE_SERVICE_NAME(result, verb, parameters, arguments, failure) #verb,
    static const char *const NAMES[SERVICE_COUNT] = {KELVANE_PLATFORM_SERVICES(KELVANE_SERVICE_NAME)};
#undef KELVANE_SERVICE_NAME
    return NAMES[static_cast<int>(service)];
}

bool CanFail(Service service) {
#define KELVANE_SERVICE_CAN_FAIL(result, verb, parameters, arguments, failure) (sizeof(#failure) > 1),
    static const bool CAN_FAIL[SERVICE_COUNT] = {KELVANE_PLATFORM_SERVICES(KELVANE_SERVICE_CAN_FAIL)};
#undef KELVANE_SERVICE_CAN_FAIL
    return CAN_FAIL[static_cast<int>(service)];
}

uint32_t DefaultCause(Service service) {
    switch (service) {
        case Service::GetAttributes:
        case Service::GetFileFacts:
        case Service::GetIdentity:
            return CAUSE_FILE_NOT_FOUND;
        case Service::FindNext:
            return CAUSE_GEN_FAILURE;
        case Service::AllocScratch:
            return CAUSE_NOT_ENOUGH_MEMORY;
        case Service::GetFullPath:
        case Service::ToCodePage:
            return CAUSE_FILENAME_EXCED_RANGE;
        case Service::FromCodePage:
            return CAUSE_NO_UNICODE_TRANSLATION;
        default:
            return CanFail(service) ? CAUSE_ACCESS_DENIED : CAUSE_NONE;
    }
}

PlatformDouble::PlatformDouble() {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.active = true;
    ++s.generation;
    s.calls.clear();
    for (int i = 0; i < SERVICE_COUNT; ++i)
        s.counts[i] = s.failFrom[i] = 0, s.failOnce[i] = false, s.failCause[i] = CAUSE_NONE;
    s.listings.clear();
    s.scratch.clear();
    s.holds.clear();
    for (auto &action : s.afterCall) action = nullptr;
    s.pretendCopyAt = 0;
    s.afterCopy = nullptr;
    s.rewriteIdentity = nullptr;
}

PlatformDouble::~PlatformDouble() {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.active = false;
    for (auto &action : s.afterCall) action = nullptr;
    s.afterCopy = nullptr;
    s.rewriteIdentity = nullptr;
}

namespace {

void ScheduleFailure(Service service, int k, uint32_t cause, bool once) {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    int i = static_cast<int>(service);
    s.failFrom[i] = s.counts[i] + k;
    s.failOnce[i] = once;
    s.failCause[i] = cause == SERVICE_CAUSE ? DefaultCause(service) : cause;
}

}  // namespace

void PlatformDouble::FailAt(Service service, int k, uint32_t cause) { ScheduleFailure(service, k, cause, true); }

void PlatformDouble::FailFrom(Service service, int k, uint32_t cause) { ScheduleFailure(service, k, cause, false); }

void PlatformDouble::PretendCopyAt(int k) {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.pretendCopyAt = s.counts[static_cast<int>(Service::CopyFile)] + k;
}

void PlatformDouble::AfterCopy(std::function<void(const std::string &from, const std::string &to)> action) {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.afterCopy = std::move(action);
}

void PlatformDouble::RewriteIdentity(std::function<void(const std::string &path, FileIdentity &identity)> rewrite) {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.rewriteIdentity = std::move(rewrite);
}

void PlatformDouble::AfterCall(Service service, std::function<void(const Call &call)> action) {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.afterCall[static_cast<int>(service)] = std::move(action);
}

std::vector<Call> PlatformDouble::Calls() const {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.calls;
}

int PlatformDouble::CallCount(Service service) const {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.counts[static_cast<int>(service)];
}

int PlatformDouble::OpenListings() const {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.listings.size());
}

int PlatformDouble::LiveScratchBlocks() const {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.scratch.size());
}

int PlatformDouble::HeldDirectories() const {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.holds.size());
}

void PlatformDouble::ClearCalls() {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.clear();
}

}  // namespace testing

using testing::Begin;
using testing::HeldCause;
using testing::CanFail;
using testing::Record;
using testing::Service;
using testing::State;
using testing::Track;

namespace {

// What a call is recorded with, gathered from its arguments: the path texts
// (every `const char *` argument, in order) and the first integer argument.
struct Noted {
    const char *texts[2] = {nullptr, nullptr};
    int textCount = 0;
    uint64_t number = 0;
    bool numbered = false;

    template <typename Argument>
    void Note(Argument argument) {
        if constexpr (std::is_same<Argument, const char *>::value) {
            if (textCount < 2) texts[textCount++] = argument;
        } else if constexpr (std::is_integral<Argument>::value) {
            if (!numbered) number = static_cast<uint64_t>(argument), numbered = true;
        }
    }
};

// A result as the record's number: a pointer as 1 when set, 0 when null.
template <typename Result>
int64_t ResultNumber(Result result) {
    if constexpr (std::is_pointer<Result>::value)
        return result != nullptr ? 1 : 0;
    else
        return static_cast<int64_t>(result);
}

// The failure value of a table row, or a value never used for a row without one.
template <typename Result>
Result FailureOf() {
    return Result();
}
template <typename Result, typename Value>
Result FailureOf(Value value) {
    return static_cast<Result>(value);
}

// The recorded forwarding of a service: counts the call, gives `failure`()
// without reaching the system when the call is to fail and the service can,
// else calls the native service; then records the call.
template <typename Result, typename... Parameters, typename Failure>
auto Recorded(Service service, Result (*native)(Parameters...), Failure failure) {
    return [=](Parameters... arguments) -> Result {
        const bool fail = Begin(service) && CanFail(service);
        Noted noted;
        (noted.Note(arguments), ...);
        if constexpr (std::is_void<Result>::value) {
            native(arguments...);
            Record(service, noted.texts[0], noted.texts[1], noted.number, 0, false);
        } else {
            const Result result = fail ? failure() : native(arguments...);
            Record(service, noted.texts[0], noted.texts[1], noted.number, ResultNumber(result), fail);
            return result;
        }
    };
}

// Every service, recorded as Recorded does.
struct RecordedServices {
#define KELVANE_RECORDED_SERVICE(result, verb, parameters, arguments, failure)                             \
    static result verb parameters {                                                                         \
        return Recorded(Service::verb, &native::verb, [] { return FailureOf<result>(failure); }) arguments; \
    }
    KELVANE_PLATFORM_SERVICES(KELVANE_RECORDED_SERVICE)
#undef KELVANE_RECORDED_SERVICE
};

bool IsOpen(FindHandle handle) { return handle != KELVANE_INVALID_FIND_HANDLE && handle != KELVANE_FAILED_FIND_HANDLE; }

// Starts a listing through the native `open`, recorded and counted as `service`.
FindHandle StartListing(Service service, FindHandle (*open)(const char *, FindRecord *), const char *pattern,
                        FindRecord *record) {
    bool fail = Begin(service);
    FindHandle handle = fail ? KELVANE_FAILED_FIND_HANDLE : open(pattern, record);
    if (IsOpen(handle)) Track(&State::listings, handle, true);
    Record(service, pattern, nullptr, IsOpen(handle) ? reinterpret_cast<uintptr_t>(handle) : 0,
           IsOpen(handle) ? 1 : handle == KELVANE_FAILED_FIND_HANDLE ? -1 : 0, fail);
    return handle;
}

// Whether this CopyFile call, just counted, is to pretend; and the action to run after a success
// (of either copy service).
bool CopyDirections(std::function<void(const std::string &, const std::string &)> *after) {
    State &s = testing::Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.active) return false;
    *after = s.afterCopy;
    return s.pretendCopyAt != 0 && s.counts[static_cast<int>(Service::CopyFile)] == s.pretendCopyAt;
}

// The services whose record or side effects differ from Recorded's.
struct DoubleServices : RecordedServices {
    static FindHandle FindFirst(const char *pattern, FindRecord *record) {
        return StartListing(Service::FindFirst, native::FindFirst, pattern, record);
    }

    static FindHandle FindFirstNames(const char *pattern, FindRecord *record) {
        return StartListing(Service::FindFirstNames, native::FindFirstNames, pattern, record);
    }

    static int FindNext(FindHandle handle, FindRecord *record) {
        bool fail = Begin(Service::FindNext);
        int result = fail ? -1 : native::FindNext(handle, record);
        Record(Service::FindNext, result > 0 ? record->name : nullptr, nullptr, reinterpret_cast<uintptr_t>(handle),
               result, fail);
        return result;
    }

    // Recorded whatever the handle; only an open listing reaches the system.
    static void FindClose(FindHandle handle) {
        Begin(Service::FindClose);
        Track(&State::listings, handle, false);
        if (IsOpen(handle)) native::FindClose(handle);
        Record(Service::FindClose, nullptr, nullptr, reinterpret_cast<uintptr_t>(handle), 0, false);
    }

    static int CopyFile(const char *from, const char *to, int failIfExists) {
        bool fail = Begin(Service::CopyFile);
        std::function<void(const std::string &, const std::string &)> after;
        bool pretend = !fail && CopyDirections(&after);
        int result = fail ? 0 : pretend ? 1 : native::CopyFile(from, to, failIfExists);
        if (result != 0 && after) after(from, to);
        Record(Service::CopyFile, from, to, static_cast<uint64_t>(failIfExists), result, fail);
        return result;
    }

    static int CopyFileWithAttributes(const char *from, const char *to, int failIfExists, uint32_t added) {
        bool fail = Begin(Service::CopyFileWithAttributes);
        std::function<void(const std::string &, const std::string &)> after;
        if (!fail) CopyDirections(&after);
        int result = fail ? 0 : native::CopyFileWithAttributes(from, to, failIfExists, added);
        if (result != 0 && after) after(from, to);
        Record(Service::CopyFileWithAttributes, from, to, added, result, fail);
        return result;
    }

    // A copy asked of the pool, recorded as CopyFileWithAttributes is; the pool's own copies
    // (made ahead, or again in order) reach the native layer unrecorded.
    static int CopyPrepared(void *copies, const char *from, const char *to, int failIfExists, uint32_t added) {
        bool fail = Begin(Service::CopyPrepared);
        std::function<void(const std::string &, const std::string &)> after;
        if (!fail) CopyDirections(&after);
        int result = fail ? 0 : native::CopyPrepared(copies, from, to, failIfExists, added);
        if (result != 0 && after) after(from, to);
        Record(Service::CopyPrepared, from, to, added, result, fail);
        return result;
    }

    static int GetFileFacts(const char *path, FileFacts *facts) {
        bool fail = Begin(Service::GetFileFacts);
        int result = fail ? 0 : native::GetFileFacts(path, facts);
        Record(Service::GetFileFacts, path, nullptr, result ? facts->size : 0, result, fail);
        return result;
    }

    static int GetIdentity(const char *path, FileIdentity *identity) {
        bool fail = Begin(Service::GetIdentity);
        int result = fail ? 0 : native::GetIdentity(path, identity);
        std::function<void(const std::string &, FileIdentity &)> rewrite;
        {
            State &s = testing::Shared();
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.active) rewrite = s.rewriteIdentity;
        }
        if (result != 0 && rewrite) rewrite(path, *identity);
        Record(Service::GetIdentity, path, nullptr, result ? identity->index : 0, result, fail);
        return result;
    }

    // Recorded with the held identity's index as its number and 1 as its result (0: refused).
    static void *HoldDirectory(const char *path, int followLink, FileIdentity *identity) {
        bool fail = Begin(Service::HoldDirectory);
        void *hold = fail ? nullptr : native::HoldDirectory(path, followLink, identity);
        if (hold != nullptr) Track(&State::holds, hold, true);
        Record(Service::HoldDirectory, path, followLink != 0 ? "follow" : "", hold != nullptr ? identity->index : 0,
               hold != nullptr ? 1 : 0, fail);
        return hold;
    }

    static void ReleaseDirectory(void *hold) {
        Begin(Service::ReleaseDirectory);
        if (hold != nullptr) Track(&State::holds, hold, false);
        native::ReleaseDirectory(hold);
        Record(Service::ReleaseDirectory, nullptr, nullptr, 0, 0, false);
    }

    static uint32_t GetFullPath(const char *path, char *out, uint32_t capacity) {
        bool fail = Begin(Service::GetFullPath);
        uint32_t result = fail ? 0 : native::GetFullPath(path, out, capacity);
        Record(Service::GetFullPath, path, result ? out : nullptr, capacity, result, fail);
        return result;
    }

    static uint32_t FromCodePage(const char *text, char *out, uint32_t capacity) {
        bool fail = Begin(Service::FromCodePage);
        uint32_t result = fail ? 0 : native::FromCodePage(text, out, capacity);
        if (fail && out != nullptr && capacity != 0) out[0] = '\0';
        Record(Service::FromCodePage, text, result ? out : nullptr, capacity, result, fail);
        return result;
    }

    // The injected cause while the thread holds one, else the system's answer.
    static uint32_t LastSystemError() {
        Begin(Service::LastSystemError);
        uint32_t cause = CAUSE_NONE;
        if (!HeldCause(&cause)) cause = native::LastSystemError();
        Record(Service::LastSystemError, nullptr, nullptr, 0, cause, false);
        return cause;
    }

    static void *AllocScratch(size_t size) {
        bool fail = Begin(Service::AllocScratch);
        void *block = fail ? nullptr : native::AllocScratch(size);
        if (block != nullptr) Track(&State::scratch, block, true);
        Record(Service::AllocScratch, nullptr, nullptr, size, block != nullptr, fail);
        return block;
    }

    static void FreeScratch(void *block) {
        Begin(Service::FreeScratch);
        Track(&State::scratch, block, false);
        native::FreeScratch(block);
        Record(Service::FreeScratch, nullptr, nullptr, 0, 0, false);
    }
};

}  // namespace

KELVANE_DEFINE_PLATFORM_SERVICES(DoubleServices)

}  // namespace kelvane
