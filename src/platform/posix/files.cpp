// files.cpp -- creating, moving and removing files and directories under the Windows contract
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native.h"
#include "platform/posix/layer.h"
#include "platform/posix/system.h"

namespace kelvane {
namespace posix {

// The calls on host paths, each reached through the held directories (Reach).
int Open(const char *host, int flags, mode_t mode) {
    const Place place = Reach(host);
    return sys::open(place.at, place.rest, flags, mode);
}
int Mkdir(const char *host, mode_t mode) {
    const Place place = Reach(host);
    return sys::mkdir(place.at, place.rest, mode);
}
int Unlink(const char *host) {
    const Place place = Reach(host);
    return sys::unlink(place.at, place.rest);
}
int Rmdir(const char *host) {
    const Place place = Reach(host);
    return sys::rmdir(place.at, place.rest);
}
int Rename(const char *from, const char *to) {
    const Place source = Reach(from), target = Reach(to);
    return sys::rename(source.at, source.rest, target.at, target.rest);
}

bool ReportsDirectory(const char *host, const struct stat &own) {
    if (S_ISDIR(own.st_mode)) return true;
    struct stat target;
    return S_ISLNK(own.st_mode) && Stat(host, &target) == 0 && S_ISDIR(target.st_mode);
}

bool IsReadOnlyFile(const struct stat &own) { return S_ISREG(own.st_mode) && IsReadOnlyMode(own.st_mode); }

namespace {

// The length of a host path's last component, without a final "/".
size_t NameLength(const char *name) {
    size_t length = strlen(name);
    return length > 1 && name[length - 1] == '/' ? length - 1 : length;
}

}  // namespace

Identity Compare(const struct stat &first, const struct stat &second) {
    if (first.st_dev != second.st_dev) return Identity::Different;
    if (first.st_ino == 0 || second.st_ino == 0) return Identity::Unknown;
    return first.st_ino == second.st_ino ? Identity::Same : Identity::Different;
}

void ParentOf(const char *hostPath, char *parent) {
    size_t length = static_cast<size_t>(LastComponent(hostPath) - hostPath);
    memcpy(parent, hostPath, length);
    parent[length] = '\0';
}

namespace {

// Whether the directory lists both names exactly as written: 1 or 0; -1 when it cannot be read.
int ListsBoth(const char *directory, const char *first, size_t firstLength, const char *second, size_t secondLength) {
    const Place place = Reach(directory);
    DIR *stream = sys::opendir(place.at, place.rest);
    if (stream == nullptr) return -1;
    bool sawFirst = false, sawSecond = false;
    for (;;) {
        errno = 0;
        struct dirent *entry = sys::readdir(stream);
        if (entry == nullptr) break;
        size_t length = strlen(entry->d_name);
        sawFirst = sawFirst || (length == firstLength && memcmp(entry->d_name, first, length) == 0);
        sawSecond = sawSecond || (length == secondLength && memcmp(entry->d_name, second, length) == 0);
        if (sawFirst && sawSecond) break;
    }
    bool failed = !(sawFirst && sawSecond) && errno != 0;
    sys::closedir(stream);
    return failed ? -1 : sawFirst && sawSecond ? 1 : 0;
}

// How the entries at two host paths, whose lstat are `first` and `second`, relate.
enum class Entries { Different, SameEntry, SecondLink, Unknown };

// One file is one entry when it has a single name (or is a directory, which has
// no second names), however each path spells or reaches it: through links, bind
// mounts, or in another letter case on a file system that ignores case. A file
// with more names is a second link only where the two names are told apart: in
// different directories, or both listed as written in one directory.
Entries Relate(const char *firstPath, const struct stat &first, const char *secondPath, const struct stat &second) {
    Identity file = Compare(first, second);
    if (file != Identity::Same) return file == Identity::Different ? Entries::Different : Entries::Unknown;
    if (first.st_nlink < 2 || S_ISDIR(first.st_mode)) return Entries::SameEntry;
    char firstParent[HOST_PATH_SIZE], secondParent[HOST_PATH_SIZE];
    ParentOf(firstPath, firstParent);
    ParentOf(secondPath, secondParent);
    struct stat a, b;
    if (Stat(firstParent, &a) != 0 || Stat(secondParent, &b) != 0) return Entries::Unknown;
    Identity parent = Compare(a, b);
    if (parent != Identity::Same) return parent == Identity::Different ? Entries::SecondLink : Entries::Unknown;
    const char *firstName = LastComponent(firstPath);
    const char *secondName = LastComponent(secondPath);
    size_t firstLength = NameLength(firstName), secondLength = NameLength(secondName);
    if (firstLength == secondLength && memcmp(firstName, secondName, firstLength) == 0) return Entries::SameEntry;
    int listed = ListsBoth(firstParent, firstName, firstLength, secondName, secondLength);
    return listed < 0 ? Entries::Unknown : listed == 1 ? Entries::SecondLink : Entries::SameEntry;
}

}  // namespace

bool NoHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

// Reserves `to` with an entry that fails on any existing name (an empty file,
namespace {

// or an empty directory for a directory) and renames over it. Between the two,
// the name shows that empty entry; a kill there leaves it. On failure it is
// removed again while it is still empty.
bool RenameOverPlaceholder(const char *from, const char *to, bool directory) {
    if (directory) {
        if (Mkdir(to, 0700) != 0) return false;
    } else {
        int fd = Open(to, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        sys::close(fd);
    }
    if (Rename(from, to) == 0) return true;
    int error = errno;
    struct stat placed;
    if (directory)
        Rmdir(to);
    else if (Lstat(to, &placed) == 0 && S_ISREG(placed.st_mode) && placed.st_size == 0)
        Unlink(to);
    errno = error;
    return false;
}
}  // namespace


bool RenameNoReplace(const char *from, const char *to, bool directory) {
    const Place source = Reach(from), target = Reach(to);
    if (sys::renameat2(source.at, source.rest, target.at, target.rest, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (!directory) {
        if (sys::link(source.at, source.rest, target.at, target.rest) == 0) {
            if (sys::unlink(source.at, source.rest) == 0) return true;
            // The old name cannot go: take the new one back, so that nothing changed.
            int error = errno;
            sys::unlink(target.at, target.rest);
            errno = error;
            return false;
        }
        if (!NoHardLinks(errno)) return false;
    }
    return RenameOverPlaceholder(from, to, directory);
}

bool Descriptor::Close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || sys::close(fd) == 0;
}

}  // namespace posix

namespace native {

using posix::HOST_PATH_SIZE;
using posix::ToHostPath;

int CreateDirectory(const char *path) {
    char host[HOST_PATH_SIZE];
    if (ToHostPath(path, host) == 0) return 0;
    if (posix::Mkdir(host, 0777) == 0) return 1;
    posix::TellMissingDirectory(host);
    return 0;
}

int MoveFile(const char *from, const char *to, uint32_t mode) {
    char source[HOST_PATH_SIZE], target[HOST_PATH_SIZE];
    if (ToHostPath(from, source) == 0 || ToHostPath(to, target) == 0) return 0;
    struct stat own;
    if (posix::Lstat(source, &own) != 0) {
        posix::TellMissingDirectory(source);
        return 0;
    }
    if (strcmp(source, target) == 0) return 1;  // already has that name
    bool directory = posix::ReportsDirectory(source, own);
    struct stat taken;
    if (directory || (mode & MOVE_REPLACE_EXISTING) == 0) {
        if (posix::RenameNoReplace(source, target, directory)) return 1;
        posix::TellMissingDirectory(target);
        // Refused (the name is taken, or another mount of the same file system) by this
        // very entry, reached or spelled another way: it already has that name. Asked
        // afresh: a link the refusal could not take back has changed the link count.
        posix::KeptErrno kept;
        struct stat now;
        return posix::Lstat(source, &now) == 0 && posix::Lstat(target, &taken) == 0 &&
                       posix::Relate(source, now, target, taken) == posix::Entries::SameEntry
                   ? 1
                   : 0;
    }
    if (posix::Lstat(target, &taken) != 0) {
        if (errno != ENOENT) return 0;  // there may be a target that cannot be looked at
    } else {
        posix::Entries relation = posix::Relate(source, own, target, taken);
        if (relation == posix::Entries::SameEntry) return 1;
        // Without an identity, the rename might replace the file with itself or remove a name of it.
        // A directory or a read-only file is not replaced, as Windows refuses it access.
        if (relation == posix::Entries::Unknown || posix::ReportsDirectory(target, taken) ||
            posix::IsReadOnlyFile(taken)) {
            errno = EACCES;
            return 0;
        }
        // A second hard link of the same file: rename would keep both, Windows leaves only the target.
        if (relation == posix::Entries::SecondLink) return posix::Unlink(source) == 0 ? 1 : 0;
    }
    if (posix::Rename(source, target) == 0) return 1;
    posix::TellMissingDirectory(target);
    return 0;
}

int DeleteFile(const char *path) {
    char host[HOST_PATH_SIZE];
    if (ToHostPath(path, host) == 0) return 0;
    struct stat own;
    if (posix::Lstat(host, &own) != 0) {
        posix::TellMissingDirectory(host);
        return 0;
    }
    // Windows refuses a directory, and a read-only file, access.
    if (posix::ReportsDirectory(host, own) || posix::IsReadOnlyFile(own)) {
        errno = EACCES;
        return 0;
    }
    return posix::Unlink(host) == 0 ? 1 : 0;
}

int RemoveDirectory(const char *path) {
    char host[HOST_PATH_SIZE];
    size_t length = ToHostPath(path, host);
    if (length == 0) return 0;
    if (length > 1 && host[length - 1] == '/') host[length - 1] = '\0';
    struct stat own;
    if (posix::Lstat(host, &own) != 0) {
        posix::TellMissingDirectory(host);
        return 0;
    }
    const bool directory = S_ISLNK(own.st_mode) ? posix::ReportsDirectory(host, own) : S_ISDIR(own.st_mode);
    if (!directory) {
        errno = ENOTDIR;
        return 0;
    }
    // A link to a directory goes itself, as Windows removes a directory link.
    if (S_ISLNK(own.st_mode)) return posix::Unlink(host) == 0 ? 1 : 0;
    // By the parent's held descriptor where there is one: a link put at the name
    // since the lstat is no directory there, and is not followed.
    return posix::Rmdir(host) == 0 ? 1 : 0;
}

}  // namespace native
}  // namespace kelvane