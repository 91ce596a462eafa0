// Numbers as text: the display text of a number, fractions of pi, and the
// parsing of typed numbers.
//
// Engine number text never depends on the C locale: numbers are formatted
// with the "C" conventions (a full stop between the integer and the
// fraction) by code that consults no locale, and the user's decimal
// separator, found once at start-up, is put in its place afterwards.
// Typed numbers are read through the expression calculator: the text is
// mapped to calculator tokens, compiled as a plain calculation and
// evaluated.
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

// Whether the value is a non-integer multiple of pi/12 (within 0.001 of
// one, measured in twelfths of pi); out the reduced |numerator|, the
// denominator (a divisor of 12) and the sign.
Bool Num_PiFraction(int32_t* numeratorOut, int32_t* denominatorOut, Bool* negativeOut,
                    double value);

// Parses a typed number expression ("2.50", "pi/2", "3*(1+e)").  True with
// the value and the number of decimals typed (-1 when the text used "/",
// pi or e); false for an empty text, an unknown character, an expression
// the calculator refuses, a value that is not finite, or no memory.
Bool Num_ParseUTF16(const UniChar* text, double* valueOut, int32_t* decimalsOut);

// The first steps of Num_ParseUTF16: maps the text to at most capacity
// calculator tokens and counts the decimals typed.  False for an empty
// text, an unknown character or too many tokens.
Bool Num_TokenizeUTF16(const UniChar* text, uint16_t* tokens, size_t capacity, size_t* countOut,
                       int32_t* decimalsOut);

// Neither NaN nor infinite.
Bool Num_IsFinite(double x);
