// The system beep.  The platform library has no widgets, so the sound
// itself comes from the shell's procedure (QApplication::beep()).
#include "platform/os.h"

namespace {

OSBeepProc gBeepProc = nullptr;
void* gBeepRefcon = nullptr;
uint64_t gBeeps = 0;

}  // namespace

void OS_Beep() {
    ++gBeeps;
    if (gBeepProc) gBeepProc(gBeepRefcon);
}

void OS_SetBeepProc(OSBeepProc proc, void* refcon) {
    gBeepProc = proc;
    gBeepRefcon = refcon;
}

uint64_t OS_BeepCount() { return gBeeps; }
