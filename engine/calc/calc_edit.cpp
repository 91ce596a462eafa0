// Editing a calculation's expression as one undo step, and what follows an
// edit: units passed on to the dependents, derivatives rebuilt, the
// notation of functions.
//
// The step is one record named "Edit" and the edited object's genus,
// holding one expression item (kind 15):
//
//   u64 count | count x ExpressionState: {object, parent list, infix
//   expression, compiled program, notation flag, genus}
//
// The edited object comes first, then each rebuilt derivative.  The item
// holds the state that is not installed: applying it exchanges that state
// with the objects', so undo and redo are the same exchange (redo walks the
// entries from the last).  Committing the record applies it at once.
#include <cstring>
#include <utility>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/ptrvec.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/mfs/label.h"

namespace {

constexpr TnqErr kNoMemory = 100;
constexpr uint32_t kActionConstruct = 1;   // string list 7
constexpr uint32_t kActionEdit = 15;
constexpr uint16_t kTitleToggleNotation = 34;
constexpr uint16_t kNounParameter = 126;   // string list 0; + 1 plural
constexpr TnqErr kUnitsWarning = 128;

struct ExpressionState {
    GObjRef object;
    GObjListHandle parents;
    CalcExpression expression;
    CalcProgram program;
    uint8_t notation;
    uint32_t genus;
};

// Whether the change being applied is the user's own (its first
// application, when the units warning may show).
bool gInteractive = false;

bool IsCalculationObject(GObjRef obj) { return obj && obj->d.kind == kKindCalculation && Measure_HasData(obj); }

void FreeState(ExpressionState* s) {
    GObjList_Dispose(&s->parents);
    Mem_Free(s->expression.tokens);
    s->expression = CalcExpression{};
    Calc_DisposeProgram(&s->program);
}

uint64_t EntryCount(const UndoItem* item) {
    if (item->length < sizeof(uint64_t)) return 0;
    uint64_t count = 0;
    std::memcpy(&count, item->payload, sizeof count);
    const uint64_t fits = (item->length - sizeof count) / sizeof(ExpressionState);
    return count < fits ? count : fits;
}

uint8_t* EntryAt(const UndoItem* item, uint64_t i) {
    return item->payload + sizeof(uint64_t) + i * sizeof(ExpressionState);
}

ExpressionState ReadEntry(const UndoItem* item, uint64_t i) {
    ExpressionState s;
    std::memcpy(&s, EntryAt(item, i), sizeof s);
    return s;
}

void WriteEntry(const UndoItem* item, uint64_t i, const ExpressionState& s) {
    std::memcpy(EntryAt(item, i), &s, sizeof s);
}

// Registers the object with every parent of the list, the list kept; on
// failure the registrations made are taken back.
bool RegisterWithParents(GObjRef obj, GObjListHandle list) {
    const uint32_t count = GObjList_Count(list);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef parent = GObjList_GetItem(list, i);
        if (GObjList_Append(&parent->children, obj)) continue;
        for (uint32_t j = i; j-- > 0;) GObjList_RemoveLast(GObjList_GetItem(list, j)->children, obj);
        return false;
    }
    return true;
}

uint32_t RelationFor(GObjRef obj) {
    if (obj->d.relation == kConstraintDerivative_C) return obj->d.relation;
    if (GObjList_Count(obj->parents) == 0) return kConstraintFree;
    return Calc_IsFunctionExpression(obj) ? kConstraintFunction : kConstraintCalculation;
}

bool SameUnits(const ExprDimension& a, const ExprDimension& b) {
    if (a.inconsistent && b.inconsistent) return true;
    return a.inconsistent == b.inconsistent && a.anglePower == b.anglePower && a.lengthPower == b.lengthPower;
}

// The label is built again at the next compute.
void RefreshText(GObjRef obj) {
    Measure_ResetLinks(obj);
    if (obj->SObjIndex == -1) {
        Sketch_InvalObject(obj);
        GObj_Recompute(obj, nullptr, 1);
        Sketch_InvalObject(obj);
    }
}

// Exchanges one entry's state with its object's.  The room in the parents'
// children lists was secured first, so only a failure of that can stop it.
TnqErr Exchange(ExpressionState* s, bool* propagatedOut, bool* reachedOut) {
    GObjRef obj = s->object;
    if (!IsCalculationObject(obj)) return 0;
    CalcData* c = Calc_Data(obj);
    if (!RegisterWithParents(obj, s->parents)) return kNoMemory;
    GObj_DetachFromParents(obj);
    std::swap(obj->parents, s->parents);
    std::swap(c->expression, s->expression);
    std::swap(c->program, s->program);
    std::swap(c->functionNotation, s->notation);
    std::swap(obj->d.genus, s->genus);
    ++obj->constraintStability;
    obj->d.relation = RelationFor(obj);
    Depend_ReorderAfterParents(obj, 1, 0);
    Measure_ResetLinks(obj);
    GObj_Recompute(obj, nullptr, 1);
    const bool plain = !Calc_IsFunctionExpression(obj);
    if (plain && SameUnits(c->program.dimension, s->program.dimension)) {
        Calc_UpdateGenus(obj);
    } else {
        *propagatedOut = true;
        *reachedOut = Calc_PropagateUnits(obj) != 0;
    }
    return 0;
}

TnqErr PrepareExpressionItem(Bool, const UndoItem* items, uint32_t) {
    const uint64_t count = EntryCount(&items[0]);
    uint64_t parents = 0;
    for (uint64_t i = 0; i < count; ++i) parents += GObjList_Count(ReadEntry(&items[0], i).parents);
    if (parents == 0) return 0;
    auto* all = static_cast<GObjRef*>(Mem_Allocate(static_cast<size_t>(parents) * sizeof(GObjRef), 0));
    if (!all) return kNoMemory;
    size_t n = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const ExpressionState s = ReadEntry(&items[0], i);
        for (uint32_t k = 0; k < GObjList_Count(s.parents); ++k) all[n++] = GObjList_GetItem(s.parents, k);
    }
    const TnqErr err = Undo_ReserveChildRoom(all, n);
    Mem_Free(all);
    return err;
}

TnqErr ApplyExpressionItem(Bool isUndo, const UndoItem* items, uint32_t) {
    return Calc_UndoExpression(&items[0], isUndo ? 0 : 1);
}

void DisposeExpressionItem(const UndoItem* item, Bool) {
    const uint64_t count = EntryCount(item);
    for (uint64_t i = 0; i < count; ++i) {
        ExpressionState s = ReadEntry(item, i);
        FreeState(&s);
        WriteEntry(item, i, s);
    }
}

void ExpressionItemObjects(const UndoItem* item, Bool, UndoObjectVisitor visit, void* refcon) {
    const uint64_t count = EntryCount(item);
    for (uint64_t i = 0; i < count; ++i)
        if (GObjRef obj = ReadEntry(item, i).object) visit(obj, refcon);
}

// The objects made earlier in this command (role slot 28) become one
// construction step of their own, before the edit that refers to them.
void RecordObjectsMadeInCommand() {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || Role_GetSlotState(kCalcSlotMadeInCommand) == 0) return;
    GObjRef head = nullptr, tail = nullptr;
    uint32_t count = 0;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
        if (!Role_ObjectHasRole(kCalcSlotMadeInCommand, obj)) continue;
        obj->nextArg = nullptr;
        if (tail) tail->nextArg = obj;
        else head = obj;
        tail = obj;
        ++count;
    }
    Role_ClearSlot(kCalcSlotMadeInCommand);
    if (!head) return;
    const UndoDescriptor descriptor{kActionConstruct, static_cast<uint16_t>(kNounParameter + (count > 1 ? 1 : 0)), 0,
                                    nullptr};
    Undo_RecordObjectChain(&descriptor, head, 0);
}

// A depth-first walk of children lists, as recursion would make it but on
// a stack of its own (a chain of dependents may be as long as the sketch):
// visit (child) answers whether the walk goes into the child's children.
// Without memory for a deeper level the walk goes no deeper.
template <typename Visit>
void WalkChildren(GObjRef root, bool fromLast, Visit visit) {
    PtrVec objects, next;
    PtrVec_Init(&objects);
    PtrVec_Init(&next);
    auto push = [&](GObjRef obj) {
        const uint32_t count = GObjList_Count(obj->children);
        if (!PtrVec_Push(&objects, obj)) return;
        if (!PtrVec_Push(&next, reinterpret_cast<void*>(static_cast<uintptr_t>(fromLast ? count : 0)))) --objects.count;
    };
    push(root);
    while (objects.count > 0) {
        const int32_t top = objects.count - 1;
        auto* obj = static_cast<GObjRef>(objects.items[top]);
        auto at = reinterpret_cast<uintptr_t>(next.items[top]);
        const uint32_t count = GObjList_Count(obj->children);
        if (fromLast ? at == 0 : at >= count) {
            --objects.count;
            --next.count;
            continue;
        }
        const uint32_t i = fromLast ? static_cast<uint32_t>(at - 1) : static_cast<uint32_t>(at);
        next.items[top] = reinterpret_cast<void*>(fromLast ? at - 1 : at + 1);
        GObjRef child = i < count ? GObjList_GetItem(obj->children, i) : nullptr;
        if (child && visit(child)) push(child);
    }
    PtrVec_Free(&objects);
    PtrVec_Free(&next);
}

// The derivatives of a function among its descendants: the children are
// visited from the last to the first, going on into derivatives and
// functions only.
Bool FindDerivatives(GObjRef function, PtrVec* found) {
    Bool ok = 1;
    WalkChildren(function, true, [&](GObjRef child) {
        if (!IsCalculationObject(child)) return false;
        const bool derivative = Genus_IsA(child->d.genus, kGenusDerivativeFamily) != 0;
        if (derivative && !PtrVec_Push(found, child)) ok = 0;
        return ok && (derivative || Genus_IsA(child->d.genus, kGenusFunction));
    });
    return ok;
}

// A derivative rebuilt as the approximate derivative of its first parent,
// the function it differentiates.
TnqErr RebuildDerivative(GObjRef derivative, ExpressionState* out) {
    GObjRef function = GObjList_GetItem(derivative->parents, 0);
    if (!function) return TnqErr{101};
    CalcCreationData data{};
    GObjListHandle parents = 0;
    if (!GObjList_Append(&parents, function)) return kNoMemory;
    TnqErr err = Calc_BuildDerivative(&data, &parents, function, 0, 0);
    if (err) {
        Calc_ReleaseCreationData(&data);
        GObjList_Dispose(&parents);
        return err;
    }
    ExpressionState s{derivative, 0, {data.expressionKind, static_cast<int32_t>(data.tokenCount), data.tokens}, {},
                      Calc_Data(derivative)->functionNotation, kGenusApproximateDerivative};
    data.tokens = nullptr;
    data.tokenCount = 0;
    Calc_ReleaseCreationData(&data);
    int32_t position = 0;
    const uint32_t result = Calc_ToPostfix(&s.expression, parents, function, &s.program, &s.parents, &position);
    GObjList_Dispose(&parents);
    if (result != kExprCompiled) {
        FreeState(&s);
        return result == kExprOutOfMemory ? kNoMemory : TnqErr{101};
    }
    *out = s;
    return 0;
}

}  // namespace

// ---- Reading the expression kind ------------------------------------------------------------

Bool Calc_IsFunctionExpression(GObjRef obj) {
    return IsCalculationObject(obj) && Calc_Data(obj)->expression.type < UniMeasure_ExprType;
}

// ---- The edit step ------------------------------------------------------------------------------

TnqErr Calc_EditExpression(GObjRef obj, GObjListHandle parents, CalcExpression* expression, CalcProgram* program,
                           Bool notation) {
    ExpressionState first{obj, parents, expression ? *expression : CalcExpression{}, program ? *program : CalcProgram{},
                          static_cast<uint8_t>(notation ? 1 : 0), obj ? obj->d.genus : 0};
    if (expression) *expression = CalcExpression{};
    if (program) *program = CalcProgram{};
    if (!IsCalculationObject(obj) || !expression || !program || !Sketch_GetCurrent()) {
        FreeState(&first);
        return kNoMemory;
    }
    RecordObjectsMadeInCommand();

    // The edited object, then its derivatives rebuilt.
    PtrVec derivatives;
    PtrVec_Init(&derivatives);
    TnqErr err = 0;
    if (Calc_IsFunctionExpression(obj) && !FindDerivatives(obj, &derivatives)) err = kNoMemory;
    const uint32_t capacity = 1 + static_cast<uint32_t>(derivatives.count);
    auto* entries = static_cast<ExpressionState*>(Mem_Allocate(sizeof(ExpressionState) * capacity, kMemZeroFill));
    if (!entries) {
        PtrVec_Free(&derivatives);
        FreeState(&first);
        return kNoMemory;
    }
    entries[0] = first;
    uint32_t count = 1;
    for (int32_t i = 0; i < derivatives.count && !err; ++i) {
        err = RebuildDerivative(static_cast<GObjRef>(derivatives.items[i]), &entries[count]);
        if (!err) ++count;
    }
    PtrVec_Free(&derivatives);
    UndoRecord* record = nullptr;
    uint8_t* cursor = nullptr;
    if (!err) {
        Sketch_GetCurrent()->SketchGraphStability++;
        const size_t payload = sizeof(uint64_t) + sizeof(ExpressionState) * count;
        const UndoDescriptor descriptor{kActionEdit, static_cast<uint16_t>(2 * obj->d.genus - 2), 0, nullptr};
        record = Undo_BeginRecord(&descriptor, 1, payload, &cursor);
        if (!record) err = kNoMemory;
    }
    if (err) {
        for (uint32_t i = 0; i < count; ++i) FreeState(&entries[i]);
        Mem_Free(entries);
        return err;
    }
    Undo_AddItem(&cursor, kCalcUndoItemExpression, static_cast<uint32_t>(sizeof(uint64_t) + sizeof(ExpressionState) * count));
    const uint64_t n = count;
    std::memcpy(cursor, &n, sizeof n);
    std::memcpy(cursor + sizeof n, entries, sizeof(ExpressionState) * count);
    // The rebuilt derivatives, to be defined anew once they are installed.
    GObjListHandle rebuilt = 0;
    for (uint32_t i = 1; i < count; ++i)
        if (!GObjList_Append(&rebuilt, entries[i].object)) break;
    Mem_Free(entries);
    gInteractive = true;
    err = Undo_CommitRecord(record, 1);
    gInteractive = false;
    if (!err && rebuilt) Calc_DefineDerivatives(rebuilt, 1);
    // On failure the record stays the next to redo, its item owning the state.
    GObjList_Dispose(&rebuilt);
    return err;
}

TnqErr Calc_UndoExpression(const UndoItem* item, Bool redo) {
    if (!item) return 0;
    const uint64_t count = EntryCount(item);
    bool lastReached = false;
    GObjRef first = nullptr;
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t i = redo ? count - 1 - k : k;
        ExpressionState s = ReadEntry(item, i);
        bool propagated = false, reached = false;
        const TnqErr err = Exchange(&s, &propagated, &reached);
        if (err) {
            // The entries done so far go back.
            for (uint64_t j = k; j-- > 0;) {
                const uint64_t back = redo ? count - 1 - j : j;
                ExpressionState t = ReadEntry(item, back);
                bool ignored = false;
                Exchange(&t, &ignored, &ignored);
                WriteEntry(item, back, t);
            }
            return err;
        }
        WriteEntry(item, i, s);
        // The warning follows the last units pass.
        if (propagated) lastReached = reached;
        if (i == 0) first = s.object;
    }
    for (uint64_t i = 0; i < count; ++i) {
        GObjRef obj = ReadEntry(item, i).object;
        if (IsCalculationObject(obj)) Depend_UpdateDescendants(obj);
    }
    if (first && IsCalculationObject(first)) {
        Label_RelabelDependents(first);
        if (first->geomExists && first->d.hidden == 0 && GObj_IsLinked(first)) Sel_SelectObject(first);
    }
    if (gInteractive && lastReached) TnqErr_Report(kUnitsWarning, 0);
    return 0;
}

namespace {

// A plain calculation whose units changed: the precision of its new units,
// its genus, its text.
void TakeNewUnits(GObjRef obj) {
    if (Calc_IsFunctionExpression(obj)) return;
    const ExprDimension& d = Calc_Data(obj)->program.dimension;
    const int32_t precision =
        Units_GetPrecision(!d.inconsistent && d.lengthPower != 0, !d.inconsistent && d.anglePower != 0, d.inconsistent);
    Measure_Data(obj)->precision = precision < 0 ? 0 : static_cast<uint32_t>(precision);
    Calc_UpdateGenus(obj);
    RefreshText(obj);
}

}  // namespace

Bool Calc_PropagateUnits(GObjRef obj) {
    if (!IsCalculationObject(obj)) return 0;
    TakeNewUnits(obj);
    Bool reached = 0;
    WalkChildren(obj, false, [&](GObjRef child) {
        if (child->d.relation == kConstraintCalculation && IsCalculationObject(child)) {
            CalcProgram* program = &Calc_Data(child)->program;
            const ExprDimension before = program->dimension;
            Calc_ComputeDimension(program, child->parents, nullptr);
            if (SameUnits(before, program->dimension) && before.inconsistent == program->dimension.inconsistent)
                return false;
        } else if (!Genus_IsA(kGenusFunction, child->d.genus)) {
            if (Construct_HasFlag(child->d.relation, kConstraintFlagValueParent)) reached = 1;
            return false;
        }
        if (IsCalculationObject(child)) TakeNewUnits(child);
        return true;
    });
    return reached;
}

// ---- Function notation ------------------------------------------------------------------------

namespace {

void FlipNotation(GObjRef function) {
    if (!IsCalculationObject(function)) return;
    CalcData* c = Calc_Data(function);
    c->functionNotation = c->functionNotation ? 0 : 1;
    Measure_ResetLinks(function);
    if (function->SObjIndex == -1) {
        Sketch_InvalObject(function);
        GObj_Recompute(function, nullptr, 1);
        Sketch_InvalObject(function);
    }
}

void ToggleNotationStep(void* data, Bool) {
    GObjRef function = nullptr;
    std::memcpy(&function, data, sizeof function);
    if (!IsCalculationObject(function)) return;
    FlipNotation(function);
    uint32_t children = 0;
    GObjRef* items = GObjList_GetItemsAndCount(function->children, &children);
    for (uint32_t i = 0; i < children; ++i)
        if (items[i]->d.relation == kConstraintDerivative_C && GObjList_GetItem(items[i]->parents, 0) == function)
            FlipNotation(items[i]);
}

}  // namespace

Bool Calc_ToggleNotation(GObjRef function) {
    if (!Calc_IsFunctionExpression(function)) return 0;
    return Undo_RecordClosure(&function, sizeof function, ToggleNotationStep, kTitleToggleNotation, 1);
}

void Calc_RegisterEditing() {
    Undo_RegisterItemKind(kCalcUndoItemExpression,
                          UndoItemKindProcs{ApplyExpressionItem, DisposeExpressionItem, nullptr, PrepareExpressionItem,
                                            ExpressionItemObjects});
}
