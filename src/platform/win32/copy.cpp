// copy.cpp -- copying a file into a temporary name beside its target, then putting it in the target's place
//
// A copy that fails or is cut short (a full disk, a killed process) leaves the
// old target, or nothing, under the final name: never a half-written file.
// The result is otherwise CopyFile's: it fails on an existing target while
// fail-if-exists is set, on a directory, on a file copied onto itself, and on
// a hidden or system target the source does not match; the copy carries the
// source's attributes and times as CopyFile gives them. An existing target
// keeps its security, as CopyFile's writing in place keeps it, and may be held
// open elsewhere by anyone who lets others write it. A link at the target's
// name is replaced as an entry; the file it points to is never touched.
#include <string.h>

#include "platform/win32/layer.h"
#include "text/name_rules.h"
#include "platform/native.h"

namespace kelvane {
namespace win32 {
namespace {

const wchar_t TEMPORARY_PREFIX[] = L"" KELVANE_TEMPORARY_PREFIX;
const int TEMPORARY_ATTEMPTS = 32;

// The target's directory part followed by the temporary prefix and six places for the random characters.
wchar_t *TemporaryBeside(const wchar_t *target) {
    size_t directory = DirectoryPartLength(target);
    size_t length = directory + TEMPORARY_PREFIX_LENGTH + TEMPORARY_RANDOM_LENGTH;
    wchar_t *path = static_cast<wchar_t *>(Allocate((length + 1) * sizeof(wchar_t)));
    if (path == NULL) return NULL;
    memcpy(path, target, directory * sizeof(wchar_t));
    memcpy(path + directory, TEMPORARY_PREFIX, TEMPORARY_PREFIX_LENGTH * sizeof(wchar_t));
    for (size_t i = 0; i < TEMPORARY_RANDOM_LENGTH; ++i) path[length - TEMPORARY_RANDOM_LENGTH + i] = L'0';
    path[length] = L'\0';
    return path;
}

// Six letters or digits at the end of `path`, differing by attempt, thread and moment.
void FillRandomPart(wchar_t *path, int attempt) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    uint32_t seed = counter.LowPart ^ (GetCurrentProcessId() << 16) ^ GetCurrentThreadId() ^
                    (static_cast<uint32_t>(attempt) * 0x9E3779B9u) ^ GetTickCount();
    wchar_t *random = path + wcslen(path) - TEMPORARY_RANDOM_LENGTH;
    for (size_t i = 0; i < TEMPORARY_RANDOM_LENGTH; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        random[i] = L"abcdefghijklmnopqrstuvwxyz0123456789"[seed % 36];
    }
}

// Removes a temporary copy, which CopyFile may have made read-only.
void Discard(const wchar_t *temporary) {
    DWORD error = GetLastError();
    SetFileAttributesW(temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary);
    SetLastError(error);
}

// Copies `source` to a fresh temporary name, whose random part it writes
// into `temporary`. False when no copy was made; a partial one is removed.
bool CopyToTemporary(const wchar_t *source, wchar_t *temporary) {
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        FillRandomPart(temporary, attempt);
        if (CopyFileW(source, temporary, TRUE)) return true;
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        Discard(temporary);
        return false;
    }
    return false;
}

// CopyFile opens an existing target to replace it with the source's
// attributes, which Windows refuses when the target is hidden or system and
// the source is not.
bool MayReplace(DWORD existing, const wchar_t *source) {
    if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    DWORD special = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    return special == 0 || (GetFileAttributesW(source) & special) == special;
}

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An existing target as one open handle shows it.
struct Existing {
    bool link;      // a link, replaced as an entry
    bool held;      // open elsewhere without delete sharing: it cannot be renamed over, only written
    bool source;    // the source file itself, under another name
};

// Whether the open `target` is the file `source` names. A file's size and
// last-write time, read without a handle, settle most cases. The rest are
// settled by sharing: with the target held unshared, the source cannot be
// opened exactly when it is the same file. Only a target held open elsewhere
// is compared by volume and file index, which under Wine costs a request to
// its mount manager.
bool IsSource(const wchar_t *targetPath, const wchar_t *source) {
    WIN32_FILE_ATTRIBUTE_DATA a, b;
    if (!GetFileAttributesExW(source, GetFileExInfoStandard, &a) ||
        !GetFileAttributesExW(targetPath, GetFileExInfoStandard, &b))
        return false;
    if (a.nFileSizeLow != b.nFileSizeLow || a.nFileSizeHigh != b.nFileSizeHigh ||
        CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) != 0)
        return false;
    HANDLE alone = CreateFileW(targetPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (alone != INVALID_HANDLE_VALUE) {
        HANDLE from = CreateFileW(source, GENERIC_READ, SHARE_ALL, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
        const bool same = from == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
        if (from != INVALID_HANDLE_VALUE) CloseHandle(from);
        CloseHandle(alone);
        return same;
    }
    BY_HANDLE_FILE_INFORMATION targetFile, sourceFile;
    HANDLE from = CreateFileW(source, FILE_READ_ATTRIBUTES, SHARE_ALL, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    HANDLE to = CreateFileW(targetPath, FILE_READ_ATTRIBUTES, SHARE_ALL, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    const bool same = from != INVALID_HANDLE_VALUE && to != INVALID_HANDLE_VALUE &&
                      GetFileInformationByHandle(from, &sourceFile) && GetFileInformationByHandle(to, &targetFile) &&
                      sourceFile.dwVolumeSerialNumber == targetFile.dwVolumeSerialNumber &&
                      sourceFile.nFileIndexHigh == targetFile.nFileIndexHigh &&
                      sourceFile.nFileIndexLow == targetFile.nFileIndexLow;
    if (from != INVALID_HANDLE_VALUE) CloseHandle(from);
    if (to != INVALID_HANDLE_VALUE) CloseHandle(to);
    return same;
}

// Looks at the target's entry with full sharing, so that nobody else's
// opening is in the way: false when it cannot be opened at all.
bool Inspect(const wchar_t *target, DWORD attributes, const wchar_t *source, Existing *existing) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE entry = CreateFileW(target, FILE_READ_ATTRIBUTES | DELETE, SHARE_ALL, NULL, OPEN_EXISTING, flags, NULL);
    existing->held = entry == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    if (entry == INVALID_HANDLE_VALUE)
        entry = CreateFileW(target, FILE_READ_ATTRIBUTES, SHARE_ALL, NULL, OPEN_EXISTING, flags, NULL);
    if (entry == INVALID_HANDLE_VALUE) return false;
    existing->link = IsLinkEntry(target, entry, attributes);
    CloseHandle(entry);
    existing->source = !existing->link && IsSource(target, source);
    return true;
}

// Writes the finished temporary's bytes over the target's, for a target that
// is held open and so cannot be renamed over. The target is first grown to
// the new size, so a full disk fails before any of its bytes change; after
// that, a failed write leaves it part new, part old.
bool WriteInPlace(const wchar_t *temporary, const wchar_t *target) {
    HANDLE in = CreateFileW(temporary, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (in == INVALID_HANDLE_VALUE) return false;
    HANDLE out = CreateFileW(target, GENERIC_WRITE, SHARE_ALL, NULL, OPEN_EXISTING, 0, NULL);
    const DWORD bufferSize = 64 * 1024;
    char *buffer = static_cast<char *>(Allocate(bufferSize));
    LARGE_INTEGER newSize, oldSize, start = {};
    FILETIME written;
    bool done = out != INVALID_HANDLE_VALUE && buffer != NULL && GetFileSizeEx(in, &newSize) &&
                GetFileSizeEx(out, &oldSize) && GetFileTime(in, NULL, NULL, &written);
    if (done && newSize.QuadPart > oldSize.QuadPart) {
        done = SetFilePointerEx(out, newSize, NULL, FILE_BEGIN) && SetEndOfFile(out);
        if (!done) {
            DWORD error = GetLastError();
            if (SetFilePointerEx(out, oldSize, NULL, FILE_BEGIN)) SetEndOfFile(out);
            SetLastError(error);
        }
    }
    done = done && SetFilePointerEx(out, start, NULL, FILE_BEGIN);
    for (DWORD got = 0; done; ) {
        DWORD put = 0;
        done = ReadFile(in, buffer, bufferSize, &got, NULL);
        if (!done || got == 0) break;
        done = WriteFile(out, buffer, got, &put, NULL) && put == got;
    }
    done = done && SetFilePointerEx(out, newSize, NULL, FILE_BEGIN) && SetEndOfFile(out) &&
           SetFileTime(out, NULL, NULL, &written);
    const DWORD error = GetLastError();
    Release(buffer);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    CloseHandle(in);
    SetLastError(error);
    return done;
}

// Puts the finished temporary in an existing target's place. A plain target
// is replaced so that it keeps its security (and, on Windows, its creation
// time and short name); a link by a rename, which replaces the link itself.
// `word` is the source's, which the copy carries; the temporary's own may
// differ (Wine reports a name starting with "." hidden).
bool Replace(const wchar_t *temporary, const wchar_t *target, const Existing &existing, DWORD word) {
    bool held = existing.held;
    if (!held && !existing.link) {
        // The replacement must be writable to be taken; its word goes back on after.
        const bool readOnly = word != INVALID_FILE_ATTRIBUTES && (word & FILE_ATTRIBUTE_READONLY) != 0;
        if (readOnly) SetFileAttributesW(temporary, word & ~FILE_ATTRIBUTE_READONLY);
        if (ReplaceFileW(target, temporary, NULL, REPLACEFILE_IGNORE_MERGE_ERRORS, NULL, NULL)) {
            if (word != INVALID_FILE_ATTRIBUTES) SetWord(target, word);
            return true;
        }
        const DWORD error = GetLastError();
        if (readOnly) SetWord(temporary, word);
        // Without a backup name these two mean the old target is gone and the temporary kept its name.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            return MoveFileExW(temporary, target, 0) != 0;
        // Opened elsewhere since it was looked at.
        held = error == ERROR_SHARING_VIOLATION;
        // Otherwise (a read-only target, a file system without the call) a rename may still be allowed.
    }
    // A link is never written through, held or not.
    if (!held || existing.link) return MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING) != 0;
    if (!WriteInPlace(temporary, target)) return false;
    Discard(temporary);
    if (word != INVALID_FILE_ATTRIBUTES) SetWord(target, word);
    return true;
}

// An existing target looked at before it is replaced: false, with the
// cause, where CopyFile would refuse it.
bool MayReplaceExisting(const CopyPlan &plan, DWORD existing, Existing *entry) {
    if (!Inspect(plan.target, existing, plan.source, entry)) return false;
    // A link's word is the file's it points to, which says nothing about the entry.
    if (!entry->link && !MayReplace(existing, plan.source)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // A file copied onto itself, under any of its names, fails as CopyFile fails it.
    if (entry->source) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    return true;
}

// The target, where the copy may replace it (INVALID_FILE_ATTRIBUTES in
// `existing` when it is missing or not looked at): false, with the cause,
// where CopyFile would refuse it.
bool LookAtTarget(const CopyPlan &plan, int failIfExists, DWORD *existing, Existing *entry) {
    *existing = INVALID_FILE_ATTRIBUTES;
    *entry = Existing{false, false, false};
    if (failIfExists) return true;
    *existing = GetFileAttributesW(plan.target);
    return *existing == INVALID_FILE_ATTRIBUTES || MayReplaceExisting(plan, *existing, entry);
}

// Where a copy that may not replace its target failed, an existing target is the cause.
void TellIfTargetExists(const CopyPlan &plan) {
    const DWORD error = GetLastError();
    if (GetFileAttributesW(plan.target) != INVALID_FILE_ATTRIBUTES) SetLastError(ERROR_FILE_EXISTS);
    else SetLastError(error);
}

// Puts the made temporary in the target's place, `existing` being the
// target's word as looked at (INVALID_FILE_ATTRIBUTES: none, or not looked
// at when it may not be replaced).
bool Place(CopyPlan *plan, int failIfExists, DWORD existing, const Existing &entry) {
    const bool placed = existing != INVALID_FILE_ATTRIBUTES
                            ? Replace(plan->temporary, plan->target, entry, plan->sourceWord)
                            : MoveFileExW(plan->temporary, plan->target, failIfExists ? 0 : MOVEFILE_REPLACE_EXISTING) != 0;
    if (!placed) {
        if (failIfExists) TellIfTargetExists(*plan);
        TellExistingTarget();
        Discard(plan->temporary);
        plan->made = false;
        return false;
    }
    plan->made = false;
    // Where the system lets a copy replace a read-only target, CopyFile writes
    // over it in place and the target keeps its read-only, hidden and system bits.
    const DWORD kept = existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (existing != INVALID_FILE_ATTRIBUTES && !entry.link && kept != 0) {
        DWORD now = GetFileAttributesW(plan->target);
        if (now != INVALID_FILE_ATTRIBUTES && (now & kept) != kept) SetWord(plan->target, now | kept);
    }
    if (plan->finalWord != INVALID_FILE_ATTRIBUTES) SetWord(plan->target, plan->finalWord);
    return true;
}

// The whole copy on the calling thread. A target that may be replaced is
// looked at before anything is copied. One that may not is not looked at
// first: the rename that names the copy refuses an existing target by itself,
// and only a failure asks whether it exists. Under Wine each look for a
// missing name reads through the whole directory, so a copy into a large
// directory costs one such look less per file.
bool CopyThroughTemporary(CopyPlan *plan, int failIfExists) {
    DWORD existing;
    Existing entry;
    if (!LookAtTarget(*plan, failIfExists, &existing, &entry)) return false;
    if (!MakeCopy(plan)) {
        if (failIfExists) TellIfTargetExists(*plan);
        return false;
    }
    return Place(plan, failIfExists, existing, entry);
}

}  // namespace

bool IsCopyTemporary(const wchar_t *name) {
    return wcsncmp(name, TEMPORARY_PREFIX, TEMPORARY_PREFIX_LENGTH) == 0 &&
           wcslen(name) == TEMPORARY_PREFIX_LENGTH + TEMPORARY_RANDOM_LENGTH;
}

// The paths are resolved in the order CopyFile and the word's read take
// them: the source, its word, the target.
bool PlanCopy(const char *from, const char *to, bool withWord, DWORD added, CopyPlan *plan) {
    *plan = CopyPlan{NULL, NULL, NULL, INVALID_FILE_ATTRIBUTES, INVALID_FILE_ATTRIBUTES, false};
    WidePath source(from, LONG_PATH);
    if (source.Text() == NULL) return false;
    plan->sourceWord = GetFileAttributesW(source.Text());
    if (withWord && plan->sourceWord == INVALID_FILE_ATTRIBUTES) return false;
    WidePath target(to, LONG_PATH);
    if (target.Text() == NULL) return false;
    WidePath temporary(TemporaryBeside(target.Text()), LONG_PATH);
    if (temporary.Text() == NULL) return false;
    plan->source = source.Take();
    plan->target = target.Take();
    plan->temporary = temporary.Take();
    if (withWord) plan->finalWord = plan->sourceWord | added;
    return true;
}

bool MakeCopy(CopyPlan *plan) {
    plan->made = CopyToTemporary(plan->source, plan->temporary);
    return plan->made;
}

// The copy keeps the last-write time its source had when the copy began, so
// a source written since, replaced or removed, or given another word, no
// longer matches; nor does a temporary someone removed.
bool CopyStillStands(const CopyPlan &plan) {
    WIN32_FILE_ATTRIBUTE_DATA source, copy;
    if (!GetFileAttributesExW(plan.source, GetFileExInfoStandard, &source) ||
        !GetFileAttributesExW(plan.temporary, GetFileExInfoStandard, &copy))
        return false;
    return source.dwFileAttributes == plan.sourceWord && source.nFileSizeLow == copy.nFileSizeLow &&
           source.nFileSizeHigh == copy.nFileSizeHigh &&
           CompareFileTime(&source.ftLastWriteTime, &copy.ftLastWriteTime) == 0;
}

// A made copy is named after its copying: an existing target that may be
// replaced is looked at now, with the checks CopyFile makes before it copies.
bool NameCopy(CopyPlan *plan, int failIfExists) {
    DWORD existing;
    Existing entry;
    if (LookAtTarget(*plan, failIfExists, &existing, &entry)) return Place(plan, failIfExists, existing, entry);
    Discard(plan->temporary);
    plan->made = false;
    return false;
}

void DropCopy(CopyPlan *plan) {
    if (plan->made) Discard(plan->temporary);
    plan->made = false;
    Release(plan->source);
    Release(plan->target);
    Release(plan->temporary);
    plan->source = plan->target = plan->temporary = NULL;
}

}  // namespace win32

namespace native {

namespace {

int CopyInOrder(const char *from, const char *to, int failIfExists, bool withWord, uint32_t added) {
    win32::CopyPlan plan;
    const bool copied = win32::PlanCopy(from, to, withWord, added, &plan) &&
                        win32::CopyThroughTemporary(&plan, failIfExists);
    win32::DropCopy(&plan);
    return copied ? 1 : 0;
}

}  // namespace

int CopyFile(const char *from, const char *to, int failIfExists) {
    return CopyInOrder(from, to, failIfExists, false, 0);
}

// The source's word is read before the copy and set on the target after it,
// the order in which a caller of CopyFile would do it.
int CopyFileWithAttributes(const char *from, const char *to, int failIfExists, uint32_t added) {
    return CopyInOrder(from, to, failIfExists, true, added);
}

}  // namespace native
}  // namespace kelvane
