// identity.cpp -- who an entry is: its device, inode and link count
#include <errno.h>

#include "platform/native.h"
#include "platform/posix/layer.h"

namespace kelvane {
namespace native {

// stat follows a link at the end, so a link is the entry it points to. An
// inode of 0 (some FUSE and network file systems) names nothing for sure: EOPNOTSUPP.
int GetIdentity(const char *path, FileIdentity *identity) {
    if (path == nullptr || identity == nullptr) {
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
    if (status.st_ino == 0) {
        errno = EOPNOTSUPP;
        return 0;
    }
    identity->volume = static_cast<uint64_t>(status.st_dev);
    identity->index = static_cast<uint64_t>(status.st_ino);
    identity->links = static_cast<uint32_t>(status.st_nlink);
    return 1;
}

}  // namespace native
}  // namespace kelvane
