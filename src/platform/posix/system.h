// system.h -- the POSIX layer's one route to the system: every call it makes, listed once
//
// The layer calls the system only as sys::name(...), with the system's own
// arguments. In the library each is an inline call of the system's function
// and nothing more. Compiled with KELVANE_POSIX_FAULTS (the fault test's
// second build of the layer), each call first asks FaultAt(name), which can
// make it fail with the errno it returns without reaching the system, and
// FaultStatus may change what a stat call reports.
#ifndef KELVANE_PLATFORM_POSIX_SYSTEM_H
#define KELVANE_PLATFORM_POSIX_SYSTEM_H

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

namespace kelvane {
namespace posix {

#ifdef KELVANE_POSIX_FAULTS
// Defined by the fault test: the errno with which the call named `call` fails now, or 0.
int FaultAt(const char *call);
#define KELVANE_POSIX_FAULT_POINT(name, failure) \
    if (int error = FaultAt(#name)) {            \
        errno = error;                           \
        return failure;                          \
    }
// Defined by the fault test: may change what a stat call reports, as another file system would.
void FaultStatus(struct stat *st);
#define KELVANE_POSIX_STATUS(st) FaultStatus(st)
#else
#define KELVANE_POSIX_FAULT_POINT(name, failure)
#define KELVANE_POSIX_STATUS(st) static_cast<void>(st)
#endif

// Result type, name, parameters, arguments, and the result that reports a failure.
#define KELVANE_POSIX_SYSTEM_CALLS(X)                                                                                  \
    X(int, fchown, (int fd, uid_t owner, gid_t group), (fd, owner, group), -1)                                       \
    X(ssize_t, read, (int fd, void *buffer, size_t size), (fd, buffer, size), -1)                                    \
    X(ssize_t, write, (int fd, const void *buffer, size_t size), (fd, buffer, size), -1)                             \
    X(off_t, lseek, (int fd, off_t offset, int whence), (fd, offset, whence), -1)                                    \
    X(int, ftruncate, (int fd, off_t size), (fd, size), -1)                                                          \
    X(int, fcntl, (int fd, int command, int argument), (fd, command, argument), -1)                                  \
    X(ssize_t, copy_file_range, (int in, off64_t *inAt, int out, off64_t *outAt, size_t size, unsigned flags),       \
      (in, inAt, out, outAt, size, flags), -1)                                                                        \
    X(ssize_t, sendfile, (int out, int in, off_t *at, size_t size), (out, in, at, size), -1)                         \
    X(int, fchmod, (int fd, mode_t mode), (fd, mode), -1)                                                            \
    X(int, futimens, (int fd, const struct timespec *times), (fd, times), -1)                                        \
    X(int, linkat, (int fromAt, const char *from, int toAt, const char *to, int flags),                              \
      (fromAt, from, toAt, to, flags), -1)                                                                            \
    X(int, renameat2, (int fromAt, const char *from, int toAt, const char *to, unsigned flags),                      \
      (fromAt, from, toAt, to, flags), -1)                                                                            \
    X(char *, getcwd, (char *buffer, size_t size), (buffer, size), nullptr)                                          \
    X(struct dirent *, readdir, (DIR * directory), (directory), nullptr)                                             \
    X(ssize_t, getxattr, (const char *path, const char *name, void *value, size_t size), (path, name, value, size),  \
      -1)                                                                                                            \
    X(ssize_t, fgetxattr, (int fd, const char *name, void *value, size_t size), (fd, name, value, size), -1)        \
    X(int, setxattr, (const char *path, const char *name, const void *value, size_t size, int flags),                \
      (path, name, value, size, flags), -1)                                                                           \
    X(int, fsetxattr, (int fd, const char *name, const void *value, size_t size, int flags),                         \
      (fd, name, value, size, flags), -1)                                                                             \
    X(int, removexattr, (const char *path, const char *name), (path, name), -1)                                      \
    X(int, fremovexattr, (int fd, const char *name), (fd, name), -1)                                                 \
    X(int, clock_gettime, (clockid_t clock, struct timespec *time), (clock, time), -1)                               \
    X(void *, malloc, (size_t size), (size), nullptr)                                                                \
    X(void *, calloc, (size_t count, size_t size), (count, size), nullptr)                                           \
    X(void *, realloc, (void *block, size_t size), (block, size), nullptr)                                          \
    X(int, pthread_create, (pthread_t * thread, const pthread_attr_t *attributes, void *(*body)(void *), void *argument), \
      (thread, attributes, body, argument), EAGAIN)

namespace sys {

#define KELVANE_POSIX_WRAPPER(type, name, parameters, arguments, failure) \
    inline type name parameters {                                         \
        KELVANE_POSIX_FAULT_POINT(name, failure)                          \
        return ::name arguments;                                          \
    }
KELVANE_POSIX_SYSTEM_CALLS(KELVANE_POSIX_WRAPPER)
#undef KELVANE_POSIX_WRAPPER

// The status calls, whose reports the fault test may change: stat follows a
// link at the end, lstat does not (both fstatat), fstat asks an open descriptor.
#define KELVANE_POSIX_STATUS_CALL(name, parameters, call)  \
    inline int name parameters {                          \
        KELVANE_POSIX_FAULT_POINT(name, -1)                \
        int result = call;                                 \
        if (result == 0) KELVANE_POSIX_STATUS(st);         \
        return result;                                     \
    }
KELVANE_POSIX_STATUS_CALL(stat, (int at, const char *path, struct stat *st), ::fstatat(at, path, st, 0))
KELVANE_POSIX_STATUS_CALL(lstat, (int at, const char *path, struct stat *st), ::fstatat(at, path, st, AT_SYMLINK_NOFOLLOW))
KELVANE_POSIX_STATUS_CALL(fstat, (int fd, struct stat *st), ::fstat(fd, st))
#undef KELVANE_POSIX_STATUS_CALL

// Calls on a path name it as a directory descriptor and a path relative to
// it (AT_FDCWD and an absolute path where no directory is held), and make the
// *at call. They are listed by what they do: a second name for a file
// (linkat without flags, apart from the linkat that names an unnamed file, so
// that a file system without hard links can be emulated alone), removing a
// name or an empty directory (unlinkat), a plain rename (renameat).
inline int link(int fromAt, const char *from, int toAt, const char *to) {
    KELVANE_POSIX_FAULT_POINT(link, -1)
    return ::linkat(fromAt, from, toAt, to, 0);
}
inline int unlink(int at, const char *path) {
    KELVANE_POSIX_FAULT_POINT(unlink, -1)
    return ::unlinkat(at, path, 0);
}
inline int rmdir(int at, const char *path) {
    KELVANE_POSIX_FAULT_POINT(rmdir, -1)
    return ::unlinkat(at, path, AT_REMOVEDIR);
}
inline int rename(int fromAt, const char *from, int toAt, const char *to) {
    KELVANE_POSIX_FAULT_POINT(rename, -1)
    return ::renameat(fromAt, from, toAt, to);
}
inline int mkdir(int at, const char *path, mode_t mode) {
    KELVANE_POSIX_FAULT_POINT(mkdir, -1)
    return ::mkdirat(at, path, mode);
}
inline int open(int at, const char *path, int flags, mode_t mode) {
    KELVANE_POSIX_FAULT_POINT(open, -1)
    return ::openat(at, path, flags, mode);
}
inline int chmod(int at, const char *path, mode_t mode) {
    KELVANE_POSIX_FAULT_POINT(chmod, -1)
    return ::fchmodat(at, path, mode, 0);
}
// A directory stream of the directory at `path`: openat, then fdopendir, which takes the descriptor over.
inline DIR *opendir(int at, const char *path) {
    KELVANE_POSIX_FAULT_POINT(opendir, nullptr)
    int fd = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    DIR *stream = ::fdopendir(fd);
    if (stream == nullptr) {
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

// Closing releases the descriptor even when it reports an error, so a
// failure is reported after the system's call.
inline int close(int fd) {
    int result = ::close(fd);
    KELVANE_POSIX_FAULT_POINT(close, -1)
    return result;
}
inline int closedir(DIR *directory) {
    int result = ::closedir(directory);
    KELVANE_POSIX_FAULT_POINT(closedir, -1)
    return result;
}
inline void free(void *block) { ::free(block); }
// An unnamed file in the directory at `path` (O_TMPFILE): listed apart from
// open, since a file system may lack it while every other open works.
inline int open_unnamed(int at, const char *path, int flags, mode_t mode) {
    KELVANE_POSIX_FAULT_POINT(open_unnamed, -1)
    return ::openat(at, path, flags | O_TMPFILE, mode);
}

}  // namespace sys
}  // namespace posix

namespace sys = posix::sys;

}  // namespace kelvane

#endif  // KELVANE_PLATFORM_POSIX_SYSTEM_H
