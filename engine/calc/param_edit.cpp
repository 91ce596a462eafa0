// Parameters made, recognised, stepped and edited: the definition applied
// after a parameter is made or edited, new parameters without undo, the
// step keys and their bursts, the parameter dialog and the New Parameter
// command, in-place editing of the value, and the tab order of value
// fields.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/base/strres.h"
#include "engine/base/units.h"
#include "engine/base/ustr.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/commands/dlg.h"
#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interact/motion.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/textobj.h"
#include "platform/os.h"

namespace {

// Makes parameters, steps them, and edits them through a dialog or in place. Changes to an
// existing value go through Param_SetValue or Param_AddSteps, which replace the compiled
// expression. Creation from the dialog runs from a formatted expression through ConstructParameter
// to Param_ApplyDefinition, which settles genus, motion, name and precision. A token array has one
// owner at a time and is handed on by emptying the giver's record. Step presses share one
// remembered burst, so that quick repeats fall into a single undo step. The tab functions only
// read the rectangles of value fields.
constexpr size_t kValueTokens = 39;
// How far a press may lag behind the one before it and still join its undo step.
constexpr uint64_t kBurstTicks = 45;
constexpr uint32_t kActionChange = 29;     // string list 7
constexpr uint16_t kNounParameter = 126;   // string list 0; + 1 plural
constexpr uint32_t kTitleList = 19;
constexpr uint32_t kTitleNewParameter = 45;
constexpr uint32_t kTitleEditValue = 46;
constexpr uint32_t kHelpEditValue = 44;
constexpr uint32_t kHelpNewParameter = 45;
constexpr int64_t kMaxPrecision = 5;
constexpr uint32_t kValueFieldSlot = 7;
constexpr size_t kTitleUnits = 128;
constexpr size_t kValueTextUnits = 64;
constexpr uint16_t kStateShownEnabled = 3;

// Dialog-data control types.
constexpr uint32_t kCtrlCheckBox = 1;
constexpr uint32_t kCtrlChoice = 5;
constexpr uint32_t kCtrlNumber = 6;
constexpr uint32_t kCtrlEditText = 8;

// Measure_HasData is part of the test because callers go on to use Measure_Data without a check of
// their own.
bool IsParameterObject(GObjRef p) { return p && p->d.kind == kKindCalculation && GObj_IsParameter(p) && Measure_HasData(p); }

// A number outside the known kinds, which a dialog might hand back, gives the scalar genus.
uint32_t GenusOfUnitKind(int64_t unitKind) {
    return unitKind == kParamUnitAngle      ? kGenusAngleParameter
           : unitKind == kParamUnitDistance ? kGenusDistanceParameter
                                            : kGenusParameter;
}

// The reverse of GenusOfUnitKind, used to preset the dialog's unit choice.
uint32_t UnitKindOf(GObjRef p) {
    if (Genus_IsA(p->d.genus, kGenusAngleParameter)) return kParamUnitAngle;
    if (Genus_IsA(p->d.genus, kGenusDistanceParameter)) return kParamUnitDistance;
    return kParamUnitScalar;
}

// A free calculation of the expression (taken over) with a parameter's
// genus; findDuplicate for a construction inside an undoable step.
GObjRef ConstructParameter(CalcExpression* expression, uint32_t genus, uint32_t hidden, Bool editable,
                           Bool findDuplicate, uint16_t* status) {
    CalcCreationData data;
    const Bool made = Calc_MakeCreationData(&data, UniMeasure_ExprType, nullptr, 0);
    if (!made) {
        // A failure still consumes the expression: its tokens are freed and the caller's record is
        // emptied, just as it is on success, so callers need not tell the two cases apart.
        Calc_ReleaseCreationData(&data);
        Mem_Free(expression->tokens);
        *expression = CalcExpression{};
        return nullptr;
    }
    // The tokens move into the creation data. Emptying the caller's record afterwards keeps the
    // caller's own Mem_Free from releasing them a second time.
    data.tokens = expression->tokens;
    data.tokenCount = static_cast<uint32_t>(expression->tokenCount);
    data.flags = static_cast<uint16_t>(kCalcFlagDependentNotation | (editable ? kCalcFlagInSketchEditable : 0));
    *expression = CalcExpression{};
    const GObjPersistent_InternalStruct t = Calc_NewTemplate(kConstraintFree, genus, hidden);
    uint16_t ignored = 0;
    // A caller with no interest in the status passes null, and a local variable takes its place.
    GObjRef obj = GObj_ConstructFromTemplate(&t, &data, 0, 0, nullptr, status ? status : &ignored, findDuplicate);
    if (obj) GObj_Recompute(obj, nullptr, 1);
    return obj;
}

// The current selection, to be restored exactly.
std::vector<GObjRef> SelectionNow() {
    // The pointers are copied out of the list, so the result stays usable while the selection
    // itself is being changed.
    std::vector<GObjRef> out;
    uint32_t count = 0;
    GObjListHandle list = 0;
    if (Sel_GetList(&count, &list, 0)) {
        for (uint32_t i = 0; i < count; ++i) out.push_back(GObjList_GetItem(list, i));
    }
    GObjList_Dispose(&list);
    return out;
}

// Clearing comes first, so that objects an edit selected on its own do not remain. The saved ones
// are then selected in their former order.
void Reselect(const std::vector<GObjRef>& objects) {
    Sel_DeselectAll();
    for (GObjRef obj : objects) Sel_SelectObject(obj);
}

// The user's name for the parameter; its text shows it.
void Rename(GObjRef parameter, const UniChar* label) {
    // An empty name is ignored and the parameter keeps the one it has.
    if (!label[0]) return;
    Label_SetText(parameter, label, 1);
    Measure_ResetLinks(parameter);
    GObj_RecomputeAndRedraw(parameter);
}

// The burst of step presses the last undo step belongs to.
struct Burst {
    // Null until a first press has been handled, so that press cannot match a burst.
    Sketch* sketch = nullptr;
    // Compared with the sketch's own counter; a difference ends the burst.
    uint32_t selectionStability = 0;
    Bool up = 0;
    uint64_t deadline = 0;
};
// Written at the end of a completed step press and read at the start of the next one.
Burst gBurst;

}  // namespace

// ---- Recognising and defining ---------------------------------------------------------

Bool Param_IsParameterExpression(GObjRef obj) {
    if (!obj || obj->d.kind != kKindCalculation || !Measure_HasData(obj)) return 0;
    if (Calc_GetExpressionType(obj) != UniMeasure_ExprType) return 0;
    const CalcProgram* program = Calc_GetProgram(obj);
    if (!program) return 0;
    const uint16_t* p = program->postfix;
    const int32_t n = program->postfixCount;
    int32_t i = 0;
    // A constant, maybe negated.
    auto constant = [&](bool plainOnly) {
        if (i >= n) return false;
        const uint16_t group = p[i] & kCalcGroupMask;
        const bool ok = group == kCalcConstantGroup ||
                        (!plainOnly && (group == kCalcAngleConstantGroup || group == kCalcDistanceConstantGroup));
        if (!ok) return false;
        ++i;
        if (i < n && p[i] == kCalcTokenNegate) ++i;
        return true;
    };
    // Only the leading constant may have a unit. For 2.5 times 10 to the power 20 the postfix is
    // 2.5, 10, 20, power, times, and this call leaves the cursor at 1.
    if (!constant(false)) return 0;
    if (i == n) return 1;
    if (!constant(true) || !constant(true)) return 0;
    // Exactly two tokens must be left, and testing the count first keeps the reads inside the
    // array. In the example the cursor is 3 and n is 5.
    return i + 2 == n && p[i] == kCalcTokenPower && p[i + 1] == kCalcTokenTimes;
}

// Works from the compiled program, so the new expression must already be installed. The old genus
// is noted first, because a change of genus alone is reason enough to reset the motion.
void Param_ApplyDefinition(GObjRef parameter, Bool isNew, Bool changed, int32_t digits) {
    if (!parameter || parameter->d.kind != kKindCalculation || !Measure_HasData(parameter)) return;
    const uint32_t before = parameter->d.genus;
    if (const CalcProgram* program = Calc_GetProgram(parameter)) {
        // Postfix puts the mantissa first, and that is the constant that carries the unit. Another
        // group leaves the genus alone.
        switch (program->postfix[0] & kCalcGroupMask) {
            case kCalcConstantGroup: parameter->d.genus = kGenusParameter; break;
            case kCalcAngleConstantGroup: parameter->d.genus = kGenusAngleParameter; break;
            case kCalcDistanceConstantGroup: parameter->d.genus = kGenusDistanceParameter; break;
            default: break;
        }
    }
    if (isNew) {
        Param_SetDefaultMotion(parameter, digits);
        // Its automatic name: the parameters' own sequence.
        Label_EnsureNamingLevel(parameter, kLabelStateShown);
    } else if (changed || parameter->d.genus != before) {
        // The domain, speed and step are stored in the units of the genus, so the old numbers
        // would mean something else under a new one.
        Param_SetDefaultMotion(parameter, digits);
    }
    MeasureData* m = Measure_Data(parameter);
    // Stored after the default motion, whose step depends on comparing digits with the precision
    // held until now; moving this line up would change that step. Negative digits leave the
    // precision alone, and 8 is stored as 5.
    if (digits >= 0) m->precision = static_cast<uint32_t>(std::min<int64_t>(digits, kMaxPrecision));
    if (m->labelMode == kMeasureLabelFromTemplate) m->labelMode = kMeasureLabelFromName;
    Measure_ResetLinks(parameter);
    GObj_Recompute(parameter, nullptr, 1);
}

GObjRef Param_New(uint32_t hidden, uint32_t genus, double value) {
    CalcExpression expression{};
    // Formatting comes first, so no object is made for a value that is not finite.
    if (!Param_FormatValueTokens(&expression, kValueTokens, genus, value)) return nullptr;
    GObjRef obj = ConstructParameter(&expression, genus, hidden, 0, 0, nullptr);
    if (!obj) return nullptr;
    // Negative digits make the step 1 for a scalar or a distance.
    Param_SetDefaultMotion(obj, -1);
    return obj;
}

// ---- Stepping -----------------------------------------------------------------------

void Param_StepValue(GObjRef obj, Bool select, Bool undoable, double steps) {
    if (!IsParameterObject(obj)) return;
    if (!undoable) {
        if (select) {
            Sel_DeselectAll();
            Sel_SelectObject(obj);
        }
        Param_AddSteps(obj, 0, steps);
    } else if (!select) {
        // An undoable edit leaves a selection of its own, so the present one is put aside and
        // restored after it.
        const std::vector<GObjRef> kept = SelectionNow();
        Param_AddSteps(obj, 1, steps);
        Reselect(kept);
    } else {
        Param_AddSteps(obj, 1, steps);
    }
    // Common to all branches, so that dependent objects follow the new value with or without undo.
    Depend_UpdateDescendants(obj);
}

void Param_StepSelected(Bool up) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return;
    // A press continues the burst only if sketch, selection and direction all match and the
    // deadline still lies ahead. One mismatch is enough to open a new undo step.
    const Bool inBurst = gBurst.sketch == sketch && gBurst.selectionStability == sketch->selectionStability &&
                         gBurst.up == up && !OS_TickDeadlinePassed(gBurst.deadline);
    // The selected parameters, chained.
    GObjRef head = nullptr, tail = nullptr;
    uint32_t count = 0;
    for (GObjRef obj : SelectionNow()) {
        if (!IsParameterObject(obj)) continue;
        // nextArg serves as the link of a temporary chain. It is cleared first so that a link left
        // from earlier use cannot lengthen the chain.
        obj->nextArg = nullptr;
        if (tail) tail->nextArg = obj;
        else head = obj;
        tail = obj;
        ++count;
    }
    if (!head) return;
    // Later presses of a burst skip the recording, so undo returns to the values from before the
    // first press.
    if (!inBurst) {
        // One value motion for each, so that the step records what they
        // move: the parameters and everything that follows them.
        Bool moved = 0;
        for (GObjRef obj = head; obj; obj = obj->nextArg) {
            Bool fresh = 0;
            if (FundamentalMotionStruct* motion = Motion_New(obj, obj, kMotionKindValue, 0, 0, nullptr)) {
                // Only a motion that starts without error and is new counts. If there is none, no
                // undo step is recorded.
                if (Motion_Start(motion, nullptr, &fresh) == 0 && fresh) moved = 1;
            }
        }
        if (moved) {
            // From two parameters on, the noun number goes from 126 to 127, the plural.
            const UndoDescriptor descriptor{kActionChange, static_cast<uint16_t>(kNounParameter + (count > 1 ? 1 : 0)),
                                            0, nullptr};
            // Recorded before a value is changed, while the objects still hold the state that undo
            // has to bring back.
            Motion_RecordUndo(&descriptor, nullptr);
        }
    }
    // The motions' own links are gone once they stop: the chain is walked
    // through a copy.
    std::vector<GObjRef> chained;
    for (GObjRef obj = head; obj; obj = obj->nextArg) chained.push_back(obj);
    for (GObjRef obj : chained) {
        // This happens in a burst too, so a press also stops a parameter that is being animated.
        Motion_StopForObject(obj, 1, 1);
        // Stepped without undo, because the recorded step already covers the change; an undoable
        // edit here would add a separate step for each parameter.
        Param_AddSteps(obj, 0, up ? 1.0 : -1.0);
    }
    // The parameters and their descendants, in sketch order.
    GObjRef chain = nullptr;
    // Built from the back so that the chain keeps the order of the vector: for A, B and C the head
    // is first C, then B linked to C, then A linked to B.
    for (size_t i = chained.size(); i-- > 0;) {
        chained[i]->nextArg = chain;
        chain = chained[i];
    }
    // All values are set before the descendants are gathered and redrawn, so an object that
    // depends on two of the parameters is recomputed from both new values.
    Depend_CollectDescendants(&chain, chained.size() == 1);
    for (GObjRef obj = chain; obj; obj = obj->nextArg) {
        // A traced object that is not moving leaves its trace as it steps.
        const bool traced = obj->d.isTraced && obj->motionStatus == kMotionStatusNone;
        // The status is borrowed for one redraw and put back right after it. Objects with another
        // status are left out, so theirs is not overwritten.
        if (traced) obj->motionStatus = kMotionStatusStepping;
        GObj_RecomputeAndRedraw(obj);
        if (traced) obj->motionStatus = kMotionStatusNone;
    }
    gBurst.sketch = sketch;
    // Read again at the end, so that changes to the counter caused by this press do not break the
    // burst.
    gBurst.selectionStability = sketch->selectionStability;
    gBurst.up = up;
    // Each press renews the deadline: presses at ticks 0, 40 and 80 form one burst, although the
    // last comes more than 45 ticks after the first.
    OS_SetTickDeadline(&gBurst.deadline, kBurstTicks);
}

// Argument 0 steps up; every other argument steps down.
void UIC_StepValue_actionProc(uint32_t argument) { Param_StepSelected(argument == 0); }

// A second call with the same variable reverses the first: a parameter at 3 and a variable of 5
// become 5 and 3, then 3 and 5 again. That lets one routine serve both undo and redo.
void Param_ExchangeValue(GObjRef parameter, double* value) {
    if (!IsParameterObject(parameter) || !value) return;
    const double before = Param_GetValue(parameter);
    // If the value cannot be set, the variable keeps its content, in step with the unchanged
    // parameter.
    if (Param_SetValue(parameter, 0, *value)) *value = before;
}

// ---- The parameter dialog -----------------------------------------------------------------

Bool Param_RunDialog(GObjRef parameter, DialogDataRecord* scratch, CalcExpression* expressionOut, UniChar* label,
                     uint32_t* precisionOut, size_t capacity) {
    if (!scratch || !label || capacity == 0) return 0;
    if (parameter && !IsParameterObject(parameter)) return 0;
    // Terminated before its length is taken below. The test for a capacity of 0 has to come before
    // this, or the index would wrap round.
    label[capacity - 1] = 0;
    if (parameter) Label_GetText(parameter, kLabelStateShown, label, capacity, 1);
    // The name as offered, with its terminator. The dialog edits label itself, so this copy is the
    // only way to tell afterwards whether the user changed it.
    std::vector<UniChar> proposed(label, label + UStr_Length(label) + 1);
    UniChar title[kTitleUnits];
    StrRes_GetUTF16(kTitleList, parameter ? kTitleEditValue : kTitleNewParameter, title, kTitleUnits);
    const int32_t sketchPrecision = Units_Current().precision[kPrecisionOther];
    for (uint32_t i = 0; i < kParamFieldCount; ++i) scratch[i] = DialogDataRecord{};
    scratch[kParamFieldLabel] = {kCtrlEditText, kStateShownEnabled, {.p = label}, static_cast<int64_t>(capacity), 0};
    scratch[kParamFieldValue] = {kCtrlNumber, kStateShownEnabled, {.f = parameter ? Param_GetValue(parameter) : 1.0}, 0, 0};
    // For a new parameter the sketch's precision is offered, with a negative one raised to 0.
    scratch[kParamFieldPrecision] = {
        kCtrlChoice, kStateShownEnabled,
        {.i = parameter ? static_cast<int64_t>(Measure_Data(parameter)->precision) : std::max(0, sketchPrecision)},
        kMaxPrecision, 0};
    scratch[kParamFieldUnitKind] = {kCtrlChoice, kStateShownEnabled,
                                    {.i = parameter ? static_cast<int64_t>(UnitKindOf(parameter)) : 0}, 2, 0};
    scratch[kParamFieldEditable] = {
        kCtrlCheckBox, kStateShownEnabled, {.i = parameter ? static_cast<int64_t>(Calc_IsInSketchEditable(parameter)) : 1},
        1, 0};
    // The record only points to title, so the array has to stay alive until OS_RunDialog returns.
    scratch[kParamFieldTitle] = {kCtrlEditText, 0, {.p = title}, static_cast<int64_t>(kTitleUnits), 0};
    if (!OS_RunDialog(kDlgKindParameter, scratch, nullptr, parameter ? kHelpEditValue : kHelpNewParameter, 0))
        return 0;
    // What came back is checked before use: the dialog may hand back anything.
    label[capacity - 1] = 0;
    // -1 becomes 0 and 9 becomes 5.
    const int64_t precision = std::clamp<int64_t>(scratch[kParamFieldPrecision].d.i, 0, kMaxPrecision);
    if (precisionOut) *precisionOut = static_cast<uint32_t>(precision);
    const double value = scratch[kParamFieldValue].d.f;
    const bool labelChanged = UStr_Compare(label, proposed.data()) != 0;
    if (!parameter) {
        const int64_t unitKind = scratch[kParamFieldUnitKind].d.i;
        // A new parameter is not built here: only its expression, name and precision go back to
        // the caller. A value that cannot be formatted gives the same result as a cancel.
        if (expressionOut &&
            !Param_FormatValueTokens(expressionOut, kValueTokens, GenusOfUnitKind(unitKind), value))
            return 0;
        return 1;
    }
    if (labelChanged) Rename(parameter, label);
    // An unchanged value makes no undo step. The precision of an existing parameter is not stored
    // here but left to the caller.
    if (value != Param_GetValue(parameter)) Param_SetValue(parameter, 1, value);
    return 1;
}

// Param_RunDialog applies the name and the value itself, so only the precision remains to be
// stored here. It is written straight to the measure data, and the text is rebuilt only when it
// differs.
void Param_OpenValueEditor(GObjRef parameter) {
    if (!IsParameterObject(parameter)) return;
    DialogDataRecord scratch[kParamFieldCount];
    UniChar label[kLabelTextUnits] = {};
    uint32_t precision = 0;
    if (!Param_RunDialog(parameter, scratch, nullptr, label, &precision, kLabelTextUnits)) return;
    MeasureData* m = Measure_Data(parameter);
    if (m->precision == precision) return;
    m->precision = precision;
    Measure_ResetLinks(parameter);
    GObj_RecomputeAndRedraw(parameter);
}

namespace {

struct NewParameter {
    // Owned by the request until ConstructParameter takes the tokens and empties this record.
    CalcExpression expression;
    Bool editable;
    GObjRef made;
};

// Callback for Sketch_ConstructObjects, which is asked for one object. Another index, or a request
// whose tokens have already been taken, yields null.
GObjRef CreateNewParameter(int32_t index, void* refcon, uint16_t* status) {
    auto* request = static_cast<NewParameter*>(refcon);
    if (index != 0 || !request->expression.tokens) return nullptr;
    // The genus follows the value's units once compiled.
    request->made = ConstructParameter(&request->expression, kGenusParameter, 0, request->editable, 1, status);
    return request->made;
}

}  // namespace

namespace {

// The parameter dialog for a new parameter, then the parameter: as one
// construction step (undoable) or without undo.  The names taken for the
// proposal go back either way: the proposal is the name the parameter
// takes by itself.
GObjRef NewParameterFromDialog(Bool undoable) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return nullptr;
    // Label_NextInSequence draws on the sketch's pool, so this copy has to be taken before that
    // call.
    Label_PoolEntry pool[kLabelSequenceCount];
    Label_CopySequencePool(pool, sketch->labelPool);
    UniChar proposed[kLabelTextUnits] = {};
    Label_NextInSequence(0, proposed);
    UniChar label[kLabelTextUnits];
    // The user edits label, while proposed stays as it is for the comparison after construction.
    std::memcpy(label, proposed, sizeof label);
    DialogDataRecord scratch[kParamFieldCount];
    const SketchPrefStruct* prefs = Sketch_GetPrefs();
    // Without preferences the value is not editable in the sketch.
    NewParameter request{{}, prefs && prefs->text.insketchEditableParameters, nullptr};
    uint32_t precision = 0;
    const Bool ok = Param_RunDialog(nullptr, scratch, &request.expression, label, &precision, kLabelTextUnits);
    Label_CopySequencePool(sketch->labelPool, pool);
    if (!ok) {
        Mem_Free(request.expression.tokens);
        return nullptr;
    }
    // The undoable path reaches ConstructParameter through CreateNewParameter and asks for a
    // search for duplicates. The other path calls it directly and leaves the undo step to the
    // caller's own command.
    GObjRef made = undoable ? Sketch_ConstructObjects(1, 0, 1, CreateNewParameter, Sketch_DefaultUnconstruct, &request,
                                                      static_cast<int32_t>(kUndoNameNone))
                            : ConstructParameter(&request.expression, kGenusParameter, 0, request.editable, 0, nullptr);
    // Releases the tokens if construction ended before taking them; otherwise the record is
    // already empty.
    Mem_Free(request.expression.tokens);
    if (!made) return nullptr;
    // Both paths build with the scalar genus. This call reads the real one from the compiled
    // constant, and it must come before the renaming because it also gives the automatic name.
    Param_ApplyDefinition(made, 1, 0, static_cast<int32_t>(precision));
    if (UStr_Compare(label, proposed) != 0) Rename(made, label);
    Sel_DeselectAll();
    Sel_SelectObject(made);
    GObj_RecomputeAndRedraw(made);
    return made;
}

}  // namespace

void UIC_NewParameter_actionProc(uint32_t) { NewParameterFromDialog(1); }

uint16_t Calc_NewParameterFromKeypad(GObjListHandle* parents) {
    if (!parents) return 0;
    // The count before appending is the place the new parameter will take: with two parents
    // present it is 2, and the returned token carries that number. The limit is tested before the
    // dialog, so the user is not asked for a value that would have no place.
    const uint32_t index = GObjList_Count(*parents);
    if (index > kCalcMaxTokenIndex) return 0;
    GObjRef made = NewParameterFromDialog(0);
    if (!made) return 0;
    // Without a place in the list no token could refer to the new object, so it is disposed again.
    if (!GObjList_Append(parents, made)) {
        GObj_Dispose(made, 1, 1);
        return 0;
    }
    // Made in this command: the command's step records it.
    Role_SetMarkedObject(kCalcSlotMadeInCommand, made, nullptr, 0);
    Role_SetMarkedObject(kCalcSlotClickableValue, made, nullptr, 0);
    return static_cast<uint16_t>(kCalcValueGroup | index);
}

// ---- Editing the value in place ---------------------------------------------------------------

MFS_NodeStruct* Param_NewValueText(GObjRef parameter) {
    if (!IsParameterObject(parameter)) return nullptr;
    UniChar text[kValueTextUnits];
    const double value = Param_GetValue(parameter);
    // Rounded to the parameter's precision, so editing begins with the digits on display, not with
    // the full stored value.
    Num_FormatUTF16(text, kValueTextUnits, &value, static_cast<int32_t>(Measure_Data(parameter)->precision));
    return MFS_NewTextNode(text, static_cast<int32_t>(UStr_Length(text)), nullptr);
}

Bool Param_CommitEditedValue(GObjRef parameter, MFS_NodeStruct* edited) {
    Bool result = 0;
    if (IsParameterObject(parameter) && edited) {
        MFS_WriteOptions options{};
        options.flags = kMFSWritePlainText | kMFSWriteSelectedChoices;
        options.encoding = 9;
        // Without a buffer this call only returns the size; the second one fills the bytes. An
        // empty text, or one of 4096 bytes or more, is turned down and the value stays.
        const int32_t n = MFSTemplate_Write(edited, nullptr, &options);
        if (n > 0 && n < 4096) {
            std::vector<uint8_t> bytes(static_cast<size_t>(n) + 1, 0);
            MFSTemplate_Write(edited, bytes.data(), &options);
            // A text never has more UTF-16 units than UTF-8 bytes, so n units and a terminator are
            // enough.
            std::vector<UniChar> text(static_cast<size_t>(n) + 1, 0);
            UStr_FromUTF8(text.data(), static_cast<size_t>(n), bytes.data(), static_cast<size_t>(n), nullptr);
            double value = 0;
            int32_t decimals = 0;
            if (Num_ParseUTF16(text.data(), &value, &decimals)) {
                // An equal value counts as success and adds no undo step.
                result = value == Param_GetValue(parameter) ? 1 : Param_SetValue(parameter, 1, value);
            }
        }
    }
    // Placed outside the tests because this function owns the tree even when it rejects the
    // parameter or the text.
    MFS_DisposeNode(edited);
    return result;
}

// ---- Keyboard focus by tab ----------------------------------------------------------------

namespace {

// False for a null object too, which is how Param_TabDistance notices that there is no field to
// start from.
bool FieldRect(GObjRef obj, INT_Rect* r) { return obj && TextObj_GetLinkRect(obj, kValueFieldSlot, r); }

}  // namespace

Bool Param_CanTakeTabFocus(GObjRef obj) {
    if (!IsParameterObject(obj) || obj->d.hidden != 0 || !obj->geomExists || !Calc_IsInSketchEditable(obj)) return 0;
    const Sketch* sketch = Sketch_GetCurrent();
    INT_Rect field;
    // Partial overlap with the sketch's rectangle is enough. Without a current sketch no field can
    // take the focus.
    return sketch && FieldRect(obj, &field) && INT_RectsIntersect(&field, &sketch->d.sketchRect);
}

int32_t Param_TabDistance(GObjRef from, GObjRef to) {
    INT_Rect t{};
    // A target without a field gets the largest distance there is.
    if (!FieldRect(to, &t)) return INT32_MAX;
    INT_Rect f{};
    if (!FieldRect(from, &f)) {
        const Sketch* sketch = Sketch_GetCurrent();
        const int32_t left = sketch ? sketch->d.sketchRect.left : 0, top = sketch ? sketch->d.sketchRect.top : 0;
        // From the corner the horizontal and vertical offsets are added, unlike the maximum used
        // between two fields. With the corner at 0, 0, a field at 30, 40 is 70 away.
        return int32_t{t.left} + t.top - (left + top);
    }
    // Measured from the source's right edge when the target starts beyond it, otherwise from its
    // left edge. For a source from 10 to 50, a target starting at 70 gives 20, and one starting at
    // 30 also gives 20.
    const int32_t dx = std::abs(int32_t{t.left} - (t.left > f.right ? f.right : f.left));
    const int32_t dy = std::abs(int32_t{t.top} - (t.top > f.bottom ? f.bottom : f.top));
    // The larger offset decides: 20 across and 5 down give 20.
    return std::max(dx, dy);
}

Bool Param_TabOrderBefore(GObjRef a, GObjRef b) {
    INT_Rect ra{}, rb{};
    if (!FieldRect(a, &ra) || !FieldRect(b, &rb)) return 0;
    // The top edge matters only when the left edges are exactly equal: a field at left 10, top 90
    // comes before one at left 11, top 0.
    if (ra.left != rb.left) return ra.left < rb.left;
    return ra.top <= rb.top;
}
