// find.cpp -- the listing of a directory by a wildcard pattern: all its matching names read at start, sorted
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/native.h"
#include "platform/posix/layer.h"
#include "platform/posix/system.h"
#include "text/name_pattern.h"
#include "text/name_rules.h"

namespace kelvane {
namespace posix {
namespace {

const size_t LONGEST_NAME = sizeof(FindRecord::name) - 1;
const uint32_t REPARSE_TAG_SYMLINK = 0xA000000Cu;

// An open listing: the matching names, sorted, and the next one to deliver.
// Each entry of `names` is the entry's d_type in one byte, then its name.
struct Listing {
    char directory[HOST_PATH_SIZE];  // ends in "/"
    size_t directoryLength;
    char **names;
    uint32_t count;
    uint32_t next;
    bool namesOnly;    // records carry the name, the directory and the reparse-point bits only
    bool lookedUp;     // one plain name, looked up rather than read from the directory
    bool undescribed;  // the last record came empty because the system failed to describe its entry
};

// A copy's temporary name (the form layer.h gives). One is left only by a copy that
// was killed; it is never carried along as if it were the user's file.
bool IsCopyTemporary(const char *name) {
    return strncmp(name, TEMPORARY_PREFIX, TEMPORARY_PREFIX_LENGTH) == 0 &&
           strlen(name) == TEMPORARY_PREFIX_LENGTH + TEMPORARY_RANDOM_LENGTH;
}

// Where a name sorts among the dot entries: "." first, ".." next, every other name after them.
int DotsRank(const char *name) { return !IsDotsName(name) ? 2 : name[1] == '\0' ? 0 : 1; }

// "." and ".." first, then by the upper-case forms, then by the bytes.
int CompareNames(const void *left, const void *right) {
    const char *a = *static_cast<char *const *>(left) + 1;
    const char *b = *static_cast<char *const *>(right) + 1;
    int dotA = DotsRank(a);
    int dotB = DotsRank(b);
    if (dotA != dotB) return dotA - dotB;
    for (size_t i = 0;; ++i) {
        unsigned char x = static_cast<unsigned char>(UpperAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(UpperAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
        if (x == '\0') break;
    }
    return strcmp(a, b);
}

bool AddName(Listing *listing, uint32_t *room, const char *name, unsigned char type) {
    if (listing->count == *room) {
        uint32_t larger = *room == 0 ? 16 : *room * 2;
        char **grown = static_cast<char **>(sys::realloc(listing->names, larger * sizeof(char *)));
        if (grown == nullptr) return false;
        listing->names = grown;
        *room = larger;
    }
    size_t length = strlen(name);
    char *copy = static_cast<char *>(sys::malloc(length + 2));
    if (copy == nullptr) return false;
    copy[0] = static_cast<char>(type);
    memcpy(copy + 1, name, length + 1);
    listing->names[listing->count++] = copy;
    return true;
}

void Release(Listing *listing) {
    for (uint32_t i = 0; i < listing->count; ++i) sys::free(listing->names[i]);
    sys::free(listing->names);
    sys::free(listing);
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
bool Deliver(Listing *listing, FindRecord *record) {
    while (listing->next < listing->count) {
        const unsigned char type = static_cast<unsigned char>(listing->names[listing->next][0]);
        const char *name = listing->names[listing->next++] + 1;
        size_t length = strlen(name);
        listing->undescribed = false;
        if (listing->directoryLength + length + 1 > sizeof listing->directory) {
            // Too long a path to look up: empty, with the archive bit alone, or with the
            // type bits the listing gave when only names are asked for.
            memset(record, 0, sizeof *record);
            record->attributes = !listing->namesOnly ? ATTRIBUTE_ARCHIVE
                                 : type == DT_DIR        ? ATTRIBUTE_DIRECTORY
                                 : type == DT_LNK        ? ATTRIBUTE_REPARSE_POINT
                                                         : 0;
            return true;
        }
        if (listing->namesOnly && type != DT_LNK && type != DT_UNKNOWN) {
            // The listing's entry type tells all a names-only record carries.
            memset(record, 0, sizeof *record);
            record->attributes = type == DT_DIR ? ATTRIBUTE_DIRECTORY : 0;
            if (length <= LONGEST_NAME) memcpy(record->name, name, length + 1);
            return true;
        }
        char path[HOST_PATH_SIZE];
        memcpy(path, listing->directory, listing->directoryLength);
        memcpy(path + listing->directoryLength, name, length + 1);
        struct stat own, target;
        memset(record, 0, sizeof *record);
        record->attributes = ATTRIBUTE_ARCHIVE;
        const Place place = Reach(path);
        if (sys::lstat(place.at, place.rest, &own) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                if (listing->lookedUp) continue;  // no such entry
                // Removed since the listing was read: delivered as the listing
                // named it, as a listing that reads its entries at once would,
                // so that the caller meets its absence when it acts on it.
                const uint32_t archive = listing->namesOnly ? 0 : ATTRIBUTE_ARCHIVE;
                record->attributes = type == DT_DIR   ? ATTRIBUTE_DIRECTORY
                                     : type == DT_LNK ? ATTRIBUTE_REPARSE_POINT | archive
                                                      : archive;
                if (length <= LONGEST_NAME) memcpy(record->name, name, length + 1);
                return true;
            }
            listing->undescribed = true;  // there, but the system fails to tell: an entry the caller cannot take
            return true;
        }
        if (listing->namesOnly) {
            // A link, or an entry whose type the listing did not give: its own type, and what a link points to.
            record->attributes = 0;
            target = own;
            if (S_ISLNK(own.st_mode)) {
                record->attributes = ATTRIBUTE_REPARSE_POINT;
                if (sys::stat(place.at, place.rest, &target) != 0 && errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
                    listing->undescribed = true;  // the system fails to tell: an entry the caller cannot take
                    return true;
                }
            }
            if (S_ISDIR(target.st_mode)) record->attributes |= ATTRIBUTE_DIRECTORY;
            if (length <= LONGEST_NAME) memcpy(record->name, name, length + 1);
            return true;
        }
        uint32_t attributes = AttributesOf(path, name, own, &target);
        if (attributes == INVALID_ATTRIBUTES) {
            listing->undescribed = true;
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
enum class Reading { Read, Missing, Failed };

// Reads the names of the directory that match pattern, leaving out the
// temporary files of copies (and "." and ".." at the root).
Reading ReadListing(Listing *listing, const char *pattern) {
    const Place place = Reach(listing->directory);
    DirectoryStream directory = {sys::opendir(place.at, place.rest)};
    if (directory.stream == nullptr) {
        if (errno != ENOENT && errno != ENOTDIR) return Reading::Failed;
        errno = ENOTDIR;  // the directory is missing: a path not found
        return Reading::Missing;
    }
    bool atRoot = strcmp(listing->directory, "/") == 0;
    uint32_t room = 0;
    for (;;) {
        errno = 0;
        struct dirent *entry = sys::readdir(directory.stream);
        if (entry == nullptr) return errno == 0 ? Reading::Read : Reading::Failed;
        const char *name = entry->d_name;
        if ((atRoot && IsDotsName(name)) || IsCopyTemporary(name)) continue;
        if (!MatchesPattern(name, pattern)) continue;
        if (!AddName(listing, &room, name, entry->d_type)) return Reading::Failed;
    }
}

}  // namespace

}  // namespace posix

namespace native {

namespace {

kelvane::FindHandle Start(const char *pattern, kelvane::FindRecord *record, bool namesOnly) {
    using namespace posix;
    if (record == nullptr || pattern == nullptr || pattern[0] == '\0') {
        errno = pattern != nullptr && record != nullptr ? ENOENT : EINVAL;
        return KELVANE_INVALID_FIND_HANDLE;
    }
    char host[HOST_PATH_SIZE];
    size_t length = ToHostPath(pattern, host);
    // Past the system's limit, or no current directory to count from: a directory that may exist.
    if (length == 0) return KELVANE_FAILED_FIND_HANDLE;
    // A path ending in a separator, the root among them, names no entry.
    if (host[length - 1] == '/') {
        errno = ENOENT;
        return KELVANE_INVALID_FIND_HANDLE;
    }
    Listing *listing = static_cast<Listing *>(sys::calloc(1, sizeof(Listing)));
    if (listing == nullptr) return KELVANE_FAILED_FIND_HANDLE;
    listing->namesOnly = namesOnly;
    const char *name = LastComponent(host);
    listing->directoryLength = static_cast<size_t>(name - host);
    memcpy(listing->directory, host, listing->directoryLength);
    listing->directory[listing->directoryLength] = '\0';
    // A plain name is matched exactly, as every other service compares it: it
    // is looked up directly (also where the directory may be passed through
    // but not read), never found in another letter case.
    uint32_t room = 0;
    bool plain = strpbrk(name, "*?") == nullptr;
    listing->lookedUp = plain;
    Reading reading = !plain                                       ? ReadListing(listing, name)
                      : AddName(listing, &room, name, DT_UNKNOWN) ? Reading::Read
                                                                  : Reading::Failed;
    if (reading != Reading::Read) {
        Release(listing);
        return reading == Reading::Missing ? KELVANE_INVALID_FIND_HANDLE : KELVANE_FAILED_FIND_HANDLE;
    }
    if (listing->count > 1) qsort(listing->names, listing->count, sizeof(char *), CompareNames);
    bool delivered = Deliver(listing, record);
    // A plain name the system cannot look up (access denied, a loop, a name too
    // long) is no missing entry.
    bool failed = plain && delivered && listing->undescribed;
    if (!delivered || failed) {
        // Nothing matched: a plain name as its lookup failed, a pattern as no such file.
        if (!delivered && plain)
            TellMissingDirectory(host);
        else if (!delivered)
            errno = ENOENT;
        Release(listing);
        return failed ? KELVANE_FAILED_FIND_HANDLE : KELVANE_INVALID_FIND_HANDLE;
    }
    return static_cast<FindHandle>(listing);
}

// Whether a handle is an open listing, neither of the two that say none started.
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
    return posix::Deliver(static_cast<posix::Listing *>(handle), record) ? 1 : 0;
}

void FindClose(FindHandle handle) {
    if (!IsOpen(handle)) return;
    posix::Release(static_cast<posix::Listing *>(handle));
}

}  // namespace native
}  // namespace kelvane
