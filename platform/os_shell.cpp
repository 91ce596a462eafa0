// What the engine asks of the menus, the windows and the palettes, passed on
// to the shell's hooks (platform/hooks.h); without a shell they do nothing.
#include "engine/base/strres.h"
#include "engine/core/sketch.h"
#include "platform/hooks.h"
#include "platform/os.h"
#include "platform/responder.h"

namespace {
// Forwards engine requests to the function table returned by OS_ShellHooks(), turning Bool into
// bool on the way in and back to 0 or 1 on the way out. Some entries are called directly, while
// others are tested first and skipped when unset. Choosing a colour is the one request with a
// second route, through the active ScriptedResponder.
constexpr int32_t kLastCursorId = 36;
}  // namespace

void OS_Menu_UpdateColorMenus(Bool enable, const RGBColorStruct* color) {
    OS_ShellHooks().updateColorMenus(enable != 0, color);
}

void OS_GetVersionString(UniChar*) {}

Bool OS_ToolboxIsVisible() { return OS_ShellHooks().toolboxIsVisible() ? 1 : 0; }

// The sense is inverted: close = 0 shows the toolbox, anything else hides it.
void OS_ShowOrHideToolbox(Bool close) { OS_ShellHooks().showToolbox(close == 0); }

Bool OS_TextStylePaletteIsVisible() { return OS_ShellHooks().textStylePaletteIsVisible() ? 1 : 0; }

Bool OS_ShowTextStylePalette(Bool show) {
    // Read before the hook changes it, so that the caller gets the earlier state and can restore
    // it.
    Bool wasShown = OS_TextStylePaletteIsVisible();
    OS_ShellHooks().showTextStylePalette(show != 0);
    return wasShown;
}

Bool OS_BookHasFile(const BookRecord* book) { return book && OS_ShellHooks().bookHasFile(book) ? 1 : 0; }

Bool OS_MotionControllerIsVisible() { return OS_ShellHooks().motionControllerIsVisible() ? 1 : 0; }

Bool OS_PickColorModal(RGBColorStruct* color, OSColorLiveProc live, void* refcon) {
    if (!color) return 0;
    // The shell's panel answers from the responder itself, through its
    // own controls; without a shell the responder answers directly.
    if (OS_ShellHooks().pickColor) return OS_ShellHooks().pickColor(color, live, refcon) ? 1 : 0;
    // Reached only when no pickColor hook is set; with neither hook nor responder the answer is 0.
    if (ScriptedResponder* responder = ScriptedResponder::Active())
        return responder->AnswerColorPanel(color, live, refcon) ? 1 : 0;
    return 0;
}

void OS_SetCursor(int32_t cursorId) {
    // The range must match the cursor table in os_input.cpp, whose 37 rows are ids 0 to 36.
    if (cursorId < 0 || cursorId > kLastCursorId) return;
    if (OS_ShellHooks().setCursor) OS_ShellHooks().setCursor(cursorId);
}

void OS_ShowContextMenu(INT_Point point, Bool sketchMenu, Bool objectMenu) {
    if (OS_ShellHooks().showContextMenu) OS_ShellHooks().showContextMenu(point, sketchMenu, objectMenu);
}

void OS_ScrollCanvasTo(INT_Point origin) {
    if (OS_ShellHooks().scrollCanvasTo) OS_ShellHooks().scrollCanvasTo(origin);
}

void OS_RefreshToolbox() {
    if (OS_ShellHooks().refreshToolbox) OS_ShellHooks().refreshToolbox();
}

void OS_SetToolboxLargeSize() {
    if (OS_ShellHooks().setToolboxLargeSize) OS_ShellHooks().setToolboxLargeSize();
}

void OS_UpdateStatusMessage(BookRecord* book) {
    if (OS_ShellHooks().updateStatusMessage) OS_ShellHooks().updateStatusMessage(book);
}

void OS_UpdateStatusMessageColor(BookRecord* book) {
    if (OS_ShellHooks().updateStatusMessageColor) OS_ShellHooks().updateStatusMessageColor(book);
}

