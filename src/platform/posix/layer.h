// layer.h -- shared parts of the POSIX platform layer: path conversion and the attribute word
//
// The layer keeps the Windows contract of platform.h over Linux's system calls
// (docs/posix-layer.md gives every choice and each difference from Windows and Wine).
// It is Linux's, not any POSIX system's: it relies on renameat2, copy_file_range,
// O_TMPFILE, linkat and /proc, and the build stops on other systems. Every
// system call goes through system.h; every descriptor is held by a Descriptor.
// - Paths are Windows texts. "\" and "/" separate; a leading "X:" names the
//   root (the drive-relative "X:name" names "/name"); other relative paths
//   count from the current directory. Every path is made absolute and "." and
//   ".." are folded in the text, as Windows does, before any system call; a
//   final separator is kept. Names are case-sensitive, as the file system is.
// - A listing reads all the matching names when it starts, sorted by
//   the names' ASCII upper-case forms, "." and ".." first except at "/".
//   ASCII letters match without regard to case, "*" any run, "?" one byte, and
//   a trailing run of "." and "*" in the pattern also matches the end of a
//   name (so "*.*" matches every name). A pattern without wildcards is a path
//   and matches exactly, as every other service compares names. No 8.3
//   aliases. Names no Windows path can hold are delivered, never passed over:
//   one holding "\" as it is; one longer than 767 bytes (the record's room),
//   or whose full path the system cannot take, as an empty name (name[0] == 0),
//   so the caller must treat an empty name as an entry it cannot name.
// - Attribute word as Wine maps it: directory from the file type, read-only
//   when no write permission bit is set; hidden, system and archive kept in
//   user.DOSATTRIB as "0x" and hexadecimal digits. Without a stored word a
//   file reports archive, and a name starting with "." reports hidden.
//   A symbolic link reports what it points to plus 0x400; setting attributes
//   on a link, and a copy onto one, act on the link entry, never through it.
// - Copies are written as an unnamed file (O_TMPFILE) in the target's
//   directory and linked into place, or linked under a temporary name and
//   renamed over a target they replace; where the file system has no unnamed
//   files, a named temporary file is renamed into place. The temporary name
//   form is ".kelvane-copy-" and six characters; a listing passes over it.
//   Moves are renames that never replace a directory, never replace anything
//   with mode 0 (where the file system lacks RENAME_NOREPLACE and hard links,
//   the name is reserved by a placeholder that the rename replaces), and fail
//   across file systems. "Same entry" and "second link" go by device, inode
//   and link count; a file system reporting inode 0 gets no replacing step.
//   A copy that replaces a file keeps its owner, group and permission bits.
// - A listing that cannot be read gives the failed handle; only a missing
//   directory, a file on the way, or no match give the invalid one.
// - Held directories: each thread keeps a stack of the directories it holds
//   open (host path text and descriptor). Every service reaches its host path
//   through Reach: relative to the descriptor of the longest held directory
//   whose text and a "/" lead the path, with the *at calls, so a held
//   directory is reached whatever its name leads to now. The held text without
//   a final separator names the entry in its parent.
#ifndef KELVANE_PLATFORM_POSIX_LAYER_H
#define KELVANE_PLATFORM_POSIX_LAYER_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include "platform/platform.h"
#include "text/name_rules.h"

namespace kelvane {
namespace posix {

// Room for a host path, NUL included: the system's own PATH_MAX; longer paths fail.
const size_t HOST_PATH_SIZE = PATH_MAX;

// The name form of a copy's temporary files is KELVANE_TEMPORARY_PREFIX (text/name_rules.h), then
// TEMPORARY_RANDOM_LENGTH letters or digits.
constexpr char TEMPORARY_PREFIX[] = KELVANE_TEMPORARY_PREFIX;

// The current time of the system's real-time clock; the epoch (all zeros)
// when the system fails to tell.
struct timespec RealTimeNow();

// Writes the absolute form of the Windows path text `path` with "." and ".."
// folded, separators collapsed, `separator` between components and a final
// separator kept when `path` ends in one. Returns the length, or 0 when path
// is null or empty, the current directory is unknown, or it would not fit;
// errno then says which: EINVAL, ENOENT (an empty path names nothing), the
// system's, ENAMETOOLONG.
size_t FoldPath(const char *path, char separator, char *out, size_t capacity);

// FoldPath with "/": the path to hand to the system.
inline size_t ToHostPath(const char *path, char *out) { return FoldPath(path, '/', out, HOST_PATH_SIZE); }

// Where the system calls reach a host path: `at`, a held directory's
// descriptor, and `rest`, the path relative to it ("." for the held directory
// itself); AT_FDCWD and the whole path when no held directory leads it.
struct Place {
    int at;
    const char *rest;
};
// The place of hostPath (absolute, as ToHostPath makes it), found in the
// calling thread's held directories: the longest held text followed in the
// path by a "/" (the held directory with a final separator, or a path inside
// it); a held text alone names the entry in its parent. `rest` points into
// hostPath (or is "." for the held directory itself).
Place Reach(const char *hostPath);

// The status of the entry at hostPath, reached through Reach: Stat follows a
// link at the end, Lstat does not. 0, or -1 with errno, as the system's calls.
int Stat(const char *hostPath, struct stat *st);
int Lstat(const char *hostPath, struct stat *st);

// The calls on host paths (files.cpp), each reached through Reach: 0 or a
// descriptor, or -1 with errno, as the system's calls.
int Open(const char *hostPath, int flags, mode_t mode);
int Mkdir(const char *hostPath, mode_t mode);
int Unlink(const char *hostPath);
int Rmdir(const char *hostPath);
int Rename(const char *from, const char *to);

// Whether the entry at hostPath, whose lstat is `own`, reports the directory bit: a directory, or a link to one.
bool ReportsDirectory(const char *hostPath, const struct stat &own);
// Whether an existing entry is a file that reports read-only, which Windows will not replace.
bool IsReadOnlyFile(const struct stat &own);

// Whether two stats are of one file. Unknown where the file system gives no
// identity (an inode of 0): no step that is safe only for two files is taken then.
enum class Identity { Different, Same, Unknown };
Identity Compare(const struct stat &first, const struct stat &second);

// The directory part of a host path, with its final "/", into parent (HOST_PATH_SIZE bytes).
void ParentOf(const char *hostPath, char *parent);

// Whether a failed link means only that the file system makes no second names for a file.
bool NoHardLinks(int error);

// Renames without replacing anything: the kernel's no-replace rename; where
// the file system lacks it, a hard link and unlink, and where it has no hard
// links either (or for a directory), a rename over a placeholder of our own.
// False with errno set.
bool RenameNoReplace(const char *from, const char *to, bool directory);

// The process's file-mode creation mask, read without changing it (from
// /proc/self/status). When it cannot be read, 077: only the owner's bits pass.
mode_t CurrentUmask();
// The umask as read once while the calling thread holds directories (false
// when it holds none): a call that holds its directories reads it once, and
// it is forgotten when the thread's last hold is released.
bool UmaskWhileHeld(mode_t *mask);

// Writes the source, a regular file whose status is `original`, into the
// empty `target` (data.cpp): up to where its data ends, never past the size it
// reported when it was opened; holes stay holes.
bool CopyData(int source, int target, const struct stat &original);

// Room for "/proc/self/fd/" and a descriptor's decimal digits, NUL included.
const size_t DESCRIPTOR_PATH_SIZE = 32;
// Writes "/proc/self/fd/N", the path through which the open descriptor fd is
// reached by name, into out (DESCRIPTOR_PATH_SIZE bytes); returns its length.
size_t PutDescriptorPath(int fd, char *out);

// A path text that names hostPath for calls that take only a path (the
// extended attributes): "/proc/self/fd/N/rest" where a directory is held, the
// host path itself otherwise. False when it would not fit.
bool ReachByName(const char *hostPath, char *out);

// The last component of a host path, with its final "/" if the path has one; empty for "/".
const char *LastComponent(const char *hostPath);

// After a call on hostPath failed with ENOENT: ENOTDIR (a missing path) when
// the directory that would hold the entry is missing too, as Windows tells
// "path not found" from "file not found"; errno is otherwise left as it is.
void TellMissingDirectory(const char *hostPath);

// Keeps errno across cleanup after a failure: restored when the object goes.
class KeptErrno {
public:
    KeptErrno();
    ~KeptErrno();
    KeptErrno(const KeptErrno &) = delete;
    KeptErrno &operator=(const KeptErrno &) = delete;

private:
    int error_;
};

// The attribute word of the entry at hostPath whose lstat is `own`; `name` is
// its last component (for the rule on names starting with "."). `target`
// receives the stat of what a link points to (or `own` when it is no link or
// dangles). All ones when the system fails to tell (an error other than "none").
uint32_t AttributesOf(const char *hostPath, const char *name, const struct stat &own, struct stat *target);

// The bits kept in user.DOSATTRIB.
const uint32_t STORED_BITS = ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM | ATTRIBUTE_ARCHIVE;

// The stored bits (hidden, system, archive) that an entry reports when no word is stored.
uint32_t DefaultStoredBits(bool directory, const char *name);

// The hidden, system and archive bits stored for the open file `fd`, or for
// hostPath when fd is negative: Read with `bits` set when a well-formed word
// is stored; None when no word is (or none can be) stored; Unreadable when
// the system fails to tell.
enum class StoredWord { Read, None, Unreadable };
StoredWord ReadStoredBits(int fd, const char *hostPath, uint32_t *bits);

// `mode` as setting the read-only attribute on (`readOnly`) or off leaves it:
// on takes every write bit from a file; off gives a mode without any write
// bit the write bits of its read bits, less the umask. Others stay as they are.
mode_t ModeWithReadOnly(mode_t mode, bool directory, bool readOnly);

// Stores `bits` (hidden, system, archive) for the open file `fd`, or removes
// the stored word when `bits` equals what the entry reports without one.
// True when the entry now reports `bits`.
bool StoreBits(int fd, const char *hostPath, uint32_t bits, uint32_t defaults);

// Whether hostPath already reports `bits` (hidden, system, archive) as its
// stored word, or as its defaults where none is stored.
bool HasStoredBits(const char *hostPath, uint32_t bits, uint32_t defaults);

// StoreBits for hostPath, whose mode is `mode`. Where the entry has no write
// bit and the system refuses the word for that (user attributes need write
// permission), the owner's write bit is given for the moment of the store.
bool StoreWhileWritable(const char *hostPath, uint32_t bits, uint32_t defaults, mode_t mode);

// An open file descriptor, closed when its owner goes. Close() closes it
// early and says whether the system reported the close as clean.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    // Closing on the way out keeps errno, which tells why the owner failed.
    ~Descriptor() {
        KeptErrno kept;
        Close();
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return fd_; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    bool Close();

private:
    int fd_;
};

// Whether a mode has no write permission bit at all: the read-only attribute.
inline bool IsReadOnlyMode(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace posix
}  // namespace kelvane

#endif  // KELVANE_PLATFORM_POSIX_LAYER_H
