// platform_double.cpp -- the Platform* services for test programs: pass-through plus recording and failures
#include "support/platform_double.h"

#include <mutex>
#include <set>

#include "platform/native.h"

namespace kelvane {
namespace testing {
namespace {

struct State {
    std::mutex mutex;
    bool active = false;
    std::vector<Call> calls;
    int counts[SERVICE_COUNT] = {};
    int failFrom[SERVICE_COUNT] = {};   // 0: no failure
    bool failOnce[SERVICE_COUNT] = {};  // fail only the call numbered failFrom
    std::set<const void *> enumerations;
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

// Counts the call; true when it is to fail.
bool Begin(Service service) {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.active) return false;
    int i = static_cast<int>(service);
    int n = ++s.counts[i];
    return s.failFrom[i] != 0 && (s.failOnce[i] ? n == s.failFrom[i] : n >= s.failFrom[i]);
}

// Records the call, then runs the test's action for that service, if any, outside the lock.
void Record(Service service, const char *first, const char *second, uint64_t number, int64_t result, bool injected) {
    State &s = Shared();
    const Call call{service, first ? first : "", second ? second : "", number, result, injected};
    std::function<void(const Call &)> action;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.active) return;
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
    static const char *const NAMES[SERVICE_COUNT] = {
        "FindFirstFileA",   "FindFirstFileExA", "FindNextFileA",    "FindClose",
        "GetFileAttributesA", "SetFileAttributesA", "CreateDirectoryA", "MoveFileExA",
        "CopyFileA",        "CopyFileWithAttributes", "GetFileFacts", "GetFileInformationByHandle", "DeleteFileA",
        "RemoveDirectoryA", "CreateFileW (held directory)", "CloseHandle (held directory)", "GetFullPathNameA", "SamePath", "MultiByteToWideChar", "GlobalAlloc",
        "GlobalFree",       "GetSystemTime"};
    return NAMES[static_cast<int>(service)];
}

PlatformDouble::PlatformDouble() {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.active = true;
    s.calls.clear();
    for (int i = 0; i < SERVICE_COUNT; ++i) s.counts[i] = s.failFrom[i] = 0, s.failOnce[i] = false;
    s.enumerations.clear();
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

void PlatformDouble::FailAt(Service service, int k) {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    int i = static_cast<int>(service);
    s.failFrom[i] = s.counts[i] + k;
    s.failOnce[i] = true;
}

void PlatformDouble::FailFrom(Service service, int k) {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    int i = static_cast<int>(service);
    s.failFrom[i] = s.counts[i] + k;
    s.failOnce[i] = false;
}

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

int PlatformDouble::OpenEnumerations() const {
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.enumerations.size());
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
using testing::Record;
using testing::Service;
using testing::State;
using testing::Track;

namespace {

bool IsOpen(FindHandle handle) { return handle != KELVANE_INVALID_FIND_HANDLE && handle != KELVANE_FAILED_FIND_HANDLE; }

// Starts a listing through the native `open`, recorded and counted as `service`.
FindHandle StartListing(Service service, FindHandle (*open)(const char *, FindRecord *), const char *pattern,
                        FindRecord *record) {
    bool fail = Begin(service);
    FindHandle handle = fail ? KELVANE_FAILED_FIND_HANDLE : open(pattern, record);
    if (IsOpen(handle)) Track(&State::enumerations, handle, true);
    Record(service, pattern, nullptr, IsOpen(handle) ? reinterpret_cast<uintptr_t>(handle) : 0,
           IsOpen(handle) ? 1 : handle == KELVANE_FAILED_FIND_HANDLE ? -1 : 0, fail);
    return handle;
}

}  // namespace

FindHandle PlatformFindFirst(const char *pattern, FindRecord *record) {
    return StartListing(Service::FindFirst, native::FindFirst, pattern, record);
}

FindHandle PlatformFindFirstNames(const char *pattern, FindRecord *record) {
    return StartListing(Service::FindFirstNames, native::FindFirstNames, pattern, record);
}

int PlatformFindNext(FindHandle handle, FindRecord *record) {
    bool fail = Begin(Service::FindNext);
    int result = fail ? -1 : native::FindNext(handle, record);
    Record(Service::FindNext, result > 0 ? record->name : nullptr, nullptr, reinterpret_cast<uintptr_t>(handle), result, fail);
    return result;
}

// Recorded whatever the handle; only an open enumeration reaches the system.
void PlatformFindClose(FindHandle handle) {
    Begin(Service::FindClose);
    Track(&State::enumerations, handle, false);
    if (IsOpen(handle)) native::FindClose(handle);
    Record(Service::FindClose, nullptr, nullptr, reinterpret_cast<uintptr_t>(handle), 0, false);
}

uint32_t PlatformGetAttributes(const char *path) {
    bool fail = Begin(Service::GetAttributes);
    uint32_t result = fail ? INVALID_ATTRIBUTES : native::GetAttributes(path);
    Record(Service::GetAttributes, path, nullptr, 0, result, fail);
    return result;
}

int PlatformSetAttributes(const char *path, uint32_t attributes) {
    bool fail = Begin(Service::SetAttributes);
    int result = fail ? 0 : native::SetAttributes(path, attributes);
    Record(Service::SetAttributes, path, nullptr, attributes, result, fail);
    return result;
}

int PlatformCreateDirectory(const char *path) {
    bool fail = Begin(Service::CreateDirectory);
    int result = fail ? 0 : native::CreateDirectory(path);
    Record(Service::CreateDirectory, path, nullptr, 0, result, fail);
    return result;
}

int PlatformMoveFile(const char *from, const char *to, uint32_t mode) {
    bool fail = Begin(Service::MoveFile);
    int result = fail ? 0 : native::MoveFile(from, to, mode);
    Record(Service::MoveFile, from, to, mode, result, fail);
    return result;
}

// Whether this CopyFile call, just counted, is to pretend; and the action to run after a success
// (of either copy service).
static bool CopyDirections(std::function<void(const std::string &, const std::string &)> *after) {
    State &s = testing::Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.active) return false;
    *after = s.afterCopy;
    return s.pretendCopyAt != 0 && s.counts[static_cast<int>(Service::CopyFile)] == s.pretendCopyAt;
}

int PlatformCopyFile(const char *from, const char *to, int failIfExists) {
    bool fail = Begin(Service::CopyFile);
    std::function<void(const std::string &, const std::string &)> after;
    bool pretend = !fail && CopyDirections(&after);
    int result = fail ? 0 : pretend ? 1 : native::CopyFile(from, to, failIfExists);
    if (result != 0 && after) after(from, to);
    Record(Service::CopyFile, from, to, static_cast<uint64_t>(failIfExists), result, fail);
    return result;
}

int PlatformCopyFileWithAttributes(const char *from, const char *to, int failIfExists, uint32_t added) {
    bool fail = Begin(Service::CopyFileWithAttributes);
    std::function<void(const std::string &, const std::string &)> after;
    if (!fail) CopyDirections(&after);
    int result = fail ? 0 : native::CopyFileWithAttributes(from, to, failIfExists, added);
    if (result != 0 && after) after(from, to);
    Record(Service::CopyFileWithAttributes, from, to, added, result, fail);
    return result;
}

int PlatformGetFileFacts(const char *path, FileFacts *facts) {
    bool fail = Begin(Service::GetFileFacts);
    int result = fail ? 0 : native::GetFileFacts(path, facts);
    Record(Service::GetFileFacts, path, nullptr, result ? facts->size : 0, result, fail);
    return result;
}

int PlatformGetIdentity(const char *path, FileIdentity *identity) {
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

int PlatformDeleteFile(const char *path) {
    bool fail = Begin(Service::DeleteFile);
    int result = fail ? 0 : native::DeleteFile(path);
    Record(Service::DeleteFile, path, nullptr, 0, result, fail);
    return result;
}

int PlatformRemoveDirectory(const char *path) {
    bool fail = Begin(Service::RemoveDirectory);
    int result = fail ? 0 : native::RemoveDirectory(path);
    Record(Service::RemoveDirectory, path, nullptr, 0, result, fail);
    return result;
}

// Recorded with the held identity's index as its number and 1 as its result (0: refused).
void *PlatformHoldDirectory(const char *path, int followLink, FileIdentity *identity) {
    bool fail = Begin(Service::HoldDirectory);
    void *hold = fail ? nullptr : native::HoldDirectory(path, followLink, identity);
    if (hold != nullptr) Track(&State::holds, hold, true);
    Record(Service::HoldDirectory, path, followLink != 0 ? "follow" : "", hold != nullptr ? identity->index : 0,
           hold != nullptr ? 1 : 0, fail);
    return hold;
}

void PlatformReleaseDirectory(void *hold) {
    Begin(Service::ReleaseDirectory);
    if (hold != nullptr) Track(&State::holds, hold, false);
    native::ReleaseDirectory(hold);
    Record(Service::ReleaseDirectory, nullptr, nullptr, 0, 0, false);
}

uint32_t PlatformGetFullPath(const char *path, char *out, uint32_t capacity) {
    bool fail = Begin(Service::GetFullPath);
    uint32_t result = fail ? 0 : native::GetFullPath(path, out, capacity);
    Record(Service::GetFullPath, path, result ? out : nullptr, capacity, result, fail);
    return result;
}

int PlatformSamePath(const char *first, const char *second) {
    bool fail = Begin(Service::SamePath);
    int result = fail ? 0 : native::SamePath(first, second);
    Record(Service::SamePath, first, second, 0, result, fail);
    return result;
}

uint32_t PlatformFromCodePage(const char *text, char *out, uint32_t capacity) {
    bool fail = Begin(Service::FromCodePage);
    uint32_t result = fail ? 0 : native::FromCodePage(text, out, capacity);
    if (fail && out != nullptr && capacity != 0) out[0] = '\0';
    Record(Service::FromCodePage, text, result ? out : nullptr, capacity, result, fail);
    return result;
}

void *PlatformAllocScratch(size_t size) {
    bool fail = Begin(Service::AllocScratch);
    void *block = fail ? nullptr : native::AllocScratch(size);
    if (block != nullptr) Track(&State::scratch, block, true);
    Record(Service::AllocScratch, nullptr, nullptr, size, block != nullptr, fail);
    return block;
}

void PlatformFreeScratch(void *block) {
    Begin(Service::FreeScratch);
    Track(&State::scratch, block, false);
    native::FreeScratch(block);
    Record(Service::FreeScratch, nullptr, nullptr, 0, 0, false);
}

void PlatformGetSystemTime(SystemTime *time) {
    Begin(Service::GetSystemTime);
    native::GetSystemTime(time);
    Record(Service::GetSystemTime, nullptr, nullptr, 0, 0, false);
}

}  // namespace kelvane
