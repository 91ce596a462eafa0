/*
 * Keeps the decimal separator in one shared variable, '.' until set.
 */
#include "engine/core/num.h"

namespace {
char gDecimalSeparator = '.';
}

char Num_GetDecimalSeparator() { return gDecimalSeparator; }
void Num_SetDecimalSeparator(char separator) { gDecimalSeparator = separator; }
