/* kelvane.h -- the public interface of Kelvane.dll (and libkelvane.so) */
#ifndef KELVANE_H
#define KELVANE_H

/* The version, stated once: the version resource takes it from here. */
#define KELVANE_VERSION_MAJOR 1
#define KELVANE_VERSION_MINOR 0
#define KELVANE_VERSION_BUILD 0
#define KELVANE_VERSION_REVISION 0
#define KELVANE_FILE_VERSION_TEXT "1.0.0.0"
#define KELVANE_PRODUCT_VERSION_TEXT "1.0"

#ifndef RC_INVOKED

#include <stdint.h>

/* Every export uses the standard calling convention on 32-bit Windows: the
   callee removes its arguments, and the names carry no decoration. */
#if defined(_WIN32) && !defined(_WIN64)
#define KELVANE_CALL __stdcall
#else
#define KELVANE_CALL
#endif

/* FileCopy flags; bits other than these six are ignored. */
#define FILECOPY_MOVE 1            /* move each file; remove source directories a move empties */
#define FILECOPY_OVERWRITE 2       /* replace existing target files */
#define FILECOPY_RECURSE 4         /* descend into every subdirectory */
#define FILECOPY_SKIP_EXISTING 8   /* leave an existing target file as it is (a move keeps its source); wins over 2 and 16 */
#define FILECOPY_IF_NEWER 16       /* replace an existing target only when the source was written later */
#define FILECOPY_ALL_OR_NOTHING 32 /* on failure or cancel, undo every change the call made */

/* Output sizes the caller owes, terminator included. */
#define KELVANE_CLSID_SIZE 39     /* WriteCLSID: 38 characters and the NUL */
#define KELVANE_TIMESTAMP_SIZE 33 /* EncodeDateTimeStr: 32 hex digits and the NUL */
#define KELVANE_ENCODE_SIZE(length) ((length) + 1) /* Encode: the requested length plus the NUL */
#define KELVANE_PATH_MAX 770      /* FileCopy: longest source or target accepted */
#define KELVANE_KEY_LIMIT 1000000 /* Encode, EncodeDateTimeStr: each key must be below this */

/* A UTF-16 code unit, the text of the wide entries: wchar_t on Windows (what
   Unicode hosts pass), char16_t elsewhere (uint16_t in C). */
#if defined(_WIN32)
typedef wchar_t kelvane_char16;
#elif defined(__cplusplus)
typedef char16_t kelvane_char16;
#else
typedef uint16_t kelvane_char16;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Copies (or, with FILECOPY_MOVE, moves) every file of the source directory
   whose name matches the source pattern into the target directory, naming
   each by the target pattern ("*" and "?" take characters from the found
   name, literals replace them, "." moves both to their next segment; an
   empty pattern keeps the name). source is "dir\pattern" (a source ending in
   "\" takes every file); target is "dir\pattern" (ending in "\" keeps every
   name). Each argument holds at most KELVANE_PATH_MAX characters.
   Returns 1 when the operation ran to its end (also when nothing matched),
   0 when an argument was rejected or a step failed. Nothing is rolled back
   (files handled before a failure stay where they were put) unless
   FILECOPY_ALL_OR_NOTHING is set. Either way the
   thread's last-error value tells why (docs/filecopy.md): ERROR_SUCCESS (0)
   with 1, the code of the cause with 0. */
int32_t KELVANE_CALL FileCopy(const char *source, const char *target, uint32_t flags);

/* FileCopy over UTF-16 texts: the same flags, rules and results. Names of
   every script are carried whole; "?" in a pattern stands for one character
   (a surrogate pair is one); each argument holds at most KELVANE_PATH_MAX
   UTF-16 units. On POSIX systems names on disk are UTF-8. */
int32_t KELVANE_CALL FileCopyW(const kelvane_char16 *source, const kelvane_char16 *target, uint32_t flags);

/* The steps a FileCopyEx callback hears, one call each, in the order they happen. */
#define FILECOPY_STEP_TOTALS 0            /* first, before any change: files_total and kib_total */
#define FILECOPY_STEP_COPIED 1            /* a file was copied */
#define FILECOPY_STEP_MOVED 2             /* a file, or a whole directory by one rename, was moved */
#define FILECOPY_STEP_SKIPPED 3           /* a file needed nothing: a move onto its own entry, a target kept */
#define FILECOPY_STEP_FAILED 4            /* the step the call stopped at; the last-error value tells why */
#define FILECOPY_STEP_DIRECTORY_MADE 5    /* a target directory was created */
#define FILECOPY_STEP_DIRECTORY_REMOVED 6 /* a source directory a move emptied was removed */

/* What a callback returns. */
#define FILECOPY_CONTINUE 0 /* go on */
#define FILECOPY_CANCEL 1   /* stop before the next step: FileCopyEx returns 0, ERROR_CANCELLED */

/* A FileCopyEx callback. source and target are the step's paths (for
   TOTALS the call's two arguments); size_kib is the step's size in KiB,
   rounded up per file. files_done and kib_done count the files copied, moved
   or skipped so far, this step's included; files_total and kib_total are
   what the call expects to handle, counted before the first change (a tree
   that changes meanwhile can make the done counts differ from them). Every
   number is 32 bits wide, so that every host can declare it. */
typedef int32_t(KELVANE_CALL *kelvane_progress)(void *context, uint32_t step, const char *source, const char *target,
                                                uint32_t size_kib, uint32_t files_done, uint32_t files_total,
                                                uint32_t kib_done, uint32_t kib_total);
typedef int32_t(KELVANE_CALL *kelvane_progress_w)(void *context, uint32_t step, const kelvane_char16 *source,
                                                  const kelvane_char16 *target, uint32_t size_kib,
                                                  uint32_t files_done, uint32_t files_total, uint32_t kib_done,
                                                  uint32_t kib_total);

/* FileCopy, telling `progress` (when not null) each step with `context`.
   The paths it hears are in the host's code page. A cancel leaves every step
   before it done whole and returns 0 with ERROR_CANCELLED. */
int32_t KELVANE_CALL FileCopyEx(const char *source, const char *target, uint32_t flags, kelvane_progress progress,
                                void *context);

/* FileCopyW with a callback, which hears UTF-16 paths. */
int32_t KELVANE_CALL FileCopyExW(const kelvane_char16 *source, const kelvane_char16 *target, uint32_t flags,
                                 kelvane_progress_w progress, void *context);

/* The thread's last-error value as the FileCopy entries set it: on Windows
   what GetLastError() answers, elsewhere the library's own per-thread value
   (errno is not used, and the FileCopy entries leave it as the caller left
   it). The same codes on every build. */
uint32_t KELVANE_CALL FileCopyLastError(void);

/* Writes a keyed code of `length` characters (digits and capital letters)
   made from `text` and the two keys into output, which must hold
   KELVANE_ENCODE_SIZE(length) bytes. Letter case does not matter.
   Returns length; 0 with output empty when text is null or empty, length is
   0 or a key is KELVANE_KEY_LIMIT or more; 0 and no write when output is null. */
int32_t KELVANE_CALL Encode(char *output, const char *text, uint32_t length,
                            uint32_t first_key, uint32_t second_key);

/* Encode over a UTF-16 text and into a UTF-16 output (which must hold
   KELVANE_ENCODE_SIZE(length) units): the code of the text's UTF-8 bytes,
   the same on every code page and every build; for an ASCII text it equals
   Encode's. A text holding a lone surrogate is taken as its generalised
   UTF-8 form. Results as Encode's. */
int32_t KELVANE_CALL EncodeW(kelvane_char16 *output, const kelvane_char16 *text, uint32_t length,
                             uint32_t first_key, uint32_t second_key);

/* Writes a keyed code of 32 upper-case hexadecimal digits made from the
   16-byte SYSTEMTIME at `time` (or, when time is null, the current UTC time)
   and the two keys into output, which must hold KELVANE_TIMESTAMP_SIZE bytes.
   Returns 32; 0 with output empty when a key is KELVANE_KEY_LIMIT or more;
   0 and no write when output is null. */
int32_t KELVANE_CALL EncodeDateTimeStr(char *output, uint32_t first_key, uint32_t second_key,
                                       const void *time);

/* Writes {AAAAAAAA-BBBB-BBBB-CCCC-CCCCDDDDDDDD} (upper-case hexadecimal, the
   four numbers in argument order) into output, which must hold
   KELVANE_CLSID_SIZE bytes. Returns 38; 0 and no write when output is null. */
int32_t KELVANE_CALL WriteCLSID(char *output, uint32_t first, uint32_t second, uint32_t third,
                                uint32_t fourth);

/* Marker exports: their names are their content; each returns at once. */
void KELVANE_CALL ____Brightwater_Software____(void);
void KELVANE_CALL ____Kelvane_Setup_Library____(void);
void KELVANE_CALL ____Version_1_0____(void);
void KELVANE_CALL ____Copyright_2025_2026_Brightwater_Software____(void);

#ifdef __cplusplus
}
#endif

#endif /* RC_INVOKED */
#endif /* KELVANE_H */
