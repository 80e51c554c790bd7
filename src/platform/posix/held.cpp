// held.cpp -- the calling thread's held directories, and the one route from a host path to its place
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/native.h"
#include "platform/posix/layer.h"
#include "platform/posix/system.h"

namespace kelvane {
namespace posix {
namespace {

// One held directory: its host path text (no final "/", except the root "/")
// and the descriptor opened for it. The newest is on top.
struct Held {
    Held *below;
    int fd;
    size_t length;
    char text[1];
};

thread_local Held *top = nullptr;
// The umask, once read while this thread holds directories (UmaskWhileHeld).
thread_local bool umaskRead = false;
thread_local mode_t heldUmask = 0;

// Whether the held text leads hostPath: followed there by "/" (the directory
// itself with a final separator, or a path inside it). The text alone, without
// the separator, names the entry in its parent, where a link is seen as a link.
bool Leads(const Held &held, const char *hostPath) {
    if (held.length == 1) return true;  // the root leads every absolute path
    return strncmp(hostPath, held.text, held.length) == 0 && hostPath[held.length] == '/';
}

// The held directory nearest hostPath, null when none leads it.
const Held *Nearest(const char *hostPath) {
    const Held *best = nullptr;
    for (const Held *held = top; held != nullptr; held = held->below)
        if ((best == nullptr || held->length > best->length) && Leads(*held, hostPath)) best = held;
    return best;
}

}  // namespace

// Made without the formatted printing's cost.
size_t PutDescriptorPath(int fd, char *out) {
    const char prefix[] = "/proc/self/fd/";
    memcpy(out, prefix, sizeof prefix - 1);
    size_t at = sizeof prefix - 1;
    char digits[12];
    size_t count = 0;
    for (unsigned number = static_cast<unsigned>(fd); count == 0 || number != 0; number /= 10)
        digits[count++] = static_cast<char>('0' + number % 10);
    while (count > 0) out[at++] = digits[--count];
    out[at] = '\0';
    return at;
}

int Stat(const char *hostPath, struct stat *st) {
    const Place place = Reach(hostPath);
    return sys::stat(place.at, place.rest, st);
}

int Lstat(const char *hostPath, struct stat *st) {
    const Place place = Reach(hostPath);
    return sys::lstat(place.at, place.rest, st);
}

Place Reach(const char *hostPath) {
    const Held *held = Nearest(hostPath);
    if (held == nullptr) return Place{AT_FDCWD, hostPath};
    const char *rest = hostPath + held->length;
    while (*rest == '/') ++rest;
    return Place{held->fd, *rest != '\0' ? rest : "."};
}

bool UmaskWhileHeld(mode_t *mask) {
    if (top == nullptr) return false;
    if (!umaskRead) heldUmask = CurrentUmask(), umaskRead = true;
    *mask = heldUmask;
    return true;
}

bool ReachByName(const char *hostPath, char *out) {
    const Held *held = Nearest(hostPath);
    const size_t length = strlen(hostPath);
    if (held == nullptr) {
        if (length + 1 > HOST_PATH_SIZE) return false;
        memcpy(out, hostPath, length + 1);
        return true;
    }
    const Place place = Reach(hostPath);
    const size_t rest = strlen(place.rest);
    size_t at = PutDescriptorPath(held->fd, out);
    out[at++] = '/';
    if (at + rest + 1 > HOST_PATH_SIZE) return false;
    memcpy(out + at, place.rest, rest + 1);
    return true;
}

}  // namespace posix

namespace native {

// Opened for a path only (O_PATH): no permission on the directory itself is
// needed, as none was for the services on paths inside it. With followLink 0
// a link at the end is refused (O_NOFOLLOW with O_DIRECTORY: no directory).
void *HoldDirectory(const char *path, int followLink, FileIdentity *identity) {
    using namespace posix;
    char host[HOST_PATH_SIZE];
    if (identity == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    size_t length = ToHostPath(path, host);
    if (length == 0) return nullptr;
    if (length > 1 && host[length - 1] == '/') host[--length] = '\0';
    const Place place = Reach(host);
    int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (followLink != 0 ? 0 : O_NOFOLLOW);
    const int fd = sys::open(place.at, place.rest, flags, 0);
    if (fd < 0) {
        TellMissingDirectory(host);
        return nullptr;
    }
    struct stat status;
    Held *held = nullptr;
    if (sys::fstat(fd, &status) == 0) {
        if (S_ISDIR(status.st_mode))
            held = static_cast<Held *>(sys::malloc(sizeof(Held) + length));
        else
            errno = ENOTDIR;
    }
    if (held == nullptr) {
        KeptErrno kept;
        sys::close(fd);
        return nullptr;
    }
    held->below = top;
    held->fd = fd;
    held->length = length;
    memcpy(held->text, host, length + 1);
    identity->volume = static_cast<uint64_t>(status.st_dev);
    identity->index = static_cast<uint64_t>(status.st_ino);
    identity->links = static_cast<uint32_t>(status.st_nlink);
    top = held;
    return held;
}

// Taken off the stack wherever it is; released in reverse order, it is the top.
void ReleaseDirectory(void *hold) {
    using namespace posix;
    if (hold == nullptr) return;
    for (Held **at = &top; *at != nullptr; at = &(*at)->below) {
        if (*at != hold) continue;
        Held *held = *at;
        *at = held->below;
        sys::close(held->fd);
        sys::free(held);
        if (top == nullptr) umaskRead = false;
        return;
    }
}

}  // namespace native
}  // namespace kelvane
