// attributes.cpp -- the Windows attribute word over file modes and the user.DOSATTRIB extended attribute
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/native.h"
#include "platform/posix/layer.h"
#include "platform/posix/system.h"
#include "text/name_rules.h"

namespace kelvane {
namespace posix {
namespace {

const char DOS_ATTRIBUTE_NAME[] = "user.DOSATTRIB";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0x" and hexadecimal digits, ended by the end of the value or by a NUL
// (after which a binary block may follow). Anything else holds no bits.
bool ParseStoredWord(const char *value, size_t length, uint32_t *word) {
    if (length < 3 || value[0] != '0' || value[1] != 'x') return false;
    uint64_t parsed = 0;
    size_t i = 2;
    for (; i < length && value[i] != '\0'; ++i) {
        int digit = HexDigit(value[i]);
        if (digit < 0) return false;
        parsed = parsed * 16 + static_cast<uint64_t>(digit);
        if (parsed > 0xFFFFFFFFu) return false;
    }
    if (i == 2) return false;
    *word = static_cast<uint32_t>(parsed);
    return true;
}

}  // namespace

// The "Umask:" line of /proc/self/status, which reading leaves as it is.
mode_t CurrentUmask() {
    mode_t mask = 077;
    Descriptor status(sys::open(AT_FDCWD, "/proc/self/status", O_RDONLY | O_CLOEXEC, 0));
    if (status.Get() < 0) return mask;
    char text[2048];
    ssize_t length = sys::read(status.Get(), text, sizeof text - 1);
    if (length <= 0) return mask;
    text[length] = '\0';
    const char *line = strstr(text, "\nUmask:");
    if (line == nullptr) return mask;
    line += 7;
    while (*line == ' ' || *line == '\t') ++line;
    mode_t parsed = 0;
    int digits = 0;
    for (; *line >= '0' && *line <= '7'; ++line, ++digits) parsed = parsed * 8 + static_cast<mode_t>(*line - '0');
    return digits > 0 ? (parsed & 0777) : mask;
}

uint32_t DefaultStoredBits(bool directory, const char *name) {
    uint32_t bits = directory ? 0 : ATTRIBUTE_ARCHIVE;
    bool dotName = name[0] == '.' && !IsDotsName(name);
    if (dotName) bits |= ATTRIBUTE_HIDDEN;
    return bits;
}

StoredWord ReadStoredBits(int fd, const char *hostPath, uint32_t *bits) {
    char value[64];
    char named[HOST_PATH_SIZE];
    if (fd < 0 && !ReachByName(hostPath, named)) return StoredWord::Unreadable;
    ssize_t length = fd >= 0 ? sys::fgetxattr(fd, DOS_ATTRIBUTE_NAME, value, sizeof value)
                             : sys::getxattr(named, DOS_ATTRIBUTE_NAME, value, sizeof value);
    uint32_t word = 0;
    if (length < 0) {
        // None stored, none possible here, or a value too long to be a word: the defaults stand.
        bool none = errno == ENODATA || errno == ENOTSUP || errno == ERANGE || errno == EPERM;
        return none ? StoredWord::None : StoredWord::Unreadable;
    }
    if (!ParseStoredWord(value, static_cast<size_t>(length), &word)) return StoredWord::None;
    *bits = word & STORED_BITS;
    return StoredWord::Read;
}

bool StoreBits(int fd, const char *hostPath, uint32_t bits, uint32_t defaults) {
    bits &= STORED_BITS;
    char named[HOST_PATH_SIZE];
    if (fd < 0 && !ReachByName(hostPath, named)) return false;
    if (bits == (defaults & STORED_BITS)) {
        int removed = fd >= 0 ? sys::fremovexattr(fd, DOS_ATTRIBUTE_NAME) : sys::removexattr(named, DOS_ATTRIBUTE_NAME);
        // Nothing stored, or no user attributes on this file system: the defaults stand.
        return removed == 0 || errno == ENODATA || errno == ENOTSUP;
    }
    char text[16];
    int length = snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(bits));
    size_t size = static_cast<size_t>(length);
    int stored = fd >= 0 ? sys::fsetxattr(fd, DOS_ATTRIBUTE_NAME, text, size, 0)
                         : sys::setxattr(named, DOS_ATTRIBUTE_NAME, text, size, 0);
    return stored == 0;
}

mode_t ModeWithReadOnly(mode_t mode, bool directory, bool readOnly) {
    if (readOnly) return directory ? mode : mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    if (!IsReadOnlyMode(mode)) return mode;
    return mode | (((mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 1) & ~CurrentUmask());
}

uint32_t AttributesOf(const char *hostPath, const char *name, const struct stat &own, struct stat *target) {
    *target = own;
    uint32_t link = 0;
    if (S_ISLNK(own.st_mode)) {
        link = ATTRIBUTE_REPARSE_POINT;
        if (Stat(hostPath, target) != 0) {
            // A dangling link reports as a plain file.
            bool dangling = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
            return dangling ? DefaultStoredBits(false, name) | link : INVALID_ATTRIBUTES;
        }
    }
    bool directory = S_ISDIR(target->st_mode);
    uint32_t word = directory ? ATTRIBUTE_DIRECTORY : 0;
    if (IsReadOnlyMode(target->st_mode)) word |= ATTRIBUTE_READONLY;
    uint32_t stored = 0;
    StoredWord read = ReadStoredBits(-1, hostPath, &stored);
    if (read == StoredWord::Unreadable) return INVALID_ATTRIBUTES;
    if (read == StoredWord::None) stored = DefaultStoredBits(directory, name);
    return word | stored | link;
}

bool HasStoredBits(const char *hostPath, uint32_t bits, uint32_t defaults) {
    uint32_t stored = 0;
    StoredWord read = ReadStoredBits(-1, hostPath, &stored);
    if (read == StoredWord::Unreadable) return false;
    return (read == StoredWord::Read ? stored : defaults & STORED_BITS) == (bits & STORED_BITS);
}

bool StoreWhileWritable(const char *hostPath, uint32_t bits, uint32_t defaults, mode_t mode) {
    if (StoreBits(-1, hostPath, bits, defaults)) return true;
    if (errno != EACCES || !IsReadOnlyMode(mode)) return false;
    const Place place = Reach(hostPath);
    if (sys::chmod(place.at, place.rest, mode | S_IWUSR) != 0) return false;
    bool stored = StoreBits(-1, hostPath, bits, defaults);
    return sys::chmod(place.at, place.rest, mode) == 0 && stored;
}

}  // namespace posix

namespace native {

uint32_t GetAttributes(const char *path) {
    char host[posix::HOST_PATH_SIZE];
    if (posix::ToHostPath(path, host) == 0) return INVALID_ATTRIBUTES;
    struct stat own, target;
    if (posix::Lstat(host, &own) != 0) {
        posix::TellMissingDirectory(host);
        return INVALID_ATTRIBUTES;
    }
    return posix::AttributesOf(host, posix::LastComponent(host), own, &target);
}

// Read-only sets or gives write permission (never on a directory, where it
// is ignored, though clearing it gives write permission as Wine does);
// hidden, system and archive are stored; every other bit is dropped.
// A symbolic link is acted on itself, never through: Linux keeps no mode and
// no user attributes on a link, so nothing changes, and the result says
// whether the link already reports the bits asked for.
int SetAttributes(const char *path, uint32_t attributes) {
    char host[posix::HOST_PATH_SIZE];
    if (posix::ToHostPath(path, host) == 0) return 0;
    struct stat target;
    const posix::Place place = posix::Reach(host);
    if (sys::lstat(place.at, place.rest, &target) != 0) {
        posix::TellMissingDirectory(host);
        return 0;
    }
    // A word that would have to change through the link is refused access, as on Windows.
    if (S_ISLNK(target.st_mode)) {
        const uint32_t settable = ATTRIBUTE_READONLY | posix::STORED_BITS;
        struct stat pointed;
        uint32_t reported = posix::AttributesOf(host, posix::LastComponent(host), target, &pointed);
        if ((reported & settable) == (attributes & settable)) return 1;
        errno = EACCES;
        return 0;
    }
    bool directory = S_ISDIR(target.st_mode);
    const mode_t before = target.st_mode & 07777;
    const mode_t after = posix::ModeWithReadOnly(before, directory, (attributes & ATTRIBUTE_READONLY) != 0);
    const uint32_t defaults = posix::DefaultStoredBits(directory, posix::LastComponent(host));
    // Only a writer may change user attributes (root aside): the word is
    // stored while the entry is writable, after write bits come and before
    // they go. An entry writable neither before nor after gets its owner's
    // write bit for that moment. A word already stored is not written again.
    bool done = true;
    const bool opens = !posix::IsReadOnlyMode(after) && after != before;
    if (opens) done = sys::chmod(place.at, place.rest, after) == 0;
    if (!posix::HasStoredBits(host, attributes, defaults) &&
        !posix::StoreWhileWritable(host, attributes, defaults, opens ? after : before))
        done = false;
    if (!opens && after != before && sys::chmod(place.at, place.rest, after) != 0) done = false;
    return done ? 1 : 0;
}

}  // namespace native
}  // namespace kelvane
