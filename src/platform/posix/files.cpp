// files.cpp -- creating, moving, copying and removing files and directories under the Windows contract
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/native.h"
#include "platform/posix/layer.h"
#include "platform/posix/system.h"

namespace kelvane {
namespace posix {
namespace {

const size_t COPY_BLOCK = 1 << 20;
// The kernel copies as much as one call allows; it stops early at the end of the file.
const size_t IN_KERNEL_CHUNK = 1 << 30;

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

// Whether the entry reports the directory bit: a directory, or a link to one.
bool ReportsDirectory(const char *host, const struct stat &own) {
    if (S_ISDIR(own.st_mode)) return true;
    struct stat target;
    return S_ISLNK(own.st_mode) && Stat(host, &target) == 0 && S_ISDIR(target.st_mode);
}

// Whether an existing entry is a file that reports read-only, which Windows will not replace.
bool IsReadOnlyFile(const struct stat &own) { return S_ISREG(own.st_mode) && IsReadOnlyMode(own.st_mode); }

// The length of a host path's last component, without a final "/".
size_t NameLength(const char *name) {
    size_t length = strlen(name);
    return length > 1 && name[length - 1] == '/' ? length - 1 : length;
}

// Whether two stats are of one file. Unknown where the file system gives no
// identity (an inode of 0): no step that is safe only for two files is taken then.
enum class Identity { Different, Same, Unknown };

Identity Compare(const struct stat &first, const struct stat &second) {
    if (first.st_dev != second.st_dev) return Identity::Different;
    if (first.st_ino == 0 || second.st_ino == 0) return Identity::Unknown;
    return first.st_ino == second.st_ino ? Identity::Same : Identity::Different;
}

// The directory part of a host path, with its final "/".
void ParentOf(const char *hostPath, char *parent) {
    size_t length = static_cast<size_t>(LastComponent(hostPath) - hostPath);
    memcpy(parent, hostPath, length);
    parent[length] = '\0';
}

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

// Whether a failed link means only that the file system makes no second names for a file.
bool NoHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

// Reserves `to` with an entry that fails on any existing name (an empty file,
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

// Renames without replacing anything: the kernel's no-replace rename; where
// the file system lacks it, a hard link and unlink, and where it has no hard
// links either (or for a directory), a rename over a placeholder of our own.
// False with errno set.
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

// Reads `source` from its current offset into `target`, `limit` bytes or,
// when limit is negative, to its end, in a small block first and a larger one
// when more follows: for a file whose size is not known in advance (such as
// one under /proc) or a copy the kernel will not make. `*count` receives the
// bytes copied.
bool CopyByReads(int source, int target, off64_t limit, off64_t *count) {
    char first[512];
    char *block = first;
    size_t size = sizeof first;
    bool ok = true;
    *count = 0;
    while (limit != 0) {
        size_t wanted = limit > 0 && static_cast<uint64_t>(limit) < size ? static_cast<size_t>(limit) : size;
        ssize_t got = sys::read(source, block, wanted);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t put = sys::write(target, block + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) ok = false;
            else done += put;
        }
        if (!ok) break;
        *count += got;
        if (limit > 0) limit -= got;
        if (block == first) {
            char *larger = static_cast<char *>(sys::malloc(64 * 1024));
            if (larger != nullptr) block = larger, size = 64 * 1024;
        }
    }
    if (block != first) sys::free(block);
    return ok;
}

// Whether a failed in-kernel copy means only that the kernel cannot copy between these two files.
bool KernelCannotCopy(int error) { return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Copies the `length` bytes of `source` at `offset` to the same offset of
// `target`, stopping early where the source ends: the kernel's in-kernel copy
// where it works, otherwise sendfile, then reads and writes. `*reached`
// receives the offset where the copy ended.
bool CopyRange(int source, int target, off64_t offset, off64_t length, off64_t *reached) {
    off64_t in = offset, out = offset;
    const off64_t end = offset + length;
    *reached = offset;
    while (in < end) {
        size_t chunk = static_cast<size_t>(end - in < off64_t(IN_KERNEL_CHUNK) ? end - in : off64_t(IN_KERNEL_CHUNK));
        ssize_t copied = sys::copy_file_range(source, &in, target, &out, chunk, 0);
        *reached = in;
        if (copied > 0) continue;
        if (copied == 0) return true;
        if (errno == EINTR) continue;
        if (!KernelCannotCopy(errno)) return false;
        break;
    }
    if (in >= end) return true;
    if (sys::lseek(target, out, SEEK_SET) < 0) return false;
    off_t at = in;
    while (at < end) {
        ssize_t sent = sys::sendfile(target, source, &at, static_cast<size_t>(end - at < off_t(COPY_BLOCK) ? end - at : off_t(COPY_BLOCK)));
        *reached = at;
        if (sent > 0) continue;
        if (sent == 0) return true;
        if (errno == EINTR) continue;
        break;
    }
    if (at >= end) return true;
    // What is left, by reads and writes from where sendfile stopped.
    off64_t count = 0;
    bool copied = sys::lseek(source, at, SEEK_SET) >= 0 && sys::lseek(target, at, SEEK_SET) >= 0 &&
                  CopyByReads(source, target, end - at, &count);
    *reached = at + count;
    return copied;
}

// How a copy of a file with holes went: Unknown when the system cannot tell
// its regions, and the caller copies every byte instead.
enum class Regions { Copied, Failed, Unknown };

// Copies only the data regions of a file with holes, leaving the holes as
// holes, and gives the copy the source's size: the size it reported, or
// where its data ended when that came sooner (a file that shrank, or one
// that reports a size its content does not have).
Regions CopyRegions(int source, int target, off64_t size) {
    off_t at = 0;
    off64_t end = size;
    while (at < size) {
        off_t data = sys::lseek(source, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            // No data from here on: a hole up to the end, which may have come closer.
            off_t last = sys::lseek(source, 0, SEEK_END);
            if (last < 0) return Regions::Failed;
            if (last < end) end = last;
            break;
        }
        if (data < 0) return at == 0 && (errno == EINVAL || errno == EOPNOTSUPP) ? Regions::Unknown : Regions::Failed;
        if (data >= size) break;  // data the file gained past the size it reported
        off_t hole = sys::lseek(source, data, SEEK_HOLE);
        if (hole < 0) return Regions::Failed;
        if (hole > size) hole = size;
        off64_t reached = 0;
        if (!CopyRange(source, target, data, hole - data, &reached)) return Regions::Failed;
        if (reached < hole) {
            end = reached;  // the source ended sooner than it said
            break;
        }
        at = hole;
    }
    return sys::ftruncate(target, end) == 0 ? Regions::Copied : Regions::Failed;
}

// Writes the source, a regular file whose status is `original`, into the
// empty `target`, up to where its data ends and never past the size it
// reported when it was opened: a file of known size is copied up to that
// size, one with holes (fewer blocks than its size needs) only where it holds
// data, and one that reports no size is read to its end.
bool CopyData(int source, int target, const struct stat &original) {
    const off64_t size = original.st_size;
    off64_t copied = 0;
    if (size == 0) return CopyByReads(source, target, -1, &copied);
    if (static_cast<off64_t>(original.st_blocks) * 512 < size) {
        Regions result = CopyRegions(source, target, size);
        if (result != Regions::Unknown) return result == Regions::Copied;
    }
    return CopyRange(source, target, 0, size, &copied);
}

// The temporary name form (layer.h) beside `target`: `name` receives the
// directory part of `target` followed by the prefix and an "X" for each
// random character; false when it would not fit.
bool TemporaryName(const char *target, char *name) {
    const char *last = LastComponent(target);
    size_t directory = static_cast<size_t>(last - target);
    const size_t length = directory + TEMPORARY_PREFIX_LENGTH + TEMPORARY_RANDOM_LENGTH;
    if (length + 1 > HOST_PATH_SIZE) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(name, target, directory);
    memcpy(name + directory, TEMPORARY_PREFIX, TEMPORARY_PREFIX_LENGTH);
    memset(name + directory + TEMPORARY_PREFIX_LENGTH, 'X', TEMPORARY_RANDOM_LENGTH);
    name[length] = '\0';
    return true;
}

// Tries free names of the temporary form beside `target` in turn, as mkostemp
// would, until `take`(name) succeeds (true, the name in `name`) or fails with
// another error than EEXIST. Made here rather than by mkostemp, which takes
// only a whole path: the name is then reached through a held directory too.
template <typename Take>
bool TakeTemporaryName(const char *target, char *name, Take take) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (!TemporaryName(target, name)) return false;
    char *x = name + strlen(name) - TEMPORARY_RANDOM_LENGTH;
    struct timespec now = RealTimeNow();
    // Any bits will do: a name that is taken only costs another try.
    uint64_t bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                    reinterpret_cast<uintptr_t>(&now);
    for (int attempt = 0; attempt < 100; ++attempt) {
        bits = bits * 6364136223846793005u + 1442695040888963407u;
        for (size_t i = 0; i < TEMPORARY_RANDOM_LENGTH; ++i) x[i] = letters[(bits >> (16 + 7 * i)) % 62];
        if (take(static_cast<const char *>(name))) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// Where a copy is written before it takes the target's name: an unnamed file
// in the target's directory, or a file under the temporary name form where
// the file system makes no unnamed files. A named file left when the owner
// goes is removed, so a failed copy leaves nothing behind.
struct Temporary {
    Descriptor file;
    char name[HOST_PATH_SIZE];  // empty while the file has no name
    Temporary() { name[0] = '\0'; }
    ~Temporary() {
        KeptErrno kept;
        if (name[0] != '\0') Unlink(name);
    }
};

// `named` asks for the named form at once.
bool OpenTemporary(const char *target, Temporary *t, bool named) {
    if (!named) {
        char directory[HOST_PATH_SIZE];
        ParentOf(target, directory);
        const Place place = Reach(directory);
        t->file.Reset(sys::open_unnamed(place.at, place.rest, O_WRONLY | O_CLOEXEC, 0600));
        if (t->file.Get() >= 0) return true;
        // No unnamed files here (or a kernel that predates them): a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    char name[HOST_PATH_SIZE];
    if (!TakeTemporaryName(target, name, [t](const char *candidate) {
            t->file.Reset(Open(candidate, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            return t->file.Get() >= 0;
        }))
        return false;
    memcpy(t->name, name, strlen(name) + 1);
    return true;
}

// Gives the unnamed file open as `fd` the name `path`; fails on an existing
// name (EEXIST). Through /proc, which needs no privilege, or the descriptor
// itself where /proc is missing (which needs CAP_DAC_READ_SEARCH).
bool LinkUnnamed(int fd, const char *path) {
    char proc[DESCRIPTOR_PATH_SIZE];
    PutDescriptorPath(fd, proc);
    const Place place = Reach(path);
    if (sys::linkat(AT_FDCWD, proc, place.at, place.rest, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    return sys::linkat(fd, "", place.at, place.rest, AT_EMPTY_PATH) == 0;
}

// Gives the unnamed file a free name of the temporary form.
bool LinkUnnamedAtTemporaryName(Temporary *t, const char *target) {
    char name[HOST_PATH_SIZE];
    if (!TakeTemporaryName(target, name, [t](const char *candidate) { return LinkUnnamed(t->file.Get(), candidate); }))
        return false;
    memcpy(t->name, name, strlen(name) + 1);
    return true;
}

// Gives the written copy the target's name: never replacing anything when
// failIfExists, otherwise replacing what is there in one rename, so the name
// holds either what it held before or the whole copy.
bool PlaceCopy(Temporary *t, const char *target, bool failIfExists) {
    if (t->name[0] == '\0') {
        if (LinkUnnamed(t->file.Get(), target)) {
            if (t->file.Close()) return true;
            KeptErrno kept;
            Unlink(target);
            return false;
        }
        // An existing target to replace: a name of the temporary form first, then the rename.
        if (errno != EEXIST || failIfExists || !LinkUnnamedAtTemporaryName(t, target)) return false;
    }
    if (!t->file.Close()) return false;
    bool placed = failIfExists ? RenameNoReplace(t->name, target, false) : Rename(t->name, target) == 0;
    if (placed) t->name[0] = '\0';
    return placed;
}

}  // namespace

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

}  // namespace native

namespace posix {
namespace {

// Gives the new file the owner and group of the file it replaces, where the
// system lets us: both as root, the group where the user belongs to it. What
// the system refuses is left as it is (the user's own), never failing the copy.
void KeepOwner(int fd, const struct stat &replaced) {
    if (sys::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 && errno == EPERM)
        sys::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
}

// Copies `from` to `to` under the Windows contract. The copy reports the
// source's word with `added` set when `withWord`; otherwise it carries the
// source's mode and stored bits as they are.
int CopyAs(const char *from, const char *to, int failIfExists, bool withWord, uint32_t added) {
    char source[HOST_PATH_SIZE], target[HOST_PATH_SIZE];
    if (ToHostPath(from, source) == 0 || ToHostPath(to, target) == 0) return 0;
    // O_NONBLOCK keeps a FIFO from blocking the open (it is refused below); a
    // regular file's reads do not heed it.
    Descriptor in(Open(source, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0));
    struct stat original;
    if (in.Get() < 0) {
        TellMissingDirectory(source);
        return 0;
    }
    if (sys::fstat(in.Get(), &original) != 0) return 0;
    if (!S_ISREG(original.st_mode)) {
        errno = EACCES;  // a directory, FIFO or device: Windows refuses to copy it
        return 0;
    }
    // With fail-if-exists the final link fails on any existing name, the
    // source's own among them; an overwrite looks at what it would replace.
    // A file it replaces keeps its owner, group and permission bits.
    struct stat taken;
    bool replacing = !failIfExists && Lstat(target, &taken) == 0;
    if (!failIfExists && !replacing && errno != ENOENT) return 0;  // there may be a target that cannot be looked at
    if (replacing) {
        // Without an identity the target may be the source itself: not copied, as Windows
        // refuses a file copied onto itself for sharing. A directory or a read-only file
        // is not replaced, as Windows refuses it access.
        struct stat pointed;
        const bool looked = Stat(target, &pointed) == 0;
        bool other = looked ? Compare(pointed, original) == Identity::Different : errno == ENOENT || errno == ELOOP;
        if (!other) {
            if (looked) errno = ETXTBSY;  // else the reason it could not be looked at
            return 0;
        }
        if (ReportsDirectory(target, taken) || IsReadOnlyFile(taken)) {
            errno = EACCES;
            return 0;
        }
    }
    bool keepTarget = replacing && S_ISREG(taken.st_mode);
    // The copy reports the source's hidden, system and archive bits under its own name.
    uint32_t bits = 0;
    StoredWord stored = ReadStoredBits(in.Get(), source, &bits);
    if (stored == StoredWord::Unreadable) return 0;
    if (stored == StoredWord::None) bits = DefaultStoredBits(false, LastComponent(source));
    mode_t mode = original.st_mode & 0777;
    bool readOnly = IsReadOnlyMode(mode);
    if (withWord) {
        uint32_t word = (readOnly ? ATTRIBUTE_READONLY : 0) | bits | added;
        bits = word & STORED_BITS;
        readOnly = (word & ATTRIBUTE_READONLY) != 0;
    }
    // The read-only state always comes from the source (or the word asked for).
    mode = ModeWithReadOnly(keepTarget ? taken.st_mode & 0777 : mode, false, readOnly);
    uint32_t targetDefaults = DefaultStoredBits(false, LastComponent(target));
    struct timespec times[2] = {{0, UTIME_NOW}, original.st_mtim};
    // Where the file system makes unnamed files but cannot link them into a
    // name (no hard links), the copy is made again as a named temporary file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool named = attempt == 1;
        Temporary copy;
        if (!OpenTemporary(target, &copy, named)) {
            TellMissingDirectory(target);
            return 0;
        }
        int out = copy.file.Get();
        // The new file holds no stored word yet, so one is written only where it
        // differs from the target name's defaults; where the file system keeps no
        // user attributes the copy goes on without them.
        bool written = CopyData(in.Get(), out, original) &&
                       (bits == (targetDefaults & STORED_BITS) || StoreBits(out, nullptr, bits, targetDefaults) ||
                        errno == ENOTSUP);
        if (written && keepTarget) KeepOwner(out, taken);
        written = written && sys::fchmod(out, mode) == 0 && sys::futimens(out, times) == 0;
        if (!written) return 0;
        bool unnamed = copy.name[0] == '\0';
        if (PlaceCopy(&copy, target, failIfExists != 0)) return 1;
        // Only a failed link of the unnamed file leaves it without a name.
        bool linkFailed = unnamed && copy.name[0] == '\0' && NoHardLinks(errno);
        if (!linkFailed || sys::lseek(in.Get(), 0, SEEK_SET) < 0) return 0;
    }
    return 0;
}

}  // namespace
}  // namespace posix

namespace native {

int CopyFile(const char *from, const char *to, int failIfExists) {
    return posix::CopyAs(from, to, failIfExists, false, 0);
}

// The word goes on the unnamed file before it is linked into place, so the
// name never shows the copy with other attributes.
int CopyFileWithAttributes(const char *from, const char *to, int failIfExists, uint32_t added) {
    return posix::CopyAs(from, to, failIfExists, true, added);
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
