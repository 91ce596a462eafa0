// The system beep.  The platform library has no widgets, so the sound
// itself comes from the shell's hook (QApplication::beep()); the count lets
// tests see a beep without a shell.
#include "platform/hooks.h"
#include "platform/os.h"

namespace {

uint64_t gBeeps = 0;

}  // namespace

void OS_Beep() {
    ++gBeeps;
    OS_ShellHooks().beep();
}

uint64_t OS_BeepCount() { return gBeeps; }
