// file_copy.h -- FileCopy: copy or move the matching files of a directory, optionally its whole tree
#ifndef KELVANE_TRANSFER_FILE_COPY_H
#define KELVANE_TRANSFER_FILE_COPY_H

#include <stdint.h>

#include "kelvane.h"
#include "text/utf16.h"

namespace kelvane {

// Room for every path text of a call, NUL included: KELVANE_PATH_MAX UTF-16
// units in UTF-8, and one more character (a separator, or a name's first
// character, that makes a child path fail its own bound).
const uint32_t PATH_TEXT_SIZE = KELVANE_PATH_MAX * UTF8_BYTES_PER_UNIT + 5;

// The contracts are the exports', stated in kelvane.h. Each entry brings its
// arguments into the platform's path texts and runs FileCopyPathTexts.
// FileCopy and FileCopyW are the callback entries without a callback. `jobs`
// is FileCopyPathTexts's; the exports pass 0.
int32_t FileCopyEx(const char *source, const char *target, uint32_t flags, kelvane_progress progress, void *context,
                   uint32_t jobs = 0);
int32_t FileCopyExW(const kelvane_char16 *source, const kelvane_char16 *target, uint32_t flags,
                    kelvane_progress_w progress, void *context, uint32_t jobs = 0);
inline int32_t FileCopy(const char *source, const char *target, uint32_t flags, uint32_t jobs = 0) {
    return FileCopyEx(source, target, flags, nullptr, nullptr, jobs);
}
inline int32_t FileCopyW(const kelvane_char16 *source, const kelvane_char16 *target, uint32_t flags) {
    return FileCopyExW(source, target, flags, nullptr, nullptr);
}
uint32_t FileCopyLastError();

// One step of a call as a listener hears it: kind is a FILECOPY_STEP_*, the
// paths are path texts (for TOTALS the call's arguments; target empty for a
// removed directory). Sizes are exact in bytes, and in KiB rounded up per file,
// which the entries hand to their hosts.
struct CopyStep {
    uint32_t kind;
    const char *source;
    const char *target;
    uint64_t size, sizeKib;
    uint64_t filesDone, filesTotal;
    uint64_t bytesDone, bytesTotal;
    uint64_t kibDone, kibTotal;
};

// Hears each step; answers FILECOPY_CONTINUE or FILECOPY_CANCEL (the answer to a FAILED step is not read).
typedef int32_t (*CopyListener)(const CopyStep &step, void *context);

// Why a call ended: cause is CAUSE_NONE when it ran to its end, else the
// cause's Windows code (platform/causes.h), with the source and target path
// texts of the step it stopped at (either empty where the step has none).
struct CopyOutcome {
    uint32_t cause;
    char source[PATH_TEXT_SIZE];
    char target[PATH_TEXT_SIZE];
};

// FileCopy over path texts as the platform layer takes them (UTF-8; on POSIX
// systems the bytes of the names on disk), each bounded at KELVANE_PATH_MAX
// UTF-16 units. A listener (when not null) hears every step, the totals
// first; `outcome` (when not null) receives why the call ended. The thread's
// last-error value is not set here but by the entries. A copy (not a move)
// makes its files' copies on up to `jobs` worker threads, each named in the
// listing's order on the calling thread: 0 as many as copy best on this
// system, 1 none (every copy made on the calling thread, no pool opened).
int32_t FileCopyPathTexts(const char *source, const char *target, uint32_t flags, CopyListener listener = nullptr,
                          void *context = nullptr, CopyOutcome *outcome = nullptr, uint32_t jobs = 0);

}  // namespace kelvane

#endif  // KELVANE_TRANSFER_FILE_COPY_H
