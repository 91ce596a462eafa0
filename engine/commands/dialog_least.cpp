/*
 * Forwards kind, data and help context to the shell's hook and reduces its answer to 1 or 0.
 */
#include "engine/commands/dialog.h"

#include "platform/hooks.h"

Bool OS_RunDialog(uint32_t kind, void* data, DialogChangeProc, uint32_t helpContext, Bool) {
    return OS_ShellHooks().runDialog && OS_ShellHooks().runDialog(kind, data, helpContext) ? 1 : 0;
}
