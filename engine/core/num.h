// Numbers as text: the display text of a number, fractions of pi, and the
// parsing of typed numbers.
//
// Engine number text never depends on the C locale (the application runs
// with LC_NUMERIC "C"); the user's decimal separator is found once at
// start-up and used only where the display rules name it.
#pragma once

#include "engine/core/types.h"

// The locale's decimal separator, '.' unless start-up finds another.
char Num_GetDecimalSeparator();
void Num_SetDecimalSeparator(char separator);
