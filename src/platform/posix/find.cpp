// find.cpp -- enumeration of a directory by a wildcard pattern: the whole listing read at start, sorted
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/native.h"
#include "platform/posix/layer.h"
#include "platform/posix/system.h"
#include "text/name_pattern.h"

namespace kelvane {
namespace posix {
namespace {

const size_t LONGEST_NAME = sizeof(FindRecord::name) - 1;
const uint32_t REPARSE_TAG_SYMLINK = 0xA000000Cu;

// An open enumeration: the matching names, sorted, and the next one to deliver.
// Each entry of `names` is the entry's d_type in one byte, then its name.
struct Enumeration {
    char directory[HOST_PATH_SIZE];  // ends in "/"
    size_t directoryLength;
    char **names;
    uint32_t count;
    uint32_t next;
    bool namesOnly;    // records carry the name, the directory and the reparse-point bits only
    bool undescribed;  // the last record came empty because the system failed to describe its entry
};


bool IsDotEntry(const char *name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// A copy's temporary name: ".kelvane-copy-" and six characters. One is left only by a copy that
// was killed; it is never carried along as if it were the user's file.
bool IsCopyTemporary(const char *name) {
    const char prefix[] = ".kelvane-copy-";
    return strncmp(name, prefix, sizeof prefix - 1) == 0 && strlen(name) == sizeof prefix - 1 + 6;
}

// "." and ".." first, then by the upper-case forms, then by the bytes.
int CompareNames(const void *left, const void *right) {
    const char *a = *static_cast<char *const *>(left) + 1;
    const char *b = *static_cast<char *const *>(right) + 1;
    int dotA = strcmp(a, ".") == 0 ? 0 : strcmp(a, "..") == 0 ? 1 : 2;
    int dotB = strcmp(b, ".") == 0 ? 0 : strcmp(b, "..") == 0 ? 1 : 2;
    if (dotA != dotB) return dotA - dotB;
    for (size_t i = 0;; ++i) {
        unsigned char x = static_cast<unsigned char>(UpperAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(UpperAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
        if (x == '\0') break;
    }
    return strcmp(a, b);
}

bool AddName(Enumeration *e, uint32_t *room, const char *name, unsigned char type) {
    if (e->count == *room) {
        uint32_t larger = *room == 0 ? 16 : *room * 2;
        char **grown = static_cast<char **>(sys::realloc(e->names, larger * sizeof(char *)));
        if (grown == nullptr) return false;
        e->names = grown;
        *room = larger;
    }
    size_t length = strlen(name);
    char *copy = static_cast<char *>(sys::malloc(length + 2));
    if (copy == nullptr) return false;
    copy[0] = static_cast<char>(type);
    memcpy(copy + 1, name, length + 1);
    e->names[e->count++] = copy;
    return true;
}

void Release(Enumeration *e) {
    for (uint32_t i = 0; i < e->count; ++i) sys::free(e->names[i]);
    sys::free(e->names);
    sys::free(e);
}

// 100-nanosecond intervals since 1601, as two 32-bit halves.
void PutFileTime(uint32_t *out, const struct timespec &time) {
    uint64_t ticks = (static_cast<uint64_t>(time.tv_sec) + 11644473600u) * 10000000u +
                     static_cast<uint64_t>(time.tv_nsec) / 100u;
    out[0] = static_cast<uint32_t>(ticks);
    out[1] = static_cast<uint32_t>(ticks >> 32);
}

// Fills the record for the next name that still exists; false when none is
// left. A name longer than the record holds is delivered empty, with its own
// attributes (or the archive bit alone when its path is too long to look up),
// so that the caller sees an entry it cannot name rather than none.
bool Deliver(Enumeration *e, FindRecord *record) {
    while (e->next < e->count) {
        const unsigned char type = static_cast<unsigned char>(e->names[e->next][0]);
        const char *name = e->names[e->next++] + 1;
        size_t length = strlen(name);
        e->undescribed = false;
        if (e->directoryLength + length + 1 > sizeof e->directory) {
            // Too long a path to look up: empty, with the archive bit alone, or with the
            // type bits the listing gave when only names are asked for.
            memset(record, 0, sizeof *record);
            record->attributes = !e->namesOnly ? ATTRIBUTE_ARCHIVE
                                 : type == DT_DIR ? ATTRIBUTE_DIRECTORY
                                 : type == DT_LNK ? ATTRIBUTE_REPARSE_POINT
                                                  : 0;
            return true;
        }
        if (e->namesOnly && type != DT_LNK && type != DT_UNKNOWN) {
            // The listing's entry type tells all a names-only record carries.
            memset(record, 0, sizeof *record);
            record->attributes = type == DT_DIR ? ATTRIBUTE_DIRECTORY : 0;
            if (length <= LONGEST_NAME) memcpy(record->name, name, length + 1);
            return true;
        }
        char path[HOST_PATH_SIZE];
        memcpy(path, e->directory, e->directoryLength);
        memcpy(path + e->directoryLength, name, length + 1);
        struct stat own, target;
        memset(record, 0, sizeof *record);
        record->attributes = ATTRIBUTE_ARCHIVE;
        const Place place = Reach(path);
        if (sys::lstat(place.at, place.rest, &own) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) continue;  // removed since the listing was read
            e->undescribed = true;  // there, but the system fails to tell: an entry the caller cannot take
            return true;
        }
        if (e->namesOnly) {
            // A link, or an entry whose type the listing did not give: its own type, and what a link points to.
            record->attributes = 0;
            target = own;
            if (S_ISLNK(own.st_mode)) {
                record->attributes = ATTRIBUTE_REPARSE_POINT;
                if (sys::stat(place.at, place.rest, &target) != 0 && errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
                    e->undescribed = true;  // the system fails to tell: an entry the caller cannot take
                    return true;
                }
            }
            if (S_ISDIR(target.st_mode)) record->attributes |= ATTRIBUTE_DIRECTORY;
            if (length <= LONGEST_NAME) memcpy(record->name, name, length + 1);
            return true;
        }
        uint32_t attributes = AttributesOf(path, name, own, &target);
        if (attributes == INVALID_ATTRIBUTES) {
            e->undescribed = true;
            return true;
        }
        record->attributes = attributes;
        PutFileTime(record->creationTime, target.st_mtim);
        PutFileTime(record->lastAccessTime, target.st_atim);
        PutFileTime(record->lastWriteTime, target.st_mtim);
        if (!S_ISDIR(target.st_mode)) {
            uint64_t size = static_cast<uint64_t>(target.st_size);
            record->sizeHigh = static_cast<uint32_t>(size >> 32);
            record->sizeLow = static_cast<uint32_t>(size);
        }
        if ((record->attributes & ATTRIBUTE_REPARSE_POINT) != 0) record->reserved0 = REPARSE_TAG_SYMLINK;
        if (length <= LONGEST_NAME) memcpy(record->name, name, length + 1);
        return true;
    }
    return false;
}

// An open directory stream, closed when its owner goes.
struct DirectoryStream {
    DIR *stream;
    ~DirectoryStream() {
        if (stream != nullptr) sys::closedir(stream);
    }
};

// How reading a listing went: Missing only when the directory does not exist
// (or a component on its way is no directory); Failed for every other error.
enum class Listing { Read, Missing, Failed };

// Reads the names of the directory that match pattern, leaving out the
// temporary files of copies (and "." and ".." at the root).
Listing ReadListing(Enumeration *e, const char *pattern) {
    const Place place = Reach(e->directory);
    DirectoryStream directory = {sys::opendir(place.at, place.rest)};
    if (directory.stream == nullptr) return errno == ENOENT || errno == ENOTDIR ? Listing::Missing : Listing::Failed;
    bool atRoot = strcmp(e->directory, "/") == 0;
    uint32_t room = 0;
    for (;;) {
        errno = 0;
        struct dirent *entry = sys::readdir(directory.stream);
        if (entry == nullptr) return errno == 0 ? Listing::Read : Listing::Failed;
        const char *name = entry->d_name;
        if ((atRoot && IsDotEntry(name)) || IsCopyTemporary(name)) continue;
        if (!MatchesPattern(name, pattern)) continue;
        if (!AddName(e, &room, name, entry->d_type)) return Listing::Failed;
    }
}

}  // namespace

}  // namespace posix

namespace native {

namespace {

kelvane::FindHandle Start(const char *pattern, kelvane::FindRecord *record, bool namesOnly) {
    using namespace posix;
    if (record == nullptr || pattern == nullptr || pattern[0] == '\0') return KELVANE_INVALID_FIND_HANDLE;
    char host[HOST_PATH_SIZE];
    size_t length = ToHostPath(pattern, host);
    // Past the system's limit, or no current directory to count from: a directory that may exist.
    if (length == 0) return KELVANE_FAILED_FIND_HANDLE;
    // A path ending in a separator, the root among them, names no entry.
    if (host[length - 1] == '/') return KELVANE_INVALID_FIND_HANDLE;
    Enumeration *e = static_cast<Enumeration *>(sys::calloc(1, sizeof(Enumeration)));
    if (e == nullptr) return KELVANE_FAILED_FIND_HANDLE;
    e->namesOnly = namesOnly;
    const char *name = LastComponent(host);
    e->directoryLength = static_cast<size_t>(name - host);
    memcpy(e->directory, host, e->directoryLength);
    e->directory[e->directoryLength] = '\0';
    // A plain name is matched exactly, as every other service compares it: it
    // is looked up directly (also where the directory may be passed through
    // but not read), never found in another letter case.
    uint32_t room = 0;
    bool plain = strpbrk(name, "*?") == nullptr;
    Listing listing = !plain                                 ? ReadListing(e, name)
                      : AddName(e, &room, name, DT_UNKNOWN) ? Listing::Read
                                                            : Listing::Failed;
    if (listing != Listing::Read) {
        Release(e);
        return listing == Listing::Missing ? KELVANE_INVALID_FIND_HANDLE : KELVANE_FAILED_FIND_HANDLE;
    }
    if (e->count > 1) qsort(e->names, e->count, sizeof(char *), CompareNames);
    bool delivered = Deliver(e, record);
    // A plain name the system cannot look up (access denied, a loop, a name too
    // long) is no missing entry.
    bool failed = plain && delivered && e->undescribed;
    if (!delivered || failed) {
        Release(e);
        return failed ? KELVANE_FAILED_FIND_HANDLE : KELVANE_INVALID_FIND_HANDLE;
    }
    return static_cast<FindHandle>(e);
}

// Whether a handle is an open enumeration, neither of the two that say none started.
bool IsOpen(FindHandle handle) {
    return handle != nullptr && handle != KELVANE_INVALID_FIND_HANDLE && handle != KELVANE_FAILED_FIND_HANDLE;
}

}  // namespace

FindHandle FindFirst(const char *pattern, FindRecord *record) { return Start(pattern, record, false); }

// The entry types come from the listing itself (d_type); only a link, or an
// entry of a file system that gives no type, is looked up.
FindHandle FindFirstNames(const char *pattern, FindRecord *record) { return Start(pattern, record, true); }

// The whole listing was read when it started, so it cannot fail on its way.
int FindNext(FindHandle handle, FindRecord *record) {
    if (!IsOpen(handle) || record == nullptr) return 0;
    return posix::Deliver(static_cast<posix::Enumeration *>(handle), record) ? 1 : 0;
}

void FindClose(FindHandle handle) {
    if (!IsOpen(handle)) return;
    posix::Release(static_cast<posix::Enumeration *>(handle));
}

}  // namespace native
}  // namespace kelvane
