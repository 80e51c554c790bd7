// posix_causes_test.cpp -- errno as the Windows codes the POSIX layer reports, and the host's per-thread last-error value
#include <errno.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/platform.h"

namespace kelvane {
namespace {

TEST(PosixCauses, ErrnoReadsAsTheWindowsCodeOfTheSameCause) {
    const struct {
        int error;
        uint32_t cause;
    } CASES[] = {
        {0, CAUSE_NONE},
        {ENOENT, CAUSE_FILE_NOT_FOUND},
        {ENOTDIR, CAUSE_PATH_NOT_FOUND},
        {EMFILE, CAUSE_TOO_MANY_OPEN_FILES},
        {ENFILE, CAUSE_TOO_MANY_OPEN_FILES},
        {EACCES, CAUSE_ACCESS_DENIED},
        {EPERM, CAUSE_ACCESS_DENIED},
        {ENOMEM, CAUSE_NOT_ENOUGH_MEMORY},
        {EXDEV, CAUSE_NOT_SAME_DEVICE},
        {EROFS, CAUSE_WRITE_PROTECT},
        {ENOTCONN, CAUSE_NOT_READY},  // a FUSE file system whose process is gone
        {ENXIO, CAUSE_NOT_READY},
        {ENODEV, CAUSE_NOT_READY},
        {EIO, CAUSE_GEN_FAILURE},
        {ETXTBSY, CAUSE_SHARING_VIOLATION},
        {EOPNOTSUPP, CAUSE_NOT_SUPPORTED},
        {ENOSYS, CAUSE_NOT_SUPPORTED},
        {EEXIST, CAUSE_FILE_EXISTS},
        {EINVAL, CAUSE_INVALID_PARAMETER},
        {ENOSPC, CAUSE_DISK_FULL},
        {EDQUOT, CAUSE_DISK_FULL},
        {EFBIG, CAUSE_DISK_FULL},
        {ENOTEMPTY, CAUSE_DIR_NOT_EMPTY},
        {EBUSY, CAUSE_BUSY},
        {ENAMETOOLONG, CAUSE_FILENAME_EXCED_RANGE},
        {EISDIR, CAUSE_DIRECTORY_NOT_SUPPORTED},
        {EILSEQ, CAUSE_NO_UNICODE_TRANSLATION},
        {EMLINK, CAUSE_TOO_MANY_LINKS},
        {ELOOP, CAUSE_CANT_RESOLVE_FILENAME},
        {EDOM, CAUSE_GEN_FAILURE},  // no file service's: a general failure
    };
    for (const auto &c : CASES) {
        errno = c.error;
        EXPECT_EQ(c.cause, PlatformLastSystemError()) << "errno " << c.error;
    }
}

// Each thread has its own value, which starts as ERROR_SUCCESS, and reading it changes nothing;
// setting it puts errno back as it was when the export began.
TEST(PosixCauses, TheCallErrorIsPerThread) {
    PlatformSetCallError(CAUSE_ACCESS_DENIED);
    uint32_t otherAtStart = 1, otherAfter = 1;
    std::thread other([&] {
        otherAtStart = PlatformCallError();
        PlatformSetCallError(CAUSE_FILE_EXISTS);
        otherAfter = PlatformCallError();
    });
    other.join();
    EXPECT_EQ(CAUSE_NONE, otherAtStart);
    EXPECT_EQ(CAUSE_FILE_EXISTS, otherAfter);
    EXPECT_EQ(CAUSE_ACCESS_DENIED, PlatformCallError());
    EXPECT_EQ(CAUSE_ACCESS_DENIED, PlatformCallError());
    errno = ENOSPC;
    PlatformEnterCall();
    errno = EIO;
    PlatformSetCallError(CAUSE_NONE);
    EXPECT_EQ(ENOSPC, errno) << "the call error is no errno, and errno is back as at EnterCall";
    EXPECT_EQ(CAUSE_NONE, PlatformCallError());
}

}  // namespace
}  // namespace kelvane
