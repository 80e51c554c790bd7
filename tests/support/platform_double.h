// platform_double.h -- the test double of the platform services: records calls, counts resources, injects failures
//
// Test programs link this in place of the library's direct route: every
// Platform* call is passed on to the build's own implementation. While a
// PlatformDouble object lives, calls are also recorded in order, open
// listings and scratch blocks are counted, and a chosen call can be made
// to fail without reaching the system. Thread-safe; one object at a time.
#ifndef KELVANE_TESTS_PLATFORM_DOUBLE_H
#define KELVANE_TESTS_PLATFORM_DOUBLE_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kelvane {
namespace testing {

// The platform services, in the order of platform.h's table.
enum class Service {
#define KELVANE_SERVICE_ENUMERATOR(result, verb, parameters, arguments, failure) verb,
    KELVANE_PLATFORM_SERVICES(KELVANE_SERVICE_ENUMERATOR)
#undef KELVANE_SERVICE_ENUMERATOR
};
#define KELVANE_COUNT_SERVICE(result, verb, parameters, arguments, failure) +1
const int SERVICE_COUNT = 0 KELVANE_PLATFORM_SERVICES(KELVANE_COUNT_SERVICE);
#undef KELVANE_COUNT_SERVICE

// The verb of a service as platform.h spells it, for messages ("CopyFile", "AllocScratch", ...).
const char *ServiceName(Service service);

// Whether a call of the service can be made to fail: whether it has a
// failure value of its own in platform.h's table.
bool CanFail(Service service);

// The cause (causes.h) an injected failure of the service leaves for
// PlatformLastSystemError when the test names none: CAUSE_FILE_NOT_FOUND for
// the services that report a missing entry (GetAttributes, GetFileFacts,
// GetIdentity); CAUSE_GEN_FAILURE for FindNext (a listing broken on its way);
// CAUSE_NOT_ENOUGH_MEMORY for AllocScratch; CAUSE_FILENAME_EXCED_RANGE for
// GetFullPath and ToCodePage (a result that does not fit);
// CAUSE_NO_UNICODE_TRANSLATION for FromCodePage; CAUSE_ACCESS_DENIED for every
// other file service; CAUSE_NONE for a service that cannot fail.
uint32_t DefaultCause(Service service);

// Passed as the cause of FailAt or FailFrom: the service's DefaultCause.
const uint32_t SERVICE_CAUSE = 0xFFFFFFFFu;

// One recorded call: its texts (paths; empty when absent), its number argument
// (attributes, mode, fail-if-exists, size, a file index, a listing's handle), its result (for a listing
// start 1 open, 0 the invalid handle, -1 the failed one), and whether it was made to fail.
struct Call {
    Service service;
    std::string first;
    std::string second;
    uint64_t number;
    int64_t result;
    bool injected;
};

class PlatformDouble {
public:
    PlatformDouble();
    ~PlatformDouble();
    PlatformDouble(const PlatformDouble &) = delete;
    PlatformDouble &operator=(const PlatformDouble &) = delete;

    // Makes the k-th call (counting from 1, from now on) of `service` fail:
    // it gives the failure value of platform.h's table (FindFirst and
    // FindFirstNames the failed handle, a listing that cannot be read;
    // FindNext -1; GetAttributes all ones; AllocScratch and HoldDirectory
    // null; the others 0) and the system is not reached. For a service that
    // cannot fail (FindClose, ReleaseDirectory, FreeScratch, GetSystemTime,
    // SamePath, LastSystemError, SetCallError, CallError) this changes nothing.
    // The failure leaves `cause` (SERVICE_CAUSE: the service's DefaultCause;
    // CAUSE_NONE: a failure that tells nothing) for PlatformLastSystemError.
    // That answers, on each thread, the cause its last call of a service that
    // can fail (or of SetCallError) left: the injected one, or the one the
    // system reported right after the call, so that the double's bookkeeping
    // and a test's actions cannot change it.
    void FailAt(Service service, int k, uint32_t cause = SERVICE_CAUSE);
    // Makes every call of `service` fail from the k-th on, each leaving `cause` as FailAt does.
    void FailFrom(Service service, int k, uint32_t cause = SERVICE_CAUSE);
    // Makes the k-th CopyFile call (from now on) report success without
    // reaching the system, so that no copy appears.
    void PretendCopyAt(int k);
    // Runs `action`(from, to) after every CopyFile, CopyFileWithAttributes or CopyPrepared call that reports success,
    // before the caller sees the result: a test changes the source there.
    void AfterCopy(std::function<void(const std::string &from, const std::string &to)> action);

    // Runs `rewrite`(path, identity) on every identity the system reports, before the caller sees it:
    // a test makes two directories one file, or one lie on another volume, there.
    void RewriteIdentity(std::function<void(const std::string &path, FileIdentity &identity)> rewrite);

    // Runs `action`(call) after every call of `service`, once it is recorded and
    // before the caller sees its result: a test changes the tree there, as
    // another process would between two steps of the caller.
    void AfterCall(Service service, std::function<void(const Call &call)> action);

    std::vector<Call> Calls() const;
    int CallCount(Service service) const;
    int OpenListings() const;      // opened and not yet closed
    int LiveScratchBlocks() const; // allocated and not yet released
    int HeldDirectories() const;   // held and not yet released
    void ClearCalls();
};

}  // namespace testing
}  // namespace kelvane

#endif  // KELVANE_TESTS_PLATFORM_DOUBLE_H
