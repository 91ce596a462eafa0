/*
 * Reports each request to open the dialog as cancelled and not OK.
 */
#include "engine/commands/propdlg.h"

Bool PropDlg_Open(GObjRef, uint32_t, Bool, Bool* cancelledOut) {
    if (cancelledOut) *cancelledOut = 1;
    return 0;
}
