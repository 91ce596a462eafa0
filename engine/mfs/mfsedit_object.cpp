// In-place editing of object text: the body of a caption is edited where it
// stands, in the front sketch's edit session, and the result becomes one
// undo step (a new caption's creation, or an edit of an existing one).
//
// One edit runs at a time.  While it runs the edited object is hidden (the
// overlay draws the session in its place), the text-editing modal bit is
// set and the sketch's mfsSession is the session; keys and typing reach it
// through the keyboard layer.  The edit ends with Escape or with a press
// outside its frame (Track_CancelMode), both through MFSEdit_EndSession,
// whose ended callback hands the edited tree back to the object.
//
// Still in their least form: the value edit of parameters (mode 1), the
// picking of objects to refer to and the references kept across cut and
// paste.  A caption that already refers to objects keeps its references
// through an edit.
#include <algorithm>

#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/intgeom.h"
#include "engine/base/overlay.h"
#include "engine/commands/uic.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/documents/book.h"
#include "engine/interact/emphasis.h"
#include "engine/interact/motion.h"
#include "engine/interact/track.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfsedit.h"
#include "engine/mfs/mfslink.h"
#include "engine/objects/caption.h"
#include "engine/objects/classdata.h"
#include "engine/objects/textobj.h"
#include "platform/bridges.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"
#include "platform/os.h"

namespace {

constexpr TnqErr kErrNoSession = 101;

enum EditMode : uint32_t { kEditBody = 0, kEditValue = 1, kEditNone = 2 };

// The frame drawn around the edit lies this far outside the session's.
constexpr int32_t kFrameOutsetX = 5;
constexpr int32_t kFrameOutsetY = 3;
// The width handle: a square of this side at the outset frame's corner.
constexpr int32_t kWidthHandleSide = 5;

// The wrap width of a text that does not wrap: its width and this much,
// with a floor.
constexpr int32_t kWrapSlack = 5;
constexpr int32_t kNarrowTextWidth = 16;
constexpr int32_t kNarrowTextCounts = 15;
constexpr int32_t kNarrowestWrap = 20;
// A one-row text being edited gets this much more room.
constexpr int32_t kOneRowRoom = 220;
constexpr uint32_t kWrapWidens = 1;

// Command groups refreshed when an edit begins or ends.
constexpr uint32_t kGroupSelection = 1;
constexpr uint32_t kGroupEditCommands = 5;
constexpr uint32_t kGroupUndo = 6;
constexpr uint32_t kGroupObjects = 7;
constexpr uint32_t kGroupTextStyle = 14;

// The hidden state of an object whose text is being edited.
constexpr uint32_t kHiddenWhileEdited = 4;

struct ObjectEdit {
    uint32_t mode = kEditNone;
    GObjRef object = nullptr;
    Sketch* sketch = nullptr;
    MFSEditSession* session = nullptr;
    int32_t minimumHeight = 0;
    GObjListHandle parents = 0;  // the working copy of the object's parents
    Bool newCaption = 0;
    OverlayHook hook{};
};

ObjectEdit gEdit;

INT_Rect Outset(INT_Rect r) {
    INT_InsetRectClamped(&r, -kFrameOutsetX, -kFrameOutsetY);
    return r;
}

void Invalidate(const INT_Rect& r) {
    if (!INT_IsEmptyRect(&r)) Sketch_InvalRect(&r);
}

MFSEditSession* FrontSession() {
    Sketch* front = Sketch_GetFront();
    return front && front->mfsSession && front->mfsSession == gEdit.session ? gEdit.session : nullptr;
}

// The frame follows the text: at least the minimum height (forgotten once
// the text reaches it), one pixel wider than the text.
void EditChanged(MFSEditSession* session, void*) {
    Invalidate(Outset(session->frame));
    INT_Rect box{};
    MFSEdit_GetSessionRect(session, &box);  // lays the tree out, which may replace its root
    const MFS_NodeStruct* tree = session->tree;
    const int64_t textHeight = tree ? int64_t{tree->m.pixelEffectiveAscent} + tree->m.pixelDescent : 0;
    if (textHeight >= gEdit.minimumHeight) gEdit.minimumHeight = 0;
    const int64_t height = std::max<int64_t>(gEdit.minimumHeight, textHeight);
    const int64_t width = tree ? int64_t{tree->m.nativePixelWidth} + tree->m.extraPixelWidthIfRightmost : 0;
    session->frame.bottom = INT_Saturate16(int64_t{session->frame.top} + height);
    session->frame.right = INT_Saturate16(int64_t{session->frame.left} + width + 1);
    Invalidate(Outset(session->frame));
}

void EditSelectionChanged(MFSEditSession*, const MFS_Style*) { UIC_InvalidateGroup(kGroupTextStyle); }

void DrawEdit(OverlayHook*, const INT_Rect*, void* context) {
    MFSEditSession* session = gEdit.session;
    auto* gc = static_cast<GCtx*>(context);
    if (!session || !gc) return;
    const INT_Rect frame = Outset(session->frame);
    Emphasis_DrawTextFrame(&frame, gEdit.sketch, gc, 0);
    GCtxCurrentScope scope(gc, gc);
    void* measuring = session->context.m.MfsOS_Ptr;
    session->context.m.MfsOS_Ptr = gc;
    MFSEdit_Draw(session);
    session->context.m.MfsOS_Ptr = measuring;
}

// The link entries of a referencing text, null when it refers to nothing
// in the parents (the parents then go too).
GObjListHandle CollectReferences(MFS_NodeStruct* tree, GObjListHandle* parents) {
    const uint32_t words = *parents ? MFSLink_CountEntryWords(tree, *parents) : 0;
    GObjListHandle entries = 0;
    if (words > 0 && GObjList_New(words, words, &entries)) {
        MFSLink_WalkEntries(2, tree, *parents, entries);
        return entries;
    }
    GObjList_Dispose(parents);
    return 0;
}

// The new caption's creation is the one undo step of its edit.
void CommitNewCaption(GObjRef caption, MFS_NodeStruct* tree, int32_t shift) {
    TextObjData* t = TextObj_Data(caption);
    MFS_DisposeNode(t->text);
    t->text = tree;
    INT_OffsetRect(&caption->geomBounds, shift, 0);
    TextObj_Relayout(caption);
}

void EditEnded(MFSEditSession* session, Bool) {
    Sketch* sketch = gEdit.sketch;
    SketchCurrentGuard guard(sketch);
    GObjRef obj = gEdit.object;
    Overlay_RemoveHook(&gEdit.hook);
    UIC_InvalidateGroup(kGroupEditCommands);
    Track_ClearModalBits(kModalTextEdit);
    Invalidate(Outset(session->frame));

    // The tree goes back to the object: the session hands none out.
    MFS_NodeStruct* tree = session->tree;
    session->tree = nullptr;
    MFS_RenderingContext context = session->context;
    if (tree) {
        tree = MFS_Reintegrate(tree, &context.m.runningStyle);
        MFS_Measure(tree, &context);
    }
    const int32_t shift = tree ? MFS_VStack_ShrinkWrapWidth(tree, &context, 0) : 0;
    GObjListHandle parents = gEdit.parents;
    gEdit.parents = 0;

    if (tree && tree->m.numTokens > 0) {
        GObjListHandle links = CollectReferences(tree, &parents);
        if (gEdit.newCaption) {
            // Nothing can be referred to while a new caption is typed.
            GObjList_Dispose(&links);
            GObjList_Dispose(&parents);
            CommitNewCaption(obj, tree, shift);
            GObj_SetHiddenState(obj, 0, 0);
            obj = Undo_RecordNewObject(obj, 1, 0);
        } else {
            GObj_SetHiddenState(obj, 0, 0);
            Caption_ApplyTextEdit(obj, tree, parents, links, shift);
        }
        if (obj) {
            if (TextObj_Data(obj)->text) {
                MFS_Style style = TextObj_Data(obj)->classStyle;
                RGBColorStruct color;
                if (MFS_Style_GetColor(&style, &color)) obj->d.color = color;
            }
            Sketch_InvalObject(obj);
            Sel_SelectObject(obj);
        }
    } else {
        MFS_DisposeNode(tree);
        GObjList_Dispose(&parents);
        if (gEdit.newCaption) {
            Sketch_InvalObject(obj);
            GObj_Dispose(obj, 1, 1);
            UIC_InvalidateGroups(UIC_GroupMask(kGroupObjects) | UIC_GroupMask(kGroupSelection));
        } else {
            GObj_SetHiddenState(obj, 0, 0);
            Sel_SelectObject(obj);
            Sel_DeleteSelection();
        }
    }
    UIC_InvalidateGroup(kGroupTextStyle);
    UIC_InvalidateGroup(kGroupUndo);
    if (sketch->mfsSession == session) sketch->mfsSession = nullptr;
    gEdit = ObjectEdit{};
    OS_EndTextEditSession(nullptr, 1);
}

// The wrap width of a body being edited (see MFSEdit_BeginObjectEdit).
void PrepareWrap(MFS_NodeStruct** tree, MFS_RenderingContext* context, Bool newCaption) {
    int32_t width = 0, rows = 0;
    MFS_VStack_GetInfo(*tree, &width, &rows, nullptr, nullptr);
    if (width < 1) {
        int32_t textWidth = (*tree)->m.nativePixelWidth;
        if (textWidth < kNarrowTextWidth) textWidth = kNarrowTextCounts;
        width = std::max(textWidth + kWrapSlack, kNarrowestWrap);
        MFS_VStack_SetColumns(tree, width, kWrapWidens);
        MFS_Measure(*tree, context);
        MFS_VStack_GetInfo(*tree, &width, &rows, nullptr, nullptr);
    }
    if (rows < 2 && !newCaption) {
        MFS_VStack_SetColumns(tree, width + kOneRowRoom, kWrapWidens);
    }
    MFS_Measure(*tree, context);
}

}  // namespace

Bool MFSEdit_IsEditingText() { return FrontSession() && gEdit.mode == kEditBody ? 1 : 0; }

Bool MFSEdit_HasSelectedText() {
    MFSEditSession* session = FrontSession();
    return session && session->selStart != session->selEnd ? 1 : 0;
}

Bool MFSEdit_GetCurrentTextStyle(MFS_Style* style) {
    if (MFSEditSession* session = FrontSession()) {
        if (gEdit.mode != kEditBody || !style) return 0;
        *style = session->currentStyle;
        return 1;
    }
    return UIC_GetSelectionTextStyle(style);
}

void MFSEdit_ApplyTextStyle(const MFS_Style* style, int32_t sizeStep, Bool keepDefaults) {
    MFSEditSession* session = FrontSession();
    if (!session) {
        Sel_ApplyTextStyle(style, sizeStep, keepDefaults);
        return;
    }
    if (gEdit.mode != kEditBody || !style) return;
    MFSEdit_ApplyStyle(session, style);
    const uint32_t tokens = session->tree && session->tree->m.numTokens > 0 ? uint32_t(session->tree->m.numTokens) : 0;
    const Bool whole = session->selStart == session->selEnd || (session->selStart == 0 && session->selEnd >= tokens);
    if (whole && !keepDefaults) MFS_Style_SetDefaultForTextType(kTextTypeCaptions, style, gEdit.sketch);
    if (gEdit.sketch && gEdit.sketch->sketchbook) Book_SetModified(gEdit.sketch->sketchbook, 1);
}

void MFSEdit_ApplyColor(const RGBColorStruct* color, Bool keepPrefs) {
    MFSEditSession* session = FrontSession();
    if (!session) {
        Sel_ApplyColor(color, keepPrefs);
        return;
    }
    if (!color) return;
    MFS_Style style{};
    MFS_Style_SetColor(color, &style);
    MFSEdit_ApplyStyle(session, &style);
    if (gEdit.sketch && gEdit.sketch->sketchbook) Book_SetModified(gEdit.sketch->sketchbook, 1);
}

void MFSEdit_HandleObjectEditKey(uint32_t code, Bool extend) {
    MFSEditSession* session = FrontSession();
    if (!session) return;
    SketchCurrentGuard guard(gEdit.sketch);
    if (code == kMFSEditKeyEscape) {
        MFSEdit_EndObjectEdit();
        return;
    }
    MFSEdit_HandleKey(session, code, extend);
    MFSEdit_ScrollCaretIntoView(nullptr);
}

Bool MFSEdit_InsertTyping(const UniChar* units, int32_t count) {
    MFSEditSession* session = FrontSession();
    if (!session || !units || count < 1) return 0;
    SketchCurrentGuard guard(gEdit.sketch);
    MFSEdit_InsertText(session, units, count);
    MFSEdit_ScrollCaretIntoView(nullptr);
    return 1;
}

void MFSEdit_ScrollCaretIntoView(INT_Point* deltaOut) {
    if (deltaOut) *deltaOut = INT_Point{0, 0};
    MFSEditSession* session = FrontSession();
    if (!session || session->selStart != session->selEnd) return;
    const INT_Rect visible = gEdit.sketch->d.sketchRect;
    if (INT_IsEmptyRect(&visible)) return;
    INT_Point delta{};
    MFSEdit_GetCaretScrollDelta(session, &visible, &delta);
    if (deltaOut) *deltaOut = delta;
    if (delta.x == 0 && delta.y == 0) return;
    OS_ScrollCanvasTo(INT_Point{INT_Saturate16(int64_t{visible.top} + delta.y),
                                INT_Saturate16(int64_t{visible.left} + delta.x)});
}

Bool MFSEdit_EndObjectEdit() {
    MFSEditSession* session = gEdit.session;
    if (!session) return 0;
    SketchCurrentGuard guard(gEdit.sketch);
    if (MFS_NodeStruct* tree = MFSEdit_EndSession(session, 1)) MFS_DisposeNode(tree);
    return 1;
}

Bool MFSEdit_HitTestFrame(INT_Point point, Bool* inCornerOut) {
    if (inCornerOut) *inCornerOut = 0;
    MFSEditSession* session = FrontSession();
    if (!session) return 0;
    const INT_Rect frame = Outset(session->frame);
    if (!INT_PtInRect(point, &frame)) return 0;
    if (inCornerOut) {
        *inCornerOut = point.x >= int32_t{frame.right} - kWidthHandleSide &&
                               point.y >= int32_t{frame.bottom} - kWidthHandleSide
                           ? 1
                           : 0;
    }
    return 1;
}

TnqErr MFSEdit_BeginObjectEdit(GObjRef obj, Bool newCaption, uint32_t mode, int32_t minimumHeight) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!obj || !sketch) return kErrNoSession;
    if (sketch->mfsSession && gEdit.object == obj) return 0;
    // Only the body of text objects is edited here so far.
    if (mode != kEditBody || obj->d.kind != kKindText) return kErrNoSession;
    TextObjData* t = TextObj_Block(obj);
    if (!t || !t->text) return kErrNoSession;
    // Another edit ends first: one text is edited at a time.
    if (sketch->mfsSession) Track_CancelMode(kModalTextEdit);
    if (sketch->mfsSession) return kErrNoSession;

    Motion_StopForObject(obj, 1, 1);
    MFS_NodeStruct* tree = MFS_CopyTreeOrNull(t->text);
    if (!tree) return tnq::kErrOutOfMemory;
    GObjListHandle parents = 0;
    if (obj->parents && !GObjList_Copy(obj->parents, &parents)) {
        MFS_DisposeNode(tree);
        return tnq::kErrOutOfMemory;
    }
    INT_Point inset{};
    Label_GetDefaultOffset(obj, &inset);
    INT_Rect frame{};
    frame.top = INT_Saturate16(int64_t{obj->geomBounds.top} + inset.y);
    frame.left = INT_Saturate16(int64_t{obj->geomBounds.left} + inset.x);

    MFS_RenderingContext context{};
    context.m.runningStyle = obj->r.style;
    context.m.MfsOS_Ptr = OS_MfsBeginMeasuring(sketch);
    context.opacity = 1.0f;
    OS_BeginTextEditSession(nullptr, 1);
    tree = MFS_Reintegrate(tree, &context.m.runningStyle);
    MFS_Measure(tree, &context);
    PrepareWrap(&tree, &context, newCaption);
    frame.bottom = INT_Saturate16(int64_t{frame.top} + tree->m.pixelEffectiveAscent + tree->m.pixelDescent);
    frame.right = INT_Saturate16(int64_t{frame.left} + tree->m.nativePixelWidth);

    MFSEditSession* session = MFSEdit_NewSession(tree, &context, &frame, kMFSEditCaretAtStart, nullptr,
                                                 &EditChanged, nullptr, &EditSelectionChanged, nullptr, nullptr,
                                                 &EditEnded);
    if (!session) {
        MFS_DisposeNode(tree);
        GObjList_Dispose(&parents);
        OS_EndTextEditSession(nullptr, 1);
        return kErrNoSession;
    }
    Sel_DeselectAll();
    Track_SetModalBits(kModalTextEdit);
    sketch->mfsSession = session;
    if (sketch->sketchbook) Book_SetModified(sketch->sketchbook, 1);
    gEdit.mode = kEditBody;
    gEdit.object = obj;
    gEdit.sketch = sketch;
    gEdit.session = session;
    gEdit.minimumHeight = minimumHeight;
    gEdit.parents = parents;
    gEdit.newCaption = newCaption;
    GObj_SetHiddenState(obj, kHiddenWhileEdited, 0);
    Overlay_AddHook(&gEdit.hook, &DrawEdit, sketch);
    EditChanged(session, nullptr);
    Sketch_StartIdleJob(sketch);
    UIC_InvalidateGroups(UIC_GroupMask(kGroupUndo) | UIC_GroupMask(kGroupEditCommands) |
                         UIC_GroupMask(kGroupObjects) | UIC_GroupMask(kGroupSelection));
    return 0;
}
