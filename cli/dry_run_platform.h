// dry_run_platform.h -- the platform under the kelvane tool: the build's own services, or a dry run over them
//
// The tool links the library's logic over this file's Platform* functions in
// place of the library's direct route. Normally each forwards to the build's
// native services. During a dry run, reads still come from the real tree
// through them, but every change is kept in memory (an overlay) and printed as
// one line, so FileCopy's own logic shows what it would do without touching the disk.
#ifndef KELVANE_CLI_DRY_RUN_PLATFORM_H
#define KELVANE_CLI_DRY_RUN_PLATFORM_H

#include <stdint.h>
#include <stdio.h>

namespace kelvane {
namespace cli {

// Starts a dry run: from now on changes go to a fresh overlay and each step is printed on `steps`.
void BeginDryRun(FILE *steps);
// Ends the dry run and forgets its overlay: the platform is the native one again.
void EndDryRun();
// The Windows code of the last refusal the dry run decided itself (the
// target exists, the source does not, ...), which the platform's last system
// error also answers right after it; 0 when the last service did not refuse.
uint32_t DryRunCause();

}  // namespace cli
}  // namespace kelvane

#endif  // KELVANE_CLI_DRY_RUN_PLATFORM_H
