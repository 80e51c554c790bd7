// undo_journal.h -- what an all-or-nothing FileCopy changed, kept so that a failed or cancelled call can undo it
//
// Each change is noted right after it is made, with room for its note taken
// before (a call that cannot note a change does not make it). The notes live
// in one growable block of scratch memory, each with the texts it needs at
// their own length. A failed call undoes them newest first; a call that ran
// to its end keeps them and deletes the files it kept aside. Replaced entries
// are kept aside beside their target under the temporary-name form, which
// every listing passes over, so a call cut short loses none of them.
#ifndef KELVANE_TRANSFER_UNDO_JOURNAL_H
#define KELVANE_TRANSFER_UNDO_JOURNAL_H

#include <stddef.h>
#include <stdint.h>

namespace kelvane {

// One change and how it is undone. `first` and `second` are path texts; `word` an attribute word.
enum class Change : uint32_t {
    FileMade,          // first: a file written where none was; undone by deleting it
    SetAside,          // first: a replaced entry, kept under the name second (word: its word); renamed back
    Renamed,           // first was renamed to second (a file or a whole directory), word its word; renamed back
    SourceDeleted,     // first was deleted after its copy second was checked; copied back, its word restored
    DirectoryMade,     // first: a directory made; removed
    DirectoryRemoved,  // first: an emptied directory removed, word its word; made again with it
    WordChanged,       // first had the word `word`; set again
};

struct UndoJournal {
    unsigned char *notes;  // the notes, oldest first, in scratch memory
    size_t used, capacity;
    char *aside;     // room for the name an entry is kept aside under
    uint32_t serial;  // counts the names tried, for the next one
};

// Room for one more note of these texts (second may be null). False when no memory can be had.
bool RoomForChange(UndoJournal &journal, const char *first, const char *second);

// Notes a change just made; RoomForChange was asked for its texts.
void NoteChange(UndoJournal &journal, Change change, const char *first, const char *second, uint32_t word);

// Keeps the entry at `target` (whose word is `word`) aside: renames it, in its
// own directory, to a free name of the temporary-name form, and notes it.
// CAUSE_NONE when it did; else why not, with nothing changed.
uint32_t SetAside(UndoJournal &journal, const char *target, uint32_t word);

// The call failed: undoes every change, newest first, and releases the
// journal. A step that cannot be undone is passed over, so that the rest is
// still undone; an entry kept aside that cannot go back stays under its name.
void UndoChanges(UndoJournal &journal);

// The call ran to its end: deletes the entries kept aside and releases the journal.
void KeepChanges(UndoJournal &journal);

}  // namespace kelvane

#endif  // KELVANE_TRANSFER_UNDO_JOURNAL_H
