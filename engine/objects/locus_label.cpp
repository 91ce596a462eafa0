// The label of a function plot before plots keep their records: nothing.
#include "engine/objects/locus.h"

size_t Locus_PlotEquationText(UniChar* buffer, size_t capacity, GObjRef) {
    if (buffer && capacity > 0) buffer[0] = 0;
    return 0;
}
