// Numbers as text: the display text of a number, fractions of pi, and the
// user's decimal separator.
//
// Engine number text never depends on the C locale: numbers are formatted
// with the "C" conventions (a full stop between the integer and the
// fraction) by code that consults no locale, and the user's decimal
// separator, found once at start-up, is put in its place afterwards.
// Typed numbers are read by the expression calculator
// (Num_ParseUTF16), which takes the same separator from here.
#pragma once

#include "engine/base/types.h"

// The locale's decimal separator, '.' unless start-up finds another.
char Num_GetDecimalSeparator();
void Num_SetDecimalSeparator(char separator);

// ---- Numbers as text -------------------------------------------------------------

// Precisions above this one are not used to choose the number of decimals
// (they still keep trailing zeros from being trimmed).
inline constexpr int32_t kNumMaxFormatPrecision = 9;

// Writes the display text of *valuePtr into out (capacity units, always
// terminated when capacity > 0): a simple fraction of pi as "3π/4", else a
// decimal text with at least precision decimals where the value has them.
void Num_FormatUTF16(UniChar* out, size_t capacity, const double* valuePtr, int32_t precision);

// The "C" conversions of printf for numbers that are stored or exported,
// whatever the locale: "%.{precision}g" (the point is always "."; trailing
// zeros of the fraction are dropped; non-finite values give "inf", "-inf",
// "nan" or "-nan") and "%d".  Each writes at most size - 1 bytes and a
// terminator and answers the length written.
size_t Num_FormatGeneral(char* buf, size_t size, double value, int precision);
size_t Num_FormatInteger(char* buf, size_t size, int64_t value);

// Whether the value is a non-integer multiple of pi/12 (within 0.001 of
// one, measured in twelfths of pi); out the reduced |numerator|, the
// denominator (a divisor of 12) and the sign.
Bool Num_PiFraction(int32_t* numeratorOut, int32_t* denominatorOut, Bool* negativeOut,
                    double value);

// Neither NaN nor infinite.
Bool Num_IsFinite(double x);
