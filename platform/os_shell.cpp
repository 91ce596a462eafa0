// The interaction services of the operating-system interface, passed on to
// the shell's hooks; without a shell they do nothing.
#include "engine/core/sketch.h"
#include "platform/hooks.h"
#include "platform/os.h"

namespace {
constexpr int32_t kLastCursorId = 36;
}  // namespace

void OS_SetCursor(int32_t cursorId) {
    if (cursorId < 0 || cursorId > kLastCursorId) return;
    if (OS_ShellHooks().setCursor) OS_ShellHooks().setCursor(cursorId);
}

void OS_ShowContextMenu(INT_Point point, Bool sketchMenu, Bool objectMenu) {
    if (OS_ShellHooks().showContextMenu) OS_ShellHooks().showContextMenu(point, sketchMenu, objectMenu);
}

void OS_Beep() {
    if (OS_ShellHooks().beep) OS_ShellHooks().beep();
}

void OS_ScrollCanvasTo(INT_Point origin) {
    if (OS_ShellHooks().scrollCanvasTo) OS_ShellHooks().scrollCanvasTo(origin);
}

void OS_FlushSketchInvalRect(Bool notFront) {
    Sketch* sketch = Sketch_GetCurrent();
    if (sketch && Sketch_PlatformProcs().flushInvalRect) Sketch_PlatformProcs().flushInvalRect(sketch, notFront);
}

void OS_RefreshToolbox() {
    if (OS_ShellHooks().refreshToolbox) OS_ShellHooks().refreshToolbox();
}

Bool OS_ToolboxIsVisible() { return OS_ShellHooks().toolboxIsVisible && OS_ShellHooks().toolboxIsVisible() ? 1 : 0; }

void OS_ShowOrHideToolbox(Bool close) {
    if (OS_ShellHooks().showOrHideToolbox) OS_ShellHooks().showOrHideToolbox(close != 0);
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

