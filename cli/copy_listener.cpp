// copy_listener.cpp -- the command's listener: counts, keeps and shows the steps FileCopy reports
#include "copy_listener.h"

#include "interrupt.h"
#include "kelvane.h"

namespace kelvane {
namespace cli {

int32_t HearCopyStep(const CopyStep &step, void *context) {
    CopyHearing &hearing = *static_cast<CopyHearing *>(context);
    if (step.kind == FILECOPY_STEP_TOTALS) {
        hearing.heardTotals = true;
        hearing.filesTotal = step.filesTotal;
        hearing.bytesTotal = step.bytesTotal;
    } else {
        if (step.kind == FILECOPY_STEP_COPIED || step.kind == FILECOPY_STEP_MOVED || step.kind == FILECOPY_STEP_SKIPPED) {
            ++hearing.fileSteps;
        }
        if (hearing.keepSteps) {
            hearing.steps.push_back(HeardStep{step.kind, step.source != nullptr ? step.source : "",
                                              step.target != nullptr ? step.target : "", step.size});
        }
    }
    if (hearing.progress != nullptr) {
        hearing.progress->Update(MonotonicMilliseconds() - hearing.startedAt,
                                 Progress{step.filesDone, step.filesTotal, step.bytesDone, step.bytesTotal});
    }
    return Interrupted() ? FILECOPY_CANCEL : FILECOPY_CONTINUE;
}

const char *StepName(uint32_t kind) {
    switch (kind) {
    case FILECOPY_STEP_TOTALS:
        return "totals";
    case FILECOPY_STEP_COPIED:
        return "copied";
    case FILECOPY_STEP_MOVED:
        return "moved";
    case FILECOPY_STEP_SKIPPED:
        return "skipped";
    case FILECOPY_STEP_FAILED:
        return "failed";
    case FILECOPY_STEP_DIRECTORY_MADE:
        return "directory_made";
    case FILECOPY_STEP_DIRECTORY_REMOVED:
        return "directory_removed";
    default:
        return "unknown";
    }
}

}  // namespace cli
}  // namespace kelvane
