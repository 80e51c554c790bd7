// platform.h -- the one seam between the library's logic and the operating system
//
// The logic calls only these functions. Each build links one implementation:
// platform/win32 (the Windows kernel's services, called directly) or
// platform/posix (our own layer that keeps the Windows contract, described in
// docs/posix-layer.md); tests may link the recording, failure-injecting double
// of tests/support instead. No system header is visible through this file.
//
// A new service is one row of KELVANE_PLATFORM_SERVICES below, with its
// contract paragraph above the table, and native::<Verb> in both backends
// (platform/win32, platform/posix, whose system calls go through
// posix/system.h). Everything else follows from the row: the Platform<Verb>
// declaration, native.h, direct.cpp, the test double's Service, its name,
// whether it can fail and its recorded forwarding, and the fault test's list of
// services to fail. Only where the service really differs is more to write: its
// own recording in the test double (tests/support/platform_double.cpp); the
// kelvane command's dry-run overlay (cli/dry_run_platform.cpp), which MUST
// redefine a service that changes the disk, or a dry run would change it; the
// paths fuzzer (fuzz/file_copy_paths_fuzzer.cpp) for a service that reaches
// files; and the transcript test (tests/platform/platform_behaviour_test.cpp)
// where its behaviour is worth comparing across the builds.
//
// Paths are Windows path texts in UTF-8 (on POSIX systems, the bytes of the
// names on disk): "\" and "/" separate, "C:" is a drive prefix, relative
// paths count from the current directory. On Windows a lone surrogate of a
// name takes its generalised three-byte form, so every name is carried whole.
#ifndef KELVANE_PLATFORM_H
#define KELVANE_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "platform/causes.h"

namespace kelvane {

// The attribute word. All other bits (read-only 0x1, hidden 0x2, system 0x4,
// reparse point 0x400, ...) are carried through unchanged.
const uint32_t ATTRIBUTE_READONLY = 0x1;
const uint32_t ATTRIBUTE_HIDDEN = 0x2;
const uint32_t ATTRIBUTE_SYSTEM = 0x4;
const uint32_t ATTRIBUTE_DIRECTORY = 0x10;
const uint32_t ATTRIBUTE_ARCHIVE = 0x20;
const uint32_t ATTRIBUTE_REPARSE_POINT = 0x400;
const uint32_t INVALID_ATTRIBUTES = 0xFFFFFFFFu;

// MoveFile's only mode bit: replace an existing target file.
const uint32_t MOVE_REPLACE_EXISTING = 1;

// The find record: the fields of the Windows WIN32_FIND_DATA, the long name
// as a path text. The logic reads `attributes` and the NUL-terminated `name`
// (255 UTF-16 units of a Windows name take at most 765 bytes).
struct FindRecord {
    uint32_t attributes;
    uint32_t creationTime[2];
    uint32_t lastAccessTime[2];
    uint32_t lastWriteTime[2];
    uint32_t sizeHigh;
    uint32_t sizeLow;
    uint32_t reserved0;
    uint32_t reserved1;
    char name[768];
};

// An open listing; INVALID_FIND_HANDLE (all ones) when none is open.
typedef void *FindHandle;
#define KELVANE_INVALID_FIND_HANDLE (reinterpret_cast<kelvane::FindHandle>(~static_cast<uintptr_t>(0)))
// What a listing start gives when the directory exists, or may, but cannot be
// listed: access denied, an I/O error, no memory, a path past the system's
// limit, a name the system refuses. Never an open listing; nothing to close.
#define KELVANE_FAILED_FIND_HANDLE (reinterpret_cast<kelvane::FindHandle>(~static_cast<uintptr_t>(1)))

// The Windows SYSTEMTIME layout: eight 16-bit fields, 16 bytes.
struct SystemTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
static_assert(sizeof(SystemTime) == 16, "SystemTime must match SYSTEMTIME");

// What a copy is checked against before its source goes.
struct FileFacts {
    uint64_t size;           // in bytes
    uint64_t lastWriteTime;  // in the platform's own units, later times larger: compared for equality and order
};

// Who an entry is, apart from how its path is spelled: the volume (device) and
// the file's index on it (inode), and how many directory entries name it.
// Two paths name the same file exactly when volume and index are equal.
struct FileIdentity {
    uint64_t volume;
    uint64_t index;
    uint32_t links;
};

// Room for a full path on every build, NUL included: 4096 bytes on POSIX and
// the 32767 characters of a Windows long path both fit.
const uint32_t PLATFORM_PATH_SIZE = 32768;

// The services, one paragraph each in the table's order, headed by the verb
// (the logic calls Platform<Verb>).
//
// FindFirst: starts a listing of `pattern`, whose last component may hold "*"
// and "?", and fills `record` with the first match. A listing with "*" also
// delivers "." and "..", except at a drive root. Returns the invalid handle when nothing matches or
// no such directory exists, and the failed handle when the directory cannot
// be read for any other reason. The record's attribute word is the one
// PlatformGetAttributes reports for the entry's path, read as it is delivered.
//
// FindFirstNames: the same listing when only names matter: the records of this handle,
// the first and those from PlatformFindNext, carry the name and, of the
// attribute word, only the directory and reparse-point bits (a link to a
// directory reports both); every other field may be left zero. Cheaper
// where the platform must look up each entry's full word.
//
// FindNext: fills `record` with the next match: 1; 0 when there is none; -1 when the
// listing failed on its way (the entries not yet delivered are unknown).
//
// FindClose: releases a listing.
//
// GetAttributes: the attribute word of `path`, or INVALID_ATTRIBUTES when it does not exist.
//
// SetAttributes: sets the attribute word: nonzero on success. Callers in the logic ignore it.
//
// CreateDirectory: makes exactly one new directory: nonzero; zero when the parent is missing
// (CAUSE_PATH_NOT_FOUND) or the name exists (CAUSE_FILE_EXISTS, where Windows says 183).
//
// MoveFile: renames a file, or a directory with everything below it; `mode` is 0 or
// MOVE_REPLACE_EXISTING (replaces an existing file, never a directory).
// Nonzero when `to` now names it; zero with nothing changed, also when the
// move would need a copy (another volume). An existing target that is not
// replaced fails with CAUSE_FILE_EXISTS on every build (the Windows layer
// reads its system's 183 as 80, so that one cause has one code).
//
// CopyFile: copies a file: nonzero when `to` holds a complete copy; zero on failure,
// which includes an existing target while `failIfExists` is nonzero (CAUSE_FILE_EXISTS).
//
// CopyFileWithAttributes: PlatformCopyFile that also gives the copy the attribute word its source
// reports, with the `added` bits set, as PlatformSetAttributes would set it;
// the source's word is read before the copy is made, and a source whose word
// cannot be read is not copied. Zero when no copy was made. Where the layer
// can, the word is on the copy before it takes its name. An existing target
// that is a link is replaced as an entry, never written or changed through.
//
// GetFileFacts: nonzero with `facts` filled when `path` names a plain disk file, following a
// link at its end; zero for anything else: missing, a directory, a FIFO, a
// device (also a reserved device name such as NUL, CON or COM1 on Windows).
//
// GetIdentity: nonzero with `identity` filled when `path` names an existing entry whose file
// system gives it an identity, following a link at its end. Zero when it is
// missing, cannot be asked, or the file system reports none (an index of 0):
// callers then take no step that is safe only for two different files.
//
// HoldDirectory: opens the directory `path` (a directory text as the logic holds it, with or
// without a final separator) and keeps it open for the calling thread until
// released, filling `identity` with what it opened (its index may be 0 where
// the file system gives none). With followLink 0 a link (reparse point) at
// the last component is refused. Null when it is no directory, is refused, or
// cannot be opened. While a directory is held, every service on a path inside
// it (the held text with its final separator, followed by a name or by names
// of directories held below it) reaches that very directory, whatever its
// name leads to now; the held text without the final separator still names
// the entry in its parent (a link put there is seen as a link). On Windows the
// held directory cannot be renamed or removed meanwhile.
//
// ReleaseDirectory: closes a held directory; null is ignored. Holds are released in reverse order.
//
// DeleteFile: removes a file, never a directory: nonzero on success.
//
// RemoveDirectory: removes an empty directory: nonzero; zero with nothing changed otherwise.
//
// GetFullPath: resolves `path` against the current directory into `out` (capacity bytes,
// NUL included), with "." and ".." components folded and "\" separators; a
// final separator is kept, so callers comparing directories normalise it.
// Returns the length written; 0 on failure or when the result would not fit.
//
// FromCodePage: the path text of an argument given to the 8-bit entries: on Windows a text in
// the code page of the ANSI file functions, converted to the layer's UTF-8;
// on POSIX systems its bytes as they are. Returns the length written to out
// (capacity bytes, NUL included); 0 with out empty when text is empty, holds
// a byte the code page does not define, or the result would not fit.
//
// SamePath: whether two paths are the same text as the platform compares names: letter
// case ignored on Windows (in every script), compared exactly on POSIX.
//
// AllocScratch: scratch memory: `size` bytes, or null when none can be had.
//
// FreeScratch: releases a block from PlatformAllocScratch; a null block is ignored.
//
// GetSystemTime: the current date and time in UTC.
//
// LastSystemError: why the calling thread's last failed service failed, as a Windows error code
// (causes.h): on Windows the system's last-error value; on POSIX systems errno
// mapped onto those codes. Read right after the failure: later services may change it.
// Every failing service leaves one, also where the layer decides the failure
// itself, and clean-up after a failure keeps it. On every build a missing
// directory on a path reads CAUSE_PATH_NOT_FOUND and a missing last entry
// CAUSE_FILE_NOT_FOUND; an existing target CAUSE_FILE_EXISTS; a path past
// the system's limit, a name longer than a file system takes (on Windows,
// 255 units) or a result that does not fit CAUSE_FILENAME_EXCED_RANGE; a
// directory or read-only file that is not replaced or deleted CAUSE_ACCESS_DENIED;
// a copy onto its own source CAUSE_SHARING_VIOLATION.
//
// EnterCall: begins an export's work on the calling thread. On POSIX systems it keeps errno as
// the host left it, and SetCallError puts that back, so the library's own system calls never
// show through errno; on Windows it does nothing.
//
// SetCallError: sets the calling thread's last-error value a host reads after an export
// returns: on Windows the system's (GetLastError), elsewhere the layer's own per-thread value,
// with errno as it was at EnterCall.
//
// CallError: the calling thread's last-error value as SetCallError left it (on Windows whatever
// the thread's last call left there).
//
// ToCodePage: a path text as the 8-bit entries hand it back to their host: on Windows in the
// code page of the ANSI file functions, a character the page lacks as "?"; on
// POSIX systems its bytes as they are. Returns the length written to out
// (capacity bytes, NUL included); 0 with out empty when text is empty or the
// result would not fit.
//
// OpenCopies: a pool that may make this call's copies ahead on up to `jobs` worker threads (0: as
// many as copy best on this system), for PrepareCopy and CopyPrepared. No thread starts before a
// copy is prepared. Null when the pool would have one worker or cannot be had: the services then
// copy in order on the calling thread. A pool belongs to one call and one thread.
//
// PrepareCopy: tells the pool that PlatformCopyPrepared(copies, from, to, ..., added) will be
// asked, in the order of the PrepareCopy calls; a worker may meanwhile copy `from` into a
// temporary that takes no name in `to`'s directory (on Windows, a name of the temporary form).
// Nonzero when the pool took it; zero, with nothing changed, when it is full or null.
//
// CopyPrepared: PlatformCopyFileWithAttributes(from, to, failIfExists, added), with its results and
// causes. When the oldest prepared copy is of these texts it waits for it and names it; older
// prepared copies of other texts are discarded, never named.
//
// DropPrepared: discards every prepared copy not yet named; waits for those being made.
//
// CloseCopies: DropPrepared, then waits for the pool's workers and releases it: once it returns
// no thread of the pool runs. Null is ignored.

// Result, verb, parameters, arguments, and the result that reports the
// service's failure (empty for a service that has none of its own).
#define KELVANE_PLATFORM_SERVICES(X)                                                                                   \
    X(FindHandle, FindFirst, (const char *pattern, FindRecord *record), (pattern, record), KELVANE_FAILED_FIND_HANDLE) \
    X(FindHandle, FindFirstNames, (const char *pattern, FindRecord *record), (pattern, record),                        \
      KELVANE_FAILED_FIND_HANDLE)                                                                                      \
    X(int, FindNext, (FindHandle handle, FindRecord *record), (handle, record), -1)                                   \
    X(void, FindClose, (FindHandle handle), (handle), )                                                                \
    X(uint32_t, GetAttributes, (const char *path), (path), INVALID_ATTRIBUTES)                                         \
    X(int, SetAttributes, (const char *path, uint32_t attributes), (path, attributes), 0)                             \
    X(int, CreateDirectory, (const char *path), (path), 0)                                                             \
    X(int, MoveFile, (const char *from, const char *to, uint32_t mode), (from, to, mode), 0)                          \
    X(int, CopyFile, (const char *from, const char *to, int failIfExists), (from, to, failIfExists), 0)               \
    X(int, CopyFileWithAttributes, (const char *from, const char *to, int failIfExists, uint32_t added),              \
      (from, to, failIfExists, added), 0)                                                                              \
    X(int, GetFileFacts, (const char *path, FileFacts *facts), (path, facts), 0)                                      \
    X(int, GetIdentity, (const char *path, FileIdentity *identity), (path, identity), 0)                              \
    X(void *, HoldDirectory, (const char *path, int followLink, FileIdentity *identity), (path, followLink, identity), \
      nullptr)                                                                                                         \
    X(void, ReleaseDirectory, (void *hold), (hold), )                                                                  \
    X(int, DeleteFile, (const char *path), (path), 0)                                                                  \
    X(int, RemoveDirectory, (const char *path), (path), 0)                                                             \
    X(uint32_t, GetFullPath, (const char *path, char *out, uint32_t capacity), (path, out, capacity), 0)              \
    X(uint32_t, FromCodePage, (const char *text, char *out, uint32_t capacity), (text, out, capacity), 0)             \
    X(int, SamePath, (const char *first, const char *second), (first, second), )                                      \
    X(void *, AllocScratch, (size_t size), (size), nullptr)                                                            \
    X(void, FreeScratch, (void *block), (block), )                                                                     \
    X(void, GetSystemTime, (SystemTime * time), (time), )                                                              \
    X(uint32_t, LastSystemError, (void), (), )                                                                         \
    X(void, EnterCall, (void), (), )                                                                                   \
    X(void, SetCallError, (uint32_t code), (code), )                                                                   \
    X(uint32_t, CallError, (void), (), )                                                                               \
    X(uint32_t, ToCodePage, (const char *text, char *out, uint32_t capacity), (text, out, capacity), 0)            \
    X(void *, OpenCopies, (uint32_t jobs), (jobs), nullptr)                                                            \
    X(int, PrepareCopy, (void *copies, const char *from, const char *to, uint32_t added), (copies, from, to, added), \
      0)                                                                                                               \
    X(int, CopyPrepared, (void *copies, const char *from, const char *to, int failIfExists, uint32_t added),          \
      (copies, from, to, failIfExists, added), 0)                                                                      \
    X(void, DropPrepared, (void *copies), (copies), )                                                                  \
    X(void, CloseCopies, (void *copies), (copies), )

#define KELVANE_DECLARE_PLATFORM_SERVICE(result, verb, parameters, arguments, failure) result Platform##verb parameters;
KELVANE_PLATFORM_SERVICES(KELVANE_DECLARE_PLATFORM_SERVICE)
#undef KELVANE_DECLARE_PLATFORM_SERVICE

}  // namespace kelvane

#endif  // KELVANE_PLATFORM_H
