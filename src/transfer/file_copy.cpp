// file_copy.cpp -- FileCopy: the per-file loop, the whole-directory move, the descent and the clean-up
//
// The flag word is decoded once per call into a CopyMode, which every level
// reads. Every call level keeps its working texts, find record and listing in a
// block of scratch memory (a Level), so that the stack holds only a few
// pointers per level however deep the tree. RunLevel does the work and simply
// returns at the first failure; CopyLevel around it is the one exit of the
// level, which closes a listing left open, releases the block and
// returns the level's result word. What the whole call must remember (the
// identities of its top target directory and of the files it has written)
// is in a CallState that the top call keeps on its stack, with why the call
// stopped (recorded once, where the failure happens) and what a listener has
// heard so far. A call with a listener first runs the same levels in a
// counting mode, which lists and counts but changes nothing, for the totals.
// A copy with files to spare hands the making of its copies to a pool of
// workers: each level reads its listing a little ahead and prepares the files
// it finds there, and at each file's turn asks the pool for that file's copy
// where it would copy it itself, so that every check and name stays on the
// calling thread, in the listing's order.
#include "transfer/file_copy.h"

#include <new>

#include <string.h>

#include "kelvane.h"
#include "platform/platform.h"
#include "text/name_rules.h"
#include "text/path_text.h"
#include "transfer/undo_journal.h"
#include "transfer/wildcard_name.h"

// The small steps that record and report are called from dozens of places:
// kept out of line, they cost a call each instead of a copy each. So are the
// parts of a level that the descent does not pass through, whose locals then
// stay off the stack of every level below.
#define KELVANE_OUT_OF_LINE __attribute__((noinline))

namespace kelvane {
namespace {

// The flag word as every level of a call reads it. Bits other than the six
// FILECOPY_* flags are ignored.
struct CopyMode {
    bool move;
    bool overwrite;  // an existing target file may be replaced: FILECOPY_OVERWRITE or FILECOPY_IF_NEWER
    bool recurse;
    // An existing target file is left as it is and its file counts as handled;
    // this wins over replacing, so a call with it never replaces a file.
    bool skipExisting;
    // An existing target file is replaced only when its source was written later.
    bool ifNewer;
    // Every change is noted as it is made and undone when the call fails.
    bool allOrNothing;
    // Whether the file loop needs each file's attribute word from its listing.
    // A plain copy does not: the copy is made with its source's word, read by
    // the platform as it copies.
    bool needsWords;
    // A move of a whole tree: it starts only from a directory it may move, and
    // a level whose pattern is "*" tries to move its directory with one rename.
    bool movesTree;
    // Overwrite in the platform's terms: PlatformMoveFile's mode and PlatformCopyFile's failIfExists.
    uint32_t moveMode;
    int failIfExists;
    // A pass that only counts what the call would handle: nothing is made, held, moved or removed.
    bool counting;
};

CopyMode ModeOf(uint32_t flags) {
    CopyMode mode = CopyMode();
    mode.move = (flags & FILECOPY_MOVE) != 0;
    mode.recurse = (flags & FILECOPY_RECURSE) != 0;
    mode.skipExisting = (flags & FILECOPY_SKIP_EXISTING) != 0;
    mode.ifNewer = (flags & FILECOPY_IF_NEWER) != 0 && !mode.skipExisting;
    mode.overwrite = ((flags & FILECOPY_OVERWRITE) != 0 || mode.ifNewer) && !mode.skipExisting;
    mode.allOrNothing = (flags & FILECOPY_ALL_OR_NOTHING) != 0;
    mode.needsWords = mode.move || mode.overwrite;
    mode.movesTree = mode.move && mode.recurse;
    // An all-or-nothing call replaces only what it has kept aside, so its writes never take a name that is in use.
    const bool replaces = mode.overwrite && !mode.allOrNothing;
    mode.moveMode = replaces ? MOVE_REPLACE_EXISTING : 0;
    mode.failIfExists = replaces ? 0 : 1;
    return mode;
}

// A mapped name is at most the found name plus the pattern; this holds the
// longest one a find record and an accepted pattern can make, so the mapping
// never needs to be cut. A result longer than a path text fails its file.
const size_t FOUND_NAME_LIMIT = sizeof(FindRecord::name) - 1;
const size_t MAPPED_NAME_SIZE = FOUND_NAME_LIMIT + PATH_TEXT_SIZE;

struct Level {
    char sourceDirectory[PATH_TEXT_SIZE];
    char sourcePattern[PATH_TEXT_SIZE];
    char targetDirectory[PATH_TEXT_SIZE];
    char targetPattern[PATH_TEXT_SIZE];
    char targetParent[PATH_TEXT_SIZE];
    char sourcePath[PATH_TEXT_SIZE];
    char targetPath[PATH_TEXT_SIZE];
    char mappedName[MAPPED_NAME_SIZE];
    FindRecord record;
    FindHandle listing;  // the listing open at this level, else KELVANE_INVALID_FIND_HANDLE
    FileIdentity directory;  // the source directory's identity, when known
    bool knowsDirectory;
    // Identities being compared: here rather than on the stack, which holds a
    // few words per level however deep the tree.
    FileIdentity subdirectory;
    FileIdentity probe[2];
    // The source directory, held open from before the file loop to before its
    // removal: the level's paths reach that directory whatever its name leads to meanwhile.
    void *hold;
    FileIdentity held;
    // Why the listing or the hold just failed, read before the clean-up that follows.
    uint32_t failure;
    int32_t result;
};

// What one call keeps across all its levels.
// - The identity of the top level's target directory, which the descent never
//   enters: a target inside its source would otherwise be copied into itself,
//   level after level. Read by the top level when it first meets a
//   subdirectory, after it made the directory (no child level runs before that).
// - The identities of the files this call has written in overwrite mode, in a
//   growable block of scratch memory: such a file is never replaced again by
//   the same call, so two sources mapped onto one name cannot lose the first.
struct CallState {
    FileIdentity topTarget;
    bool knowsTopTarget;
    FileIdentity *placed;
    size_t placedCount;
    size_t placedCapacity;
    CopyListener listener;
    void *context;
    CopyOutcome *outcome;  // may be null: the cause is kept here either way
    uint32_t cause;
    uint32_t unmade;  // why the target directory last asked for could not be made, else CAUSE_NONE
    UndoJournal journal;  // what an all-or-nothing call changed
    // What was handled so far, and (for a listener) the totals counted first.
    uint64_t filesDone, bytesDone, kibDone;
    uint64_t filesTotal, bytesTotal, kibTotal;
    // The pool that makes a copy's files ahead, opened at the first level with
    // a second file, with the window its levels read their listings ahead
    // into; jobs becomes 1 when neither can be had.
    uint32_t jobs;
    void *copies;
    struct Window *window;
    bool turnPrepared;  // whether the file at its turn was prepared in the pool
};

// How many entries of a listing a level reads ahead of the file at its turn:
// more than the pool takes prepared (two per worker, at most eight workers),
// so that a subdirectory or an odd name among them leaves no worker idle.
const uint32_t WINDOW_ENTRIES = 20;

// A level's listing read ahead, in a ring: the entries after the file at its
// turn, which each come to their turn in order.
struct Window {
    FindRecord entries[WINDOW_ENTRIES];
    bool prepared[WINDOW_ENTRIES];
    uint32_t first, count;  // the entries read and not yet at their turn, oldest at `first`
    uint32_t offered;       // how many of them, from the oldest, the pool was offered
    int end;                // the listing's last read: 1 while it goes on, 0 at its end, -1 failed on its way
    uint32_t failure;       // why it failed, told when that comes to its turn
    char from[PATH_TEXT_SIZE], to[PATH_TEXT_SIZE], mapped[MAPPED_NAME_SIZE];
};

// Tells the listener one step with the counts so far; its answer.
KELVANE_OUT_OF_LINE int32_t Tell(const CallState &call, uint32_t kind, const char *source, const char *target,
                                  uint64_t size, uint64_t kib) {
    CopyStep step;
    step.kind = kind;
    step.source = source;
    step.target = target;
    step.size = size, step.sizeKib = kib;
    step.filesDone = call.filesDone, step.filesTotal = call.filesTotal;
    step.bytesDone = call.bytesDone, step.bytesTotal = call.bytesTotal;
    step.kibDone = call.kibDone, step.kibTotal = call.kibTotal;
    return call.listener(step, call.context);
}

// Records why the call stops: the first cause recorded stands, with the
// paths of its step; a listener hears the failed step (not a cancel: it asked
// for it). False, for `return Stop(...)`.
KELVANE_OUT_OF_LINE bool Stop(CallState &call, uint32_t cause, const char *source, const char *target) {
    if (call.cause != CAUSE_NONE) return false;
    call.cause = cause;
    if (call.outcome != nullptr) {
        CopyBounded(call.outcome->source, source, PATH_TEXT_SIZE);
        CopyBounded(call.outcome->target, target, PATH_TEXT_SIZE);
    }
    if (call.listener != nullptr && cause != CAUSE_CANCELLED) {
        PlatformSetCallError(cause);  // what the host reads during the step
        Tell(call, FILECOPY_STEP_FAILED, source, target, 0, 0);
    }
    return false;
}

// Why the service that just failed failed, one code per cause: "disk full" and
// "exists" each have two spellings on Windows. A service that tells nothing gives a general failure.
KELVANE_OUT_OF_LINE uint32_t SystemCause() {
    const uint32_t cause = PlatformLastSystemError();
    if (cause == CAUSE_NONE) return CAUSE_GEN_FAILURE;
    if (cause == CAUSE_HANDLE_DISK_FULL) return CAUSE_DISK_FULL;
    if (cause == CAUSE_ALREADY_EXISTS) return CAUSE_FILE_EXISTS;
    return cause;
}

KELVANE_OUT_OF_LINE bool StopBySystem(CallState &call, const char *source, const char *target) {
    return Stop(call, SystemCause(), source, target);
}

// Room to note a change before an all-or-nothing call makes it. False, the
// call stopped, when there is none: a change that cannot be undone is not made.
KELVANE_OUT_OF_LINE bool RoomToNote(const CopyMode &mode, CallState &call, const char *first, const char *second) {
    if (!mode.allOrNothing || RoomForChange(call.journal, first, second)) return true;
    return Stop(call, CAUSE_NOT_ENOUGH_MEMORY, first, second != nullptr ? second : "");
}

// Notes a change just made, in an all-or-nothing call.
void Note(const CopyMode &mode, CallState &call, Change change, const char *first, const char *second, uint32_t word) {
    if (mode.allOrNothing) NoteChange(call.journal, change, first, second, word);
}

uint64_t KibOf(uint64_t size) { return (size >> 10) + ((size & 1023) != 0 ? 1 : 0); }

// Tells the listener a step that is done, counted first when it is a file (or
// a tree of `files` files). False when the listener cancels: the call stops
// before its next step.
KELVANE_OUT_OF_LINE bool Heard(CallState &call, uint32_t kind, const char *source, const char *target, uint64_t files,
                               uint64_t size, uint64_t kib) {
    call.filesDone += files;
    call.bytesDone += size;
    call.kibDone += kib;
    if (call.listener == nullptr || Tell(call, kind, source, target, size, kib) == FILECOPY_CONTINUE) return true;
    return Stop(call, CAUSE_CANCELLED, source, target);
}

int32_t CopyLevel(const char *source, const char *target, const CopyMode &mode, CallState &call,
                  const FileIdentity *directory);

bool SameFile(const FileIdentity &first, const FileIdentity &second) {
    return first.volume == second.volume && first.index == second.index;
}

bool IsPlaced(const CallState &call, const FileIdentity &identity) {
    for (size_t i = 0; i < call.placedCount; ++i)
        if (SameFile(call.placed[i], identity)) return true;
    return false;
}

// Room for one more placed identity, made before the file is written, so that
// a call that cannot remember a file does not write it.
bool RoomToPlace(CallState &call) {
    if (call.placedCount < call.placedCapacity) return true;
    const size_t capacity = call.placedCapacity == 0 ? 16 : call.placedCapacity * 2;
    FileIdentity *grown = static_cast<FileIdentity *>(PlatformAllocScratch(capacity * sizeof(FileIdentity)));
    if (grown == nullptr) return false;
    if (call.placedCount != 0) memcpy(grown, call.placed, call.placedCount * sizeof(FileIdentity));
    PlatformFreeScratch(call.placed);
    call.placed = grown;
    call.placedCapacity = capacity;
    return true;
}

// Whether a directory part holds "?" or "*", which no directory's name can:
// what a host's conversion left of a name its code page lacks. The "?" of a
// "\\?\" prefix is no wildcard.
bool HoldsWildcard(const char *directory) {
    if (IsPathSeparator(directory[0]) && IsPathSeparator(directory[1]) && directory[2] == '?' &&
        IsPathSeparator(directory[3]))
        directory += 4;
    return strpbrk(directory, "?*") != nullptr;
}

// Whether a name holds a byte below 32 or one of `forbidden`.
bool HoldsAnyOf(const char *name, const char *forbidden) {
    for (; *name != '\0'; ++name) {
        const unsigned char byte = static_cast<unsigned char>(*name);
        if (byte < 32 || strchr(forbidden, byte) != nullptr) return true;
    }
    return false;
}

// Whether a found name can stand in a Windows path as itself: not empty, no
// byte below 32 and none of : \ / < > " | ? *, not ending in a blank or a dot;
// "." and ".." aside. Composed into a path, any other name would be read as a
// drive, another directory or a trimmed name, and reach a file not found.
bool IsRepresentable(const char *name) {
    if (IsDotsName(name)) return true;
    const size_t length = strlen(name);
    return length != 0 && !HoldsAnyOf(name, ":\\/<>\"|?*") && name[length - 1] != ' ' && name[length - 1] != '.';
}

// Whether a mapped name holds a byte below 32 or one of < > " |, which no
// Windows name holds: such a target is refused on every build, as Windows
// refuses it. (A ":" stays: on Windows it names a stream of the file.)
bool IsNameable(const char *mapped) { return !HoldsAnyOf(mapped, "<>\"|"); }

// out = first + second, false when that would not fit in a path text.
bool Compose(char *out, const char *first, const char *second) {
    size_t firstLength = strlen(first);
    size_t secondLength = strlen(second);
    if (firstLength + secondLength >= PATH_TEXT_SIZE) return false;
    memcpy(out, first, firstLength);
    memcpy(out + firstLength, second, secondLength + 1);
    return true;
}

// Creates `directory` (one level) when no directory of that name exists.
// A directory that is still missing fails the first copy into it, which then
// tells why it could not be made (call.unmade). A listener hears a directory
// made, and an all-or-nothing call notes it, which takes one more look first.
// False when the listener cancels, or the directory cannot be noted.
bool MakeDirectoryIfMissing(const CopyMode &mode, CallState &call, const char *directory) {
    call.unmade = CAUSE_NONE;
    if ((call.listener != nullptr || mode.allOrNothing) && PathExists(directory, 1, 0) != 0) return true;
    if (!RoomToNote(mode, call, directory, nullptr)) return false;
    if (PathExists(directory, 1, 1) == 0) {
        if (directory[0] != '\0') call.unmade = SystemCause();
        return true;
    }
    Note(mode, call, Change::DirectoryMade, directory, nullptr, 0);
    return call.listener == nullptr || Heard(call, FILECOPY_STEP_DIRECTORY_MADE, "", directory, 0, 0, 0);
}

// A write into the target directory failed: the system's cause, or, for a
// directory that is missing because it could not be made (not for want of its
// parent, nor for a file at its name), why it could not be made.
KELVANE_OUT_OF_LINE bool StopAtWrite(CallState &call, const char *source, const char *target) {
    const uint32_t cause = SystemCause();
    const bool unmade = cause == CAUSE_PATH_NOT_FOUND && call.unmade != CAUSE_NONE &&
                        call.unmade != CAUSE_PATH_NOT_FOUND && call.unmade != CAUSE_FILE_EXISTS;
    return Stop(call, unmade ? call.unmade : cause, source, target);
}

// `directory` (a directory part, ending in its separator) without that final separator.
void WithoutFinalSeparator(char *out, const char *directory) {
    size_t length = strlen(directory);
    memcpy(out, directory, length - 1);
    out[length - 1] = '\0';
}

// A directory part as an entry of its parent, in out: without its final
// separator, but a root ("\", "C:\", "\\") keeps it ("C:" alone is the
// drive's current directory); a text not ending in a separator as it is.
void DirectoryAsEntry(char *out, const char *directory) {
    const size_t length = strlen(directory);
    if (length > 1 && IsPathSeparator(directory[length - 1]) && directory[length - 2] != ':' &&
        !IsPathSeparator(directory[length - 2]))
        WithoutFinalSeparator(out, directory);
    else
        CopyBounded(out, directory, PATH_TEXT_SIZE);
}

// The full path of a directory, without a final separator (a drive root keeps its own).
bool ResolveDirectory(const char *path, char *out) {
    uint32_t length = PlatformGetFullPath(path[0] != '\0' ? path : ".", out, PLATFORM_PATH_SIZE);
    if (length == 0 || length >= PLATFORM_PATH_SIZE) return false;
    if (length > 1 && out[length - 1] == '\\' && out[length - 2] != ':' && out[length - 2] != '\\')
        out[length - 1] = '\0';
    return true;
}

// The identity of a directory given as a directory part (empty for the current
// directory, else ending in its separator); `scratch` holds the path asked.
bool GetDirectoryIdentity(const char *directory, char *scratch, FileIdentity *identity) {
    if (directory[0] == '\0') return PlatformGetIdentity(".", identity) != 0;
    DirectoryAsEntry(scratch, directory);
    return PlatformGetIdentity(scratch, identity) != 0;
}

// Whether an existing entry is a link (a reparse point): its attributes are
// changed through it on the entry it points to, which lies outside the operation.
bool IsLink(uint32_t attributes) {
    return attributes != INVALID_ATTRIBUTES && (attributes & ATTRIBUTE_REPARSE_POINT) != 0;
}

const char *SourceEntry(Level &level);

// Moves the whole source directory with one rename. True when it did. The
// existing target's own entry is asked and set by its name without the final
// separator (level.targetPath), which a link at that name would otherwise be
// followed through; a root keeps its separator. A subdirectory is asked by
// its own name too: one that became a link since its parent looked is not moved.
bool MoveWholeDirectory(Level &level, const CopyMode &mode, CallState &call, bool top) {
    if (!MakeDirectoryIfMissing(mode, call, level.targetParent)) return false;
    const size_t named = strlen(level.targetPath);
    const char *entry = named != 0 && level.targetPath[named - 1] != ':' ? level.targetPath : level.targetDirectory;
    uint32_t saved = PlatformGetAttributes(top ? level.sourceDirectory : SourceEntry(level));
    uint32_t existing = PlatformGetAttributes(entry);
    if (saved == INVALID_ATTRIBUTES || (saved & ATTRIBUTE_DIRECTORY) == 0 || (!top && IsLink(saved))) return false;
    if (existing != INVALID_ATTRIBUTES && (existing & ATTRIBUTE_DIRECTORY) == 0) return false;
    if (mode.overwrite && !IsLink(existing) && existing != INVALID_ATTRIBUTES) {
        if (!RoomToNote(mode, call, entry, nullptr)) return false;
        Note(mode, call, Change::WordChanged, entry, nullptr, existing);
    }
    if (!RoomToNote(mode, call, level.sourceDirectory, level.targetDirectory)) return false;
    PlatformSetAttributes(level.sourceDirectory, ATTRIBUTE_DIRECTORY);
    if (mode.overwrite && !IsLink(existing)) PlatformSetAttributes(entry, ATTRIBUTE_DIRECTORY);
    if (PlatformMoveFile(level.sourceDirectory, level.targetDirectory, mode.moveMode) != 0) {
        Note(mode, call, Change::Renamed, level.sourceDirectory, level.targetDirectory, saved);
        PlatformSetAttributes(level.targetDirectory, saved);
        return true;
    }
    PlatformSetAttributes(level.sourceDirectory, saved);
    return false;
}

// Whether a full path names the root of a drive or a share: "X:\", or
// "\\server\share\", either after "\\?\" (a share then as "\\?\UNC\server\share\"),
// the final separator optional.
bool IsRootText(const char *full) {
    const char *at = full;
    bool share = false;
    if (IsPathSeparator(at[0]) && IsPathSeparator(at[1]) && (at[2] == '?' || at[2] == '.') && IsPathSeparator(at[3])) {
        at += 4;
        if ((at[0] == 'U' || at[0] == 'u') && (at[1] == 'N' || at[1] == 'n') && (at[2] == 'C' || at[2] == 'c') &&
            IsPathSeparator(at[3])) {
            at += 4;
            share = true;
        }
    } else if (IsPathSeparator(at[0]) && IsPathSeparator(at[1])) {
        at += 2;
        share = true;
    }
    if (!share)
        return at[0] != '\0' && !IsPathSeparator(at[0]) && at[1] == ':' &&
               (at[2] == '\0' || (IsPathSeparator(at[2]) && at[3] == '\0'));
    for (int part = 0; part < 2; ++part) {
        const char *begin = at;
        while (*at != '\0' && !IsPathSeparator(*at)) ++at;
        if (at == begin) return false;
        if (part == 0 && *at++ == '\0') return false;
    }
    return *at == '\0' || (IsPathSeparator(*at) && at[1] == '\0');
}

// Whether a recursive move may start from this source directory, `full`
// being room for its full path: not when it is the root of a drive, a volume
// or a share (its full path says so; or it is its own parent, as "/" is; or
// its parent lies on another volume, as at a mount point), nor when that
// cannot be told. A source directory that does not exist may: nothing is
// moved, as its listing will say. Keeps the directory's identity for the
// descent. Answers CAUSE_NONE when it may, else why not: a root is refused as
// access denied, as the system refuses to move one.
uint32_t MayMoveTreeFrom(Level &level, char *full) {
    if (!ResolveDirectory(level.sourceDirectory, full)) return SystemCause();
    if (IsRootText(full)) return CAUSE_ACCESS_DENIED;
    if (PlatformGetIdentity(full, &level.directory) == 0) {
        const uint32_t cause = SystemCause();
        return PlatformGetAttributes(full) == INVALID_ATTRIBUTES ? CAUSE_NONE : cause;
    }
    level.knowsDirectory = true;
    const size_t length = strlen(full);
    if (length + 4 > PLATFORM_PATH_SIZE) return CAUSE_FILENAME_EXCED_RANGE;
    const char *up = IsPathSeparator(full[length - 1]) ? ".." : "\\..";
    memcpy(full + length, up, strlen(up) + 1);
    FileIdentity &parent = level.probe[0];
    if (PlatformGetIdentity(full, &parent) == 0) return SystemCause();
    return !SameFile(parent, level.directory) && parent.volume == level.directory.volume ? CAUSE_NONE
                                                                                         : CAUSE_ACCESS_DENIED;
}

bool MayMoveTree(Level &level, CallState &call) {
    char *full = static_cast<char *>(PlatformAllocScratch(PLATFORM_PATH_SIZE));
    if (full == nullptr) return Stop(call, CAUSE_NOT_ENOUGH_MEMORY, level.sourceDirectory, level.targetDirectory);
    const uint32_t cause = MayMoveTreeFrom(level, full);
    PlatformFreeScratch(full);
    return cause == CAUSE_NONE || Stop(call, cause, level.sourceDirectory, level.targetDirectory);
}

// A move's fallback: copies the file, then deletes the source only when the
// target is now a plain file of the source's size and the source still has
// the size and last-write time it had before the copy. A copy "made" into a
// device or FIFO, or of a source that changed meanwhile, leaves both in place.
// A source that cannot be deleted fails the file too: the copy stays.
// A copy that is no plain file of the source's size is reported as not
// supported; a source that changed meanwhile as in use by another process.
bool CopyThenDelete(Level &level, const CopyMode &mode, CallState &call) {
    const char *source = level.sourcePath, *target = level.targetPath;
    FileFacts before, copy, after;
    if (PlatformGetFileFacts(source, &before) == 0) return StopBySystem(call, source, target);
    if (!RoomToNote(mode, call, target, nullptr)) return false;
    if (PlatformCopyFile(source, target, mode.failIfExists) == 0) return StopAtWrite(call, source, target);
    Note(mode, call, Change::FileMade, target, nullptr, 0);
    if (PlatformGetFileFacts(target, &copy) == 0) return StopBySystem(call, source, target);
    if (copy.size != before.size) return Stop(call, CAUSE_NOT_SUPPORTED, source, target);
    if (PlatformGetFileFacts(source, &after) == 0) return StopBySystem(call, source, target);
    if (after.size != before.size || after.lastWriteTime != before.lastWriteTime)
        return Stop(call, CAUSE_SHARING_VIOLATION, source, target);
    if (!RoomToNote(mode, call, source, target)) return false;
    if (PlatformDeleteFile(source) == 0) return StopBySystem(call, source, target);
    Note(mode, call, Change::SourceDeleted, source, target, level.record.attributes);
    return true;
}

// What to do about a target name that exists, decided by who the two files
// are, not by how their paths are spelt.
enum class Meeting {
    Proceed,  // two different files (or, for a move, a second hard link): the usual steps
    Done,     // a move of an entry onto itself, spelt differently: nothing to change
    Refuse,   // a copy onto itself, an unknown identity where the target would be replaced, or a file this call wrote
};

// A refusal stops the call with its cause: a copy onto itself is an invalid
// request; a file this call wrote, or a twin it cannot name apart, a collision.
Meeting MeetExistingTarget(Level &level, CallState &call, const CopyMode &mode, bool targetIsLink) {
    FileIdentity &source = level.probe[0], &target = level.probe[1];
    const char *sourcePath = level.sourcePath, *targetPath = level.targetPath;
    const bool known = PlatformGetIdentity(sourcePath, &source) != 0 && PlatformGetIdentity(targetPath, &target) != 0;
    const uint32_t unknownCause = known ? CAUSE_NONE : SystemCause();
    const Meeting refused = Meeting::Refuse;
    if (known && SameFile(source, target)) {
        if (!mode.move) return Stop(call, CAUSE_INVALID_PARAMETER, sourcePath, targetPath), refused;
        // A link at the target name, or a second hard link, is another entry,
        // which the rename replaces. Otherwise one name is the file's only entry.
        return targetIsLink || source.links != 1 ? Meeting::Proceed : Meeting::Done;
    }
    if (mode.overwrite && !known) return Stop(call, unknownCause, sourcePath, targetPath), refused;
    if (mode.overwrite && IsPlaced(call, target)) return Stop(call, CAUSE_ALREADY_EXISTS, sourcePath, targetPath), refused;
    // Another file at what the platform takes for the source's own name, spelt
    // in other capitals: a twin in a directory that tells letter case apart,
    // which this call cannot name apart from the source.
    if (known && PlatformSamePath(sourcePath, targetPath) != 0)
        return Stop(call, CAUSE_ALREADY_EXISTS, sourcePath, targetPath), refused;
    return Meeting::Proceed;
}

// Remembers the file just written at the target path. One whose identity
// cannot be read is not remembered: met again, its identity is still
// unknown, and an unknown target is never replaced.
void Place(Level &level, CallState &call) {
    if (PlatformGetIdentity(level.targetPath, &call.placed[call.placedCount]) != 0) ++call.placedCount;
}

// Copies a file with its source's word and the archive bit: a copy prepared
// ahead is named by the pool, which makes it again here when it could not.
// Copies made ahead of later files hold room on the target's volume: a copy
// made here that finds the disk full is made once more without them.
int CopyWithWord(const CallState &call, const char *source, const char *target, int failIfExists) {
    if (call.turnPrepared) return PlatformCopyPrepared(call.copies, source, target, failIfExists, ATTRIBUTE_ARCHIVE);
    if (PlatformCopyFileWithAttributes(source, target, failIfExists, ATTRIBUTE_ARCHIVE) != 0) return 1;
    if (call.copies == nullptr || SystemCause() != CAUSE_DISK_FULL) return 0;
    PlatformDropPrepared(call.copies);
    return PlatformCopyFileWithAttributes(source, target, failIfExists, ATTRIBUTE_ARCHIVE);
}

// How the one file just found was handled.
enum class Handled {
    Failed,  // the call stops, its cause recorded
    Copied,
    Moved,
    Skipped,  // nothing to change: a move of an entry onto itself, or an existing target that is kept
};

// Whether an existing target is kept: always with FILECOPY_SKIP_EXISTING; with
// FILECOPY_IF_NEWER unless its source was written later (equal times keep it).
// Kept when a time cannot be read too, with the call stopped: a target whose
// age is unknown is not replaced.
bool KeepsTarget(Level &level, const CopyMode &mode, CallState &call) {
    if (mode.skipExisting) return true;
    if (!mode.ifNewer) return false;
    FileFacts source, target;
    if (PlatformGetFileFacts(level.sourcePath, &source) == 0 || PlatformGetFileFacts(level.targetPath, &target) == 0)
        return !StopBySystem(call, level.sourcePath, level.targetPath);
    return source.lastWriteTime <= target.lastWriteTime;
}

// A plain copy with FILECOPY_SKIP_EXISTING found its target name taken: a
// file there is kept and the file is done; a directory there fails as
// without the flag, and a copy onto itself as it does with FILECOPY_OVERWRITE.
Handled SkipTakenName(Level &level, const CopyMode &mode, CallState &call) {
    const uint32_t existing = PlatformGetAttributes(level.targetPath);
    if (existing == INVALID_ATTRIBUTES || (existing & ATTRIBUTE_DIRECTORY) != 0)
        return Stop(call, CAUSE_FILE_EXISTS, level.sourcePath, level.targetPath), Handled::Failed;
    return MeetExistingTarget(level, call, mode, IsLink(existing)) == Meeting::Refuse ? Handled::Failed
                                                                                        : Handled::Skipped;
}

// Copies or moves the one file just found.
Handled TransferFile(Level &level, const CopyMode &mode, CallState &call) {
    const Handled failed = Handled::Failed;
    const char *found = level.record.name;
    const char *source = level.sourcePath, *target = level.targetPath;
    if (!Compose(level.sourcePath, level.sourceDirectory, found))
        return Stop(call, CAUSE_FILENAME_EXCED_RANGE, level.sourceDirectory, level.targetDirectory), failed;
    MakeWildcardName(level.mappedName, found, level.targetPattern);
    if (!Compose(level.targetPath, level.targetDirectory, level.mappedName))
        return Stop(call, CAUSE_FILENAME_EXCED_RANGE, source, level.targetDirectory), failed;
    if (!IsNameable(level.mappedName)) return Stop(call, CAUSE_INVALID_NAME, source, target), failed;
    const Handled done = mode.move ? Handled::Moved : Handled::Copied;

    // A plain copy only reads its source, and fails on any existing target
    // name (a directory or a link among them) without changing anything.
    if (!mode.needsWords) {
        if (!RoomToNote(mode, call, target, nullptr)) return failed;
        if (CopyWithWord(call, source, target, mode.failIfExists) != 0) {
            Note(mode, call, Change::FileMade, target, nullptr, 0);
            return done;
        }
        if (mode.skipExisting && SystemCause() == CAUSE_FILE_EXISTS) return SkipTakenName(level, mode, call);
        return StopAtWrite(call, source, target), failed;
    }

    // The source's word as its listing read it, just now. A source whose
    // attributes cannot be read is not touched: restoring an unread word
    // would write all ones as its attributes.
    uint32_t saved = level.record.attributes;
    if (saved == INVALID_ATTRIBUTES) return Stop(call, CAUSE_GEN_FAILURE, source, target), failed;
    uint32_t existing = PlatformGetAttributes(target);
    // A directory at the target name exists, and no file replaces it.
    if (existing != INVALID_ATTRIBUTES && (existing & ATTRIBUTE_DIRECTORY) != 0)
        return Stop(call, mode.overwrite ? CAUSE_DIRECTORY_NOT_SUPPORTED : CAUSE_FILE_EXISTS, source, target), failed;

    // A link at the target name is replaced as an entry; its attributes are never changed through it.
    const bool targetIsLink = IsLink(existing);
    if (existing != INVALID_ATTRIBUTES) {
        const Meeting meeting = MeetExistingTarget(level, call, mode, targetIsLink);
        if (meeting == Meeting::Refuse) return failed;
        if (meeting == Meeting::Done) return Handled::Skipped;
        if (KeepsTarget(level, mode, call)) return call.cause == CAUSE_NONE ? Handled::Skipped : failed;
    }
    // Room to remember what this file becomes, before anything changes.
    if (mode.overwrite && !RoomToPlace(call)) return Stop(call, CAUSE_NOT_ENOUGH_MEMORY, source, target), failed;
    // An all-or-nothing call keeps the target it replaces aside, whole, until it ends;
    // it changes nothing of a target it has not kept aside, and writes only onto a free name.
    const bool setAside = mode.allOrNothing && mode.overwrite && existing != INVALID_ATTRIBUTES;
    if (setAside) {
        const uint32_t cause = SetAside(call.journal, target, existing);
        if (cause != CAUSE_NONE) return Stop(call, cause, source, target), failed;
    }
    if (!mode.move) {
        // A copy (here always one that overwrites) leaves its source as it is and is made with its final word.
        if (!RoomToNote(mode, call, target, nullptr)) return failed;
        if (!targetIsLink) {
            if (!mode.allOrNothing) PlatformSetAttributes(target, 0);
            if (CopyWithWord(call, source, target, mode.failIfExists) == 0)
                return StopAtWrite(call, source, target), failed;
        } else {
            if (PlatformCopyFile(source, target, mode.failIfExists) == 0) return StopAtWrite(call, source, target), failed;
            if (!IsLink(PlatformGetAttributes(target))) PlatformSetAttributes(target, saved | ATTRIBUTE_ARCHIVE);
        }
        Note(mode, call, Change::FileMade, target, nullptr, 0);
        Place(level, call);
        return done;
    }
    // A move clears its source first: a read-only source could not be
    // deleted after a copy to another volume.
    if (!RoomToNote(mode, call, source, target)) return failed;
    PlatformSetAttributes(source, 0);
    if (mode.overwrite && !targetIsLink && !mode.allOrNothing) PlatformSetAttributes(target, 0);
    bool moved = PlatformMoveFile(source, target, mode.moveMode) != 0;
    if (moved) Note(mode, call, Change::Renamed, source, target, saved);
    if (!moved) moved = CopyThenDelete(level, mode, call);
    if (!moved) {
        PlatformSetAttributes(source, saved);
        return failed;
    }
    if (!targetIsLink || !IsLink(PlatformGetAttributes(target)))
        PlatformSetAttributes(target, saved | ATTRIBUTE_ARCHIVE);
    if (mode.overwrite) Place(level, call);
    return done;
}

// How a listing started.
enum class ListingStart {
    Opened,  // the first entry is in level.record
    Nothing, // no match, or no such directory
    Failed,  // the directory cannot be read
};

// Opens the listing of the source directory with `pattern`, with each
// entry's whole attribute word or (`namesOnly`) only its name and directory
// and reparse-point bits.
ListingStart OpenListing(Level &level, const char *pattern, bool namesOnly) {
    CopyBounded(level.sourcePath, level.sourceDirectory, PATH_TEXT_SIZE);
    AppendBounded(level.sourcePath, pattern, PATH_TEXT_SIZE);
    FindHandle handle = namesOnly ? PlatformFindFirstNames(level.sourcePath, &level.record) : PlatformFindFirst(level.sourcePath, &level.record);
    if (handle == KELVANE_FAILED_FIND_HANDLE) {
        level.failure = SystemCause();
        return ListingStart::Failed;  // nothing to close
    }
    level.listing = handle;
    return handle == KELVANE_INVALID_FIND_HANDLE ? ListingStart::Nothing : ListingStart::Opened;
}

void CloseListing(Level &level) {
    PlatformFindClose(level.listing);
    level.listing = KELVANE_INVALID_FIND_HANDLE;
}

// The next entry of the open listing into `record`: 1; 0 at its end and -1
// when it failed on its way (why in level.failure), both with the listing closed.
int NextEntry(Level &level, FindRecord *record) {
    const int next = PlatformFindNext(level.listing, record);
    if (next < 0) level.failure = SystemCause();
    if (next <= 0) CloseListing(level);
    return next;
}

int NextEntry(Level &level) { return NextEntry(level, &level.record); }

// child = directory + name + "\" + pattern, within the bounds that make an
// overlong child fail its own argument check.
void ComposeChild(char *child, const char *directory, const char *name, const char *pattern) {
    CopyBounded(child, directory, PATH_TEXT_SIZE);
    AppendBounded(child, name, PATH_TEXT_SIZE - 1);
    AppendBounded(child, "\\", PATH_TEXT_SIZE);
    AppendBounded(child, pattern, PATH_TEXT_SIZE);
}

bool StopAtListing(Level &level, CallState &call) {
    return Stop(call, level.failure, level.sourceDirectory, level.targetDirectory);
}

// The entry just listed, its path in level.sourcePath, cannot stand in a path
// as itself. An empty name is an entry the layer could not describe: its cause is the layer's.
bool StopAtName(Level &level, CallState &call) {
    const uint32_t cause = level.record.name[0] == '\0' ? SystemCause() : CAUSE_INVALID_NAME;
    Compose(level.sourcePath, level.sourceDirectory, level.record.name);
    return Stop(call, cause, level.sourcePath, level.targetDirectory);
}

// Runs FileCopy for every subdirectory. False ends the call.
bool Descend(Level &level, const CopyMode &mode, CallState &call) {
    const ListingStart start = OpenListing(level, "*", true);
    if (start == ListingStart::Failed) return StopAtListing(level, call);
    if (start == ListingStart::Nothing) return true;
    int next;
    do {
        const char *name = level.record.name;
        if ((level.record.attributes & ATTRIBUTE_DIRECTORY) == 0 || IsDotsName(name)) continue;
        if (!IsRepresentable(name)) return StopAtName(level, call);
        // A move never goes through a link: what lies behind it is not the
        // source's to move. The link stays, and so does the directory holding it.
        if (mode.move && (level.record.attributes & ATTRIBUTE_REPARSE_POINT) != 0) continue;

        if (!call.knowsTopTarget) {
            if (!GetDirectoryIdentity(level.targetDirectory, level.targetPath, &call.topTarget)) {
                // A count runs before the target directory is made: none is there to be passed over.
                if (!mode.counting) return StopBySystem(call, level.sourceDirectory, level.targetDirectory);
                call.topTarget = FileIdentity();
            }
            call.knowsTopTarget = true;
        }
        CopyBounded(level.sourcePath, level.sourceDirectory, PATH_TEXT_SIZE);
        AppendBounded(level.sourcePath, name, PATH_TEXT_SIZE - 1);
        FileIdentity &subdirectory = level.subdirectory;
        if (PlatformGetIdentity(level.sourcePath, &subdirectory) == 0)
            return StopBySystem(call, level.sourcePath, level.targetDirectory);
        if (SameFile(subdirectory, call.topTarget)) continue;
        if (mode.move) {
            // A file system mounted below the source is not the source's to move.
            if (!level.knowsDirectory) return Stop(call, CAUSE_GEN_FAILURE, level.sourceDirectory, level.targetDirectory);
            if (subdirectory.volume != level.directory.volume) continue;
            // Read again just before the descent: a directory swapped for a link since the listing is passed over.
            const uint32_t now = PlatformGetAttributes(level.sourcePath);
            if (now == INVALID_ATTRIBUTES || (now & ATTRIBUTE_DIRECTORY) == 0 || IsLink(now)) continue;
        }

        ComposeChild(level.sourcePath, level.sourceDirectory, name, level.sourcePattern);
        ComposeChild(level.targetPath, level.targetDirectory, name, level.targetPattern);
        if (CopyLevel(level.sourcePath, level.targetPath, mode, call, &subdirectory) == 0) return false;
    } while ((next = NextEntry(level)) > 0);
    return next == 0 || StopAtListing(level, call);
}

// Whether the level's source directory is known to be another directory
// than its target directory: a move onto itself leaves its directory in place.
bool TargetIsElsewhere(Level &level) {
    if (!level.knowsDirectory && !GetDirectoryIdentity(level.sourceDirectory, level.sourcePath, &level.directory)) return false;
    level.knowsDirectory = true;
    FileIdentity &target = level.probe[0];
    return GetDirectoryIdentity(level.targetDirectory, level.targetPath, &target) && !SameFile(target, level.directory);
}

// The source directory as an entry of its parent: its text without the final
// separator (a root, or the current directory, as it is), in level.sourcePath.
const char *SourceEntry(Level &level) {
    const char *directory = level.sourceDirectory[0] != '\0' ? level.sourceDirectory : ".";
    DirectoryAsEntry(level.sourcePath, directory);
    return level.sourcePath;
}

void ReleaseSource(Level &level) {
    PlatformReleaseDirectory(level.hold);
    level.hold = nullptr;
}

// How the level goes on after it tried to hold its source directory.
enum class Holding {
    Held,      // the level works in the directory it holds
    ByPath,    // there is no such directory: the level goes on by its paths, and finds nothing to list
    PassOver,  // a move's subdirectory that is now a link, gone, or another directory: left as it is
    Failed,    // a directory that cannot be held
};

// Holds the source directory. The top level, and every level of a copy,
// follow a link to it, as their listings would. A move's subdirectory is
// held only as the directory its parent saw: a link put at its name since
// is refused, and another directory there (told by its identity) is let go.
Holding HoldSource(Level &level, bool move, bool top) {
    const bool strict = move && !top;
    const char *directory = level.sourceDirectory[0] != '\0' ? level.sourceDirectory : ".";
    level.hold = PlatformHoldDirectory(directory, strict ? 0 : 1, &level.held);
    if (level.hold != nullptr) {
        if (!strict || SameFile(level.held, level.directory)) return Holding::Held;
        ReleaseSource(level);
        return Holding::PassOver;
    }
    level.failure = SystemCause();
    const uint32_t now = PlatformGetAttributes(SourceEntry(level));
    const bool missing = now == INVALID_ATTRIBUTES || (now & ATTRIBUTE_DIRECTORY) == 0;
    if (strict) return missing || IsLink(now) ? Holding::PassOver : Holding::Failed;
    return missing ? Holding::ByPath : Holding::Failed;
}

// Removes the source directory when a move has left it empty. Never fails; a
// listing that cannot be read, at its start or on its way, counts as not
// empty, and a directory that may be its own target stays. The directory is
// asked and prepared while it is held, then let go and removed by its name
// (a link put there meanwhile is removed as a link, never followed), and
// restored by that name when it stays.
// A listener hears the directory removed; false when it cancels then.
bool RemoveEmptiedSource(Level &level, const CopyMode &mode, CallState &call) {
    uint32_t saved = PlatformGetAttributes(level.sourceDirectory);
    if (saved == INVALID_ATTRIBUTES || (saved & ATTRIBUTE_DIRECTORY) == 0) return true;
    const ListingStart start = OpenListing(level, "*", true);
    if (start == ListingStart::Failed) return true;
    if (start == ListingStart::Opened) {
        int next = 1;
        while (next > 0 && IsDotsName(level.record.name)) next = NextEntry(level);
        if (next != 0) return true;  // an entry (its listing closed with the level) or a failed listing
    }
    if (!TargetIsElsewhere(level)) return true;
    // A link put at the directory's name meanwhile is no directory of this tree: both stay.
    if (IsLink(PlatformGetAttributes(SourceEntry(level)))) return true;
    // The directory's text is one separator longer than its entry: room for either.
    if (!RoomToNote(mode, call, level.sourceDirectory, nullptr)) return false;
    PlatformSetAttributes(level.sourceDirectory, ATTRIBUTE_DIRECTORY);
    ReleaseSource(level);
    const char *entry = SourceEntry(level);
    if (PlatformRemoveDirectory(entry) != 0) {
        Note(mode, call, Change::DirectoryRemoved, entry, nullptr, saved);
        return Heard(call, FILECOPY_STEP_DIRECTORY_REMOVED, entry, "", 0, 0, 0);
    }
    PlatformSetAttributes(entry, saved);
    return true;
}

// The mode of the pass that counts a call's files first, for its listener:
// every file's size is read from its listing.
CopyMode CountingMode(const CopyMode &mode) {
    CopyMode counting = mode;
    counting.counting = true;
    counting.needsWords = true;
    return counting;
}

// What a whole-directory move is about to take along, counted as the totals
// are: `tally` receives the files, bytes and KiB below this level.
void CountBelow(Level &level, const char *source, const char *target, const CopyMode &mode, CallState &tally) {
    CopyLevel(source, target, CountingMode(mode), tally, level.knowsDirectory ? &level.directory : nullptr);
    PlatformFreeScratch(tally.placed);
    tally.placed = nullptr;
}

// Moves the whole source directory with one rename when it can; true when it
// did, and the listener heard it (a tree of the files it took along). A
// listener that cancels, or a failure, leaves call.cause set.
KELVANE_OUT_OF_LINE bool MovedWhole(Level &level, const char *source, const char *target, const CopyMode &mode,
                                    CallState &call, bool top) {
    CallState tally = CallState();
    if (call.listener != nullptr) {
        if (top) {
            tally.filesDone = call.filesTotal, tally.bytesDone = call.bytesTotal, tally.kibDone = call.kibTotal;
        } else {
            CountBelow(level, source, target, mode, tally);
        }
    }
    if (!MoveWholeDirectory(level, mode, call, top)) return false;
    return Heard(call, FILECOPY_STEP_MOVED, level.sourceDirectory, level.targetDirectory, tally.filesDone,
                 tally.bytesDone, tally.kibDone);
}

// Opens the call's pool with the window its levels read ahead into. False,
// with jobs 1 so that no level asks again, when either cannot be had.
KELVANE_OUT_OF_LINE bool OpenPool(CallState &call) {
    void *block = PlatformAllocScratch(sizeof(Window));
    if (block != nullptr) call.copies = PlatformOpenCopies(call.jobs);
    if (call.copies == nullptr) {
        PlatformFreeScratch(block);
        call.jobs = 1;
        return false;
    }
    call.window = new (block) Window();
    call.window->end = 1;  // empty, before the entries after the file at its turn
    return true;
}

// Empties the window for a level's listing just opened.
void RestartWindow(Window &window) {
    window.first = window.count = window.offered = 0;
    window.end = 1;
}

// Reads the level's listing ahead until the window is full or the listing ends.
void FillWindow(Level &level, Window &window) {
    while (window.end > 0 && window.count < WINDOW_ENTRIES) {
        const uint32_t slot = (window.first + window.count) % WINDOW_ENTRIES;
        window.end = NextEntry(level, &window.entries[slot]);
        if (window.end < 0) window.failure = level.failure;
        if (window.end <= 0) break;
        window.prepared[slot] = false;
        ++window.count;
    }
}

// Whether an entry read ahead is a file that its turn copies, and its paths,
// composed as TransferFile composes them, in window.from and window.to.
// Anything else is left to its turn.
bool CopyTexts(const Level &level, const FindRecord &entry, Window &window) {
    if ((entry.attributes & ATTRIBUTE_DIRECTORY) != 0 || !IsRepresentable(entry.name)) return false;
    if (!Compose(window.from, level.sourceDirectory, entry.name)) return false;
    MakeWildcardName(window.mapped, entry.name, level.targetPattern);
    return Compose(window.to, level.targetDirectory, window.mapped) && IsNameable(window.mapped);
}

// Offers the files read ahead to the pool, in order, until it takes no more;
// one it did not take is offered again before the next turn.
void OfferWindow(const Level &level, CallState &call) {
    Window &window = *call.window;
    for (; window.offered < window.count; ++window.offered) {
        const uint32_t slot = (window.first + window.offered) % WINDOW_ENTRIES;
        if (!CopyTexts(level, window.entries[slot], window)) continue;
        if (PlatformPrepareCopy(call.copies, window.from, window.to, ATTRIBUTE_ARCHIVE) == 0) return;
        window.prepared[slot] = true;
    }
}

// Before a copy's file at its turn: reads the listing ahead and prepares what
// it finds, opening the pool at the call's first level with a second file.
// Only where the target directory is another directory than the source
// (`elsewhere`, asked once per level: -1 not yet): what a level writes into
// its own directory may change what its listing shows next.
void LookAhead(Level &level, CallState &call, int filesSeen, int &elsewhere) {
    if (call.window == nullptr && (filesSeen < 2 || call.jobs == 1)) return;
    if (elsewhere < 0) elsewhere = TargetIsElsewhere(level) ? 1 : 0;
    if (elsewhere == 0 || (call.window == nullptr && !OpenPool(call))) return;
    FillWindow(level, *call.window);
    OfferWindow(level, call);
}

// The next entry to come to its turn into level.record: from the window while
// it holds one (a listing that ended or failed there ends or fails now), else
// from the listing; as NextEntry answers.
int NextTurn(Level &level, CallState &call) {
    Window *window = call.window;
    call.turnPrepared = false;
    if (window == nullptr || (window->count == 0 && window->end > 0)) return NextEntry(level);
    if (window->count == 0) {
        if (window->end < 0) level.failure = window->failure;
        return window->end;
    }
    level.record = window->entries[window->first];
    call.turnPrepared = window->prepared[window->first];
    window->first = (window->first + 1) % WINDOW_ENTRIES;
    --window->count;
    if (window->offered > 0) --window->offered;
    return 1;
}

// Lists the level's matching files and hands each to TransferFile; a count
// only counts them. False ends the call.
bool HandleListedFiles(Level &level, const CopyMode &mode, CallState &call) {
    const bool namesOnly = !mode.needsWords && call.listener == nullptr;
    const ListingStart files = OpenListing(level, level.sourcePattern, namesOnly);
    if (files == ListingStart::Failed) return StopAtListing(level, call);
    if (files == ListingStart::Nothing) return true;
    // Only a copy's files are made ahead: a move deletes each source only after its own copy is named and checked.
    const bool ahead = !mode.move && !mode.counting;
    int filesSeen = 0, elsewhere = -1;
    if (call.window != nullptr) RestartWindow(*call.window);
    call.turnPrepared = false;
    int next;
    do {
        const FindRecord &record = level.record;
        if ((record.attributes & ATTRIBUTE_DIRECTORY) != 0) continue;
        if (!IsRepresentable(record.name)) return StopAtName(level, call);
        const uint64_t size = (static_cast<uint64_t>(record.sizeHigh) << 32) | record.sizeLow;
        if (mode.counting) {
            Heard(call, FILECOPY_STEP_COPIED, "", "", 1, size, KibOf(size));
            continue;
        }
        if (ahead) LookAhead(level, call, ++filesSeen, elsewhere);
        const Handled handled = TransferFile(level, mode, call);
        if (handled == Handled::Failed) return false;
        const uint32_t kind = handled == Handled::Moved     ? FILECOPY_STEP_MOVED
                              : handled == Handled::Skipped ? FILECOPY_STEP_SKIPPED
                                                            : FILECOPY_STEP_COPIED;
        if (!Heard(call, kind, level.sourcePath, level.targetPath, 1, size, KibOf(size))) return false;
    } while ((next = NextTurn(level, call)) > 0);
    return next == 0 || StopAtListing(level, call);
}

// HandleListedFiles, then discards whatever it prepared and did not ask for
// (a call that stops leaves some): nothing prepared outlives the level's held directories.
KELVANE_OUT_OF_LINE bool HandleFiles(Level &level, const CopyMode &mode, CallState &call) {
    const bool handled = HandleListedFiles(level, mode, call);
    if (call.copies != nullptr) PlatformDropPrepared(call.copies);
    call.turnPrepared = false;
    return handled;
}

// One call level from its argument checks to its end; returns at the first
// failure, leaving level.result 0 and the cause recorded. Sets level.result
// to 1 on the two successful ends.
void RunLevel(Level &level, const char *source, const char *target, const CopyMode &mode, CallState &call, bool top) {
    if (source == nullptr || target == nullptr) {
        Stop(call, CAUSE_INVALID_PARAMETER, source != nullptr ? source : "", target != nullptr ? target : "");
        return;
    }
    if (LongerThanUnits(source, KELVANE_PATH_MAX) || LongerThanUnits(target, KELVANE_PATH_MAX)) {
        Stop(call, CAUSE_FILENAME_EXCED_RANGE, source, target);
        return;
    }

    // A part that cannot be split for want of scratch memory fails the level:
    // taken as empty, it would send the call to another directory or widen its pattern.
    bool split = SplitPath(level.sourceDirectory, source, PathPart::Directory) &&
                 SplitPath(level.sourcePattern, source, PathPart::Name);
    if (split && level.sourcePattern[0] == '\0') CopyBounded(level.sourcePattern, "*", PATH_TEXT_SIZE);
    split = split && SplitPath(level.targetDirectory, target, PathPart::Directory);
    if (split && level.targetDirectory[0] != '\0') {
        // The target directory without its final separator, then its own directory part.
        WithoutFinalSeparator(level.targetPath, level.targetDirectory);
        split = SplitPath(level.targetParent, level.targetPath, PathPart::Directory);
    }
    split = split && SplitPath(level.targetPattern, target, PathPart::Name);
    if (!split) {
        Stop(call, CAUSE_NOT_ENOUGH_MEMORY, source, target);
        return;
    }
    // "?" or "*" in a directory part: no directory's name holds them.
    if (HoldsWildcard(level.sourceDirectory) || HoldsWildcard(level.targetDirectory)) {
        Stop(call, CAUSE_INVALID_NAME, source, target);
        return;
    }

    if (top && mode.movesTree && !MayMoveTree(level, call)) return;
    if (mode.movesTree && !mode.counting && strcmp(level.sourcePattern, "*") == 0) {
        if (MovedWhole(level, source, target, mode, call, top)) {
            level.result = 1;
            return;
        }
        if (call.cause != CAUSE_NONE) return;
    }

    // A count holds as the real run does, so that it reaches what the real run reaches.
    const Holding holding = HoldSource(level, mode.move, top);
    if (holding == Holding::Failed) {
        Stop(call, level.failure, level.sourceDirectory, level.targetDirectory);
        return;
    }
    if (holding == Holding::PassOver) {
        level.result = 1;
        return;
    }

    if (!mode.counting && !MakeDirectoryIfMissing(mode, call, level.targetDirectory)) return;
    if (!HandleFiles(level, mode, call)) return;
    if (mode.recurse && !Descend(level, mode, call)) return;
    if (mode.move && !mode.counting && !RemoveEmptiedSource(level, mode, call)) return;
    level.result = 1;
}

// `directory` is the source directory's identity as its parent level read it; null at the top.
int32_t CopyLevel(const char *source, const char *target, const CopyMode &mode, CallState &call,
                  const FileIdentity *directory) {
    void *block = PlatformAllocScratch(sizeof(Level));
    if (block == nullptr) {
        Stop(call, CAUSE_NOT_ENOUGH_MEMORY, source != nullptr ? source : "", target != nullptr ? target : "");
        return 0;
    }
    Level *level = new (block) Level();  // value-initialised: every text empty, every number 0
    level->listing = KELVANE_INVALID_FIND_HANDLE;
    if (directory != nullptr) {
        level->directory = *directory;
        level->knowsDirectory = true;
    }
    RunLevel(*level, source, target, mode, call, directory == nullptr);
    if (level->listing != KELVANE_INVALID_FIND_HANDLE) PlatformFindClose(level->listing);
    ReleaseSource(*level);
    const int32_t result = level->result;
    PlatformFreeScratch(level);
    return result;
}

// Counts what the call would handle, then tells the listener the totals
// before the first change. False when the listener cancels.
bool HeardTotals(const char *source, const char *target, const CopyMode &mode, CallState &call) {
    CallState tally = CallState();
    CopyLevel(source, target, CountingMode(mode), tally, nullptr);
    PlatformFreeScratch(tally.placed);
    call.filesTotal = tally.filesDone, call.bytesTotal = tally.bytesDone, call.kibTotal = tally.kibDone;
    return Heard(call, FILECOPY_STEP_TOTALS, source != nullptr ? source : "", target != nullptr ? target : "", 0, 0, 0);
}

}  // namespace

int32_t FileCopyPathTexts(const char *source, const char *target, uint32_t flags, CopyListener listener, void *context,
                          CopyOutcome *outcome, uint32_t jobs) {
    const CopyMode mode = ModeOf(flags);
    CallState call = CallState();
    call.jobs = jobs;
    call.listener = listener;
    call.context = context;
    call.outcome = outcome;
    if (outcome != nullptr) outcome->source[0] = outcome->target[0] = '\0';
    int32_t result = listener == nullptr || HeardTotals(source, target, mode, call) ? 1 : 0;
    if (result != 0) result = CopyLevel(source, target, mode, call, nullptr);
    if (call.copies != nullptr) PlatformCloseCopies(call.copies);  // no worker runs past this
    PlatformFreeScratch(call.window);
    // Every level has let its directory go: the changes are undone, or kept, by their paths.
    if (mode.allOrNothing && result != 0) KeepChanges(call.journal);
    if (mode.allOrNothing && result == 0) UndoChanges(call.journal);
    PlatformFreeScratch(call.placed);
    // Every 0 has a cause; a 1 has none.
    if (result == 0 && call.cause == CAUSE_NONE) call.cause = CAUSE_GEN_FAILURE;
    if (outcome != nullptr) outcome->cause = result != 0 ? CAUSE_NONE : call.cause;
    return result;
}

}  // namespace kelvane
