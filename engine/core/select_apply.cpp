// Colour and text style of the selection, the Other Color command and the
// deletion of the selection.
//
// A colour or style change is one undoable step.  Before anything changes,
// the appearance of every object the change reaches is saved:
//
//   AppearanceSave { count, entries[count] }   entry = { object, colour, text style }
//
// Undoing or redoing exchanges each object's appearance with the saved one,
// so the same record serves both directions.  The Other Color command uses
// the same record to put the objects back after the live changes of the
// colour panel.
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/commands/uic.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/documents/book.h"
#include "engine/interact/script.h"
#include "engine/mfs/mfsedit.h"
#include "platform/os.h"

namespace {

// String list 7: the name of the step.
constexpr uint16_t kUndoTitleChangeProperties = 34;
constexpr uint32_t kColorCategoryNone = 15;

struct AppearanceEntry {
    GObjRef obj;
    RGBColorStruct color;
    MFS_Style style;
};

struct AppearanceSave {
    uint32_t count;
    AppearanceEntry entries[1];  // count of them
};

size_t SaveBytes(uint32_t count) {
    return offsetof(AppearanceSave, entries) + size_t{count == 0 ? 1 : count} * sizeof(AppearanceEntry);
}

Bool HasBodyText(GObjRef obj) {
    const uint32_t type = GObj_GetTextType(obj);
    return type == kTextTypeCaptions || type == kTextTypeValues;
}

Bool TakesColor(GObjRef obj) { return (GObj_StyleFlags(obj) & kStyleColor) != 0; }

// The appearance of the selected objects that pass the filter; null
// without memory, and for none (*count then 0).
AppearanceSave* SaveAppearance(Bool (*filter)(GObjRef), uint32_t* count) {
    *count = 0;
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return nullptr;
    uint32_t n = 0;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj)
        if (filter(obj)) ++n;
    if (n == 0) return nullptr;
    auto* save = static_cast<AppearanceSave*>(Mem_Allocate(SaveBytes(n), kMemZeroFill));
    if (!save) return nullptr;
    uint32_t i = 0;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) {
        if (!filter(obj)) continue;
        save->entries[i++] = {obj, obj->d.color, obj->r.style};
    }
    save->count = n;
    *count = n;
    return save;
}

// Puts one saved appearance back (the text laid out again in it).
void Restore(const AppearanceEntry& e) {
    GObjRef obj = e.obj;
    obj->d.color = e.color;
    obj->r.style = e.style;
    if (HasBodyText(obj)) GObj_ApplyTextStyle(obj, &e.style, 0);
    GObj_RelayoutText(obj, 1);
    Sketch_InvalObject(obj);
}

void Flush() {
    Sketch* sketch = Sketch_GetCurrent();
    if (auto flush = Sketch_PlatformProcs().flushInvalRect) flush(sketch, !Sketch_CurrentIsFront());
}

// The step's callback: exchanges every object's appearance with the saved one.
void ExchangeAppearance(void* data, Bool) {
    auto* save = static_cast<AppearanceSave*>(data);
    for (uint32_t i = 0; i < save->count; ++i) {
        AppearanceEntry& e = save->entries[i];
        const AppearanceEntry now = {e.obj, e.obj->d.color, e.obj->r.style};
        Restore(e);
        e = now;
    }
    UIC_InvalidateGroups(UIC_GroupMask(kUICGroupSelection) | UIC_GroupMask(kUICGroupTextEdit));
    Flush();
}

// Records the step from the appearance saved before the change; when it
// cannot be recorded the change is taken back.
void RecordOrTakeBack(AppearanceSave* save) {
    if (!Undo_RecordClosure(save, SaveBytes(save->count), ExchangeAppearance, kUndoTitleChangeProperties, 0)) {
        for (uint32_t i = 0; i < save->count; ++i) Restore(save->entries[i]);
        Flush();
    }
    Mem_Free(save);
}

// Colours one object; answers whether its text took the colour.
Bool ColorObject(GObjRef obj, const RGBColorStruct* color, const MFS_Style* colorStyle) {
    obj->d.color = *color;
    const Bool text = HasBodyText(obj);
    if (text) GObj_ApplyTextStyle(obj, colorStyle, 0);
    Sketch_InvalObject(obj);
    return text;
}

Bool IsTextStyled(GObjRef obj) { return UIC_ObjectTakesTextStyle(obj); }

}  // namespace

void Sel_ApplyColor(const RGBColorStruct* color, Bool keepPrefs) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !color) return;
    uint32_t count = 0;
    AppearanceSave* save = SaveAppearance(TakesColor, &count);
    if (!save) return;
    MFS_Style colorStyle;
    MFS_Style_Fill(&colorStyle, 0);
    MFS_Style_SetColor(color, &colorStyle);
    Bool textChanged = 0;
    SketchPrefStruct* prefs = Sketch_GetPrefs();
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef obj = save->entries[i].obj;
        if (ColorObject(obj, color, &colorStyle)) textChanged = 1;
        if (keepPrefs || !prefs || !prefs->colors.updateColorPrefsWhenApplyingNewObjectColors) continue;
        const GObjKindRow& row = GObj_KindRow(obj->d.kind);
        const uint32_t category = row.colorCategory ? row.colorCategory(obj, row.textCategory) : kColorCategoryNone;
        if (category < kColorComponentCount) prefs->colors.component[category] = *color;
    }
    UIC_InvalidateGroup(kUICGroupSelection);
    if (textChanged) UIC_InvalidateGroup(kUICGroupTextEdit);
    Flush();
    RecordOrTakeBack(save);
    Book_SetModified(sketch->sketchbook, 1);
}

void Sel_ApplyTextStyle(const MFS_Style* style, int32_t sizeStep, Bool keepDefaults) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !style) return;
    uint32_t count = 0;
    AppearanceSave* save = SaveAppearance(IsTextStyled, &count);
    if (!save) return;
    Bool involved[kTextTypeCount] = {};
    int16_t commonSize = -1;  // -1 none seen yet, 0 different sizes
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef obj = save->entries[i].obj;
        GObj_ApplyTextStyle(obj, style, sizeStep);
        Sketch_InvalObject(obj);
        const uint32_t type = GObj_GetTextType(obj);
        if (type < kTextTypeCount) involved[type] = 1;
        const int16_t size = obj->r.style.attr[kMFSStyleSize];
        commonSize = commonSize == -1 || commonSize == size ? size : 0;
    }
    if (!keepDefaults) {
        MFS_Style sizeOnly;
        MFS_Style_Fill(&sizeOnly, 0);
        sizeOnly.attr[kMFSStyleSize] = commonSize;
        for (uint32_t type = 0; type < kTextTypeCount; ++type) {
            if (!involved[type]) continue;
            MFS_Style_SetDefaultForTextType(type, style, sketch);
            // A size step that left every object at one size makes it the default size.
            if (sizeStep != 0 && commonSize > 0) MFS_Style_SetDefaultForTextType(type, &sizeOnly, sketch);
        }
    }
    UIC_InvalidateGroup(kUICGroupTextEdit);
    Flush();
    RecordOrTakeBack(save);
    Book_SetModified(sketch->sketchbook, 1);
}

void Sel_DeleteSelection() {
    if (!Sketch_GetCurrent() || !Script_ConfirmDeleteDuringStepping()) return;
    Undo_DeleteSelection();
}

// ---- Other Color ------------------------------------------------------------------------

namespace {

struct LivePanel {
    AppearanceSave* save;
    Bool changed;
};

// Each change of the open colour panel colours the remembered objects at
// once, text objects in their text colour too.
void ApplyColorLive(const RGBColorStruct* color, void* refcon) {
    auto* live = static_cast<LivePanel*>(refcon);
    MFS_Style colorStyle;
    MFS_Style_Fill(&colorStyle, 0);
    MFS_Style_SetColor(color, &colorStyle);
    for (uint32_t i = 0; i < live->save->count; ++i) ColorObject(live->save->entries[i].obj, color, &colorStyle);
    live->changed = 1;
    Flush();
}

}  // namespace

void UIC_OtherColor_actionProc(uint64_t refcon) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return;
    RGBColorStruct color = {0, 0, 0};
    MFS_Style current;
    const Bool editing = sketch->mfsSession != nullptr;
    if (editing && MFSEdit_GetCurrentTextStyle(&current))
        MFS_Style_GetColor(&current, &color);
    uint32_t count = 0;
    LivePanel live = {SaveAppearance(TakesColor, &count), 0};
    if (!editing && count > 0) color = live.save->entries[0].color;
    // Without memory for the record the panel still runs, only without
    // live changes.
    const Bool ok = OS_PickColorModal(&color, live.save ? ApplyColorLive : nullptr, &live);
    if (live.changed) {
        for (uint32_t i = 0; i < live.save->count; ++i) Restore(live.save->entries[i]);
        Flush();
    }
    Mem_Free(live.save);
    if (ok) MFSEdit_ApplyColor(&color, refcon != 0 ? 1 : 0);
}
