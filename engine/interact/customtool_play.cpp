// The custom tool play engine: play contexts, playing a recipe's objects
// into the current sketch, matching givens by label and by selection, the
// title of a tool and applying a tool to the selection at once.
//
// A tool sketch is outside input (documents, the tool folder, the
// pasteboard): its counts, its SObjTable, its GivensInfo and every
// SObjIndex are checked before they are used, and a recipe that does not
// fit them plays nothing (39).

#include "engine/interact/customtool.h"

#include <cstring>

#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/base/constants.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/base/intgeom.h"
#include "engine/base/kindname.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/base/mem.h"
#include "engine/base/err.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/base/strres.h"
#include "engine/core/undo.h"
#include "engine/base/ustr.h"
#include "engine/commands/dlg.h"
#include "engine/commands/dialogdata.h"
#include "engine/documents/codec.h"
#include "engine/interact/interact.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/mark.h"
#include "engine/objects/path.h"
#include "engine/objects/picture.h"

namespace {

// Returned when the recipe does not hold together: an object without a valid slot, a parent whose
// slot is still empty, or an index outside the table.
constexpr TnqErr kErrDamagedTool = 39;
// The recipe itself may be sound here: two of its givens can have been matched to the same sketch
// object, so that a step would get one object twice as its parents.
constexpr TnqErr kErrNotDistinct = 202;
constexpr TnqErr kErrNoContext = 101;
// A given that must be found by its label has no counterpart in the sketch, so the application
// ends before any step is played.
constexpr TnqErr kErrMissingAssumed = 206;

// Sizes the three fixed arrays in CustomTool_MatchSelection. A tool with more givens matches
// nothing there.
constexpr int32_t kMaxMatchedGivens = 99;
// Both labels are cut to this length before they are compared, so two longer labels that agree in
// their first 81 units count as equal.
constexpr size_t kLabelMatchUnits = 81;
// Counts the closing zero, so a text in such a buffer holds at most 255 units.
constexpr size_t kFormulaUnits = 256;
constexpr size_t kTitleUnits = 256;

// Label states are compared by order as well as by value: matching by label takes states from 3
// up, a tentative given takes over a label from 6 up, and a pasted object keeps one that is
// exactly 7.
constexpr uint32_t kLabelNamed = 3;
constexpr uint32_t kLabelUserKeeps = 6;
constexpr uint32_t kLabelUser = 7;

// String lists.
constexpr uint32_t kListMenus = 3;
constexpr uint16_t kConstructionTitle = 1;     // "Construction"
constexpr uint32_t kListScript = 12;
constexpr uint16_t kTitleOnce = 174;           // "^A"
constexpr uint16_t kTitleRepeated = 175;       // "^A (^Bx)"
constexpr uint16_t kMissingOne = 176;
constexpr uint16_t kMissingSeveral = 177;

constexpr uint32_t kDialogFormulaMessage = 20;
constexpr uint32_t kHelpMissingAssumed = 60;

constexpr uint16_t kSummaryNone = 65534;

// Undo item kinds of an application.
constexpr uint32_t kItemBuilt = kUndoItemConstruct;
constexpr uint32_t kItemShown = kUndoItemShow;
constexpr uint32_t kItemExisted = kUndoItemSelect;

// The tentative object of a given.
constexpr int32_t kTentativeLineWidth = 1;
constexpr int32_t kTentativeStroke = 2;
constexpr int32_t kTentativePointStyle = 1;
constexpr uint32_t kMeasurementCalculationType = 4;

constexpr uint32_t kDerivativeFallbackGenus = kGenusApproximateDerivative;

// The counts are tested while still signed, so the cast in the last line cannot turn a negative
// count into a large one. An empty tool passes with null tables. Single entries are not looked at:
// an SObjTable entry or a given's obj may still be null, and callers test for that.
Bool ValidCounts(const Sketch* tool) {
    if (!tool || tool->numSObjs < 0 || tool->numGivens < 0 || tool->numGivens > tool->numSObjs) return 0;
    if (tool->numSObjs > 0 && !tool->SObjTable) return 0;
    if (tool->numGivens > 0 && !tool->GivensInfo) return 0;
    return static_cast<uint32_t>(tool->numSObjs) <= kMaxToolplaySlots;
}

// Extra slots toolplay needs for a given of the genus: the defining points
// of its path kind.
uint32_t PathPointsOf(uint32_t genus) {
    switch (Genus_Row(genus).subType) {
    case kGenusSubTypeSegment:
    case kGenusSubTypeRay:
    case kGenusSubTypeLine:
    case kGenusSubTypeCircle:
        return 2;
    case kGenusSubTypePolygon:
        return 3;
    default:
        return 0;
    }
}

// Null means either that no slots were asked for or that memory ran out. Callers tell the two
// apart by the count they passed.
ToolplaySlot* NewSlots(uint32_t count) {
    if (count == 0) return nullptr;
    auto slots = static_cast<ToolplaySlot*>(Mem_Allocate(sizeof(ToolplaySlot) * count, 0));
    if (!slots) return nullptr;
    for (uint32_t i = 0; i < count; ++i) slots[i] = ToolplaySlot{nullptr, 0, kSlotFree};
    return slots;
}

// The slot that stands for given i of GivensInfo (1-based k = i + 1), or -1.
int32_t GivenSlot(const CustomToolPlay* ctx, int32_t i) {
    // A built-in play has no tool sketch, so all its givens end here with -1.
    if (!ctx->toolSketch || i < 0 || i >= ctx->numGivens) return -1;
    // The slot follows the given's place in SObjTable, not its place in GivensInfo, so the two
    // orders may differ.
    return CustomTool_SlotOf(ctx, ctx->toolSketch->GivensInfo[i].obj);
}

// The caller has to cut its text to kLabelMatchUnits first. A longer length could not equal the
// cut length of the object's own label. Two empty labels compare as equal.
Bool LabelEquals(GObjRef obj, const UniChar* text, size_t length) {
    size_t own = 0;
    const UniChar* label = Label_GetTextPtr(obj, 0, &own);
    if (own > kLabelMatchUnits) own = kLabelMatchUnits;
    return own == length && std::memcmp(label, text, length * sizeof(UniChar)) == 0;
}

// A copy of a label record for a new object: the heap text duplicated, no
// formula tree shared.  False when the text cannot be copied.
Bool CopyLabel(const PrivateLabelData& from, PrivateLabelData* to) {
    *to = from;
    // The record copy above also copied the tree pointer. Left in place, two labels would hold the
    // same tree.
    to->mfsLabel = nullptr;
    // Only a label of more than 4 units is treated as having heap text. For a shorter one the
    // record copy is already complete.
    if (from.labelCharLen > 4 && from.u.heapText) {
        to->u.heapText = UStr_Duplicate(from.u.heapText);
        if (!to->u.heapText) return 0;
    }
    return 1;
}

// The label formula of a played step: "{k}" becomes the label of the
// object in slot k (given k of GivensInfo for k up to numGivens), "?" for
// an empty slot.
void ApplyLabelFormula(CustomToolPlay* ctx, GObjRef obj) {
    // Example: with the label "={1}'" and a first given labelled A, the leading "=" is dropped,
    // "{1}" becomes "A", the quote mark is copied, and the object is labelled "A'".
    size_t length = 0;
    const UniChar* text = Label_GetTextPtr(obj, 0, &length);
    // A lone "=" or a text that does not begin with "=" is an ordinary label and stays as it is.
    if (length < 2 || text[0] != u'=') return;
    UniChar source[kFormulaUnits];
    // The formula is worked on from a local copy without its "=", cut to 255 units, so the
    // object's label can be replaced at the end while nothing still reads from it.
    const size_t n = length - 1 < kFormulaUnits - 1 ? length - 1 : kFormulaUnits - 1;
    std::memcpy(source, text + 1, n * sizeof(UniChar));
    source[n] = 0;
    UniChar out[kFormulaUnits];
    size_t used = 0;
    // Units beyond the buffer are dropped, and one place is kept for the closing zero, so long
    // inserted labels shorten the result instead of overrunning it.
    auto put = [&](UniChar u) {
        if (used + 1 < kFormulaUnits) out[used++] = u;
    };
    for (size_t i = 0; i < n;) {
        // The scan runs from every position, but its result counts only if that position holds
        // "{". Adding digits stops once k exceeds numSObjs, so a long row of digits cannot
        // overflow it.
        size_t j = i + 1;
        int64_t k = 0;
        while (j < n && source[j] >= u'0' && source[j] <= u'9' && k <= ctx->numSObjs) k = k * 10 + (source[j++] - u'0');
        // At least one digit, a closing brace and a number in range are needed. "{}", "{0}" or
        // "{9}" in a tool of 5 objects fail this test and are copied unit by unit as plain text.
        if (source[i] == u'{' && j > i + 1 && j < n && source[j] == u'}' && k >= 1 && k <= ctx->numSObjs) {
            // Numbers beyond the givens address the slots directly: with 2 givens, "{3}" reads
            // slot 2. Numbers up to numGivens go through GivensInfo, whose order may differ from
            // the slots.
            const int32_t slot = k <= ctx->numGivens ? GivenSlot(ctx, static_cast<int32_t>(k - 1))
                                                     : static_cast<int32_t>(k - 1);
            GObjRef named = slot >= 0 && static_cast<uint32_t>(slot) < ctx->slotCount ? ctx->slots[slot].object
                                                                                       : nullptr;
            if (named) {
                size_t labelLength = 0;
                const UniChar* label = Label_GetTextPtr(named, 0, &labelLength);
                // The label goes straight to the output and is not scanned again, so braces inside
                // it are not expanded.
                for (size_t c = 0; c < labelLength; ++c) put(label[c]);
            } else {
                put(u'?');
            }
            i = j + 1;
            continue;
        }
        put(source[i++]);
    }
    out[used] = 0;
    Label_SetText(obj, out, 0);
    if (Genus_IsA(obj->d.genus, kGenusMeasurement)) Measure_SetLabelModeToName(obj);
}

// Copies the class data of a fragment's object into the new one.
void CopyClassData(GObjRef from, GObjRef to) {
    // The data travels through a temporary buffer, written from one object and read back into the
    // other, so the two share no class data through this function. If the buffer cannot be had,
    // the new object keeps the class data it was built with.
    const uint32_t size = Codec_GetClassDataSize(from);
    if (size == 0) return;
    auto buffer = static_cast<uint8_t*>(Mem_Allocate(size, 0));
    if (!buffer) return;
    uint8_t* cursor = buffer;
    if (Interact_WriteClassData(from, &cursor, buffer + size) < 20) {
        // Writing has moved the cursor, so it goes back to the start before reading. A write
        // status of 20 or more leaves the target untouched.
        cursor = buffer;
        Interact_ReadClassData(to, &cursor, buffer + size);
    }
    Mem_Free(buffer);
}

// The items of a list of the tool sketch, read in its own arena.
GObjRef* SourceItems(Sketch* tool, GObjListHandle list, uint32_t* countOut) {
    *countOut = 0;
    if (!tool || !list) return nullptr;
    // A list handle means something only within its own arena. The tool's lists live in tool->web,
    // so that arena is made current for the lookup and the previous one is put back before the
    // caller touches lists of the current sketch.
    GObjListArena* previous = GObjList_SwapArena(tool->web);
    GObjRef* items = GObjList_GetItemsAndCount(list, countOut);
    GObjList_SwapArena(previous);
    return items;
}

}  // namespace

// ---- Contexts ---------------------------------------------------------------------------

Bool CustomTool_IsPlayable(const Sketch* toolSketch) { return ValidCounts(toolSketch); }

// The context is cleared before any test, so a failed start leaves no slot table behind. The tool
// sketch is borrowed and must outlive the play; CustomTool_EndPlay frees the slots but not the
// sketch.
Bool CustomTool_BeginPlay(CustomToolPlay* ctx, Sketch* toolSketch, Bool reserveGivenSlots, Bool withDeferredList) {
    *ctx = CustomToolPlay{};
    if (!ValidCounts(toolSketch)) return 0;
    // Added up in 64 bits, so that the sum cannot wrap before it is compared with the limit.
    uint64_t slots = static_cast<uint64_t>(toolSketch->numSObjs);
    // Extra slots come after those of the tool's own objects. A tool of 5 objects whose givens are
    // a point and a segment gets 5 + 0 + 2 = 7.
    if (reserveGivenSlots) {
        for (int32_t i = 0; i < toolSketch->numGivens; ++i) slots += PathPointsOf(toolSketch->GivensInfo[i].genus);
    }
    if (slots > kMaxToolplaySlots) return 0;
    ToolplaySlot* table = NewSlots(static_cast<uint32_t>(slots));
    // A tool without objects needs no table, so a null table is an error only when slots were
    // wanted.
    if (slots > 0 && !table) return 0;
    ctx->toolSketch = toolSketch;
    ctx->numGivens = toolSketch->numGivens;
    ctx->numSObjs = toolSketch->numSObjs;
    ctx->slotCount = static_cast<uint32_t>(slots);
    ctx->slots = table;
    // The deferred list starts empty (handle 0) and grows as it is used.
    (void)withDeferredList;
    return 1;
}

// Without a tool sketch, CustomTool_SlotOf answers -1 for every object, so the caller has to
// address the slots by number.
Bool CustomTool_BeginBuiltinPlay(CustomToolPlay* ctx, int32_t numGivens, int32_t numSObjs, uint32_t extraSlots) {
    *ctx = CustomToolPlay{};
    // Together the two tests also rule out a negative numSObjs, which makes the cast below sound.
    if (numGivens < 0 || numSObjs < numGivens) return 0;
    const uint64_t slots = uint64_t{static_cast<uint32_t>(numSObjs)} + extraSlots;
    // Unlike a play from a tool sketch, a built-in play with no slots at all is refused.
    if (slots == 0 || slots > kMaxToolplaySlots) return 0;
    ToolplaySlot* table = NewSlots(static_cast<uint32_t>(slots));
    if (!table) return 0;
    ctx->numGivens = numGivens;
    ctx->numSObjs = numSObjs;
    ctx->slotCount = static_cast<uint32_t>(slots);
    ctx->slots = table;
    return 1;
}

void CustomTool_EndPlay(CustomToolPlay* ctx, Bool defineDeferred) {
    // Derivatives that could be built only in approximate form were collected during the play and
    // are worked on here. This has to come before the list is disposed of. Without defineDeferred
    // they stay approximate.
    if (defineDeferred && ctx->deferred) Calc_DefineDerivatives(ctx->deferred, 1);
    if (ctx->deferred) GObjList_Dispose(&ctx->deferred);
    Mem_Free(ctx->slots);
    *ctx = CustomToolPlay{};
}

// Asking for 0 more slots counts as failure. After a success the table may have moved, so pointers
// to slots taken earlier must be fetched again.
Bool CustomTool_GrowSlots(CustomToolPlay* ctx, uint32_t more) {
    const uint64_t count = uint64_t{ctx->slotCount} + more;
    if (more == 0 || count > kMaxToolplaySlots) return 0;
    // Resizing works on a local pointer, and the context takes over the new block and count only
    // after success.
    void* block = ctx->slots;
    if (block) {
        if (!Mem_Resize(&block, sizeof(ToolplaySlot) * count, 1)) return 0;
    } else {
        block = Mem_Allocate(sizeof(ToolplaySlot) * count, 0);
        if (!block) return 0;
    }
    ctx->slots = static_cast<ToolplaySlot*>(block);
    // Only the added entries are set up; the earlier ones keep their objects and flags.
    for (uint64_t i = ctx->slotCount; i < count; ++i) ctx->slots[i] = ToolplaySlot{nullptr, 0, kSlotFree};
    ctx->slotCount = static_cast<uint32_t>(count);
    return 1;
}

// The pointer leads into the tool sketch's arena and is for short use: read it again after an
// allocation, as CustomTool_PlayObject does.
GObjRef* CustomTool_GetSourceList(CustomToolPlay* ctx, GObjListHandle list, uint32_t* countOut) {
    return SourceItems(ctx->toolSketch, list, countOut);
}

int32_t CustomTool_SlotOf(const CustomToolPlay* ctx, GObjRef toolObject) {
    const Sketch* tool = ctx->toolSketch;
    if (!toolObject || !tool || !ValidCounts(tool)) return -1;
    const int32_t index = toolObject->SObjIndex;
    // The table entry must point back to the same object. An object of another sketch can carry an
    // index that is in range, and this test turns it away.
    if (index < 0 || index >= tool->numSObjs || tool->SObjTable[index] != toolObject) return -1;
    return index;
}

// Null can also be the answer for an index in range, when the given's entry holds no object.
GObjRef CustomTool_GivenObject(const Sketch* toolSketch, int32_t i) {
    if (!ValidCounts(toolSketch) || i < 0 || i >= toolSketch->numGivens) return nullptr;
    return toolSketch->GivensInfo[i].obj;
}

// ---- Playing ------------------------------------------------------------------------------

TnqErr CustomTool_PlayObject(CustomToolPlay* ctx, GObjRef t, GObjRef* newObjectOut, Bool placeOnPath) {
    *newObjectOut = nullptr;
    // Steps are to be played in an order that puts parents first: each parent is looked up in the
    // slot its own step has filled, and an empty slot ends the play with 39.
    Sketch* sketch = Sketch_GetCurrent();
    const int32_t ownSlot = CustomTool_SlotOf(ctx, t);
    if (!sketch || ownSlot < 0 || static_cast<uint32_t>(ownSlot) >= ctx->slotCount) return kErrDamagedTool;
    const uint32_t mode = sketch->newGObjSource;
    // A copy, because the relation and the genus may be changed below and the tool's own object
    // has to stay as it is for the next application.
    GObjPersistent_InternalStruct templ = t->d;

    GObjListHandle parents = 0;
    GObjListHandle parameters = 0;
    uint16_t orientationFlags = 0;
    Bool firstReversed = 0;
    // For errors up to the construction call only. That call takes over both lists, so they must
    // not be disposed of here afterwards.
    auto fail = [&](TnqErr err) {
        GObjList_Dispose(&parents);
        GObjList_Dispose(&parameters);
        return err;
    };
    if (t->d.relation != kConstraintFree) {
        uint32_t count = 0;
        GObjRef* source = CustomTool_GetSourceList(ctx, t->parents, &count);
        if (count > 0) {
            if (!GObjList_New(count, count, &parents)) return fail(tnq::kErrOutOfMemory);
            // The tool sketch's arena stays as it is: its items are read again
            // through a fresh pointer after the allocation.
            source = CustomTool_GetSourceList(ctx, t->parents, &count);
            // These items belong to the new list in the current sketch, while source points into
            // the tool sketch. Each tool parent is replaced by the object its slot stands for.
            GObjRef* items = GObjList_Items(parents);
            for (uint32_t i = 0; i < count; ++i) {
                const int32_t slot = CustomTool_SlotOf(ctx, source[i]);
                if (slot < 0 || static_cast<uint32_t>(slot) >= ctx->slotCount || !ctx->slots[slot].object) {
                    return fail(kErrDamagedTool);
                }
                items[i] = ctx->slots[slot].object;
            }
            // Distinct parents in the tool do not ensure distinct ones here, since two slots may
            // hold the same sketch object.
            if (!Construct_ParentsDistinct(t->d.relation, items, count)) return fail(kErrNotDistinct);
            const int32_t firstSlot = CustomTool_SlotOf(ctx, source[0]);
            firstReversed = (ctx->slots[firstSlot].flags & kSlotReversed) != 0;
            // A reversed slot stands for an object that runs the other way from the one in the
            // tool, which exchanges the first and second intersection. Without the swap the step
            // would yield the wrong one of the two points.
            if (firstReversed) {
                if (templ.relation == kConstraintIntersection1) {
                    templ.relation = kConstraintIntersection2;
                } else if (templ.relation == kConstraintIntersection2) {
                    templ.relation = kConstraintIntersection1;
                }
            }
            // The index of the parent whose reversal the new object inherits; a value of count or
            // more means there is none. With two parents, 1 reads the slot of source[1] and 2
            // reads nothing.
            const uint16_t orientation = Construct_Row(t->d.relation).mergeParent;
            if (orientation < count) {
                const int32_t parentSlot = CustomTool_SlotOf(ctx, source[orientation]);
                if (ctx->slots[parentSlot].flags & kSlotReversed) orientationFlags = kSlotReversed;
            }
        }
        if (t->d.relation == kConstraintPointOnPath && mode == kNewGObjMakingTool) {
            // No parameters: the point is placed afresh.
        } else if (t->d.relation == kConstraintPointOnPath && mode == kNewGObjApplyingTool) {
            GObjRef path = parents ? GObjList_GetItem(parents, 0) : nullptr;
            const PathClassRow* row = path ? Path_ClassRow(path) : nullptr;
            // A missing class row or an item count outside 1 to 2 falls back to one value.
            const uint32_t values = row && row->parameterItems >= 1 && row->parameterItems <= 2 ? row->parameterItems : 1;
            if (!GObjList_New(values, values, &parameters)) return fail(tnq::kErrOutOfMemory);
            // The zeros only hold the place. With placeOnPath set, the point gets its position on
            // the path at the end of this method.
            std::memset(GObjList_Items(parameters), 0, sizeof(GObjRef) * values);
        } else if (t->dataThread) {
            uint32_t count = 0;
            CustomTool_GetSourceList(ctx, t->dataThread, &count);
            if (count > 0) {
                if (!GObjList_New(count, count, &parameters)) return fail(tnq::kErrOutOfMemory);
                GObjRef* words = CustomTool_GetSourceList(ctx, t->dataThread, &count);
                // Unlike the parents, these words are copied bit for bit and are not mapped
                // through the slots.
                std::memcpy(GObjList_Items(parameters), words, sizeof(GObjRef) * count);
            }
        }
    }

    Bool deferred = 0;
    // A derivative is derived again from the function that now stands as its first parent, and the
    // call may replace the parent list. If that fails, the object is built with the approximate
    // genus and noted for CustomTool_EndPlay. Pasting and making tool steps keep the derivative as
    // it was stored.
    if (t->d.relation == kConstraintDerivative_C && mode != kNewGObjMakingToolSteps && mode != kNewGObjPasting) {
        GObjRef sourceFunction = parents ? GObjList_GetItem(parents, 0) : nullptr;
        if (Calc_BuildDerivative(nullptr, &parents, sourceFunction, 1, 0) != 0) {
            templ.genus = kDerivativeFallbackGenus;
            deferred = 1;
        }
    }

    PrivateLabelData label{};
    PrivateLabelData* labelData = nullptr;
    const Bool fragment = mode == kNewGObjMakingToolSteps || mode == kNewGObjPasting;
    // Other labels are not carried over: labelData stays null and the construction gets no label
    // record.
    if (t->l.useInTools || (fragment && t->l.state == kLabelUser)) {
        if (!CopyLabel(t->l, &label)) return fail(tnq::kErrOutOfMemory);
        labelData = &label;
    }

    // Stays 0 when a new object is built. Any other value means that an object already in the
    // sketch was taken instead, and the code below relies on this difference.
    uint16_t flags = 0;
    GObjRef n = GObj_ConstructFromTemplate(&templ, nullptr, parents, parameters, labelData, &flags,
                                           mode != kNewGObjMakingTool);
    // The lists and the label were taken over, whatever the outcome.
    parents = 0;
    parameters = 0;
    if (!n) return tnq::kErrOutOfMemory;

    if (deferred && !GObjList_Append(&ctx->deferred, n)) {
        // Without room on the list the approximate derivative stays as it is.
    }
    // An object that was already in the sketch keeps its label; a formula is worked out only for a
    // newly built one.
    if (mode == kNewGObjApplyingTool && labelData && flags == 0) ApplyLabelFormula(ctx, n);
    n->arrowSelectable = t->arrowSelectable;
    Bool classCopied = 0;
    // A pasted object or a tool step takes over the stored state along with the definition,
    // including whether its geometry exists.
    if (fragment) {
        n->r = t->r;
        n->geomExists = t->geomExists;
        CopyClassData(t, n);
        classCopied = 1;
    }
    // Pictures made from another picture, by a derived relation or by cropping, are left out here.
    // The rest take their image from the tool's object.
    if (n->d.kind == kKindPicture &&
        (n->d.relation == kConstraintFree ||
         (!Picture_IsDerivedKind(n->d.relation) && n->d.relation != kConstraintPictureCroppedByInterior))) {
        Picture_ShareImage(n, t);
    }
    const SketchPrefStruct* prefs = Sketch_GetPrefs();
    const GObjKindRow& row = GObj_KindRow(n->d.kind);
    const Bool visible = n->d.hidden == 0;
    // At most one of the three branches runs. The preference for labelling new points comes before
    // the label shown in the tool, and the parents of a measurement are labelled only if neither
    // applied.
    if (visible && n->d.kind == kKindPoint && !Label_IsShown(n) && prefs && prefs->text.autoLabelNewPoints) {
        Label_SetShowing(n, 1, nullptr, 1);
    } else if (t->l.isShowing && row.labelFollowsGeometry && row.labelFollowsGeometry(n)) {
        Label_SetShowing(n, 1, nullptr, 0);
    } else if (prefs && prefs->text.autoLabelMeasureParents && visible &&
               (Genus_IsA(n->d.genus, kGenusAnalyticMeasure) || Genus_IsA(n->d.genus, kGenusMeasurement))) {
        Label_ShowParentLabels(n);
    }
    // The text was laid out before its label or class data came from the tool, so it is laid out
    // again.
    if ((labelData || classCopied) && row.textCategory < 6 && n->d.relation != kConstraintCompositeText) {
        GObj_RelayoutText(n, 0);
    }
    // Other flag bits are dropped, but any bit at all marks the object as having existed. For
    // example, kSlotShown alone becomes kSlotShown with kSlotExisted, while 0 stays 0 and stands
    // for a new object.
    uint16_t slotFlags = static_cast<uint16_t>(flags & (kSlotShown | kSlotReversed));
    if (flags != 0) slotFlags |= kSlotExisted;
    slotFlags |= orientationFlags;
    // From here on later steps find this object as a parent, and "{k}" in their labels finds its
    // name.
    ctx->slots[ownSlot].object = n;
    ctx->slots[ownSlot].flags = slotFlags;
    if (firstReversed && n->d.relation == kConstraintPathMarker) Mark_ReverseTickMark(n);
    if (placeOnPath && n->d.relation == kConstraintPointOnPath) CustomTool_PlacePathPoint(n);
    *newObjectOut = n;
    return 0;
}

TnqErr CustomTool_PlayGiven(CustomToolPlay* ctx, int32_t index, GObjRef* newObjectOut, Bool asFree) {
    *newObjectOut = nullptr;
    Sketch* tool = ctx->toolSketch;
    if (!ValidCounts(tool) || index < 0 || index >= tool->numSObjs) return kErrDamagedTool;
    GObjRef g = tool->SObjTable[index];
    if (!g) return kErrDamagedTool;
    if (asFree) {
        const uint32_t relation = g->d.relation;
        // The relation is changed for the length of the call, so that CustomTool_PlayObject skips
        // parents and parameters. It is put back before returning, on failure too, because later
        // plays read the same object.
        g->d.relation = kConstraintFree;
        const TnqErr err = CustomTool_PlayObject(ctx, g, newObjectOut, 0);
        g->d.relation = relation;
        return err;
    }
    GObjPersistent_InternalStruct templ{};
    templ.relation = kConstraintFree;
    templ.layerOrder = kLayerOrderUnassigned;
    templ.alpha = 1.0f;
    templ.render.line.width = kTentativeLineWidth;
    templ.render.line.stroke = kTentativeStroke;
    templ.render.point.style = kTentativePointStyle;
    // Measurements and calculations get a calculation of the same genus. A given of any other
    // kind, a circle for instance, is represented by a point.
    if (g->d.kind == kKindMeasurement || g->d.kind == kKindCalculation) {
        templ.kind = kKindCalculation;
        templ.genus = g->d.genus;
        if (!Calc_InitTemplate(nullptr, g->d.kind == kKindCalculation ? 0 : kMeasurementCalculationType)) {
            return tnq::kErrOutOfMemory;
        }
    } else {
        templ.kind = kKindPoint;
        templ.genus = kGenusPoint;
    }
    uint16_t flags = 0;
    GObjRef n = GObj_ConstructFromTemplate(&templ, nullptr, 0, 0, nullptr, &flags, 0);
    if (!n) return tnq::kErrOutOfMemory;
    // Marked as not existing, which keeps it out of matching by label and out of
    // CustomTool_SelectResults.
    n->geomExists = 0;
    if (g->l.state >= kLabelUserKeeps) {
        UniChar text[kFormulaUnits];
        size_t length = 0;
        const UniChar* label = Label_GetTextPtr(g, 0, &length);
        if (length >= kFormulaUnits) length = kFormulaUnits - 1;
        std::memcpy(text, label, length * sizeof(UniChar));
        text[length] = 0;
        Label_SetText(n, text, 0);
    }
    *newObjectOut = n;
    return 0;
}

// Returns how many slots were filled and reports the misses separately. Slots that already hold an
// object are left alone. A given whose label state is below kLabelNamed counts neither as matched
// nor as missing, unless it is a coordinate system.
int32_t CustomTool_MatchGivensByLabel(CustomToolPlay* ctx, int32_t* missingOut, Bool stopOnMissing) {
    int32_t missing = 0;
    int32_t matched = 0;
    Bool needCoordSys = 0;
    Sketch* sketch = Sketch_GetCurrent();
    Sketch* tool = ctx->toolSketch;
    if (!sketch || !ValidCounts(tool)) {
        if (missingOut) *missingOut = 0;
        return 0;
    }
    // Genus numbers from kGenusFirstUnion on are kept out, so a union that includes coordinate
    // systems is matched by label like other givens.
    auto isCoordSys = [](uint32_t genus) {
        return genus < kGenusFirstUnion && Genus_IsA(genus, kGenusCoordinateSystem);
    };
    // Every given is looked at: a tool sketch from outside need not keep the
    // label-matched givens first.
    for (int32_t i = 0; i < ctx->numGivens; ++i) {
        GObjRef given = tool->GivensInfo[i].obj;
        const int32_t slot = GivenSlot(ctx, i);
        if (!given || slot < 0 || !given->l.useInTools || ctx->slots[slot].object) continue;
        const uint32_t genus = tool->GivensInfo[i].genus;
        // Coordinate systems are not searched by label. They wait for the second pass, which can
        // be left out when another given is already missing.
        if (isCoordSys(genus)) {
            needCoordSys = 1;
            continue;
        }
        if (given->l.state < kLabelNamed) continue;
        size_t length = 0;
        const UniChar* text = Label_GetTextPtr(given, 0, &length);
        if (length > kLabelMatchUnits) length = kLabelMatchUnits;
        GObjRef best = nullptr;
        int32_t bestScore = -1;
        for (GObjRef obj = sketch->lastGObj; obj; obj = obj->prevGObj) {
            if (!obj->geomExists || obj->l.state < kLabelNamed || !Genus_IsA(obj->d.genus, genus)) continue;
            if (!LabelEquals(obj, text, length)) continue;
            // A visible object scores 1 and a shown label 2, so a hidden object with its label
            // showing (2) beats a visible one without (1). On a tie the object met first, nearer
            // the end of the sketch's list, is kept.
            const int32_t score = (obj->d.hidden == 0 ? 1 : 0) + (obj->l.isShowing ? 2 : 0);
            if (score > bestScore) {
                best = obj;
                bestScore = score;
            }
            // Nothing scores above 3, so the search can end.
            if (score == 3) break;
        }
        if (best) {
            ctx->slots[slot] = ToolplaySlot{best, kSlotExisted, ctx->slots[slot].next};
            ++matched;
        } else {
            ++missing;
        }
    }
    // stopOnMissing affects this pass alone; the first pass has counted all its misses by then.
    if (needCoordSys && !(stopOnMissing && missing > 0)) {
        for (int32_t i = 0; i < ctx->numGivens; ++i) {
            GObjRef given = tool->GivensInfo[i].obj;
            const int32_t slot = GivenSlot(ctx, i);
            if (!given || slot < 0 || !given->l.useInTools || ctx->slots[slot].object) continue;
            if (!isCoordSys(tool->GivensInfo[i].genus)) continue;
            // Each coordinate system given gets the marked system, whatever its label says.
            if (GObjRef coordSys = Role_GetMarkedCoordSys(1, 1, nullptr, nullptr, nullptr)) {
                ctx->slots[slot] = ToolplaySlot{coordSys, kSlotExisted, ctx->slots[slot].next};
                ++matched;
            } else {
                ++missing;
            }
        }
    }
    if (missingOut) *missingOut = missing;
    return matched;
}

void CustomTool_SelectResults(CustomToolPlay* ctx) {
    // Starts after the givens, so the objects the tool was applied to are not selected through
    // their own slots.
    for (int32_t i = ctx->numGivens; i < ctx->numSObjs && static_cast<uint32_t>(i) < ctx->slotCount; ++i) {
        GObjRef obj = ctx->slots[i].object;
        if (obj && obj->geomExists && obj->d.hidden == 0 && obj->arrowSelectable) Sel_SelectObject(obj);
    }
}

void CustomTool_PlacePathPoint(GObjRef point) {
    // The path is the first parent. A null point or a missing parent leaves everything as it is.
    GObjRef path = point ? GObjList_GetItem(point->parents, 0) : nullptr;
    if (path) Path_PlacePoint(path, point);
}

// ---- Matching the selection ------------------------------------------------------------

int32_t CustomTool_MatchSelection(Sketch* toolSketch, GObjListHandle* objectsOut, int32_t* repeatIndexOut,
                                  GObjListHandle* extrasOut) {
    // Cleared first, so every early return leaves the caller with empty results. The return value
    // is the number of applications, with 0 for no match. After a success the caller owns both
    // lists.
    if (objectsOut) *objectsOut = 0;
    if (repeatIndexOut) *repeatIndexOut = -1;
    if (extrasOut) *extrasOut = 0;
    Sketch* sketch = Sketch_GetFront();
    if (!sketch || !ValidCounts(toolSketch)) return 0;
    const int32_t g = toolSketch->numGivens;
    if (g > kMaxMatchedGivens) return 0;
    GObjRef matched[kMaxMatchedGivens] = {};
    Bool filled[kMaxMatchedGivens] = {};
    Bool usesLabel[kMaxMatchedGivens] = {};
    for (int32_t i = 0; i < g; ++i) {
        GObjRef given = toolSketch->GivensInfo[i].obj;
        // Givens found by label count as filled, so no selected object can take their place. Their
        // entry in matched stays null and is filled in when the tool is applied.
        usesLabel[i] = given && given->l.useInTools;
        filled[i] = usesLabel[i];
    }
    // The new lists below are made in the arena of the current sketch, so the front sketch has to
    // be current while they are built.
    SketchCurrentGuard front(sketch);
    int32_t repeat = -1;
    GObjListHandle extras = 0;
    auto fail = [&]() {
        GObjList_Dispose(&extras);
        return 0;
    };
    for (GObjRef obj = sketch->firstSelGObj; obj && obj != kNotListed; obj = obj->nextSelGObj) {
        const uint32_t genus = GObj_GetEffectiveGenus(obj);
        Bool placed = 0;
        // The selection runs from the latest object back, so the givens are filled from the last
        // one down. For two point givens and P selected before Q, Q takes the second given and P
        // the first.
        for (int32_t i = g - 1; i >= 0 && !placed; --i) {
            if (filled[i] || !Genus_IsA(genus, toolSketch->GivensInfo[i].genus)) continue;
            matched[i] = obj;
            filled[i] = 1;
            placed = 1;
        }
        if (placed) continue;
        int32_t fits = -1;
        // An object left over means another application. It must fit exactly one given, or it
        // would be unclear which one to replace: with two point givens a third selected point
        // matches nothing.
        for (int32_t i = 0; i < g; ++i) {
            if (usesLabel[i] || !Genus_IsA(genus, toolSketch->GivensInfo[i].genus)) continue;
            if (fits >= 0) return fail();
            fits = i;
        }
        // All extras must replace the same given. For a tool on a point and a line, one line and
        // four points give repeat 0, three extras and so four applications.
        if (fits < 0 || (repeat >= 0 && fits != repeat)) return fail();
        repeat = fits;
        if (!GObjList_Append(&extras, obj)) return fail();
    }
    for (int32_t i = 0; i < g; ++i) {
        if (!filled[i]) return fail();
    }
    GObjListHandle objects = 0;
    // A tool without givens leaves the list at 0. It matches an empty selection with one
    // application, and any selected object makes it fail above.
    if (g > 0) {
        if (!GObjList_New(static_cast<uint32_t>(g), static_cast<uint32_t>(g), &objects)) return fail();
        std::memcpy(GObjList_Items(objects), matched, sizeof(GObjRef) * static_cast<size_t>(g));
    }
    const int32_t applications = 1 + static_cast<int32_t>(GObjList_Count(extras));
    if (objectsOut) {
        *objectsOut = objects;
    } else {
        GObjList_Dispose(&objects);
    }
    if (repeatIndexOut) *repeatIndexOut = repeat;
    if (extrasOut) {
        *extrasOut = extras;
    } else {
        GObjList_Dispose(&extras);
    }
    return applications;
}

// The result is cut to size, closing zero included. A tool without a name takes the stock name,
// and without a tool that name is used alone, with no template around it.
void CustomTool_GetTitle(Sketch* toolSketch, int32_t applications, UniChar* buffer, size_t size) {
    if (!buffer || size == 0) return;
    UniChar title[kTitleUnits];
    const UniChar* name = toolSketch ? toolSketch->sketchName : nullptr;
    UniChar fallback[kTitleUnits];
    if (!name || !name[0]) {
        StrRes_GetUTF16(kListMenus, kConstructionTitle, fallback, kTitleUnits);
        name = fallback;
    }
    if (!toolSketch) {
        UStr_CopyNTerminated(buffer, name, size);
        return;
    }
    UniChar templ[kTitleUnits];
    StrRes_GetUTF16(kListScript, applications == 1 ? kTitleOnce : kTitleRepeated, templ, kTitleUnits);
    // A placeholder whose text and the template after it do not fit is left
    // out whole, so the name is cut to the room the template leaves.
    const int64_t afterName = static_cast<int64_t>(UStr_Length(templ)) - 2;
    const int64_t room = static_cast<int64_t>(kTitleUnits) - 3 - afterName;
    UniChar cut[kTitleUnits];
    // When the template leaves no room, a size of 1 makes the name empty.
    UStr_CopyNTerminated(cut, name, room > 0 ? static_cast<size_t>(room) : 1);
    const MsgArg count = MsgArg_Integer(applications);
    const MsgArg args[2] = {MsgArg_UString(cut), count};
    UStr_FormatCaretMessage(templ, title, args, 2, kTitleUnits - 1);
    UStr_CopyNTerminated(buffer, title, size);
}

// ---- Applying a tool to the selection -----------------------------------------------------

TnqErr CustomTool_ApplyToSelection(Sketch* toolSketch, Bool recordUndo, Bool reportMissing) {
    GObjListHandle objects = 0;
    GObjListHandle extras = 0;
    int32_t repeat = -1;
    const int32_t m = CustomTool_MatchSelection(toolSketch, &objects, &repeat, &extras);
    // A selection that does not fit the tool is no error: nothing is played and 0 is returned.
    if (m == 0) return 0;
    Sketch* sketch = Sketch_GetCurrent();
    const int32_t steps = toolSketch->numSObjs - toolSketch->numGivens;
    // Copies of the played slots are kept across all applications, since each context frees its
    // own table and the undo record is written once at the end. A tool of 7 objects with 2 givens,
    // applied 3 times, needs 15.
    const uint64_t keptCount = uint64_t(m) * uint64_t(steps > 0 ? steps : 0);
    ToolplaySlot* kept = keptCount ? static_cast<ToolplaySlot*>(Mem_Allocate(sizeof(ToolplaySlot) * keptCount, 0))
                                   : nullptr;
    if (keptCount && !kept) {
        GObjList_Dispose(&objects);
        GObjList_Dispose(&extras);
        return tnq::kErrOutOfMemory;
    }
    uint64_t keptUsed = 0;
    UniChar title[kTitleUnits];
    CustomTool_GetTitle(toolSketch, m, title, kTitleUnits);
    TnqErr result = 0;
    Bool deselected = 0;
    // An error ends the loop, but what was played before it stays in the sketch and still goes
    // into the undo record below.
    for (int32_t a = 0; a < m && result == 0; ++a) {
        CustomToolPlay ctx;
        if (!CustomTool_BeginPlay(&ctx, toolSketch, 0, 1)) {
            result = kErrNoContext;
            break;
        }
        // Labels are looked up once. Later applications must use the same objects, not find
        // something the first one has just built.
        if (a == 0) {
            int32_t missing = 0;
            CustomTool_MatchGivensByLabel(&ctx, &missing, 1);
            if (missing > 0) {
                if (reportMissing) CustomTool_ReportMissingAssumed(toolSketch, ctx.slots);
                CustomTool_EndPlay(&ctx, 0);
                result = kErrMissingAssumed;
                break;
            }
        }
        GObjRef* items = GObjList_Items(objects);
        for (int32_t i = 0; i < ctx.numGivens; ++i) {
            const int32_t slot = GivenSlot(&ctx, i);
            if (slot < 0) continue;
            // The entry is empty just for givens found by label, since the selection has filled
            // the others.
            if (a == 0 && ctx.slots[slot].object && !items[i]) {
                // A label-matched given: later applications reuse it.
                items[i] = ctx.slots[slot].object;
            }
            GObjRef obj = items[i];
            // The most recently selected extra first.
            if (a > 0 && i == repeat) obj = GObjList_GetItem(extras, a - 1);
            // Givens enter as objects that already existed. Only the repeated given changes
            // between applications.
            ctx.slots[slot] = ToolplaySlot{obj, kSlotExisted, kSlotFree};
        }
        const uint32_t source = sketch->newGObjSource;
        // CustomTool_PlayObject reads its mode from the sketch. The old value is put back right
        // after the loop, and since an error only leaves the inner loop, that happens then as
        // well.
        sketch->newGObjSource = kNewGObjApplyingTool;
        INT_Rect dirty;
        INT_SetEmptyRect(&dirty);
        for (int32_t s = ctx.numGivens; s < ctx.numSObjs; ++s) {
            GObjRef n = nullptr;
            const TnqErr err = CustomTool_PlayObject(&ctx, toolSketch->SObjTable[s], &n, 1);
            if (err) {
                result = err;
                break;
            }
            // The selection is dropped once a first step has succeeded, so a tool that fails at
            // once leaves it alone. The objects to work on are already held in the lists.
            if (!deselected) {
                Sel_DeselectAll();
                deselected = 1;
            }
        }
        sketch->newGObjSource = source;
        // Runs after a failed step too, so that the steps played before it are computed, drawn and
        // recorded for undo.
        for (int32_t s = ctx.numGivens; s < ctx.numSObjs; ++s) {
            const ToolplaySlot& slot = ctx.slots[s];
            if (!slot.object) continue;
            // An object taken over unchanged carries just kSlotExisted and needs no new
            // computation. New, shown or reversed ones do.
            if (slot.flags != kSlotExisted) GObj_Recompute(slot.object, &dirty, 1);
            if (keptUsed < keptCount) kept[keptUsed++] = slot;
        }
        Sketch_InvalRect(&dirty);
        if (result == 0) CustomTool_SelectResults(&ctx);
        CustomTool_EndPlay(&ctx, 1);
    }
    GObjList_Dispose(&objects);
    GObjList_Dispose(&extras);

    if (recordUndo && keptUsed > 0) {
        const uint32_t base = sketch->maxAffectValue;
        // Each object gets the highest mark among its slots: 3 for built, 2 for shown, 1 for
        // existed. One that the first application built and the second reused stays at 3, so undo
        // treats it as built and lists it once.
        for (uint64_t i = 0; i < keptUsed; ++i) {
            GObjRef obj = kept[i].object;
            const uint32_t mark = base + ((kept[i].flags & kSlotShown)     ? 2
                                          : (kept[i].flags & kSlotExisted) ? 1
                                                                           : 3);
            if (obj->affectUs < mark) obj->affectUs = mark;
        }
        GObjRef built = nullptr;
        GObjRef shown = nullptr;
        GObjRef existed = nullptr;
        uint32_t counts[3] = {0, 0, 0};
        // Walks from the last object to the first and puts each at the head of its chain, so every
        // chain ends up in the order of the sketch's list.
        for (GObjRef obj = sketch->lastGObj; obj; obj = obj->prevGObj) {
            GObjRef* chain = nullptr;
            uint32_t* count = nullptr;
            if (obj->affectUs == base + 3) {
                chain = &built;
                count = &counts[0];
            } else if (obj->affectUs == base + 2) {
                chain = &shown;
                count = &counts[1];
            } else if (obj->affectUs == base + 1) {
                chain = &existed;
                count = &counts[2];
            }
            // Cleared on all objects, marked or not, which allows maxAffectValue to go back to 0
            // after the loop.
            obj->affectUs = 0;
            if (!chain) continue;
            obj->nextArg = *chain;
            *chain = obj;
            ++*count;
        }
        sketch->maxAffectValue = 0;
        // If the tool only met objects that were already there, nothing has changed and no undo
        // step is made.
        if (counts[0] + counts[1] > 0) {
            UndoDescriptor descriptor{};
            descriptor.nameIndex = kSummaryNone;
            descriptor.textName = title;
            // One item for each chain that is not empty. This number and the byte count must agree
            // with the items added below.
            const uint32_t items = (counts[0] > 0) + (counts[1] > 0) + (counts[2] > 0);
            const size_t bytes = sizeof(GObjRef) * (size_t{counts[0]} + counts[1] + counts[2]);
            uint8_t* cursor = nullptr;
            UndoRecord* record = Undo_BeginRecord(&descriptor, items, bytes, &cursor);
            if (!record) {
                // The objects stay in the sketch although no undo step could be made for them; the
                // caller learns of it through the result.
                TnqErr_Note(&result, tnq::kErrOutOfMemory);
            } else {
                if (counts[0]) Undo_AddObjectItem(&cursor, counts[0], built, kItemBuilt);
                if (counts[1]) Undo_AddObjectItem(&cursor, counts[1], shown, kItemShown);
                if (counts[2]) Undo_AddObjectItem(&cursor, counts[2], existed, kItemExisted);
                Undo_CommitRecord(record, 0);
                if (built) GObj_MarkDuplicates(built);
            }
        }
    }
    Mem_Free(kept);
    return result;
}

// ---- Missing assumed objects ------------------------------------------------------------

namespace {

// Carries what the message needs through the template parser, which knows only the context at its
// start. The placeholder procedure casts that pointer back, so context must remain the first
// field.
struct MissingReport {
    MFS_ParseContext context;  // first: the parser hands it back to the placeholder procedure
    const UniChar* toolName;
    // The common super genus of all missing givens, so that one kind name can cover them.
    uint32_t genus;
    uint32_t count;
    // The labels of the missing givens joined by ", " and cut to the buffer.
    UniChar labels[kFormulaUnits];
};

// Returns 0 on success and 2 if no node could be made, which the caller's test of the parse status
// treats as failure.
uint32_t MissingPlaceholder(MFS_NodeStruct** out, const void* name, int32_t nameLength, MFS_NodeStruct* parent,
                            MFS_ParseContext* context) {
    const auto* report = reinterpret_cast<const MissingReport*>(context);
    const auto* units = static_cast<const UniChar*>(name);
    UniChar text[kFormulaUnits];
    text[0] = 0;
    // The letter of the placeholder is the last one before any "|" variant.
    int32_t letterAt = nameLength - 1;
    int32_t variant = 0;
    // Stops one unit early so that the unit after "|" can be read. For "A|b" the bar is at 1, the
    // letter at 0 is "A" and the variant is 1; without a bar the last unit is the letter and the
    // variant is 0.
    for (int32_t i = 0; i + 1 < nameLength; ++i) {
        if (units[i] == u'|') {
            letterAt = i - 1;
            variant = units[i + 1] >= u'a' ? units[i + 1] - u'a' : 0;
            break;
        }
    }
    // An empty name gives 0, which like an unknown letter leads to an empty text node.
    const UniChar letter = letterAt >= 0 ? units[letterAt] : 0;
    switch (letter) {
    case u'E':
        UStr_CopyNTerminated(text, report->toolName ? report->toolName : u"", kFormulaUnits);
        break;
    case u'A':
        KindName_Get(report->genus, report->count > 1, variant, text, kFormulaUnits);
        break;
    case u'B': {
        const MsgArg count = MsgArg_Integer(static_cast<int32_t>(report->count));
        UStr_FormatCaretMessage(u"^A", text, &count, 1, kFormulaUnits);
        break;
    }
    case u'C':
    case u'D':
        UStr_CopyNTerminated(text, report->labels, kFormulaUnits);
        break;
    default:
        break;
    }
    *out = MFS_NewTextNode(text, static_cast<int32_t>(UStr_Length(text)), parent);
    return *out ? 0 : 2;
}

}  // namespace

void CustomTool_ReportMissingAssumed(Sketch* toolSketch, const ToolplaySlot* slots) {
    if (!ValidCounts(toolSketch) || !slots) return;
    MissingReport report{};
    report.toolName = toolSketch->sketchName;
    size_t used = 0;
    auto append = [&](const UniChar* s, size_t n) {
        // One place is kept for the closing zero, so a long list of labels is cut, not overrun.
        for (size_t i = 0; i < n && used + 1 < kFormulaUnits; ++i) report.labels[used++] = s[i];
        report.labels[used] = 0;
    };
    // Exists only so that GivenSlot can be used here. It owns no slots and needs no
    // CustomTool_EndPlay.
    CustomToolPlay probe{};
    probe.toolSketch = toolSketch;
    probe.numGivens = toolSketch->numGivens;
    probe.numSObjs = toolSketch->numSObjs;
    for (int32_t i = 0; i < toolSketch->numGivens; ++i) {
        GObjRef given = toolSketch->GivensInfo[i].obj;
        const int32_t slot = GivenSlot(&probe, i);
        if (!given || slot < 0 || !given->l.useInTools || slots[slot].object) continue;
        report.genus = Genus_CommonSuper(toolSketch->GivensInfo[i].genus, report.genus);
        // The separator goes before each label except the first, as in "A, B, C".
        if (report.count > 0) append(u", ", 2);
        size_t length = 0;
        const UniChar* label = Label_GetTextPtr(given, 0, &length);
        append(label, length);
        ++report.count;
    }
    if (report.count == 0) return;
    UniChar templ[1024];
    StrRes_GetUTF16(kListScript, report.count == 1 ? kMissingOne : kMissingSeveral, templ, 1024);
    report.context.placeholderProc = &MissingPlaceholder;
    report.context.encoding = 8;
    MFS_NodeStruct* tree = nullptr;
    const uint32_t status = MFSTemplate_Parse(&tree, templ, &report.context);
    // A failed parse may still have left part of a tree, which has to be disposed of. No dialog is
    // shown then.
    if (status >= 2) {
        if (tree) MFS_DisposeNode(tree);
        return;
    }
    DialogDataRecord record{};
    record.d.p = tree;
    OS_RunDialog(kDialogFormulaMessage, &record, nullptr, kHelpMissingAssumed, 0);
    // The dialog shows the tree through the record, so it can be disposed of only after the dialog
    // has returned.
    if (tree) MFS_DisposeNode(tree);
}
