// file_copy.cpp -- FileCopy: the per-file loop, the whole-directory move, the descent and the clean-up
//
// Every call level keeps its working texts, find record and enumeration in a
// block of scratch memory (a Level), so that the stack holds only a few
// pointers per level however deep the tree. RunLevel does the work and simply
// returns at the first failure; CopyLevel around it is the one exit of the
// level, which closes an enumeration left open, releases the block and
// returns the level's result word.
#include "transfer/file_copy.h"

#include <new>

#include <string.h>

#include "kelvane.h"
#include "platform/platform.h"
#include "text/path_text.h"
#include "transfer/wildcard_name.h"

namespace kelvane {
namespace {

const size_t ARGUMENT_LIMIT = KELVANE_PATH_MAX;  // longest source or target accepted
// Every path text of a call: an argument and one more character (a separator or a
// name's first character that makes a child fail its own argument check), and the NUL.
const uint32_t COPY_PATH_SIZE = ARGUMENT_LIMIT + 2;
const uint32_t FLAG_MOVE = FILECOPY_MOVE;
const uint32_t FLAG_OVERWRITE = FILECOPY_OVERWRITE;
const uint32_t FLAG_RECURSE = FILECOPY_RECURSE;

// A mapped name is at most the found name plus the pattern; this holds the
// longest one a find record and an accepted pattern can make, so the mapping
// never needs to be cut. A result longer than a path text fails its file.
const size_t FOUND_NAME_LIMIT = sizeof(FindRecord::name) - 1;
const size_t MAPPED_NAME_SIZE = FOUND_NAME_LIMIT + ARGUMENT_LIMIT + 1;

struct Level {
    char sourceDirectory[COPY_PATH_SIZE];
    char sourcePattern[COPY_PATH_SIZE];
    char targetDirectory[COPY_PATH_SIZE];
    char targetPattern[COPY_PATH_SIZE];
    char targetParent[COPY_PATH_SIZE];
    char sourcePath[COPY_PATH_SIZE];
    char targetPath[COPY_PATH_SIZE];
    char mappedName[MAPPED_NAME_SIZE];
    FindRecord record;
    FindHandle enumeration;
    uint32_t replaceMode;
    int32_t result;
};

// The operation's own top-level target directory as a full path, which the
// descent never enters: a target inside its source would otherwise be copied
// into itself, level after level. Made by the top level when it first meets a
// subdirectory (no child level runs before that), in scratch memory, with room
// for the full path of each subdirectory it is compared with. Full paths are
// longer than the working texts when the current directory is deep.
struct TopTarget {
    char fullPath[PLATFORM_PATH_SIZE];
    char candidate[PLATFORM_PATH_SIZE];
};

int32_t CopyLevel(const char *source, const char *target, uint32_t flags, TopTarget **top);

bool LongerThan(const char *text, size_t limit) {
    for (size_t i = 0; i <= limit; ++i)
        if (text[i] == '\0') return false;
    return true;
}

bool IsDots(const char *name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// Whether the name part of path (after its last separator) is blanks only, so that its being empty is right.
bool NamePartIsBlank(const char *path) {
    const char *separator = LastSeparator(path);
    for (const char *name = separator != nullptr ? separator + 1 : path; *name != '\0'; ++name)
        if (!IsBlank(*name)) return false;
    return true;
}

// Whether a found name can stand in a Windows path as itself: not empty, no
// byte below 32 and none of : \ / < > " | ? *, not ending in a blank or a dot;
// "." and ".." aside. Composed into a path, any other name would be read as a
// drive, another directory or a trimmed name, and reach a file not found.
bool IsRepresentable(const char *name) {
    if (IsDots(name)) return true;
    size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        unsigned char byte = static_cast<unsigned char>(name[length]);
        if (byte < 32 || strchr(":\\/<>\"|?*", byte) != nullptr) return false;
    }
    return length != 0 && name[length - 1] != ' ' && name[length - 1] != '.';
}

// The splitting primitives answer an empty text when they cannot get scratch
// memory. An empty part where the path plainly has one would send the call to
// another directory or widen its pattern, so the level fails instead.
bool SplitDirectory(char *out, const char *path) {
    return GetDirectoryPart(out, path) != 0 || LastSeparator(path) == nullptr;
}

bool SplitName(char *out, const char *path) { return GetNamePart(out, path) != 0 || NamePartIsBlank(path); }

// out = first + second, false when that would not fit in a path text.
bool Compose(char *out, const char *first, const char *second) {
    size_t firstLength = strlen(first);
    size_t secondLength = strlen(second);
    if (firstLength + secondLength >= COPY_PATH_SIZE) return false;
    memcpy(out, first, firstLength);
    memcpy(out + firstLength, second, secondLength + 1);
    return true;
}

// Creates `directory` (one level) when no directory of that name exists. Whether
// it did is not asked: a directory that is still missing fails the first copy into it.
void MakeDirectoryIfMissing(const char *directory) { PathExists(directory, 1, 1); }

// `directory` (a directory part, ending in its separator) without that final separator.
void WithoutFinalSeparator(char *out, const char *directory) {
    size_t length = strlen(directory);
    memcpy(out, directory, length - 1);
    out[length - 1] = '\0';
}

// The full path of a directory, without a final separator (a drive root keeps its own).
bool ResolveDirectory(const char *path, char *out) {
    uint32_t length = PlatformGetFullPath(path[0] != '\0' ? path : ".", out, PLATFORM_PATH_SIZE);
    if (length == 0 || length >= PLATFORM_PATH_SIZE) return false;
    if (length > 1 && out[length - 1] == '\\' && out[length - 2] != ':' && out[length - 2] != '\\')
        out[length - 1] = '\0';
    return true;
}

// Whether an existing entry is a link (a reparse point): its attributes are
// changed through it on the entry it points to, which lies outside the operation.
bool IsLink(uint32_t attributes) {
    return attributes != INVALID_ATTRIBUTES && (attributes & ATTRIBUTE_REPARSE_POINT) != 0;
}

// Moves the whole source directory with one rename. True when it did.
bool MoveWholeDirectory(Level &level) {
    MakeDirectoryIfMissing(level.targetParent);
    uint32_t saved = PlatformGetAttributes(level.sourceDirectory);
    uint32_t existing = PlatformGetAttributes(level.targetDirectory);
    if (saved == INVALID_ATTRIBUTES || (saved & ATTRIBUTE_DIRECTORY) == 0) return false;
    if (existing != INVALID_ATTRIBUTES && (existing & ATTRIBUTE_DIRECTORY) == 0) return false;
    PlatformSetAttributes(level.sourceDirectory, ATTRIBUTE_DIRECTORY);
    if (level.replaceMode != 0 && !IsLink(existing)) PlatformSetAttributes(level.targetDirectory, ATTRIBUTE_DIRECTORY);
    if (PlatformMoveFile(level.sourceDirectory, level.targetDirectory, level.replaceMode) != 0) {
        PlatformSetAttributes(level.targetDirectory, saved);
        return true;
    }
    PlatformSetAttributes(level.sourceDirectory, saved);
    return false;
}

// A move's fallback: copies the file, then deletes the source only when the
// target is now a plain file of the source's size and the source still has
// the size and last-write time it had before the copy. A copy "made" into a
// device or FIFO, or of a source that changed meanwhile, leaves both in place.
bool CopyThenDelete(Level &level, int failIfExists) {
    FileFacts before, copy, after;
    if (PlatformGetFileFacts(level.sourcePath, &before) == 0) return false;
    if (PlatformCopyFile(level.sourcePath, level.targetPath, failIfExists) == 0) return false;
    if (PlatformGetFileFacts(level.targetPath, &copy) == 0 || copy.size != before.size) return false;
    if (PlatformGetFileFacts(level.sourcePath, &after) == 0 || after.size != before.size ||
        after.lastWriteTime != before.lastWriteTime)
        return false;
    PlatformDeleteFile(level.sourcePath);
    return true;
}

// Whether the file loop of a call with these flags needs each file's
// attribute word from its listing. A plain copy does not: the copy is made
// with its source's word, read by the platform as it copies.
bool NeedsWords(uint32_t flags) { return (flags & (FLAG_MOVE | FLAG_OVERWRITE)) != 0; }

// Copies or moves the one file just found. False ends the call.
bool TransferFile(Level &level, uint32_t flags) {
    const char *found = level.record.name;
    if (!Compose(level.sourcePath, level.sourceDirectory, found)) return false;
    MakeWildcardName(level.mappedName, found, level.targetPattern);
    if (!Compose(level.targetPath, level.targetDirectory, level.mappedName)) return false;

    // A plain copy only reads its source, and fails on any existing target
    // name (a directory or a link among them) without changing anything.
    if (!NeedsWords(flags)) return PlatformCopyFileWithAttributes(level.sourcePath, level.targetPath, 1, ATTRIBUTE_ARCHIVE) != 0;

    // The source's word as its listing read it, just now. A source whose
    // attributes cannot be read is not touched: restoring an unread word
    // would write all ones as its attributes.
    uint32_t saved = level.record.attributes;
    if (saved == INVALID_ATTRIBUTES) return false;
    uint32_t existing = PlatformGetAttributes(level.targetPath);
    if (existing != INVALID_ATTRIBUTES && (existing & ATTRIBUTE_DIRECTORY) != 0) return false;

    const bool move = (flags & FLAG_MOVE) != 0;
    const bool overwrite = (flags & FLAG_OVERWRITE) != 0;
    const int failIfExists = overwrite ? 0 : 1;
    // A link at the target name is replaced as an entry; its attributes are never changed through it.
    const bool targetIsLink = IsLink(existing);
    if (!move) {
        // A copy leaves its source as it is and is made with its final word.
        if (!targetIsLink) {
            PlatformSetAttributes(level.targetPath, 0);
            return PlatformCopyFileWithAttributes(level.sourcePath, level.targetPath, 0, ATTRIBUTE_ARCHIVE) != 0;
        }
        if (PlatformCopyFile(level.sourcePath, level.targetPath, 0) == 0) return false;
        if (!IsLink(PlatformGetAttributes(level.targetPath))) PlatformSetAttributes(level.targetPath, saved | ATTRIBUTE_ARCHIVE);
        return true;
    }
    // A move clears its source first: a read-only source could not be
    // deleted after a copy to another volume.
    PlatformSetAttributes(level.sourcePath, 0);
    if (overwrite && !targetIsLink) PlatformSetAttributes(level.targetPath, 0);
    bool done = PlatformMoveFile(level.sourcePath, level.targetPath, level.replaceMode) != 0;
    if (!done) done = CopyThenDelete(level, failIfExists);
    if (!done) {
        PlatformSetAttributes(level.sourcePath, saved);
        return false;
    }
    if (!targetIsLink || !IsLink(PlatformGetAttributes(level.targetPath)))
        PlatformSetAttributes(level.targetPath, saved | ATTRIBUTE_ARCHIVE);
    return true;
}

// Opens the listing of the source directory with `pattern`, with each
// entry's whole attribute word or (`namesOnly`) only its name and directory
// and reparse-point bits; false when nothing can be listed.
bool OpenListing(Level &level, const char *pattern, bool namesOnly) {
    CopyBounded(level.sourcePath, level.sourceDirectory, COPY_PATH_SIZE);
    AppendBounded(level.sourcePath, pattern, COPY_PATH_SIZE);
    level.enumeration = namesOnly ? PlatformFindFirstNames(level.sourcePath, &level.record) : PlatformFindFirst(level.sourcePath, &level.record);
    return level.enumeration != KELVANE_INVALID_FIND_HANDLE;
}

void CloseListing(Level &level) {
    PlatformFindClose(level.enumeration);
    level.enumeration = KELVANE_INVALID_FIND_HANDLE;
}

// child = directory + name + "\" + pattern, within the bounds that make an
// overlong child fail its own argument check.
void ComposeChild(char *child, const char *directory, const char *name, const char *pattern) {
    CopyBounded(child, directory, COPY_PATH_SIZE);
    AppendBounded(child, name, COPY_PATH_SIZE - 1);
    AppendBounded(child, "\\", COPY_PATH_SIZE);
    AppendBounded(child, pattern, COPY_PATH_SIZE);
}

// Makes the top level's TopTarget from its target directory. False when no
// scratch memory can be had or the directory cannot be resolved.
bool MakeTopTarget(const Level &level, TopTarget **top) {
    TopTarget *made = static_cast<TopTarget *>(PlatformAllocScratch(sizeof(TopTarget)));
    if (made == nullptr) return false;
    *top = made;
    return ResolveDirectory(level.targetDirectory, made->fullPath);
}

// Runs FileCopy for every subdirectory. False ends the call.
bool Descend(Level &level, uint32_t flags, TopTarget **top) {
    const bool move = (flags & FLAG_MOVE) != 0;
    if (!OpenListing(level, "*", true)) return true;
    do {
        const char *name = level.record.name;
        if ((level.record.attributes & ATTRIBUTE_DIRECTORY) == 0 || IsDots(name)) continue;
        if (!IsRepresentable(name)) return false;
        // A move never goes through a link: what lies behind it is not the
        // source's to move. The link stays, and so does the directory holding it.
        if (move && (level.record.attributes & ATTRIBUTE_REPARSE_POINT) != 0) continue;

        if (*top == nullptr && !MakeTopTarget(level, top)) return false;
        CopyBounded(level.sourcePath, level.sourceDirectory, COPY_PATH_SIZE);
        AppendBounded(level.sourcePath, name, COPY_PATH_SIZE - 1);
        if (!ResolveDirectory(level.sourcePath, (*top)->candidate)) return false;
        if (PlatformSamePath((*top)->candidate, (*top)->fullPath) != 0) continue;

        ComposeChild(level.sourcePath, level.sourceDirectory, name, level.sourcePattern);
        ComposeChild(level.targetPath, level.targetDirectory, name, level.targetPattern);
        if (CopyLevel(level.sourcePath, level.targetPath, flags, top) == 0) return false;
    } while (PlatformFindNext(level.enumeration, &level.record) != 0);
    CloseListing(level);
    return true;
}

// Removes the source directory when a move has left it empty. Never fails.
void RemoveEmptiedSource(Level &level) {
    uint32_t saved = PlatformGetAttributes(level.sourceDirectory);
    if (saved == INVALID_ATTRIBUTES || (saved & ATTRIBUTE_DIRECTORY) == 0) return;
    bool notEmpty = false;
    if (OpenListing(level, "*", true)) {
        do {
            if (!IsDots(level.record.name)) notEmpty = true;
        } while (!notEmpty && PlatformFindNext(level.enumeration, &level.record) != 0);
        CloseListing(level);
    }
    if (notEmpty) return;
    PlatformSetAttributes(level.sourceDirectory, ATTRIBUTE_DIRECTORY);
    if (PlatformRemoveDirectory(level.sourceDirectory) == 0) PlatformSetAttributes(level.sourceDirectory, saved);
}

// One call level from its argument checks to its end; returns at the first
// failure, leaving level.result 0. Sets level.result to 1 on the two successful ends.
void RunLevel(Level &level, const char *source, const char *target, uint32_t flags, TopTarget **top) {
    if (source == nullptr || target == nullptr) return;
    if (LongerThan(source, ARGUMENT_LIMIT) || LongerThan(target, ARGUMENT_LIMIT)) return;
    if ((flags & FLAG_OVERWRITE) != 0) level.replaceMode = MOVE_REPLACE_EXISTING;

    if (!SplitDirectory(level.sourceDirectory, source) || !SplitName(level.sourcePattern, source)) return;
    if (level.sourcePattern[0] == '\0') CopyBounded(level.sourcePattern, "*", COPY_PATH_SIZE);
    if (!SplitDirectory(level.targetDirectory, target)) return;
    if (level.targetDirectory[0] != '\0') {
        // The target directory without its final separator, then its own directory part.
        WithoutFinalSeparator(level.targetPath, level.targetDirectory);
        if (!SplitDirectory(level.targetParent, level.targetPath)) return;
    }
    if (!SplitName(level.targetPattern, target)) return;

    const bool move = (flags & FLAG_MOVE) != 0;
    const bool recurse = (flags & FLAG_RECURSE) != 0;
    if (move && recurse && strcmp(level.sourcePattern, "*") == 0 && MoveWholeDirectory(level)) {
        level.result = 1;
        return;
    }

    MakeDirectoryIfMissing(level.targetDirectory);
    if (OpenListing(level, level.sourcePattern, !NeedsWords(flags))) {
        do {
            if ((level.record.attributes & ATTRIBUTE_DIRECTORY) != 0) continue;
            if (!IsRepresentable(level.record.name) || !TransferFile(level, flags)) return;
        } while (PlatformFindNext(level.enumeration, &level.record) != 0);
        CloseListing(level);
    }
    if (recurse && !Descend(level, flags, top)) return;
    if (move) RemoveEmptiedSource(level);
    level.result = 1;
}

int32_t CopyLevel(const char *source, const char *target, uint32_t flags, TopTarget **top) {
    void *block = PlatformAllocScratch(sizeof(Level));
    if (block == nullptr) return 0;
    Level *level = new (block) Level();  // value-initialised: every text empty, every number 0
    level->enumeration = KELVANE_INVALID_FIND_HANDLE;
    RunLevel(*level, source, target, flags, top);
    if (level->enumeration != KELVANE_INVALID_FIND_HANDLE) PlatformFindClose(level->enumeration);
    const int32_t result = level->result;
    PlatformFreeScratch(level);
    return result;
}

}  // namespace

int32_t FileCopy(const char *source, const char *target, uint32_t flags) {
    TopTarget *top = nullptr;
    const int32_t result = CopyLevel(source, target, flags, &top);
    PlatformFreeScratch(top);
    return result;
}

}  // namespace kelvane
