// Parameters: free plain calculations (kind 11, expression kind 4,
// relation 0) whose expression is a number, optionally with a unit,
// optionally times a power of ten.  The user sets them directly: in a
// dialog, in place in the sketch, with the step keys, or through the
// motion engine over a domain.
//
//   genus 64 Parameter (a scalar), 65 Distance Parameter (pixels),
//   66 Angle Parameter (radians): the domain, speed and step are kept in
//   those units, the value in the sketch's units.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"

struct CalcExpression;
struct DialogDataRecord;
struct MFS_NodeStruct;

// The value field.
double Param_GetValue(GObjRef parameter);

// Whether a calculation's program is a parameter's: kind 11, expression
// kind 4, and the postfix a constant (plain, angle or distance), maybe
// negated, or such a constant times a plain 10 to a plain power, each
// maybe negated.
Bool Param_IsParameterExpression(GObjRef obj);

// After a parameter is made (isNew) or its definition edited: its genus
// from its constant's group; a new one gets the default motion for digits
// and its automatic name, an edited one the default motion when its genus
// or (changed) its definition changed; digits >= 0 become the precision
// (at most 5); the label shows the name (mode 0 becomes 3).
void Param_ApplyDefinition(GObjRef parameter, Bool isNew, Bool changed, int32_t digits);

// A new free parameter of the genus and value, made without undo and with
// the hidden state given, its motion the default of its genus; null when
// the value cannot be formatted or memory is short.
GObjRef Param_New(uint32_t hidden, uint32_t genus, double value);

// ---- Motion settings ------------------------------------------------------------

// Copies the five settings; continuous is motion bit 2 clear, direction
// bits 0-1.  Unless raw, an angle parameter's minimum, maximum, speed and
// step are given in the sketch's angle unit and a distance parameter's in
// its distance unit.
void Param_GetAnimationSettings(GObjRef parameter, double* minimum, double* maximum, double* speed,
                                double* changeInterval, double* step, Bool* continuous, uint32_t* direction, Bool raw);

// Stores motion settings given in the sketch's units, clamped: the domain
// ordered (equal ends give minimum = maximum - 1) and both ends brought
// into -1000000..1000000, then ordered again; a negative speed turned
// round with the direction (0 and 1 swap), at most 500000, 0 becoming 1;
// the change interval into 0.001..3600; a step of 0 becoming 1.  False,
// and nothing stored, for a value that is not finite or an object that is
// no parameter.
Bool Param_SetAnimationSettings(GObjRef parameter, Bool continuous, uint32_t direction, double minimum, double maximum,
                                double speed, double changeInterval, double step);

// The default motion of the parameter's genus in the sketch's units; the
// step of a distance or scalar parameter is 10^-digits when digits >= 0
// and the precision is at least digits, else 1.
void Param_SetDefaultMotion(GObjRef parameter, int32_t digits);

// ---- The value as tokens ------------------------------------------------------------

// The value printed with "%#.16g" in the C conventions, trimmed (trailing
// zeros, a final point, the exponent's "+" and leading zeros) and written
// as tokens: "-" the minus operator, "." the decimal point, digits; a
// distance or angle parameter's unit token after the mantissa; an exponent
// as x 1 0 ^ and its digits.  The expression kind becomes 4.  False, the
// expression untouched, when the text needs more than capacity - 5
// tokens, or for a value that is not finite.
Bool Param_FormatValueTokens(CalcExpression* expressionOut, size_t capacity, uint32_t genus, double value);

// Sets the value: the tokens formatted (39 at most) and compiled, then
// installed at once (the text rebuilt), or with undoable as one edit step.
// False, nothing changed, when the value cannot be formatted or compiled.
Bool Param_SetValue(GObjRef parameter, Bool undoable, double value);

// Adds n steps: the keyboard step in the parameter's units.
Bool Param_AddSteps(GObjRef parameter, Bool undoable, double steps);

// ---- Stepping, making and editing -----------------------------------------------------

// Steps a parameter by n steps, then recomputes and redraws its
// descendants.  Without undo the object may first become the selection
// (select); with undo the selection stays exactly as it was unless select
// is given (then the edit's own selection stays).  Nothing for an object
// that is no parameter.
void Param_StepValue(GObjRef obj, Bool select, Bool undoable, double steps);

// The Increase Value (up) and Decrease Value commands and the + and - keys:
// every selected parameter one step up or down.  Presses in one burst (the
// same sketch, selection and direction, each within 45 ticks of the one
// before) are one undo step, "Change Parameter" or "Change Parameters".
void Param_StepSelected(Bool up);

// The exchange of undo steps that hold parameter values: sets the value
// and hands back the one it had.
void Param_ExchangeValue(GObjRef parameter, double* value);

// ---- The parameter dialog (dialog kind 11) --------------------------------------------

inline constexpr uint32_t kDlgKindParameter = 11;
// The fields of its data, in this order.
enum : uint32_t {
    kParamFieldLabel = 0,      // edit text: UniChar* in d.p, its capacity in maxVal
    kParamFieldValue = 1,      // number: d.f, in the sketch's units of the unit kind
    kParamFieldPrecision = 2,  // choice: d.i, 0..5
    kParamFieldUnitKind = 3,   // choice: d.i, 0 scalar, 1 angle, 2 distance
    kParamFieldEditable = 4,   // check box: d.i, the value editable in the sketch
    kParamFieldTitle = 5,      // text: UniChar* in d.p
    kParamFieldCount = 6,
};
inline constexpr uint32_t kParamUnitScalar = 0;
inline constexpr uint32_t kParamUnitAngle = 1;
inline constexpr uint32_t kParamUnitDistance = 2;

// Runs the New Parameter (no object) or Edit Parameter Value dialog in
// scratch (kParamFieldCount records).  label holds, in and out, capacity
// units: the proposed name of a new parameter.  False on cancel.  On OK
// the precision chosen is handed back; a new parameter's value is
// formatted into expressionOut with the genus of the unit kind chosen and
// label holds the user's name; an edited parameter takes a changed label
// and, as one undo step, a changed value.
Bool Param_RunDialog(GObjRef parameter, DialogDataRecord* scratch, CalcExpression* expressionOut, UniChar* label,
                     uint32_t* precisionOut, size_t capacity);

// The New Parameter command (the Calculate command with argument 8): the
// dialog for a value of 1 and the next name of the parameters' sequence,
// then one undoable construction of the parameter, selected.  The names
// taken for the proposal go back on cancel.
void UIC_NewParameter_actionProc(uint32_t argument);

// The calculator's New Parameter key: the dialog as for a new parameter,
// then the parameter made without undo (the calculator's command records
// it: role 28), selected, clickable (role 26) and appended to the parent
// list; the value token of its place there, 0 on cancel or failure.
uint16_t Calc_NewParameterFromKeypad(GObjListHandle* parents);

// Action slot 70: argument 0 Increase Value, 1 Decrease Value.
void UIC_StepValue_actionProc(uint32_t argument);

// ---- Editing the value in the sketch ---------------------------------------------------

// The value as it is shown, as a text node (for in-place editing to
// start); null without memory or for an object that is no parameter.
MFS_NodeStruct* Param_NewValueText(GObjRef parameter);

// The edited text read as a number expression and set as one undo step.
// False when it does not read as a number (the value stays); true when it
// was set or equals the value.  The tree is disposed in every case.
Bool Param_CommitEditedValue(GObjRef parameter, MFS_NodeStruct* edited);

// ---- Keyboard focus by tab -----------------------------------------------------------

// Whether the parameter's value field can take the focus: it exists, is
// shown and editable in the sketch, and its field meets the sketch.
Bool Param_CanTakeTabFocus(GObjRef obj);
// How far the focus moves from one value field to another (from null:
// from the sketch's top-left corner).
int32_t Param_TabDistance(GObjRef from, GObjRef to);
// The tab order: by left edge, then by top edge.
Bool Param_TabOrderBefore(GObjRef a, GObjRef b);
