#include "engine/base/overlay.h"

namespace {

OverlayHook* gOverlayHooks = nullptr;

OverlayHook** LinkTo(const OverlayHook* hook) {
    for (OverlayHook** link = &gOverlayHooks; *link; link = &(*link)->next) {
        if (*link == hook) return link;
    }
    return nullptr;
}

// Recurses to the oldest hook before calling any, so the successors are
// taken before any procedure can change the list; the list is short.
void DrawFrom(OverlayHook* hook, const INT_Rect* updateRect, void* context, const Sketch* current) {
    if (!hook) return;
    DrawFrom(hook->next, updateRect, context, current);
    if (!LinkTo(hook)) return;  // removed by a hook drawn before it
    if (hook->proc && (!hook->sketch || hook->sketch == current)) hook->proc(hook, updateRect, context);
}

}  // namespace

void Overlay_AddHook(OverlayHook* hook, OverlayProc proc, Sketch* sketch) {
    Overlay_RemoveHook(hook);  // a second push would close the list into a ring
    hook->proc = proc;
    hook->sketch = sketch;
    hook->next = gOverlayHooks;
    gOverlayHooks = hook;
}

void Overlay_RemoveHook(OverlayHook* hook) {
    OverlayHook** link = LinkTo(hook);
    if (!link) return;
    *link = hook->next;
    hook->next = nullptr;
}

void Overlay_DrawAll(const INT_Rect* updateRect, void* context, const Sketch* current) {
    if (!updateRect || updateRect->bottom < updateRect->top || updateRect->right < updateRect->left) return;
    DrawFrom(gOverlayHooks, updateRect, context, current);
}

OverlayHook* Overlay_NewerHook(OverlayHook* a, OverlayHook* b) {
    for (OverlayHook* hook = gOverlayHooks; hook; hook = hook->next) {
        if (hook == a || hook == b) return hook;
    }
    return nullptr;
}
