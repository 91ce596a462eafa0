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

struct CalcExpression;
struct DialogDataRecord;
struct MFS_NodeStruct;

// The value field.
double Param_GetValue(GObjRef parameter);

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
