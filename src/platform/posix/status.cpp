// status.cpp -- whether a path is a plain file, with its size and last-write time
#include <errno.h>

#include "platform/native.h"
#include "platform/posix/layer.h"

namespace kelvane {
namespace native {

// stat follows a link at the end, so a link counts as what it points to: a
// link to /dev/null or to a FIFO is no plain file.
// Anything but a plain file fails as a directory (EISDIR) or as what the call does not take (EOPNOTSUPP).
int GetFileFacts(const char *path, FileFacts *facts) {
    if (path == nullptr || facts == nullptr) {
        errno = EINVAL;
        return 0;
    }
    char host[posix::HOST_PATH_SIZE];
    if (posix::ToHostPath(path, host) == 0) return 0;
    struct stat status;
    if (posix::Stat(host, &status) != 0) {
        posix::TellMissingDirectory(host);
        return 0;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EOPNOTSUPP;
        return 0;
    }
    facts->size = static_cast<uint64_t>(status.st_size);
    facts->lastWriteTime = static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
                           static_cast<uint64_t>(status.st_mtim.tv_nsec);
    return 1;
}

}  // namespace native
}  // namespace kelvane
