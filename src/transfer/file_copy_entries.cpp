// file_copy_entries.cpp -- FileCopy's entries: 8-bit texts in the host's code page and UTF-16 texts, with or without a callback
//
// Each entry checks its bound in its own units, writes both arguments as path
// texts into one block of scratch memory (the stack of a host's thread may be
// small), runs the one FileCopy over them, and sets the thread's last-error
// value from the cause it recorded just before it returns. A callback hears
// each step with its paths in the entry's own form.
#include "transfer/file_copy.h"

#include "platform/platform.h"

namespace kelvane {
namespace {

// Whether an 8-bit text holds more than `limit` bytes.
bool LongerThanBytes(const char *text, uint32_t limit) {
    for (uint32_t i = 0; i <= limit; ++i)
        if (text[i] == '\0') return false;
    return true;
}

// Sets the host's last-error value and returns the entry's result.
int32_t Finish(int32_t result, uint32_t cause) {
    PlatformSetCallError(result != 0 ? CAUSE_NONE : cause);
    return result;
}

// A path text as a callback hears it: in the host's code page, or in UTF-16
// with a byte that is no part of a UTF-8 sequence (a POSIX name's own byte)
// as U+FFFD, so that the rest still shows.
void ToHost(const char *text, char *out, uint32_t capacity) { PlatformToCodePage(text, out, capacity); }
void ToHost(const char *text, kelvane_char16 *out, uint32_t capacity) { Utf8ToUtf16(text, out, capacity, 0xFFFD); }

uint32_t Clamped(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

// One call's scratch: its path texts, its outcome, and the host's callback
// with room for the paths it hears.
template <typename Unit, typename Callback>
struct EntryBlock {
    char source[PATH_TEXT_SIZE];
    char target[PATH_TEXT_SIZE];
    CopyOutcome outcome;
    Callback progress;
    void *context;
    Unit hostSource[PATH_TEXT_SIZE];
    Unit hostTarget[PATH_TEXT_SIZE];
};

// Hands a step to the host's callback in its own units and 32-bit numbers.
template <typename Unit, typename Callback>
int32_t Relay(const CopyStep &step, void *context) {
    EntryBlock<Unit, Callback> &block = *static_cast<EntryBlock<Unit, Callback> *>(context);
    ToHost(step.source, block.hostSource, PATH_TEXT_SIZE);
    ToHost(step.target, block.hostTarget, PATH_TEXT_SIZE);
    return block.progress(block.context, step.kind, block.hostSource, block.hostTarget, Clamped(step.sizeKib),
                          Clamped(step.filesDone), Clamped(step.filesTotal), Clamped(step.kibDone),
                          Clamped(step.kibTotal));
}

// Converts both arguments with `convert` (which answers 0 for an empty text
// and for one it cannot convert) and runs FileCopyPathTexts over them.
template <typename Unit, typename Callback, typename Convert>
int32_t RunConverted(const Unit *source, const Unit *target, uint32_t flags, Callback progress, void *context,
                     uint32_t jobs, Convert convert) {
    typedef EntryBlock<Unit, Callback> Block;
    Block *block = static_cast<Block *>(PlatformAllocScratch(sizeof(Block)));
    if (block == nullptr) return Finish(0, CAUSE_NOT_ENOUGH_MEMORY);
    block->progress = progress;
    block->context = context;
    int32_t result = 0;
    uint32_t cause = CAUSE_NO_UNICODE_TRANSLATION;
    if ((convert(source, block->source) != 0 || source[0] == 0) &&
        (convert(target, block->target) != 0 || target[0] == 0)) {
        CopyListener listener = progress != nullptr ? Relay<Unit, Callback> : nullptr;
        result = FileCopyPathTexts(block->source, block->target, flags, listener, block, &block->outcome, jobs);
        cause = block->outcome.cause;
    }
    PlatformFreeScratch(block);
    return Finish(result, cause);
}

}  // namespace

// The 8-bit entry counts its bound in the bytes it was given.
int32_t FileCopyEx(const char *source, const char *target, uint32_t flags, kelvane_progress progress, void *context,
                   uint32_t jobs) {
    PlatformEnterCall();
    if (source == nullptr || target == nullptr) return Finish(0, CAUSE_INVALID_PARAMETER);
    if (LongerThanBytes(source, KELVANE_PATH_MAX) || LongerThanBytes(target, KELVANE_PATH_MAX))
        return Finish(0, CAUSE_FILENAME_EXCED_RANGE);
    return RunConverted(source, target, flags, progress, context, jobs,
                        [](const char *text, char *out) { return PlatformFromCodePage(text, out, PATH_TEXT_SIZE); });
}

// The wide entry counts its bound in UTF-16 units.
int32_t FileCopyExW(const kelvane_char16 *source, const kelvane_char16 *target, uint32_t flags,
                    kelvane_progress_w progress, void *context, uint32_t jobs) {
    PlatformEnterCall();
    if (source == nullptr || target == nullptr) return Finish(0, CAUSE_INVALID_PARAMETER);
    if (BoundedLength(source, KELVANE_PATH_MAX) > KELVANE_PATH_MAX || BoundedLength(target, KELVANE_PATH_MAX) > KELVANE_PATH_MAX)
        return Finish(0, CAUSE_FILENAME_EXCED_RANGE);
    return RunConverted(source, target, flags, progress, context, jobs,
                        [](const kelvane_char16 *text, char *out) { return Utf16ToUtf8(text, out, PATH_TEXT_SIZE); });
}

uint32_t FileCopyLastError() { return PlatformCallError(); }

}  // namespace kelvane
