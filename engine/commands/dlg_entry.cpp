/*
 * Refuses an out-of-range kind or null data, and otherwise passes the arguments unchanged to the
 * platform's dialog controller.
 */
#include "engine/commands/dlg.h"
#include "platform/os.h"

Bool OS_RunDialog(uint32_t kind, DialogDataRecord* data, DlgChangeProc change, uint32_t helpContext,
                  Bool backClick) {
    if (kind >= kDlgKindCount || !data) return 0;
    return OS_RunDialogController(kind, data, change, helpContext, backClick);
}

uint32_t Dlg_GetTranslateMarkedDistanceBehavior() { return 0; }
