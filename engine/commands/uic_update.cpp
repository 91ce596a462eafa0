// The update procedures of the commands that are not rule-driven, and the
// table of all 22 by index.
//
// Each answers, for the present state, the command's title (an entry of
// string list 1), title format, action slot and argument, and whether it is
// enabled.  They run with the front sketch current (UIC_RefreshEntry).
#include "engine/commands/uic.h"
#include "engine/commands/uic_local.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/core/merge.h"
#include "engine/core/role.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/documents/book.h"
#include "engine/interact/dragmerge.h"
#include "engine/mfs/mfsedit.h"
#include "engine/objects/coordsys.h"
#include "engine/objects/mark.h"
#include "platform/os.h"

namespace {

// Titles of string list 1.
enum : uint32_t {
    kTitleSaveEllipsis = 50,
    kTitleSave = 51,
    kTitleSaveAs = 52,
    kTitleSaveAsHTML = 53,
    kTitleShowAllHidden = 66,
    kTitleUndo = 68,
    kTitleUndoName = 69,
    kTitleRedo = 70,
    kTitleRedoName = 71,
    kTitleSplitMerge = 72,
    kTitleMergeTextToPoint = 78,
    kTitleShowGrid = 134,
    kTitleHideGrid = 135,
    kTitleShowCoordSys = 136,
    kTitleHideCoordSys = 137,
    kTitleEraseTraces = 157,
    kTitleShowToolbox = 177,
    kTitleHideToolbox = 178,
    kTitleUndoAll = 197,
    kTitleRedoAll = 198,
    kTitleCloseEllipsis = 200,
    kTitleClose = 201,
    kTitleShowTextPalette = 237,
    kTitleHideTextPalette = 238,
    kTitleBringToFront = 263,
    kTitleSendToBack = 264,
    // The first of six consecutive titles: the arrowhead items use this number plus their param 0
    // to 5, so entries 269 to 274 must stay together and in order.
    kTitleCrossbar = 269,
    kTitleAllowDragMerge = 283,
};

// Action slots.
enum : uint32_t {
    // Shared by Save and Save As; the argument tells them apart: 0 for Save, 1 for Save As and 2
    // for its HTML form.
    kSlotSaveFile = 9,
    kSlotShowAllHidden = 12,
    // Serves both Undo and Redo, with the direction carried in the argument.
    kSlotUndo = 14,
    kSlotMergeText = 17,
    kSlotShowGrid = 27,
    kSlotRedraw = 32,
    kSlotToolbox = 38,
    kSlotTextPalette = 44,
    kSlotCloseFile = 46,
    kSlotArrange = 69,
    kSlotArrowStyle = 76,
    kSlotAllowDragMerge = 81,
};

// Writes all four outputs without testing the pointers, so each must be valid. Procedures usually
// call it early, before their tests, so that a disabled command still has a complete answer, and
// then overwrite single fields.
void Answer(uint32_t* titleId, uint32_t* format, uint32_t* slot, uint64_t* argument, uint32_t t, uint32_t f,
            uint32_t s, uint64_t a) {
    *titleId = t;
    *format = f;
    *slot = s;
    *argument = a;
}

uint32_t EntryCommand(int32_t entry) { return UIC_GetEntryCommand(entry); }

// Null when there is no front book; Save, Save As and Close each test for that before they use it.
BookRecord* ActiveBook() { return Sketch_GetFrontBook(); }

// The path markers' common style and direction, walked once per analysis.
void ComputeArrowStyle(uint32_t* style, uint32_t* direction) {
    // A summary style of 4 means that no style has been found yet, and any other value is a cached
    // result that is returned at once. The results are style 0 to 3 when the markers agree and 5
    // when they differ; direction 0 or 1 when they agree, 3 when no marker has an arrow style and
    // 4 when they differ.
    const UIC_SelectionSummary& s = UIC_Summary();
    *style = s.arrowStyle;
    *direction = s.arrowDirection;
    if (*style != 4) return;
    *direction = 3;
    Sketch* sketch = Sketch_GetCurrent();
    for (GObjRef obj = sketch ? sketch->firstSelGObj : nullptr; obj; obj = obj->nextSelGObj) {
        uint32_t markStyle = 0;
        Bool reversed = 0;
        // Other objects, and markers that give no style, have no say. The first marker replaces
        // the 4, and a later one that differs turns the style into 5: styles 1, 1 leave 1, while
        // 1, 2 leave 5.
        if (obj->d.kind != kKindPathMarker || !Mark_GetPathMarkerStyle(obj, &markStyle, &reversed)) continue;
        *style = *style == 4 ? markStyle : (*style == markStyle ? *style : 5);
        // Only arrow styles count towards the direction, so a selection whose markers have no
        // arrows keeps 3.
        if (Mark_IsArrowStyle(markStyle))
            *direction = *direction == 3 ? reversed : (*direction == reversed ? *direction : 4);
        // Both values are now mixed, and no further marker can change either of them.
        if (*style == 5 && *direction == 4) break;
    }
    // If no marker gave a style, 4 is stored again and the next call repeats the walk.
    UIC_SummaryCacheArrowStyle(*style, *direction);
}

}  // namespace

// 0 and 13: title = param >> 7, slot = param & 127, argument the command.
Bool UIC_Fixed_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                          uint64_t* argument) {
    // Keeping only the low 16 bits lets a param that arrives as a negative 16-bit number unpack
    // correctly: -32489 becomes 33047, which gives title 258 and slot 23. Titles can therefore
    // reach 511 and slots 127.
    const uint32_t p = static_cast<uint16_t>(param);
    Answer(titleId, format, slot, argument, p >> 7, kUICFormatPlain, p & 127, EntryCommand(entry));
    return 1;
}

Bool UIC_FixedIfSketch_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format,
                                  uint32_t* slot, uint64_t* argument) {
    // The answer is filled in before the sketch is tested, so the title is there even when the
    // command is disabled.
    UIC_Fixed_updateProc(entry, param, titleId, format, slot, argument);
    return Sketch_GetCurrent() != nullptr;
}

Bool UIC_Rule_updateProc(int32_t entry, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                         uint64_t* argument) {
    size_t size = 0;
    UIC_MenuRule area = UIC_RuleArea(&size);
    // Here param is an offset into the rule area. An offset equal to the size is refused too, so
    // the interpreter has at least one element to read.
    if (param < 0 || static_cast<size_t>(param) >= size) {
        Answer(titleId, format, slot, argument, 0, kUICFormatPlain, 0, 0);
        return 0;
    }
    // The size passed on is what remains from the offset to the end of the area, which is the
    // interpreter's bound.
    return UIC_InterpretRule(area + param, size - static_cast<size_t>(param), EntryCommand(entry), entry, titleId,
                             format, slot, argument);
}

// Undo (param 0) and Redo (param 1).
Bool UIC_UndoRedo_updateProc(int32_t, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                             uint64_t* argument) {
    const Bool redo = param != 0;
    // The plain title stands for the disabled state and for text editing; only a sketch with
    // something to undo or redo gets a fuller one below.
    Answer(titleId, format, slot, argument, redo ? kTitleRedo : kTitleUndo, kUICFormatPlain, kSlotUndo,
           static_cast<uint64_t>(param));
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return 0;
    // While an edit is active its session alone decides, so the sketch's own undo records and the
    // Shift key are not looked at.
    if (UIC_EditActive(sketch)) return MFSEdit_CanUndo(sketch->mfsSession, redo);
    if (!(redo ? sketch->currentRedo : sketch->currentUndo)) return 0;
    // Shift turns the command into its All form. The flag is or-ed in, so the argument still tells
    // Undo (0) from Redo (1).
    if (UIC_IsShiftDown()) {
        *titleId = redo ? kTitleRedoAll : kTitleUndoAll;
        *argument |= kUndoRefconAll;
    } else {
        *titleId = redo ? kTitleRedoName : kTitleUndoName;
        *format = kUICFormatUndo;
    }
    return 1;
}

Bool UIC_SplitMerge_updateProc(int32_t, int32_t, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                               uint64_t* argument) {
    // Slot 0 and the general title remain whenever the command ends up disabled.
    Answer(titleId, format, slot, argument, kTitleSplitMerge, kUICFormatPlain, 0, 0);
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !sketch->firstSelGObj) return 0;
    const UIC_SelectionSummary& s = UIC_Summary();
    const Bool shift = UIC_IsShiftDown();
    // The two Shift cases come before the general merge question, which would otherwise answer for
    // them. The total of 2 together with one point and one text rules out any third object.
    if (shift && s.selectedCount == 2 && s.count[kGenusPoint] == 1 && s.count[kGenusText] == 1) {
        Answer(titleId, format, slot, argument, kTitleMergeTextToPoint, kUICFormatPlain, kSlotMergeText, 0);
        return 1;
    }
    GObjRef only = sketch->firstSelGObj;
    // Relation 0 is a free object, so this toggle is offered just for a single point that is not
    // built from others. The check mark shows its present setting.
    if (shift && s.selectedCount == 1 && Genus_IsA(only->d.genus, kGenusPoint) && only->d.relation == 0) {
        Answer(titleId, format, slot, argument, kTitleAllowDragMerge,
               DragMerge_IsAllowed(only) ? kUICFormatChecked : kUICFormatPlain, kSlotAllowDragMerge, 0);
        return 1;
    }
    // Separate locals keep the disabled answer from above intact if Merge_GetMenuStateForKeys
    // refuses.
    uint32_t t = 0, f = 0, sl = 0, a = 0;
    if (!Merge_GetMenuStateForKeys(shift, &t, &f, &sl, &a)) return 0;
    Answer(titleId, format, slot, argument, t, f, sl, a);
    return 1;
}

Bool UIC_Toolbox_updateProc(int32_t, int32_t, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                            uint64_t* argument) {
    const Bool shown = OS_ToolboxIsVisible();
    // The argument is the state wanted next: 1 shows the toolbox, 0 hides it.
    Answer(titleId, format, slot, argument, shown ? kTitleHideToolbox : kTitleShowToolbox, kUICFormatPlain,
           kSlotToolbox, shown ? 0 : 1);
    return 1;
}

// Argument bit 0: the Hide form (the action hides); bit 1: Shift.
Bool UIC_ShowGrid_updateProc(int32_t, int32_t, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                             uint64_t* argument) {
    const Bool shift = UIC_IsShiftDown();
    Sketch* sketch = Sketch_GetCurrent();
    GObjRef system = sketch ? Role_GetMarkedObject(kRoleSlotCoordSys) : nullptr;
    // Without a marked coordinate system, or with a hidden one, the command takes its Show form.
    // With a visible one and Shift down the title is Hide Coordinate System and the argument is 3.
    const Bool hide = system && system->d.hidden == 0;
    const uint32_t title = shift ? (hide ? kTitleHideCoordSys : kTitleShowCoordSys)
                                 : (hide ? kTitleHideGrid : kTitleShowGrid);
    Answer(titleId, format, slot, argument, title, kUICFormatPlain, kSlotShowGrid,
           (hide ? 1u : 0u) | (shift ? 2u : 0u));
    // A coordinate system is not required: a sketch without one still has the Show form enabled.
    return sketch != nullptr;
}

Bool UIC_ShowAllHidden_updateProc(int32_t, int32_t, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                                  uint64_t* argument) {
    Answer(titleId, format, slot, argument, kTitleShowAllHidden, kUICFormatPlain, kSlotShowAllHidden, 0);
    Sketch* sketch = Sketch_GetCurrent();
    return sketch && sketch->numUserHiddenGObjs != 0;
}

Bool UIC_EraseTraces_updateProc(int32_t, int32_t, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                                uint64_t* argument) {
    Answer(titleId, format, slot, argument, kTitleEraseTraces, kUICFormatPlain, kSlotRedraw, 0);
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return 0;
    const INT_Rect& r = sketch->traceRect;
    // The edges are inclusive, so a rectangle with top and bottom both 10 still counts as holding
    // traces, while bottom 9 with top 10 is empty.
    return r.bottom >= r.top && r.right >= r.left;
}

Bool UIC_TextPalette_updateProc(int32_t, int32_t, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                                uint64_t* argument) {
    const Bool shown = OS_TextStylePaletteIsVisible();
    // As with the toolbox, the argument is the state wanted next.
    Answer(titleId, format, slot, argument, shown ? kTitleHideTextPalette : kTitleShowTextPalette,
           kUICFormatPlain, kSlotTextPalette, shown ? 0 : 1);
    return 1;
}

Bool UIC_Save_updateProc(int32_t, int32_t, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                         uint64_t* argument) {
    BookRecord* book = ActiveBook();
    const Bool modified = book && Book_IsModified(book);
    // The file question is asked only for a modified book, which also keeps a null book from
    // reaching it. The ellipsis form means that the book has no file yet.
    const uint32_t title = modified && !OS_BookHasFile(book) ? kTitleSaveEllipsis : kTitleSave;
    Answer(titleId, format, slot, argument, title, kUICFormatPlain, kSlotSaveFile, 0);
    // An unmodified book leaves Save disabled, even when it has no file.
    return modified;
}

Bool UIC_SaveAs_updateProc(int32_t, int32_t, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                           uint64_t* argument) {
    const Bool shift = UIC_IsShiftDown();
    Answer(titleId, format, slot, argument, shift ? kTitleSaveAsHTML : kTitleSaveAs, kUICFormatPlain,
           kSlotSaveFile, shift ? 2 : 1);
    // Unlike Save, this needs only a book, modified or not.
    return ActiveBook() != nullptr;
}

Bool UIC_Close_updateProc(int32_t, int32_t, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                          uint64_t* argument) {
    BookRecord* book = ActiveBook();
    // The ellipsis title marks a book with unsaved changes; the slot and argument are the same in
    // both forms.
    Answer(titleId, format, slot, argument, book && Book_IsModified(book) ? kTitleCloseEllipsis : kTitleClose,
           kUICFormatPlain, kSlotCloseFile, 0);
    return book != nullptr;
}

// Bring to Front (param 0), Send to Back (param 1).
Bool UIC_Arrange_updateProc(int32_t, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                            uint64_t* argument) {
    // Any nonzero param is reduced to 1, since the value serves as the argument and as the
    // direction given to UIC_ArrangeWouldMove.
    const uint32_t toBack = param != 0 ? 1 : 0;
    Answer(titleId, format, slot, argument, toBack ? kTitleSendToBack : kTitleBringToFront, kUICFormatPlain,
           kSlotArrange, toBack);
    // The sketch is tested first, so the question about moving is put only when there is one.
    return Sketch_GetCurrent() && UIC_ArrangeWouldMove(toBack);
}

// The six arrowhead items (param 0..5): styles 0..3 and the directions.
Bool UIC_ArrowStyle_updateProc(int32_t, int32_t param, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                               uint64_t* argument) {
    // The unsigned comparison catches negative params as well; everything outside 0 to 5 is
    // treated as item 0.
    const uint32_t p = static_cast<uint32_t>(param) <= 5 ? static_cast<uint32_t>(param) : 0;
    // The low bits hold the item and 0x100 records Shift, so item 5 with Shift gives 0x105.
    Answer(titleId, format, slot, argument, kTitleCrossbar + p, kUICFormatPlain, kSlotArrowStyle,
           p | (UIC_IsShiftDown() ? 0x100u : 0u));
    const UIC_SelectionSummary& s = UIC_Summary();
    if (!Sketch_GetCurrent() || s.flag[kUICFlagNoSketch] || s.count[kGenusTickMark] == 0) return 0;
    uint32_t style = 4, direction = 3;
    ComputeArrowStyle(&style, &direction);
    // Past the tests above, the style items are enabled whatever the markers' styles. A mixed
    // style (5) or none (4) matches no item, so nothing is checked.
    if (p <= 3) {
        if (style == p) *format = kUICFormatChecked;
        return 1;
    }
    // Item 4 is checked for direction 1, the reversed markers, and item 5 for direction 0. Mixed
    // directions (4) check neither.
    if (direction == 5 - p) *format = kUICFormatChecked;
    // With no arrow among the markers there is no direction to set; mixed directions still leave
    // both items enabled.
    return direction != 3;
}

// The procedures by index.  Those whose owners are not in yet are null:
// 4 the motion commands, 7 the grid forms, 11 Snap Points, 17 Preferences,
// 18 Paste and 21 Edit Custom Transforms.
const UIC_UpdateProc UIC_UpdateProcTable[kUICUpdateProcCount] = {
    UIC_Fixed_updateProc,          // 0
    UIC_Rule_updateProc,           // 1
    UIC_UndoRedo_updateProc,       // 2
    UIC_SplitMerge_updateProc,     // 3
    nullptr,                       // 4  UIC_Motion_updateProc
    UIC_Toolbox_updateProc,        // 5
    UIC_SelectAll_updateProc,      // 6
    nullptr,                       // 7  UIC_GridForm_updateProc
    UIC_ShowGrid_updateProc,       // 8
    UIC_ShowAllHidden_updateProc,  // 9
    UIC_EraseTraces_updateProc,    // 10
    nullptr,                       // 11 UIC_SnapPoints_updateProc
    UIC_TextPalette_updateProc,    // 12
    UIC_FixedIfSketch_updateProc,  // 13
    UIC_Save_updateProc,           // 14
    UIC_SaveAs_updateProc,         // 15
    UIC_Close_updateProc,          // 16
    nullptr,                       // 17 UIC_Preferences_updateProc
    nullptr,                       // 18 UIC_Paste_updateProc
    UIC_Arrange_updateProc,        // 19
    UIC_ArrowStyle_updateProc,     // 20
    nullptr,                       // 21 UIC_EditCustomTransforms_updateProc
};
