// copy_diagnosis.h -- what a FileCopy call met: the files its source matches, and why a failed call stopped
#ifndef KELVANE_CLI_COPY_DIAGNOSIS_H
#define KELVANE_CLI_COPY_DIAGNOSIS_H

#include <stdint.h>

#include <string>

namespace kelvane {
namespace cli {

// The number of files `source` matches, in its subdirectories too under FILECOPY_RECURSE; -1 when
// the source's directory does not exist.
long CountMatches(const char *source, uint32_t flags);

// After FileCopy(source, target, flags) returned 0: the first file of the tree as it now is whose
// step cannot succeed, and why, with what to do about it. Files that a copy already laid down
// (a target equal to its source) are passed over unless nothing else explains the failure. The
// library is not asked: the tree is read again.
std::string DiagnoseFailure(const char *source, const char *target, uint32_t flags);

}  // namespace cli
}  // namespace kelvane

#endif  // KELVANE_CLI_COPY_DIAGNOSIS_H
