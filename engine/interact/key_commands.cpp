#include "engine/commands/uic.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/interact/key.h"
#include "engine/interact/motion.h"
#include "engine/interact/tool.h"
#include "engine/interact/track.h"
#include "engine/mfs/mfsedit.h"
#include "engine/objects/button.h"
#include "platform/os.h"

namespace {

// The edit key that ends an in-place edit.
constexpr uint32_t kEditKeyEscape = 1;
// Motion_StopAll: select the targets of the stopped motions.
constexpr uint32_t kStopSelectTargets = 1;

// The switch beeps when the page did not change.
void PageSwitched(TnqErr result, void*) {
    if (result != 0) OS_Beep();
}

}  // namespace

void Key_HandleEscape() {
    const uint32_t modal = Track_GetModalState();
    if (modal & kModalTextEdit) {
        Sketch* front = Sketch_GetFront();
        if (front && front->mfsSession)
            MFSEdit_HandleObjectEditKey(kEditKeyEscape, 0);
        else
            Track_CancelMode(kModalTextEdit);
        return;
    }
    if (modal & (kModalBalloons | kModalMarking)) {
        if (modal & kModalBalloons) Track_CancelMode(kModalBalloons);
        if (modal & kModalMarking) Track_CancelMode(kModalMarking);
        return;
    }
    // A construction in progress is cancelled and nothing else happens:
    // the selection it was building from stays.
    if (modal & kModalToolplay) {
        Track_CancelMode(kModalToolplay);
        return;
    }
    // A drag under way ends where it is, without the merge it may offer.
    if (Motion_DragIsActive(Sketch_GetFront())) {
        Track_EndTracking();
        return;
    }
    if (!Track_EnsureIdle()) return;
    const uint32_t tool = Tool_GetCurrentTool();
    Tool_ResyncToolbox();
    if (Tool_GetCurrentTool() != tool) return;
    Sketch* front = Sketch_GetFront();
    if (!front) return;
    SketchCurrentGuard guard(front);
    if (front->firstSelGObj) {
        Sel_DeselectAll();
    } else if (!Button_StopAllSounds()) {
        if (Track_GetModalState() & kModalMotions)
            Motion_StopAll(kStopSelectTargets);
        else
            UIC_Redraw_actionProc(0);
    }
}

int32_t Key_PageKeyTarget(uint32_t which, int32_t current, uint32_t count) {
    if (count == 0 || current < 0) return -1;
    const int32_t last = static_cast<int32_t>(count) - 1;
    switch (which) {
        case 0:
            return current + 1 < last ? current + 1 : last;
        case 1:
            return current > 0 ? current - 1 : 0;
        case 2:
            return last;
        case 3:
            return 0;
        default:
            return -1;
    }
}

void Key_GoToPage(uint32_t which) {
    BookRecord* book = Sketch_GetFrontBook();
    const int32_t current = book ? Book_GetActivePageIndex(book) : -1;
    if (!book || current < 0) {
        OS_Beep();
        return;
    }
    const int32_t target = Key_PageKeyTarget(which, current, Book_GetPageCount(book));
    if (target < 0) return;
    if (!Book_QueuePageSwitch(book, target, 1, PageSwitched, nullptr)) OS_Beep();
}
