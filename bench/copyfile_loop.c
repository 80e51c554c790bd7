/* copyfile_loop.c -- the plain Windows copy of one directory's files, a yardstick for the benchmark:
   copyfile_loop SOURCE_DIR TARGET_DIR

   Creates TARGET_DIR, lists SOURCE_DIR with FindFirstFileW/FindNextFileW and calls CopyFileW(source, target,
   TRUE) for each file, skipping subdirectories. Not crash-safe and not a tool: it stops at the first error. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

enum { PATH_CAPACITY = 32768 };

static wchar_t source_path[PATH_CAPACITY];
static wchar_t target_path[PATH_CAPACITY];

static int fail(const char *what, const wchar_t *path) {
    fprintf(stderr, "copyfile_loop: %s %ls failed with %lu\n", what, path, (unsigned long)GetLastError());
    return 1;
}

/* Writes directory "\" name into path; 0 when it does not fit. */
static int join(wchar_t *path, const wchar_t *directory, const wchar_t *name) {
    const int written = _snwprintf(path, PATH_CAPACITY, L"%ls\\%ls", directory, name);
    return written > 0 && written < PATH_CAPACITY;
}

int wmain(int argc, wchar_t **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: copyfile_loop SOURCE_DIR TARGET_DIR\n");
        return 2;
    }
    const wchar_t *source = argv[1], *target = argv[2];
    if (!CreateDirectoryW(target, NULL)) return fail("CreateDirectoryW", target);
    if (!join(source_path, source, L"*")) return fail("the path of", source);
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW(source_path, &found);
    if (listing == INVALID_HANDLE_VALUE) return fail("FindFirstFileW", source_path);
    int result = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!join(source_path, source, found.cFileName) || !join(target_path, target, found.cFileName)) {
            result = fail("the path of", found.cFileName);
            break;
        }
        if (!CopyFileW(source_path, target_path, TRUE)) {
            result = fail("CopyFileW", source_path);
            break;
        }
    } while (FindNextFileW(listing, &found));
    if (result == 0 && GetLastError() != ERROR_NO_MORE_FILES) result = fail("FindNextFileW", source);
    FindClose(listing);
    return result;
}
