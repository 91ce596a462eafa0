// Calculation objects (kind 11): class data, the compute procedures of
// the relations that make them, evaluation with the parents' values, and
// the kind's registration with the calculator's parent access.
#include <cmath>
#include <cstring>

#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/kinds.h"
#include "engine/core/sketch.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/mfs.h"
#include "platform/textenc.h"

namespace {

constexpr uint32_t kFunctionLabelList = 3;
constexpr uint32_t kFunctionLabelEntry = 58;
constexpr uint32_t kApproximateLabelEntry = 59;
constexpr uint32_t kDataFunctionLabelEntry = 60;
// The least cap of stored sample counts (the preference's own floor).
constexpr int64_t kMinimumSampleCap = 22;
constexpr uint32_t kTemplateUnits = 256;

// A marker in link slot 0: the function's label is built.
MFS_NodeStruct* const kLabelBuilt = reinterpret_cast<MFS_NodeStruct*>(~uintptr_t{0});

// A calculation whose record holds the kind's class data (a kind row that
// another module replaced may not).
bool IsCalculation(GObjRef obj) {
    return obj && obj->d.kind == kKindCalculation &&
           GObj_KindRow(kKindCalculation).instanceSize >= sizeof(GObjectStruct) + sizeof(CalcData);
}

// The null pointers and the zero count make Calc_EvaluateSampleTable answer 0 for this table
// afterwards. The other fields, such as requestedCount, keep their values.
void FreeSamples(CalcSampleTable* t) {
    Mem_Free(t->values);
    Mem_Free(t->defined);
    t->values = nullptr;
    t->defined = nullptr;
    t->count = 0;
}

// The list's items are typed as object references, but slot 0 holds a node pointer, so its bytes
// are copied in rather than assigned. With an empty link list nothing is stored.
void SetLink0(GObjRef obj, MFS_NodeStruct* node) {
    uint32_t n = 0;
    GObjRef* items = GObjList_GetItemsAndCount(Measure_Data(obj)->text.links, &n);
    if (n) std::memcpy(&items[0], &node, sizeof node);
}

// Redirects references to duplicate parents to their first occurrence and
// drops the duplicates from the list (references above a dropped index move
// down by one).
void RemoveDuplicateParents(GObjListHandle list, uint16_t* tokens, uint32_t tokenCount) {
    // With parents A, B, A, C the loop stops at j = 2 with k = 0: token index 2 becomes 0, index 3
    // becomes 2, and the list shrinks to A, B, C.
    uint32_t count = 0;
    GObjRef* items = GObjList_GetItemsAndCount(list, &count);
    for (uint32_t j = 1; j < count;) {
        uint32_t k = 0;
        while (k < j && items[k] != items[j]) ++k;
        if (k == j) {
            ++j;
            continue;
        }
        for (uint32_t t = 0; t < tokenCount; ++t) {
            const uint16_t group = tokens[t] & kCalcGroupMask;
            // Only value and call tokens carry a parent index in their low bits; in other groups
            // those bits must stay as they are.
            if (group != kCalcValueGroup && group != kCalcCallGroup) continue;
            const uint32_t index = tokens[t] & kCalcCodeMask;
            if (index == j) tokens[t] = static_cast<uint16_t>(group | k);
            else if (index > j) tokens[t] = static_cast<uint16_t>(group | (index - 1));
        }
        // After the shift j is not advanced, because the next item now stands at j and has to be
        // tested as well.
        for (uint32_t i = j; i + 1 < count; ++i) items[i] = items[i + 1];
        --count;
        GObjList_SetCount(list, count);
    }
}

}  // namespace

// ---- What others read --------------------------------------------------------------------

Bool GObj_IsParameter(GObjRef obj) {
    if (!obj) return 0;
    const uint32_t genus = obj->d.genus;
    return Genus_IsA(genus, kGenusParameter) || Genus_IsA(genus, kGenusDistanceParameter) ||
           Genus_IsA(genus, kGenusAngleParameter);
}

uint32_t Calc_GetExpressionType(GObjRef obj) {
    // A record without the class data reads as a function of x when its
    // genus is a function's.
    if (!IsCalculation(obj))
        return obj && obj->d.kind == kKindCalculation && Genus_IsA(obj->d.genus, kGenusFunction) ? YofX_FunctionExprType
                                                                                               : UniMeasure_ExprType;
    const CalcExpression& e = Calc_Data(obj)->expression;
    // Without tokens only a function (a data-defined one) has a variable.
    if (e.tokenCount <= 0 && !Genus_IsA(obj->d.genus, kGenusFunction)) return UniMeasure_ExprType;
    // A stored type above UniMeasure_ExprType reads as UniMeasure_ExprType, so the answer is never
    // greater than that.
    return e.type <= UniMeasure_ExprType ? e.type : UniMeasure_ExprType;
}

// Goes by kind and genus alone, so it can be true for a record that IsCalculation rejects. Code
// that goes on to read the class data needs the other test too.
Bool Calc_IsFunction(GObjRef obj) {
    return obj && obj->d.kind == kKindCalculation && Genus_IsA(obj->d.genus, kGenusFunction);
}

// Null for a data-defined function, which has no tokens and so no program. The pointer leads into
// the object's own record and must not be kept beyond the object.
const CalcProgram* Calc_GetProgram(GObjRef obj) {
    if (!IsCalculation(obj) || Calc_Data(obj)->expression.tokenCount <= 0) return nullptr;
    return &Calc_Data(obj)->program;
}

const CalcExpression* Calc_GetExpression(GObjRef obj) { return IsCalculation(obj) ? &Calc_Data(obj)->expression : nullptr; }

// A null reference or an object of another kind also counts as empty.
Bool Calc_IsEmpty(GObjRef obj) { return !IsCalculation(obj) || Calc_Data(obj)->expression.tokenCount <= 0; }

Bool Calc_GetFunctionNotation(GObjRef obj) { return IsCalculation(obj) && Calc_Data(obj)->functionNotation; }

Bool Calc_IsInSketchEditable(GObjRef obj) { return IsCalculation(obj) && Calc_Data(obj)->inSketchEditable; }

// Reads the stored value without computing it or looking at valueDefined, so 0.0 may be a real
// value or mean that the object is no calculation.
double Param_GetValue(GObjRef parameter) { return IsCalculation(parameter) ? Calc_Data(parameter)->measure.value : 0.0; }

uint32_t Calc_GridFormForKind(uint32_t expressionKind) {
    return expressionKind == RofT_FunctionExprType || expressionKind == TofR_FunctionExprType ? 0 : 1;
}

// This does not fully reverse Calc_GridFormForKind: RofT_FunctionExprType and
// TofR_FunctionExprType both give grid form 0, which comes back as RofT_FunctionExprType.
uint32_t Calc_DefaultFunctionForm(uint32_t gridForm) {
    return gridForm == 0 ? RofT_FunctionExprType : YofX_FunctionExprType;
}

// ---- Values ------------------------------------------------------------------------------

void Calc_ComputeValue(GObjRef obj, GObjRef const* parents) {
    if (!IsCalculation(obj)) return;
    MeasureData* m = Measure_Data(obj);
    double value = 0;
    const CalcProgram* program = Calc_GetProgram(obj);
    m->valueDefined = program && Calc_Evaluate(program, parents, nullptr, &value) ? 1 : 0;
    // When the evaluation fails, value keeps its last defined number and only valueDefined tells
    // that it no longer holds.
    if (m->valueDefined) m->value = value;
}

// Each sample stands for the middle of its cell, and x between two middles is interpolated
// linearly. With xFirst 0, dx 1 and the samples 10 and 20, x = 1.25 gives i = 1 and f = 0.25, so
// the result is 10 + 0.75 * 10 = 17.5.
Bool Calc_EvaluateSampleTable(const CalcSampleTable* table, double* valueOut, double x) {
    if (!table || !table->values || !table->defined || table->count == 0) return 0;
    const double t = (x - table->xFirst) / table->dx;
    // A NaN or infinite t has no integer part.
    if (!std::isfinite(t) || t <= -1.0 || t >= static_cast<double>(table->count) + 1.0) return 0;
    // The cast cuts toward zero, so t between -1 and 0 lands in cell 0 with a negative f. Together
    // with the step back from count below, the end samples hold for up to one cell outside the
    // table: with 4 samples, t = 4.6 gives values[3].
    int64_t i = static_cast<int64_t>(t);
    const int64_t count = table->count;
    if (i == count) i = count - 1;
    // An undefined sample makes its whole cell undefined, even where the neighbour has a value.
    if (i < 0 || i >= count || !table->defined[i]) return 0;
    const double f = t - static_cast<double>(i);
    const double v = table->values[i];
    double result = v;
    // Past the middle of the cell the next sample takes part, before it the previous one. If that
    // neighbour is undefined or outside the table, the result stays flat at v.
    if (f >= 0.5 && i + 1 < count && table->defined[i + 1]) {
        result = v + (f - 0.5) * (table->values[i + 1] - v);
    } else if (f < 0.5 && i > 0 && table->defined[i - 1]) {
        result = table->values[i - 1] + (f + 0.5) * (v - table->values[i - 1]);
    }
    if (valueOut) *valueOut = result;
    return 1;
}

// A function with tokens runs its program on x; one without tokens reads its sample table.
// Calc_Register hands this procedure to the calculator, so functions that call other functions are
// evaluated through it too.
Bool Calc_EvaluateFunction(GObjRef function, double x, double* valueOut) {
    if (!IsCalculation(function)) return 0;
    CalcData* c = Calc_Data(function);
    if (c->expression.tokenCount <= 0) return Calc_EvaluateSampleTable(&c->samples, valueOut, x);
    uint32_t count = 0;
    // The program's parent indices count in the function's own list, not in that of the object
    // that calls it.
    GObjRef const* parents = GObjList_GetItemsAndCount(function->parents, &count);
    return Calc_Evaluate(&c->program, parents, &x, valueOut);
}

// Derives the genus from the dimension of the compiled program, so it must run after
// Calc_ToPostfix. Functions keep the genus they have.
void Calc_UpdateGenus(GObjRef obj) {
    if (!IsCalculation(obj) || Calc_GetExpressionType(obj) != UniMeasure_ExprType) return;
    const bool parameter = GObj_IsParameter(obj);
    uint32_t genus = parameter ? kGenusParameter : kGenusPlainMeasurement;
    const ExprDimension& d = Calc_Data(obj)->program.dimension;
    // A length times a length has length power 2 and angle power 0, which makes a measurement an
    // area. A parameter with those powers stays a plain parameter, as does one of inconsistent
    // dimension.
    if (!d.inconsistent) {
        if (d.anglePower == 1 && d.lengthPower == 0) genus = parameter ? kGenusAngleParameter : kGenusAngleMeasurement;
        else if (d.lengthPower == 1 && d.anglePower == 0) genus = parameter ? kGenusDistanceParameter : kGenusDistanceMeasurement;
        else if (d.lengthPower == 2 && d.anglePower == 0 && !parameter) genus = kGenusAreaMeasurement;
    }
    obj->d.genus = genus;
}

// ---- The parent access of the calculator ---------------------------------------------------

namespace {

Bool ParentValue(GObjRef obj, double* out) { return Measure_GetValue(obj, out); }

void ParentPowers(GObjRef obj, ExprDimension* out) {
    int32_t length = 0, angle = 0;
    Bool flag = 0;
    // The length power comes first here, while ExprDimension takes the angle power first.
    Measure_GetUnitPowers(obj, &length, &angle, &flag);
    *out = ExprDimension{angle, length, flag};
}

// For a data-defined function the parents are set although the program returned is null. For
// anything that is not a function parents is left unwritten.
const CalcProgram* FunctionProgram(GObjRef function, GObjListHandle* parents) {
    if (!Calc_IsFunction(function)) return nullptr;
    *parents = function->parents;
    return Calc_GetProgram(function);
}

}  // namespace

// ---- Compute procedures ------------------------------------------------------------------

void Calc_UpdateFunctionLabel(GObjRef obj, GObjRef const*, Bool) {
    if (!IsCalculation(obj)) return;
    MeasureData* m = Measure_Data(obj);
    // The marker makes the label a thing built once. While busy is set the template of this object
    // is being parsed, and a call that comes back to it in that time ends here.
    if (Measure_GetLink(obj, kMeasureSlotName) == kLabelBuilt || m->busy) return;
    const uint32_t entry = Calc_IsEmpty(obj)                                        ? kDataFunctionLabelEntry
                           : Genus_IsA(obj->d.genus, kGenusApproximateDerivative) ? kApproximateLabelEntry
                                                                                  : kFunctionLabelEntry;
    UniChar text[kTemplateUnits];
    StrRes_GetUTF16(kFunctionLabelList, entry, text, kTemplateUnits);
    m->busy = 1;
    DescParseContext context = Desc_NewParseContext(obj, &Desc_ExpandObjectPlaceholder, kTextEncUTF16);
    MFS_NodeStruct* tree = nullptr;
    const uint32_t status = MFSTemplate_Parse(&tree, text, &context.base);
    // Cleared before the status is looked at, so that a failed parse does not lock the object out
    // of later attempts.
    m->busy = 0;
    // On failure the old label stays and the marker is not set, so the next compute tries again.
    if (status >= kMFSParseOutOfMemory || !tree) return;
    // The measure owns its label tree, so the old one is disposed of before the new one takes its
    // place.
    MFS_DisposeNode(m->text.text);
    m->text.text = tree;
    SetLink0(obj, kLabelBuilt);
    GObj_RelayoutText(obj, 0);
}

// Free calculations split here: a plain value is computed as a measure, while a function has no
// single value and only needs its label.
void Calc_ComputeFree(GObjRef obj, GObjRef const* parents, Bool full) {
    if (!IsCalculation(obj)) return;
    if (Calc_GetExpressionType(obj) == UniMeasure_ExprType) Measure_Compute(obj, parents, full);
    else Calc_UpdateFunctionLabel(obj, parents, full);
}

// Data-defined functions need the pictures' greatest heights per column,
// which the picture kind does not give yet: the function builds its label
// and does not exist.
void Calc_SampleDataFunction(GObjRef obj, GObjRef const* parents, Bool full) {
    if (!IsCalculation(obj)) return;
    Calc_UpdateFunctionLabel(obj, parents, full);
    obj->geomExists = 0;
}

// ---- Class data --------------------------------------------------------------------------

Bool Calc_MakeCreationData(CalcCreationData* data, uint32_t expressionKind, const uint16_t* tokens, uint32_t tokenCount) {
    // The structure is overwritten without being released, so it must own nothing on entry. The
    // tokens are copied and the caller keeps its array. After a failure the caller still has to
    // call Calc_ReleaseCreationData.
    if (!data) return 0;
    *data = CalcCreationData{};
    Measure_InitFormat(&data->measure, expressionKind == UniMeasure_ExprType ? kMeasureClassCalculation
                                                                             : kMeasureClassFunction);
    data->expressionKind = expressionKind;
    if (tokenCount > 0) {
        data->tokens = static_cast<uint16_t*>(Mem_Allocate(tokenCount * sizeof(uint16_t), 0));
        if (!data->tokens) return 0;
        std::memcpy(data->tokens, tokens, tokenCount * sizeof(uint16_t));
    }
    data->tokenCount = tokenCount;
    return 1;
}

// Once Calc_InitClassData has taken the tokens, this finds a null pointer and leaves the object's
// array alone.
void Calc_ReleaseCreationData(CalcCreationData* data) {
    if (!data) return;
    Mem_Free(data->tokens);
    data->tokens = nullptr;
    data->tokenCount = 0;
    Measure_ReleaseCreationData(&data->measure);
}

uint32_t Calc_CapRequestedSamples(double stored) {
    // Written as a negated test so that a NaN also gives 0.
    if (!(stored >= 1)) return 0;
    const int64_t preference = Prefs_App().maxLocusSamples;
    const double cap = static_cast<double>(preference < kMinimumSampleCap ? kMinimumSampleCap : preference);
    // A stored 500.7 gives 500 under a preference of 1000, 300 under one of 300, and 22 under one
    // of 10. The bound of UINT32_MAX keeps the cast in range.
    return static_cast<uint32_t>(std::floor(std::fmin(stored, std::fmin(cap, double{UINT32_MAX}))));
}

Bool Calc_InitTemplate(void* creationData, uint32_t calculationType) {
    if (!creationData) return 1;  // the kind's initialiser makes the default expression
    auto* data = static_cast<CalcCreationData*>(creationData);
    static constexpr uint16_t kZero[] = {0};
    if (!Calc_MakeCreationData(data, calculationType, kZero, 1)) return 0;
    data->measure.labelMode = kMeasureLabelFromName;
    return 1;
}

// Moves the tokens from the creation data into the object, drops duplicate parents, compiles, and
// then gives the object the parent list that the compiler returned. Each failure after the move
// frees the tokens and empties the expression before 0 is returned.
Bool Calc_InitClassData(GObjRef obj, void* creationData) {
    auto* data = static_cast<CalcCreationData*>(creationData);
    if (!obj || !IsCalculation(obj)) {
        Calc_ReleaseCreationData(data);
        return 1;
    }
    CalcCreationData defaults;
    if (!data) {
        // A calculation made without creation data holds the digit 0.
        if (!Calc_InitTemplate(&defaults, UniMeasure_ExprType)) {
            Calc_ReleaseCreationData(&defaults);
            return 0;
        }
        data = &defaults;
    }
    CalcData* c = Calc_Data(obj);
    c->expression.type = data->expressionKind <= UniMeasure_ExprType ? data->expressionKind : UniMeasure_ExprType;
    c->expression.tokenCount = static_cast<int32_t>(data->tokenCount);
    c->expression.tokens = data->tokens;
    // The object owns the array from here on; clearing the source keeps a later
    // Calc_ReleaseCreationData from freeing it a second time.
    data->tokens = nullptr;
    data->tokenCount = 0;
    // A function uses function notation unless the flag asks for the dependent variable; a plain
    // value never does.
    c->functionNotation = c->expression.type == UniMeasure_ExprType ? 0 : !(data->flags & kCalcFlagDependentNotation);
    c->batchProgram = nullptr;
    c->program = CalcProgram{};
    c->samples = CalcSampleTable{};
    if (c->expression.tokenCount <= 0) {
        c->expression.tokenCount = 0;
        // Without tokens keyboardStep carries the requested number of samples instead of a step,
        // and the motion fields are not taken over.
        c->samples.requestedCount = Calc_CapRequestedSamples(data->keyboardStep);
        const Bool ok = Measure_InitClassData(obj, &data->measure);
        if (data == &defaults) Calc_ReleaseCreationData(&defaults);
        return ok;
    }
    c->inSketchEditable = c->expression.type == UniMeasure_ExprType && (data->flags & kCalcFlagInSketchEditable);
    c->motionFlags = data->motionFlags;
    c->rangeMin = data->rangeMin;
    c->rangeMax = data->rangeMax;
    c->speed = data->speed;
    c->changeInterval = data->changeInterval;
    c->keyboardStep = data->keyboardStep;

    GObjListHandle parents = 0;
    // Duplicates are removed from a copy, so the object's own parent list stays whole until the
    // expression has compiled.
    if (obj->parents && !GObjList_Copy(obj->parents, &parents)) {
        Mem_Free(c->expression.tokens);
        c->expression = CalcExpression{};
        Measure_InitClassData(nullptr, &data->measure);
        if (data == &defaults) Calc_ReleaseCreationData(&defaults);
        return 0;
    }
    // This must come before the compilation, which reads the same token indices against this
    // shortened list.
    RemoveDuplicateParents(parents, c->expression.tokens, static_cast<uint32_t>(c->expression.tokenCount));
    GObjRef first = obj->d.relation == kConstraintDerivative_C ? GObjList_GetItem(parents, 0) : nullptr;
    GObjListHandle compiled = 0;
    int32_t position = 0;
    const uint32_t result = Calc_ToPostfix(&c->expression, parents, first, &c->program, &compiled, &position);
    GObjList_Dispose(&parents);
    if (result != kExprCompiled) {
        Mem_Free(c->expression.tokens);
        c->expression = CalcExpression{};
        Measure_InitClassData(nullptr, &data->measure);
        if (data == &defaults) Calc_ReleaseCreationData(&defaults);
        return 0;
    }
    // The object is detached while obj->parents still holds the old list, and only then is that
    // list disposed of.
    GObj_DetachFromParents(obj);
    GObjList_Dispose(&obj->parents);
    // An expression that refers to no parent may give no list, and the object is then left without
    // parents. If setting them fails, the compiled program has to go as well as the tokens.
    if (compiled && !GObj_SetParents(obj, compiled)) {
        Calc_DisposeProgram(&c->program);
        Mem_Free(c->expression.tokens);
        c->expression = CalcExpression{};
        Measure_InitClassData(nullptr, &data->measure);
        if (data == &defaults) Calc_ReleaseCreationData(&defaults);
        return 0;
    }
    if (c->expression.type == UniMeasure_ExprType) {
        const Sketch* sketch = Sketch_GetCurrent();
        // While an old document is being read the object keeps the genus it came with. In other
        // cases the genus follows from the program compiled above.
        if (!sketch || sketch->newGObjSource != kNewGObjReadingOld) Calc_UpdateGenus(obj);
        // Asked after the genus update, because GObj_IsParameter looks at the genus. A step of 0
        // means that no motion was given, so the defaults are filled in.
        if (GObj_IsParameter(obj) && c->keyboardStep == 0) Param_SetDefaultMotion(obj, -1);
    }
    const Bool ok = Measure_InitClassData(obj, &data->measure);
    if (!ok) {
        Calc_DisposeProgram(&c->program);
        Mem_Free(c->expression.tokens);
        c->expression = CalcExpression{};
    }
    if (data == &defaults) Calc_ReleaseCreationData(&defaults);
    return ok;
}

void Calc_DisposeClassData(GObjRef obj) {
    if (!IsCalculation(obj)) return;
    CalcData* c = Calc_Data(obj);
    Measure_DisposeClassData(obj);
    Mem_Free(c->expression.tokens);
    c->expression.tokens = nullptr;
    c->expression.tokenCount = 0;
    // A worker's clone shares the program and the samples with its original, so only the original
    // frees them. The clone merely forgets its pointers below.
    if (!obj->isMultithreadedClone) {
        Calc_DisposeProgram(&c->program);
        FreeSamples(&c->samples);
    }
    c->program = CalcProgram{};
    c->samples = CalcSampleTable{};
    c->batchProgram = nullptr;
}

// The original must outlive the clone, since the clone runs the original's program. A calculation
// without tokens gets no clone.
GObjRef Calc_CloneForWorker(GObjRef obj) {
    if (!IsCalculation(obj) || Calc_Data(obj)->expression.tokenCount <= 0) return nullptr;
    GObjRef clone = Measure_CloneForWorker(obj);
    if (!clone) return nullptr;
    CalcData* c = Calc_Data(clone);
    // The clone shares the postfix program, and owns no tokens.
    c->expression.tokens = nullptr;
    c->expression.tokenCount = 0;
    c->batchProgram = nullptr;
    return clone;
}

Bool Calc_MatchesCreationData(const CalcCreationData* data, GObjRef obj) {
    if (!data || !IsCalculation(obj)) return 0;
    const CalcExpression& e = Calc_Data(obj)->expression;
    if (e.type != data->expressionKind || static_cast<uint32_t>(e.tokenCount) != data->tokenCount) return 0;
    // With no tokens there may be no arrays either, so memcmp is not reached. Only type and tokens
    // are compared here, not the parents.
    return data->tokenCount == 0 || std::memcmp(e.tokens, data->tokens, data->tokenCount * sizeof(uint16_t)) == 0;
}

// ---- Registration --------------------------------------------------------------------------

namespace {

// The procedure that served relation 0 before Calc_Register, or null if there was none.
ConstraintComputeProc gOtherFreeCompute = nullptr;

// Relation 0 makes free objects of several kinds: calculations compute
// here, every other kind through the procedure registered before.
void ComputeFreeObject(GObjRef obj, GObjRef const* parents, Bool full) {
    if (IsCalculation(obj)) Calc_ComputeFree(obj, parents, full);
    else if (gOtherFreeCompute) gOtherFreeCompute(obj, parents, full);
}

Bool SameExpression(GObjRef candidate, uint32_t, GObjListHandle, GObjListHandle, void* classArg) {
    return Calc_MatchesCreationData(static_cast<const CalcCreationData*>(classArg), candidate);
}

}  // namespace

void Calc_Register() {
    GObjKindRow row{};
    // IsCalculation compares the registered row with this same size, so the accessors reject every
    // calculation until this row is in place.
    row.instanceSize = sizeof(GObjectStruct) + sizeof(CalcData);
    row.initClassData = Calc_InitClassData;
    row.disposeClassData = Calc_DisposeClassData;
    row.cloneForWorker = Calc_CloneForWorker;
    row.copyBack = Calc_CopyBackFromClone;
    row.textRecord = Calc_TextRecordCodec;
    GObj_RegisterKind(kKindCalculation, row);

    const ConstraintComputeProc previous = Construct_GetComputeProc(kConstraintFree);
    // A second registration finds ComputeFreeObject itself here; saving that would make it call
    // itself without end for objects of other kinds.
    if (previous != ComputeFreeObject) gOtherFreeCompute = previous;
    // The stream procedure already registered is passed back in, so that only the compute
    // procedure changes.
    Construct_RegisterRelationProcs(kConstraintFree, ComputeFreeObject, Construct_GetStreamProc(kConstraintFree));
    Construct_RegisterRelationProcs(kConstraintCalculation, Measure_Compute, nullptr);
    Construct_RegisterRelationProcs(kConstraintFunction, Calc_UpdateFunctionLabel, nullptr);
    Construct_RegisterRelationProcs(kConstraintDerivative_C, Calc_UpdateFunctionLabel, nullptr);
    Construct_RegisterRelationProcs(kConstraintPictureFunction_C, Calc_SampleDataFunction, nullptr);
    GObj_RegisterDuplicateTest(kDuplicateExpression, SameExpression);
    Calc_RegisterEditing();

    const CalcParentAccess access = {ParentValue, Calc_EvaluateFunction, ParentPowers, FunctionProgram};
    Calc_SetParentAccess(&access);
}
