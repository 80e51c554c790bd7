// ahead.cpp -- a copy under the Windows contract in steps: planned and named on the calling thread, made on any
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <new>

#include "platform/ahead.h"
#include "platform/native.h"
#include "platform/posix/layer.h"
#include "platform/posix/system.h"

namespace kelvane {
namespace posix {
namespace {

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

// Which temporary a copy may be written to: the worker of a copy made ahead
// takes only an unnamed one, which nothing can see; the calling thread falls
// back to a named one where the file system makes no unnamed files, or asks
// for one at once where an unnamed file could not be linked.
enum class TemporaryForm { Unnamed, UnnamedOrNamed, Named };

// An unnamed temporary is made in `directory` with `mode` (less the umask); a
// named one, beside `target`, with 0600.
bool OpenTemporary(const Place &directory, const char *target, mode_t mode, Temporary *t, TemporaryForm form) {
    if (form != TemporaryForm::Named) {
        t->file.Reset(sys::open_unnamed(directory.at, directory.rest, O_WRONLY | O_CLOEXEC, mode));
        if (t->file.Get() >= 0) return true;
        // No unnamed files here (or a kernel that predates them): a named one.
        if (form == TemporaryForm::Unnamed || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return false;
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

// Set once the kernel has refused to link a file by its descriptor alone
// (AT_EMPTY_PATH without CAP_DAC_READ_SEARCH, before Linux 6.10): from then on
// this process links through /proc at once.
int descriptorLinkRefused = 0;

// Gives the unnamed file open as `fd` the name `path`; fails on an existing
// name (EEXIST). By the descriptor itself, or through /proc/self/fd where the
// kernel refuses that (ENOENT, which the /proc link then tells from a missing
// directory).
bool LinkUnnamed(int fd, const char *path) {
    const Place place = Reach(path);
    const bool refused = __atomic_load_n(&descriptorLinkRefused, __ATOMIC_RELAXED) != 0;
    if (!refused) {
        if (sys::linkat(fd, "", place.at, place.rest, AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT) return false;
    }
    char proc[DESCRIPTOR_PATH_SIZE];
    PutDescriptorPath(fd, proc);
    if (sys::linkat(AT_FDCWD, proc, place.at, place.rest, AT_SYMLINK_FOLLOW) != 0) return false;
    if (!refused) __atomic_store_n(&descriptorLinkRefused, 1, __ATOMIC_RELAXED);
    return true;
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

// Gives the new file the owner and group of the file it replaces, where the
// system lets us: both as root, the group where the user belongs to it. What
// the system refuses is left as it is (the user's own), never failing the copy.
void KeepOwner(int fd, const struct stat &replaced) {
    if (sys::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 && errno == EPERM)
        sys::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
}

}  // namespace
}  // namespace posix

namespace native {

// One copy, in the steps below. Plan resolves the texts to places while the
// calling thread's held directories stand; OpenSource, ReadWord and Make use
// only those places and the copy's own descriptors, so any thread may run
// them while the holds last; LookAtTarget and Name reach the target through
// the calling thread's held directories.
struct Ahead {
    char source[posix::HOST_PATH_SIZE], target[posix::HOST_PATH_SIZE], directory[posix::HOST_PATH_SIZE];
    posix::Place from, into;  // the source, and the target's directory
    bool withWord;            // the copy reports the source's word with `added` set
    uint32_t added;
    bool umaskKnown;
    mode_t umask;
    posix::Descriptor in;
    struct stat original;  // the source's status when it was opened
    bool looked;           // the target was looked at: `replacing` and `taken` tell
    bool replacing;
    struct stat taken;
    uint32_t bits;  // the stored bits and read-only state the copy reports
    bool readOnly;
    mode_t mode;  // the mode the copy was given
    posix::Temporary copy;
};

}  // namespace native

namespace posix {
namespace {

using native::Ahead;

bool Plan(Ahead &a, const char *from, const char *to, bool withWord, uint32_t added) {
    if (ToHostPath(from, a.source) == 0 || ToHostPath(to, a.target) == 0) return false;
    ParentOf(a.target, a.directory);
    a.from = Reach(a.source);
    a.into = Reach(a.directory);
    a.withWord = withWord;
    a.added = added;
    a.umaskKnown = UmaskWhileHeld(&a.umask);
    a.looked = a.replacing = false;
    return true;
}

// O_NONBLOCK keeps a FIFO from blocking the open (it is refused here); a
// regular file's reads do not heed it.
bool OpenSource(Ahead &a) {
    a.in.Reset(sys::open(a.from.at, a.from.rest, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0));
    if (a.in.Get() < 0 || sys::fstat(a.in.Get(), &a.original) != 0) return false;
    if (!S_ISREG(a.original.st_mode)) {
        errno = EACCES;  // a directory, FIFO or device: Windows refuses to copy it
        return false;
    }
    return true;
}

// With fail-if-exists the final link fails on any existing name, the
// source's own among them; an overwrite looks at what it would replace.
bool LookAtTarget(Ahead &a, int failIfExists) {
    a.looked = true;
    a.replacing = !failIfExists && Lstat(a.target, &a.taken) == 0;
    if (!failIfExists && !a.replacing && errno != ENOENT) return false;  // there may be a target that cannot be looked at
    if (!a.replacing) return true;
    // Without an identity the target may be the source itself: not copied, as Windows
    // refuses a file copied onto itself for sharing. A directory or a read-only file
    // is not replaced, as Windows refuses it access.
    struct stat pointed;
    const bool seen = Stat(a.target, &pointed) == 0;
    const bool other = seen ? Compare(pointed, a.original) == Identity::Different : errno == ENOENT || errno == ELOOP;
    if (!other) {
        if (seen) errno = ETXTBSY;  // else the reason it could not be looked at
        return false;
    }
    if (ReportsDirectory(a.target, a.taken) || IsReadOnlyFile(a.taken)) {
        errno = EACCES;
        return false;
    }
    return true;
}

// The copy reports the source's hidden, system and archive bits under its own
// name, and its read-only state (or those of the word asked for).
bool ReadWord(Ahead &a) {
    uint32_t bits = 0;
    const StoredWord stored = ReadStoredBits(a.in.Get(), a.source, &bits);
    if (stored == StoredWord::Unreadable) return false;
    if (stored == StoredWord::None) bits = DefaultStoredBits(false, LastComponent(a.source));
    bool readOnly = IsReadOnlyMode(a.original.st_mode & 0777);
    if (a.withWord) {
        const uint32_t word = (readOnly ? ATTRIBUTE_READONLY : 0) | bits | a.added;
        bits = word & STORED_BITS;
        readOnly = (word & ATTRIBUTE_READONLY) != 0;
    }
    a.bits = bits;
    a.readOnly = readOnly;
    return true;
}

// A regular file the copy replaces keeps its owner, group and permission bits.
bool KeepsTarget(const Ahead &a) { return a.looked && a.replacing && S_ISREG(a.taken.st_mode); }

// The copy's mode: the source's, or that of a file it replaces; the
// read-only state always from the source (or the word asked for).
mode_t ModeOfCopy(const Ahead &a) {
    return ModeWithReadOnly((KeepsTarget(a) ? a.taken.st_mode : a.original.st_mode) & 0777, false, a.readOnly);
}

// Writes the copy into a temporary: data, stored word, mode and times. An
// unnamed file takes its mode at open where the mode lets the owner write
// (the stored word needs that) and the umask leaves it whole.
bool Make(Ahead &a, TemporaryForm form) {
    const mode_t mode = ModeOfCopy(a);
    const bool atOpen = (mode & S_IWUSR) != 0 && a.umaskKnown && (mode & a.umask) == 0;
    if (!OpenTemporary(a.into, a.target, atOpen ? mode : 0600, &a.copy, form)) return false;
    const int out = a.copy.file.Get();
    // The new file holds no stored word yet, so one is written only where it
    // differs from the target name's defaults; where the file system keeps no
    // user attributes the copy goes on without them.
    const uint32_t targetDefaults = DefaultStoredBits(false, LastComponent(a.target));
    const struct timespec times[2] = {{0, UTIME_NOW}, a.original.st_mtim};
    const bool given = atOpen && a.copy.name[0] == '\0';
    a.mode = mode;
    return CopyData(a.in.Get(), out, a.original) &&
           (a.bits == (targetDefaults & STORED_BITS) || StoreBits(out, nullptr, a.bits, targetDefaults) ||
            errno == ENOTSUP) &&
           (given || sys::fchmod(out, mode) == 0) && sys::futimens(out, times) == 0;
}

// Gives the made copy what it keeps of a file it replaces, then its name.
// Where the file system makes unnamed files but cannot link them into a name
// (no hard links), the copy is made again as a named temporary file.
int Name(Ahead &a, int failIfExists) {
    for (bool again = false;; again = true) {
        if (KeepsTarget(a)) {
            KeepOwner(a.copy.file.Get(), a.taken);
            const mode_t mode = ModeOfCopy(a);
            if (mode != a.mode && sys::fchmod(a.copy.file.Get(), mode) != 0) return 0;
            a.mode = mode;
        }
        const bool unnamed = a.copy.name[0] == '\0';
        if (PlaceCopy(&a.copy, a.target, failIfExists != 0)) return 1;
        // Only a failed link of the unnamed file leaves it without a name.
        const bool linkFailed = unnamed && a.copy.name[0] == '\0' && NoHardLinks(errno);
        if (again || !linkFailed || sys::lseek(a.in.Get(), 0, SEEK_SET) < 0) return 0;
        if (!Make(a, TemporaryForm::Named)) {
            if (a.copy.file.Get() < 0) TellMissingDirectory(a.target);
            return 0;
        }
    }
}

// Copies `from` to `to` under the Windows contract on the calling thread: the
// steps of a copy made ahead, with the target looked at before the copy is
// written, so that a refused overwrite copies no data.
int CopyAs(const char *from, const char *to, int failIfExists, bool withWord, uint32_t added) {
    Ahead a;
    if (!Plan(a, from, to, withWord, added)) return 0;
    if (!OpenSource(a)) {
        if (a.in.Get() < 0) TellMissingDirectory(a.source);
        return 0;
    }
    if (!LookAtTarget(a, failIfExists) || !ReadWord(a)) return 0;
    if (!Make(a, TemporaryForm::UnnamedOrNamed)) {
        if (a.copy.file.Get() < 0) TellMissingDirectory(a.target);
        return 0;
    }
    return Name(a, failIfExists);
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

Ahead *PlanAhead(const char *from, const char *to, uint32_t added) {
    void *block = sys::malloc(sizeof(Ahead));
    if (block == nullptr) return nullptr;
    Ahead *ahead = new (block) Ahead;
    if (posix::Plan(*ahead, from, to, true, added)) return ahead;
    DropAhead(ahead);
    return nullptr;
}

// Only into an unnamed temporary: where none can be made, the copy is made
// again in order, which falls back to a named one.
bool MakeAhead(Ahead *ahead) {
    return posix::OpenSource(*ahead) && posix::ReadWord(*ahead) && posix::Make(*ahead, posix::TemporaryForm::Unnamed);
}

// The source's name still leads to the file the worker opened, which has
// changed in nothing since: a write, a change of mode, word or links moves
// its change time.
bool StillAhead(Ahead *ahead) {
    struct stat now;
    if (posix::sys::stat(ahead->from.at, ahead->from.rest, &now) != 0) return false;
    const struct stat &then = ahead->original;
    return now.st_dev == then.st_dev && now.st_ino == then.st_ino && now.st_size == then.st_size &&
           now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == then.st_ctim.tv_sec && now.st_ctim.tv_nsec == then.st_ctim.tv_nsec;
}

int NameAhead(Ahead *ahead, int failIfExists) {
    const int named = posix::LookAtTarget(*ahead, failIfExists) ? posix::Name(*ahead, failIfExists) : 0;
    DropAhead(ahead);
    return named;
}

void DropAhead(Ahead *ahead) {
    posix::KeptErrno kept;
    ahead->~Ahead();
    sys::free(ahead);
}

// Measured on 10,000 files of 4 KiB in 100 directories (ext4 and tmpfs, 15
// cores shared with other work): 2 workers were fastest or level with 4 in
// every run, 8 slower than both; the system time grows with every worker.
uint32_t DefaultCopyJobs() { return 2; }

}  // namespace native
}  // namespace kelvane
