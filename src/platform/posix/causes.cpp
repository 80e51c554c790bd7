// causes.cpp -- errno as the Windows error codes every build reports, the per-thread last-error value, code pages
#include <errno.h>
#include <string.h>

#include "platform/native.h"
#include "platform/posix/layer.h"

namespace kelvane {
namespace {

struct ErrnoCause {
    int error;
    uint32_t cause;
};

// Each errno a file service can leave, by the code Windows gives the same cause.
const ErrnoCause ERRNO_CAUSES[] = {
    {ENOENT, CAUSE_FILE_NOT_FOUND},         {ENOTDIR, CAUSE_PATH_NOT_FOUND},
    {EMFILE, CAUSE_TOO_MANY_OPEN_FILES},    {ENFILE, CAUSE_TOO_MANY_OPEN_FILES},
    {EACCES, CAUSE_ACCESS_DENIED},          {EPERM, CAUSE_ACCESS_DENIED},
    {ENOMEM, CAUSE_NOT_ENOUGH_MEMORY},      {EXDEV, CAUSE_NOT_SAME_DEVICE},
    {EROFS, CAUSE_WRITE_PROTECT},           {EIO, CAUSE_GEN_FAILURE},
    {ETXTBSY, CAUSE_SHARING_VIOLATION},     {EBUSY, CAUSE_BUSY},
    {EOPNOTSUPP, CAUSE_NOT_SUPPORTED},      {EEXIST, CAUSE_FILE_EXISTS},
    {EINVAL, CAUSE_INVALID_PARAMETER},      {ENOSPC, CAUSE_DISK_FULL},
    {EDQUOT, CAUSE_DISK_FULL},              {EFBIG, CAUSE_DISK_FULL},
    {ENOTEMPTY, CAUSE_DIR_NOT_EMPTY},       {ENAMETOOLONG, CAUSE_FILENAME_EXCED_RANGE},
    {EISDIR, CAUSE_DIRECTORY_NOT_SUPPORTED}, {EILSEQ, CAUSE_NO_UNICODE_TRANSLATION},
    {ELOOP, CAUSE_CANT_RESOLVE_FILENAME},   {ENOSYS, CAUSE_NOT_SUPPORTED},
    {ENOTCONN, CAUSE_NOT_READY},            {ENXIO, CAUSE_NOT_READY},
    {ENODEV, CAUSE_NOT_READY},              {EMLINK, CAUSE_TOO_MANY_LINKS},
};

// The host's last-error value; the Windows one does not exist here.
thread_local uint32_t callError = CAUSE_NONE;

// errno as the host left it when the export began, put back as the export ends.
thread_local int hostErrno = 0;

}  // namespace

namespace posix {

void TellMissingDirectory(const char *hostPath) {
    if (errno != ENOENT) return;
    const size_t length = static_cast<size_t>(LastComponent(hostPath) - hostPath);
    if (length <= 1) return;  // in the root, which is there
    char parent[HOST_PATH_SIZE];
    memcpy(parent, hostPath, length);
    parent[length] = '\0';
    struct stat st;
    const bool missing = Stat(parent, &st) != 0 ? errno == ENOENT || errno == ENOTDIR : !S_ISDIR(st.st_mode);
    errno = missing ? ENOTDIR : ENOENT;
}

KeptErrno::KeptErrno() : error_(errno) {}

KeptErrno::~KeptErrno() { errno = error_; }

}  // namespace posix

namespace native {

// 0 when errno tells nothing; an errno without a Windows counterpart as a general failure.
uint32_t LastSystemError() {
    const int error = errno;
    if (error == 0) return CAUSE_NONE;
    for (const ErrnoCause &known : ERRNO_CAUSES)
        if (known.error == error) return known.cause;
    return CAUSE_GEN_FAILURE;
}

void EnterCall() { hostErrno = errno; }

void SetCallError(uint32_t code) {
    callError = code;
    errno = hostErrno;
}

uint32_t CallError() { return callError; }

// Path texts are the bytes of the names on disk: handed back as they are.
uint32_t ToCodePage(const char *text, char *out, uint32_t capacity) { return FromCodePage(text, out, capacity); }

}  // namespace native
}  // namespace kelvane
