// copy.cpp -- copying a file into a temporary name beside its target, then renaming it into place
//
// A copy that fails or is cut short (a full disk, a killed process) leaves the
// old target, or nothing, under the final name: never a half-written file.
// The result is otherwise CopyFile's: it fails on an existing target while
// fail-if-exists is set, on a directory, on a file copied onto itself, and on
// a hidden or system target the source does not match; the copy carries the
// source's attributes and times as CopyFile gives them.
#include <string.h>

#include "platform/win32/layer.h"
#include "platform/native.h"

namespace kelvane {
namespace win32 {
namespace {

const wchar_t TEMPORARY_PREFIX[] = L".kelvane-copy-";
const size_t TEMPORARY_PREFIX_LENGTH = sizeof TEMPORARY_PREFIX / sizeof(wchar_t) - 1;
const size_t TEMPORARY_RANDOM_LENGTH = 6;
const int TEMPORARY_ATTEMPTS = 32;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

// The target's directory part followed by the temporary prefix and six places for the random characters.
wchar_t *TemporaryBeside(const wchar_t *target) {
    size_t directory = wcslen(target);
    while (directory > 0 && !IsSeparator(target[directory - 1])) --directory;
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

}  // namespace

bool IsCopyTemporary(const wchar_t *name) {
    return wcsncmp(name, TEMPORARY_PREFIX, TEMPORARY_PREFIX_LENGTH) == 0 &&
           wcslen(name) == TEMPORARY_PREFIX_LENGTH + TEMPORARY_RANDOM_LENGTH;
}

}  // namespace win32

namespace native {

int CopyFile(const char *from, const char *to, int failIfExists) {
    win32::WidePath source(from, win32::LONG_PATH);
    win32::WidePath target(to, win32::LONG_PATH);
    if (source.Text() == NULL || target.Text() == NULL) return 0;
    const DWORD existing = GetFileAttributesW(target.Text());
    HANDLE held = INVALID_HANDLE_VALUE;
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return 0;
        }
        if (!win32::MayReplace(existing, source.Text())) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        // Held unshared while the copy runs, so that copying a file onto
        // itself, under any of its names, fails on the source's opening as CopyFile does.
        held = CreateFileW(target.Text(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        if (held == INVALID_HANDLE_VALUE) return 0;
    }
    win32::WidePath temporary(win32::TemporaryBeside(target.Text()), win32::LONG_PATH);
    bool copied = temporary.Text() != NULL && win32::CopyToTemporary(source.Text(), temporary.Text());
    if (held != INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        CloseHandle(held);
        SetLastError(error);
    }
    if (!copied) return 0;
    if (!MoveFileExW(temporary.Text(), target.Text(), failIfExists ? 0 : MOVEFILE_REPLACE_EXISTING)) {
        win32::Discard(temporary.Text());
        return 0;
    }
    // Where the system lets a copy replace a read-only target, CopyFile writes
    // over it in place and the target keeps its read-only, hidden and system bits.
    const DWORD kept = existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (existing != INVALID_FILE_ATTRIBUTES && kept != 0) {
        DWORD now = GetFileAttributesW(target.Text());
        if (now != INVALID_FILE_ATTRIBUTES && (now & kept) != kept) SetFileAttributesW(target.Text(), now | kept);
    }
    return 1;
}

// The source's word is read before the copy and set on the target after it,
// the order in which a caller of CopyFile would do it.
int CopyFileWithAttributes(const char *from, const char *to, int failIfExists, uint32_t added) {
    const uint32_t word = GetAttributes(from);
    if (word == INVALID_ATTRIBUTES || CopyFile(from, to, failIfExists) == 0) return 0;
    SetAttributes(to, word | added);
    return 1;
}

}  // namespace native
}  // namespace kelvane
