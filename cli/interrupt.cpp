// interrupt.cpp -- the first Ctrl-C as a flag: a signal handler on POSIX systems, a console handler on Windows
#include "interrupt.h"

#include <signal.h>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kelvane {
namespace cli {
namespace {

volatile sig_atomic_t interrupted = 0;

#if defined(_WIN32)
BOOL WINAPI OnConsoleControl(DWORD event) {
    if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || interrupted) return FALSE;
    interrupted = 1;
    return TRUE;
}
#else
void OnInterrupt(int) { interrupted = 1; }
#endif

}  // namespace

void CatchInterrupt() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
    // SA_RESETHAND: the handler serves once, and a second Ctrl-C has the default effect.
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
#endif
}

bool Interrupted() { return interrupted != 0; }

}  // namespace cli
}  // namespace kelvane
