// interrupt.h -- Ctrl-C during a copy asks FileCopy to stop before its next step, instead of ending the tool mid-file
#ifndef KELVANE_CLI_INTERRUPT_H
#define KELVANE_CLI_INTERRUPT_H

namespace kelvane {
namespace cli {

// From now on the first Ctrl-C (SIGINT; on Windows a console's Ctrl-C or Ctrl-Break) is only remembered;
// a second one ends the tool as usual.
void CatchInterrupt();

// Whether a Ctrl-C came since CatchInterrupt.
bool Interrupted();

}  // namespace cli
}  // namespace kelvane

#endif  // KELVANE_CLI_INTERRUPT_H
