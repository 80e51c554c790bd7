// undo_journal.cpp -- the notes of an all-or-nothing FileCopy, undone newest first or kept
#include "transfer/undo_journal.h"

#include <string.h>

#include "platform/platform.h"
#include "text/name_rules.h"
#include "text/path_text.h"
#include "transfer/file_copy.h"

namespace kelvane {
namespace {

// A note: this header, the texts (first, then second, each with its NUL),
// padding to a multiple of four, then the note's whole length, so that the
// notes can be walked from the newest back.
struct NoteHeader {
    Change change;
    uint32_t word;
    uint32_t firstLength;   // NUL included
    uint32_t secondLength;  // NUL included; 1 for no second text
};

const size_t TRAILER_SIZE = sizeof(uint32_t);

size_t Padded(size_t size) { return (size + 3) & ~static_cast<size_t>(3); }

size_t NoteSize(const char *first, const char *second) {
    const size_t texts = strlen(first) + 1 + (second != nullptr ? strlen(second) : 0) + 1;
    return sizeof(NoteHeader) + Padded(texts) + TRAILER_SIZE;
}

// The name a kept-aside entry is tried under: the temporary-name form with six
// letters or digits made from a seed of the clock and the count of names tried.
const char NAME_LETTERS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const uint32_t ASIDE_ATTEMPTS = 16;

void NextAsideName(UndoJournal &journal, const char *target) {
    if (journal.serial == 0) {
        SystemTime now;
        PlatformGetSystemTime(&now);
        journal.serial = 1u + now.milliseconds + 1000u * (now.second + 60u * (now.minute + 60u * now.hour));
    }
    uint32_t bits = journal.serial++ * 2654435761u;
    const char *separator = LastSeparator(target);
    const size_t directory = separator != nullptr ? static_cast<size_t>(separator - target) + 1 : 0;
    char *name = journal.aside;
    memcpy(name, target, directory);
    memcpy(name + directory, KELVANE_TEMPORARY_PREFIX, TEMPORARY_PREFIX_LENGTH);
    char *letters = name + directory + TEMPORARY_PREFIX_LENGTH;
    for (size_t i = 0; i < TEMPORARY_RANDOM_LENGTH; ++i, bits /= 36) letters[i] = NAME_LETTERS[bits % 36];
    letters[TEMPORARY_RANDOM_LENGTH] = '\0';
}

// Deletes a file the call made or kept aside; a read-only one is made writable first, never through a link.
void DeleteEntry(const char *path, uint32_t word) {
    const bool link = word != INVALID_ATTRIBUTES && (word & ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link && (word & ATTRIBUTE_READONLY) != 0) PlatformSetAttributes(path, 0);
    PlatformDeleteFile(path);
}

void Undo(const NoteHeader &note, const char *first, const char *second) {
    switch (note.change) {
    case Change::FileMade:
        DeleteEntry(first, ATTRIBUTE_READONLY);
        break;
    case Change::SetAside:
        PlatformMoveFile(second, first, 0);
        break;
    case Change::Renamed:
        if (PlatformMoveFile(second, first, 0) != 0) PlatformSetAttributes(first, note.word);
        break;
    case Change::SourceDeleted:
        if (PlatformCopyFile(second, first, 1) != 0) PlatformSetAttributes(first, note.word);
        break;
    case Change::DirectoryMade:
        PlatformRemoveDirectory(first);
        break;
    case Change::DirectoryRemoved:
        if (PlatformCreateDirectory(first) != 0) PlatformSetAttributes(first, note.word);
        break;
    case Change::WordChanged:
        PlatformSetAttributes(first, note.word);
        break;
    }
}

// Runs `act` on every note, newest first, then releases the journal.
template <typename Act>
void WalkBack(UndoJournal &journal, Act act) {
    size_t end = journal.used;
    while (end != 0) {
        uint32_t size;
        memcpy(&size, journal.notes + end - TRAILER_SIZE, TRAILER_SIZE);
        end -= size;
        NoteHeader note;
        memcpy(&note, journal.notes + end, sizeof note);
        const char *first = reinterpret_cast<const char *>(journal.notes + end + sizeof note);
        act(note, first, first + note.firstLength);
    }
    PlatformFreeScratch(journal.notes);
    PlatformFreeScratch(journal.aside);
    journal = UndoJournal();
}

}  // namespace

bool RoomForChange(UndoJournal &journal, const char *first, const char *second) {
    const size_t needed = journal.used + NoteSize(first, second);
    if (needed <= journal.capacity) return true;
    size_t capacity = journal.capacity == 0 ? 4096 : journal.capacity * 2;
    while (capacity < needed) capacity *= 2;
    unsigned char *grown = static_cast<unsigned char *>(PlatformAllocScratch(capacity));
    if (grown == nullptr) return false;
    if (journal.used != 0) memcpy(grown, journal.notes, journal.used);
    PlatformFreeScratch(journal.notes);
    journal.notes = grown;
    journal.capacity = capacity;
    return true;
}

void NoteChange(UndoJournal &journal, Change change, const char *first, const char *second, uint32_t word) {
    const size_t size = NoteSize(first, second);
    unsigned char *at = journal.notes + journal.used;
    NoteHeader note;
    note.change = change;
    note.word = word;
    note.firstLength = static_cast<uint32_t>(strlen(first) + 1);
    note.secondLength = static_cast<uint32_t>(second != nullptr ? strlen(second) + 1 : 1);
    memcpy(at, &note, sizeof note);
    memcpy(at + sizeof note, first, note.firstLength);
    if (second != nullptr)
        memcpy(at + sizeof note + note.firstLength, second, note.secondLength);
    else
        at[sizeof note + note.firstLength] = '\0';
    const uint32_t whole = static_cast<uint32_t>(size);
    memcpy(at + size - TRAILER_SIZE, &whole, TRAILER_SIZE);
    journal.used += size;
}

uint32_t SetAside(UndoJournal &journal, const char *target, uint32_t word) {
    if (journal.aside == nullptr) {
        journal.aside = static_cast<char *>(PlatformAllocScratch(PATH_TEXT_SIZE + TEMPORARY_PREFIX_LENGTH + TEMPORARY_RANDOM_LENGTH));
        if (journal.aside == nullptr) return CAUSE_NOT_ENOUGH_MEMORY;
    }
    NextAsideName(journal, target);
    if (!RoomForChange(journal, target, journal.aside)) return CAUSE_NOT_ENOUGH_MEMORY;
    for (uint32_t attempt = 1;; ++attempt) {
        if (PlatformMoveFile(target, journal.aside, 0) != 0) break;
        const uint32_t cause = PlatformLastSystemError();
        if ((cause != CAUSE_FILE_EXISTS && cause != CAUSE_ALREADY_EXISTS) || attempt == ASIDE_ATTEMPTS)
            return cause != CAUSE_NONE ? cause : CAUSE_GEN_FAILURE;
        NextAsideName(journal, target);  // the same length: the room taken still holds
    }
    NoteChange(journal, Change::SetAside, target, journal.aside, word);
    return CAUSE_NONE;
}

void UndoChanges(UndoJournal &journal) { WalkBack(journal, Undo); }

void KeepChanges(UndoJournal &journal) {
    WalkBack(journal, [](const NoteHeader &note, const char *, const char *second) {
        if (note.change == Change::SetAside) DeleteEntry(second, note.word);
    });
}

}  // namespace kelvane
