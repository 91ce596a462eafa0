/*
 * Runs the engine entry of a triggered item, with the front sketch made current first.
 */
#include "Corvantis/menus/UICommandDispatch.h"

#include "Corvantis/menus/ArcInteriorState.h"
#include "Corvantis/menus/UICMenuItem.h"
#include "engine/commands/uic.h"
#include "engine/core/sketch.h"
#include "engine/interact/track.h"

UICommandDispatch* UICommandDispatch::shared() {
    static UICommandDispatch* dispatch = new UICommandDispatch;
    return dispatch;
}

void UICommandDispatch::dispatchCommand(QObject* sender) {
    auto* item = qobject_cast<UICMenuItem*>(sender);
    if (!item) return;
    Sketch_SetCurrent(Sketch_GetFront(), nullptr);
    // Recorded before the entry runs, since the item itself is not passed on to the engine.
    ArcInteriorState::recordChosenItem(item);
    UIC_ExecuteEntry(item->entry());
    Track_InvalidateHover();
}
