// The least forms of the label services that the interaction modules call
// before label records exist.
#include <cstring>

#include "engine/core/gobj.h"
#include "engine/core/kindtable.h"
#include "engine/core/sketch.h"
#include "engine/mfs/label.h"

namespace {

constexpr uint8_t kRenderHighlight = 1;  // renderState bit 0
constexpr uint32_t kLabelStateUser = 7;
constexpr size_t kInlineUnits = 4;

// Set by Label_BeginDrag and cleared by Label_EndDrag; null means no drag is under way. The object
// must outlive the drag, because the end writes to it through this pointer.
GObjRef gDragged = nullptr;

// A kind without a labelFollowsGeometry test counts as carrying no label. The object must not be
// null.
Bool KindCarriesLabel(GObjRef obj) {
    GObjBoolProc test = GObj_KindRow(obj->d.kind).labelFollowsGeometry;
    return test && test(obj);
}

}  // namespace

// Both pools must hold kLabelSequenceCount entries. Copying a pool onto itself returns early, as
// memcpy does not allow overlap.
void Label_CopySequencePool(Label_PoolEntry* destination, const Label_PoolEntry* source) {
    if (!destination || !source || destination == source) return;
    std::memcpy(destination, source, sizeof(Label_PoolEntry) * kLabelSequenceCount);
}

void Label_AutoLabelNewPoint(GObjRef obj) {
    const SketchPrefStruct* prefs = Sketch_GetPrefs();
    if (!obj || !prefs || !prefs->text.autoLabelNewPoints) return;
    if (obj->d.kind != kKindPoint || !obj->geomExists || obj->d.hidden != 0) return;
    Label_SetShowing(obj, 1, nullptr, 1);
}

// Reaches direct parents only, skipping null entries and kinds that carry no label.
void Label_ShowParentLabels(GObjRef obj) {
    if (!obj) return;
    uint32_t count = 0;
    GObjRef* parents = GObjList_GetItemsAndCount(obj->parents, &count);
    for (uint32_t i = 0; i < count; ++i) {
        if (parents[i] && KindCarriesLabel(parents[i])) Label_SetShowing(parents[i], 1, nullptr, 1);
    }
}

// A label whose length is above 4 keeps its text on the heap, so it is left alone: writing units
// in place would overwrite the pointer.
void Label_SetText(GObjRef obj, const UniChar* text, Bool) {
    if (!obj || !text) return;
    size_t length = 0;
    while (text[length]) ++length;
    // Only the inline form exists yet: a longer text is not kept.
    if (length > kInlineUnits || obj->l.labelCharLen > static_cast<int16_t>(kInlineUnits)) return;
    // Clearing first removes leftovers of a longer text: AB stored over WXYZ leaves A, B, 0, 0.
    std::memset(obj->l.u.inlineText, 0, sizeof obj->l.u.inlineText);
    std::memcpy(obj->l.u.inlineText, text, length * sizeof(UniChar));
    obj->l.labelCharLen = static_cast<int16_t>(length);
    obj->l.state = kLabelStateUser;
}

void Label_BeginDrag(GObjRef obj, INT_Point) {
    if (!obj) return;
    gDragged = obj;
    obj->renderState = static_cast<uint8_t>(obj->renderState | kRenderHighlight);
    Sketch_InvalObject(obj);
}

void Label_TrackDrag(INT_Point) {}

void Label_EndDrag(INT_Point point) {
    if (!gDragged) return;
    Label_TrackDrag(point);
    // Clears bit 0 alone, so the other render flags survive the drag.
    gDragged->renderState = static_cast<uint8_t>(gDragged->renderState & ~kRenderHighlight);
    Sketch_InvalObject(gDragged);
    gDragged = nullptr;
}

GObjRef Label_DraggedObject() { return gDragged; }
