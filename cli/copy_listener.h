// copy_listener.h -- what the command hears of a FileCopy call: its totals and steps, kept or shown as progress
#ifndef KELVANE_CLI_COPY_LISTENER_H
#define KELVANE_CLI_COPY_LISTENER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "progress_bar.h"
#include "transfer/file_copy.h"

namespace kelvane {
namespace cli {

// One step as heard, its paths copied out of the library's texts.
struct HeardStep {
    uint32_t kind;  // a FILECOPY_STEP_* other than TOTALS
    std::string source, target;
    uint64_t size;
};

// The listener's context for one call.
struct CopyHearing {
    bool keepSteps = false;           // keep every step in `steps`
    ProgressBar *progress = nullptr;  // show the counts on this bar, when not null
    uint64_t startedAt = 0;           // MonotonicMilliseconds() when the call began
    bool heardTotals = false;
    uint64_t filesTotal = 0, bytesTotal = 0;
    uint64_t fileSteps = 0;  // files (or whole directories) copied, moved or skipped
    std::vector<HeardStep> steps;
};

// The CopyListener of the command: context is a CopyHearing. It cancels the call once a Ctrl-C came.
int32_t HearCopyStep(const CopyStep &step, void *context);

// The name of a step kind in the command's JSON: "copied", "moved", "skipped", "failed",
// "directory_made", "directory_removed" ("totals" for TOTALS).
const char *StepName(uint32_t kind);

}  // namespace cli
}  // namespace kelvane

#endif  // KELVANE_CLI_COPY_LISTENER_H
