// The Calculate command (action slot 40): new calculations and functions,
// and edits of the selected one, through the calculator window; and the
// calculator editor's session as the command hands it to the window.
//
// Argument bits (masks): 0x1 a function, 0x2 edit the selection, 0x4 also
// plot it, 0x8 a parameter.
#include <cstring>
#include <vector>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/ustr.h"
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

constexpr uint32_t kArgFunction = 0x1;
constexpr uint32_t kArgEdit = 0x2;
constexpr uint32_t kArgPlot = 0x4;
constexpr uint32_t kArgParameter = 0x8;
constexpr TnqErr kRefuseDerivative = 137;
constexpr TnqErr kRefuseDataFunction = 423;
constexpr uint32_t kTitleNewCalculation = 40;  // string list 19; + 1 New Function, ...
constexpr uint32_t kTitleEditParameter = 44;
constexpr int32_t kNewBufferTokens = 256;
constexpr int32_t kEditRoom = 20;
constexpr uint32_t kFunctionSequence = 11;
constexpr int64_t kLayerOrderCalculation = -999999;

// The editor's session: the tokens being edited, where the parents go,
// the owner's name and the notation.
struct Session {
    bool open = false;
    uint32_t type = UniMeasure_ExprType;
    std::vector<uint16_t> tokens;
    size_t capacity = 0;
    // Borrowed from the caller of CalcEdit_Begin, not a copy, so the caller's handle must outlive
    // the session and shows each change made through it.
    GObjListHandle* parents = nullptr;
    std::vector<UniChar> owner;
    Bool notation = 0;
};
// There is one session at a time; beginning another discards whatever the first still held.
Session gSession;
CalcCalculatorRunner gRunner = nullptr;

bool IsValue(GObjRef obj) {
    return Genus_IsA(obj->d.genus, kGenusMeasurement) || Genus_IsA(obj->d.genus, kGenusFunction);
}

// What one Calculate command makes: the creator's request.
struct Request {
    // Owns the tokens until Calc_CreateObject moves them out; whatever is left is released by the
    // command.
    CalcCreationData data;
    GObjListHandle parents;
    uint32_t genus;
    int32_t earlier;  // objects made earlier in the command (role 28)
};

}  // namespace

// ---- The editor's session ---------------------------------------------------------------

Bool CalcEdit_Begin(const CalcExpression* expression, GObjListHandle* parents, const UniChar* ownerName, Bool notation,
                    size_t capacity) {
    gSession = Session{};
    gSession.open = true;
    gSession.type = expression ? expression->type : UniMeasure_ExprType;
    // The session works on its own copy, so the caller's expression stays as it was until
    // CalcEdit_End writes it back.
    if (expression && expression->tokens && expression->tokenCount > 0)
        gSession.tokens.assign(expression->tokens, expression->tokens + expression->tokenCount);
    gSession.capacity = capacity;
    gSession.parents = parents;
    if (ownerName) gSession.owner.assign(ownerName, ownerName + UStr_Length(ownerName));
    // The terminator is added even without a name, so the session always hands out a valid,
    // possibly empty, string.
    gSession.owner.push_back(0);
    gSession.notation = notation;
    return 1;
}

// The result points into gSession and holds only until CalcEdit_End or the next CalcEdit_Begin.
// Without an open session it is empty.
CalcEditSession CalcEdit_Session() {
    if (!gSession.open) return CalcEditSession{};
    return CalcEditSession{&gSession.tokens, gSession.capacity, gSession.parents, gSession.owner.data(),
                           &gSession.notation, &gSession.type};
}

// Closes the session whatever the outcome. A null expression drops the edit; if memory runs out
// the result is 0 and the caller's expression keeps its old tokens.
Bool CalcEdit_End(CalcExpression* expression, Bool* notationOut) {
    if (!gSession.open) return 0;
    Bool ok = 1;
    if (expression) {
        std::vector<uint16_t>& t = gSession.tokens;
        // Cutting comes before the count below, so that only parentheses which survive are
        // balanced.
        if (t.size() > gSession.capacity) t.resize(gSession.capacity);
        // Parentheses left open are closed.
        int32_t open = 0;
        for (uint16_t token : t) {
            // Function and call tokens carry their own opening parenthesis, so a function token
            // followed by x still needs one closing token. A stray closing token does not bring
            // the count below zero, where it would cancel a later opener.
            if (token == kCalcTokenOpenParen || (token & kCalcGroupMask) == kCalcFunctionGroup ||
                (token & kCalcGroupMask) == kCalcCallGroup)
                ++open;
            else if (token == kCalcTokenCloseParen && open > 0)
                --open;
        }
        // Closing stops at the capacity, so an expression that fills the buffer can stay
        // unbalanced, and then it does not compile.
        for (; open > 0 && t.size() < gSession.capacity; --open) t.push_back(kCalcTokenCloseParen);
        // At least one element is requested, so an empty expression still gets a block of its own,
        // with a count of 0.
        auto* tokens = static_cast<uint16_t*>(Mem_Allocate((t.size() ? t.size() : 1) * sizeof(uint16_t), 0));
        if (tokens) {
            if (!t.empty()) std::memcpy(tokens, t.data(), t.size() * sizeof(uint16_t));
            Mem_Free(expression->tokens);
            expression->tokens = tokens;
            expression->tokenCount = static_cast<int32_t>(t.size());
            expression->type = gSession.type;
        } else {
            ok = 0;
        }
    }
    if (notationOut) *notationOut = gSession.notation;
    gSession = Session{};
    return ok;
}

void Calc_SetCalculatorRunner(CalcCalculatorRunner runner) { gRunner = runner; }

// With no runner set the result is 0, which the command treats like a cancelled window.
Bool Calc_RunCalculatorDialog(uint32_t titleEntry) { return gRunner ? gRunner(titleEntry) : 0; }

// ---- Creating ------------------------------------------------------------------------------

GObjPersistent_InternalStruct Calc_NewTemplate(uint32_t relation, uint32_t genus, uint32_t hidden) {
    GObjPersistent_InternalStruct t{};
    t.relation = relation;
    t.hidden = hidden;
    t.kind = kKindCalculation;
    t.genus = genus;
    t.alpha = 1.0f;
    t.layerOrder = kLayerOrderCalculation;
    return t;
}

// Called for index 0 up to the number of earlier objects. With two earlier objects, indexes 0 and
// 1 hand those over and index 2 builds the calculation or function.
GObjRef Calc_CreateObject(int32_t index, void* request, uint16_t* status) {
    auto* r = static_cast<Request*>(request);
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !r || index < 0) return nullptr;
    // The objects made earlier in the command come first, each handed over
    // (new in this step, as the caller's status says).
    if (index < r->earlier) {
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
            if (!Role_ObjectHasRole(kCalcSlotMadeInCommand, obj)) continue;
            // Each call searches from the first object again, so the role must go now or the next
            // index would return the same object.
            Role_RemoveObject(sketch->MarkedObject, kCalcSlotMadeInCommand, obj);
            return obj;
        }
        return nullptr;
    }
    if (index != r->earlier) return nullptr;  // the plot of a new function comes with the function plots
    const bool function = r->data.expressionKind != UniMeasure_ExprType;
    const uint32_t parentCount = GObjList_Count(r->parents);
    // Having no parents decides first: a function of x alone is free, just like a plain number.
    const GObjPersistent_InternalStruct t = Calc_NewTemplate(
        parentCount == 0 ? kConstraintFree : function ? kConstraintFunction : kConstraintCalculation, r->genus, 0);
    GObjListHandle parents = 0;
    // The construction gets a copy, because the command disposes the request's own list
    // afterwards.
    if (parentCount && !GObjList_Copy(r->parents, &parents)) return nullptr;
    CalcCreationData data = r->data;
    // Cleared so that the command's later Calc_ReleaseCreationData on the request does not release
    // tokens the object now has.
    r->data.tokens = nullptr;  // taken over by the construction
    r->data.tokenCount = 0;
    uint16_t ignored = 0;
    GObjRef obj = GObj_ConstructFromTemplate(&t, &data, parents, 0, nullptr, status ? status : &ignored, 1);
    if (!obj) return nullptr;
    GObj_Recompute(obj, nullptr, 1);
    if (!function && Param_IsParameterExpression(obj)) Param_ApplyDefinition(obj, 1, 0, -1);
    return obj;
}

// ---- The command ------------------------------------------------------------------------------

void UIC_Calculate_actionProc(uint32_t argument) {
    // Only a new parameter goes elsewhere; with the edit bit also set, the parameter is edited
    // here like any calculation.
    if ((argument & kArgParameter) && !(argument & kArgEdit)) {
        UIC_NewParameter_actionProc(argument);
        return;
    }
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return;
    const bool edit = (argument & kArgEdit) != 0;
    GObjRef edited = nullptr;
    if (edit) {
        uint32_t count = 0;
        GObjListHandle list = 0;
        // Only the first selected object is edited, however many are selected.
        if (Sel_GetList(&count, &list, 0) && count > 0) edited = GObjList_GetItem(list, 0);
        GObjList_Dispose(&list);
        if (!edited || edited->d.kind != kKindCalculation || !Measure_HasData(edited)) return;
        if (Genus_IsA(edited->d.genus, kGenusDerivativeFamily)) {
            TnqErr_Report(kRefuseDerivative, 0);
            return;
        }
        if (Genus_IsA(edited->d.genus, kGenusDataDefinedFunction)) {
            TnqErr_Report(kRefuseDataFunction, 0);
            return;
        }
    }
    // When editing, the object itself decides and the function bit of the argument is ignored.
    const bool function = edit ? Calc_IsFunctionExpression(edited) != 0 : (argument & kArgFunction) != 0;
    // Proposing a name below may advance the label sequences. This copy puts them back if nothing
    // is made, and also just before construction.
    Label_PoolEntry pool[kLabelSequenceCount];
    Label_CopySequencePool(pool, sketch->labelPool);

    // The name shown while editing, the expression and the notation.
    UniChar owner[kLabelTextUnits] = {};
    CalcExpression expression{function ? static_cast<uint32_t>(Calc_DefaultFunctionForm(1)) : UniMeasure_ExprType,
                              0, nullptr};
    Bool notation = 0;
    int32_t capacity = kNewBufferTokens;
    if (edit) {
        if (function || Measure_GetLabelMode(edited) == kMeasureLabelFromName)
            Label_GetText(edited, kLabelStateShown, owner, kLabelTextUnits, 1);
        const CalcExpression* e = Calc_GetExpression(edited);
        expression.type = e->type;
        // An expression of 300 tokens gets room for 320, while one of 250 keeps the usual 256.
        if (e->tokenCount >= kNewBufferTokens) capacity = e->tokenCount + kEditRoom;
        if (e->tokenCount > 0) {
            // A copy is needed because inserting products and compiling both rewrite the tokens,
            // while the edited object must stay intact if the edit fails.
            expression.tokens = static_cast<uint16_t*>(Mem_Allocate(e->tokenCount * sizeof(uint16_t), 0));
            if (!expression.tokens) return;
            std::memcpy(expression.tokens, e->tokens, e->tokenCount * sizeof(uint16_t));
            expression.tokenCount = e->tokenCount;
        }
        if (function) notation = Calc_GetFunctionNotation(edited);
    } else if (function) {
        Label_NextInSequence(kFunctionSequence, owner);
        const SketchPrefStruct* prefs = Sketch_GetPrefs();
        notation = prefs && !prefs->text.prefersYEqualsFunctionNotation;
    }

    // The values a click may insert: measurements and functions that do not
    // depend on the edited object.
    const uint32_t mark = Depend_NewMark();
    // Marks all that depends on the edited object. If such a value could be clicked in, the object
    // would come to depend on itself.
    if (edited) Depend_WalkChildren(1, edited, Depend_MarkVisitor, Depend_MarkRefcon(mark));
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj)
        if (obj != edited && obj->affectUs != mark && IsValue(obj))
            Role_SetMarkedObject(kCalcSlotClickableValue, obj, nullptr, 0);
    // The calculator's parents: the edited object's, then the selected
    // clickable values; the tokens are numbered by that list.
    GObjListHandle parents = 0;
    // These must come first and in their own order, since the stored tokens name parents by
    // position. With two parents, 0 and 1 keep their meaning and the first added value becomes 2.
    if (edited && GObjList_Count(edited->parents)) GObjList_Copy(edited->parents, &parents);
    {
        uint32_t count = 0;
        GObjListHandle selected = 0;
        Sel_GetList(&count, &selected, 0);
        for (uint32_t i = 0; i < count; ++i) {
            GObjRef obj = GObjList_GetItem(selected, i);
            // A selected value that is already a parent is not added twice, and the edited object
            // is left out because it never got the role.
            if (Role_ObjectHasRole(kCalcSlotClickableValue, obj) && GObjList_IndexOf(parents, obj) < 0)
                GObjList_Append(&parents, obj);
        }
        GObjList_Dispose(&selected);
    }

    // The value 10 is the edit and parameter bits together. The other titles run 40 new
    // calculation, 41 new function, 42 edit calculation, 43 edit function.
    const uint32_t title = argument == 10 ? kTitleEditParameter
                           : edit         ? kTitleNewCalculation + 2 + (function ? 1 : 0)
                           : function     ? kTitleNewCalculation + 1
                                          : kTitleNewCalculation;
    // The session must be open before the window runs, since CalcEdit_Session is how the window
    // reaches the tokens and parents.
    CalcEdit_Begin(&expression, &parents, owner, notation, static_cast<size_t>(capacity));
    const Bool ok = Calc_RunCalculatorDialog(title);
    Bool made = 0;
    if (ok && CalcEdit_End(&expression, &notation)) {
        CalcProgram program{};
        GObjListHandle compiled = 0;
        int32_t position = 0;
        // The compiler copes with implied products by itself; writing them out here puts the
        // product signs into the expression that is stored.
        Calc_InsertImplicitProducts(&expression);
        const bool compiles =
            Calc_ToPostfix(&expression, parents, nullptr, &program, &compiled, &position) == kExprCompiled;
        // Only the question and the possible switch to radians matter here, so both outputs are
        // null.
        if (compiles && (argument & kArgPlot)) Calc_CheckTrigUnits(&expression, nullptr, nullptr, kCalcAskRadiansForFunctions);
        if (compiles && edit) {
            // Kept from before the edit, because the comparison below tells whether the edit
            // changed the object's genus.
            const uint32_t genus = edited->d.genus;
            made = Calc_EditExpression(edited, compiled, &expression, &program, notation) == 0;
            if (made && !function && Param_IsParameterExpression(edited))
                Param_ApplyDefinition(edited, 0, edited->d.genus != genus, -1);
        } else if (compiles) {
            Request request{};
            Calc_MakeCreationData(&request.data, expression.type, expression.tokens,
                                  static_cast<uint32_t>(expression.tokenCount));
            // This refers into the program, so the precision must be worked out before the program
            // is disposed below. For a function the dimension is still the blank one, as the
            // compiler computes it only for plain calculations.
            const ExprDimension& d = program.dimension;
            const int32_t precision = Units_GetPrecision(!d.inconsistent && d.lengthPower != 0,
                                                         !d.inconsistent && d.anglePower != 0, d.inconsistent);
            request.data.measure.precision = precision < 0 ? 0 : static_cast<uint32_t>(precision);
            if (function) request.data.measure.labelMode = kMeasureLabelFromName;
            request.data.flags = static_cast<uint16_t>(
                (function && notation ? 0 : kCalcFlagDependentNotation) |
                (!function && Sketch_GetPrefs() && Sketch_GetPrefs()->text.insketchEditableParameters
                     ? kCalcFlagInSketchEditable
                     : 0));
            // The compiled list holds only the parents really used, in the order first met, and
            // the tokens were renumbered to match. If the list was A, B, C and the text uses C and
            // then A, it is now C, A.
            request.parents = compiled;
            request.genus = function ? kGenusFunction : kGenusPlainMeasurement;
            Calc_DisposeProgram(&program);
            // The count must match the objects holding the role when construction starts, as it
            // fixes which index builds the new object.
            for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj)
                request.earlier += Role_ObjectHasRole(kCalcSlotMadeInCommand, obj) ? 1 : 0;
            // A function's name is the one proposed.
            Label_CopySequencePool(sketch->labelPool, pool);
            GObjRef obj = Sketch_ConstructObjects(0, 0, request.earlier + 1, Calc_CreateObject,
                                                  Sketch_DefaultUnconstruct, &request, kUndoNameFromSelection);
            Calc_ReleaseCreationData(&request.data);
            GObjList_Dispose(&compiled);
            if (obj) {
                made = 1;
                Sel_DeselectAll();
                Sel_SelectObject(obj);
            }
        } else {
            Calc_DisposeProgram(&program);
            GObjList_Dispose(&compiled);
        }
    } else {
        // Reached when the window is cancelled or the session could not be written back; in the
        // second case it is already closed and this does nothing.
        CalcEdit_End(nullptr, nullptr);
    }
    Mem_Free(expression.tokens);
    GObjList_Dispose(&parents);
    // A cancelled or failed command gives the proposed name back, so the next new function is
    // offered it again.
    if (!made) Label_CopySequencePool(sketch->labelPool, pool);
    Role_ClearSlot(kCalcSlotClickableValue);
    if (!made) {
        // What the command made before failing goes with it.
        for (GObjRef obj = sketch->firstGObj; obj;) {
            GObjRef next = obj->nextGObj;
            if (Role_ObjectHasRole(kCalcSlotMadeInCommand, obj)) GObj_Dispose(obj, 1, 1);
            obj = next;
        }
        // After a success no such clearing is needed, as the creator took the role from each
        // object it handed over.
        Role_ClearSlot(kCalcSlotMadeInCommand);
    }
}
