// platform_double_causes_test.cpp -- the test double's injected failures leave the causes PlatformLastSystemError reads
#include <gtest/gtest.h>

#include <string>

#include "support/platform_double.h"
#include "support/scratch.h"
#include "transfer/tree.h"

namespace kelvane {
namespace testing {
namespace {

// One injected failure: the service, the cause the test names (SERVICE_CAUSE: none), and what is read after it.
struct InjectedCase {
    Service service;
    uint32_t cause;
    uint32_t expected;
};

// Calls the service once on paths of `root` ("a" exists, "b" does not); true when it reported its failure.
bool CallFails(Service service, const ScratchDirectory &root) {
    const std::string a = root.LibraryPath("a"), b = root.LibraryPath("b");
    char out[PLATFORM_PATH_SIZE];
    FileFacts facts;
    FileIdentity identity;
    switch (service) {
        case Service::GetAttributes: return PlatformGetAttributes(a.c_str()) == INVALID_ATTRIBUTES;
        case Service::CreateDirectory: return PlatformCreateDirectory(b.c_str()) == 0;
        case Service::MoveFile: return PlatformMoveFile(a.c_str(), b.c_str(), 0) == 0;
        case Service::CopyFile: return PlatformCopyFile(a.c_str(), b.c_str(), 1) == 0;
        case Service::GetFileFacts: return PlatformGetFileFacts(a.c_str(), &facts) == 0;
        case Service::GetIdentity: return PlatformGetIdentity(a.c_str(), &identity) == 0;
        case Service::DeleteFile: return PlatformDeleteFile(a.c_str()) == 0;
        case Service::GetFullPath: return PlatformGetFullPath(a.c_str(), out, sizeof out) == 0;
        case Service::FromCodePage: return PlatformFromCodePage("x", out, sizeof out) == 0;
        case Service::ToCodePage: return PlatformToCodePage("x", out, sizeof out) == 0;
        case Service::AllocScratch: return PlatformAllocScratch(16) == nullptr;
        default: ADD_FAILURE() << ServiceName(service) << " has no call here"; return false;
    }
}

TEST(PlatformDoubleCauses, AnInjectedFailureLeavesItsCause) {
    const InjectedCase CASES[] = {
        {Service::CopyFile, SERVICE_CAUSE, CAUSE_ACCESS_DENIED},
        {Service::CopyFile, CAUSE_FILE_EXISTS, CAUSE_FILE_EXISTS},
        {Service::MoveFile, CAUSE_SHARING_VIOLATION, CAUSE_SHARING_VIOLATION},
        {Service::CreateDirectory, SERVICE_CAUSE, CAUSE_ACCESS_DENIED},
        {Service::DeleteFile, CAUSE_NONE, CAUSE_NONE},  // a failure that tells nothing
        {Service::GetAttributes, SERVICE_CAUSE, CAUSE_FILE_NOT_FOUND},
        {Service::GetFileFacts, SERVICE_CAUSE, CAUSE_FILE_NOT_FOUND},
        {Service::GetIdentity, SERVICE_CAUSE, CAUSE_FILE_NOT_FOUND},
        {Service::GetFullPath, SERVICE_CAUSE, CAUSE_FILENAME_EXCED_RANGE},
        {Service::FromCodePage, SERVICE_CAUSE, CAUSE_NO_UNICODE_TRANSLATION},
        {Service::ToCodePage, SERVICE_CAUSE, CAUSE_FILENAME_EXCED_RANGE},
        {Service::AllocScratch, SERVICE_CAUSE, CAUSE_NOT_ENOUGH_MEMORY},
        {Service::AllocScratch, CAUSE_DISK_FULL, CAUSE_DISK_FULL},
    };
    ScratchDirectory root;
    BuildTree(root, {"a=alpha"});
    for (const InjectedCase &c : CASES) {
        SCOPED_TRACE(std::string(ServiceName(c.service)) + " cause " + std::to_string(c.cause));
        PlatformDouble platform;
        platform.FailAt(c.service, 1, c.cause);
        ASSERT_TRUE(CallFails(c.service, root));
        EXPECT_EQ(c.expected, PlatformLastSystemError());
        EXPECT_EQ(1, platform.CallCount(Service::LastSystemError));
        // The failure did not reach the system.
        EXPECT_EQ(std::vector<std::string>{"a=alpha"}, ListTree(root));
    }
}

TEST(PlatformDoubleCauses, FailFromLeavesTheCauseOnEveryFailure) {
    ScratchDirectory root;
    BuildTree(root, {"a=alpha"});
    PlatformDouble platform;
    platform.FailFrom(Service::CopyFile, 2, CAUSE_HANDLE_DISK_FULL);
    const std::string a = root.LibraryPath("a");
    ASSERT_NE(0, PlatformCopyFile(a.c_str(), root.LibraryPath("b").c_str(), 1));
    for (const char *target : {"c", "d"}) {
        EXPECT_EQ(0, PlatformCopyFile(a.c_str(), root.LibraryPath(target).c_str(), 1));
        EXPECT_EQ(CAUSE_HANDLE_DISK_FULL, PlatformLastSystemError()) << target;
    }
}

// What the double answers after the failure: a later service that can fail replaces the cause with the
// system's, one that cannot (releasing memory, comparing texts) keeps it.
TEST(PlatformDoubleCauses, LaterCallsAndTheSystemsOwnFailures) {
    ScratchDirectory root;
    BuildTree(root, {"a=alpha"});
    const std::string a = root.LibraryPath("a"), missing = root.LibraryPath("missing");
    PlatformDouble platform;

    void *block = PlatformAllocScratch(16);
    ASSERT_NE(nullptr, block);
    platform.FailAt(Service::DeleteFile, 1, CAUSE_SHARING_VIOLATION);
    ASSERT_EQ(0, PlatformDeleteFile(a.c_str()));
    PlatformFreeScratch(block);
    EXPECT_EQ(0, PlatformSamePath(a.c_str(), missing.c_str()));
    EXPECT_EQ(CAUSE_SHARING_VIOLATION, PlatformLastSystemError());

    EXPECT_EQ(INVALID_ATTRIBUTES, PlatformGetAttributes(root.LibraryPath("none").c_str()));
    EXPECT_EQ(CAUSE_FILE_NOT_FOUND, PlatformLastSystemError());
}

// The host's last-error value passes through, recorded; the services without arguments are recorded too.
TEST(PlatformDoubleCauses, CallErrorIsForwardedAndRecorded) {
    PlatformDouble platform;
    PlatformSetCallError(CAUSE_CANCELLED);
    EXPECT_EQ(CAUSE_CANCELLED, PlatformCallError());
    PlatformSetCallError(CAUSE_NONE);
    EXPECT_EQ(CAUSE_NONE, PlatformCallError());
    const std::vector<Call> calls = platform.Calls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(Service::SetCallError, calls[0].service);
    EXPECT_EQ(CAUSE_CANCELLED, calls[0].number);
    EXPECT_EQ(Service::CallError, calls[1].service);
    EXPECT_EQ(static_cast<int64_t>(CAUSE_CANCELLED), calls[1].result);
    EXPECT_EQ(CAUSE_NONE, calls[2].number);
    EXPECT_EQ(0, calls[3].result);
    EXPECT_FALSE(CanFail(Service::LastSystemError) || CanFail(Service::SetCallError) || CanFail(Service::CallError));
}

}  // namespace
}  // namespace testing
}  // namespace kelvane
