/*
 * Answers both axis queries with failure and cleared outputs, and leaves the tick cache untouched,
 * keeping no state.
 */
#include "engine/objects/axis.h"

Bool Axis_GetScalePoint(GObjRef, GObjRef* pointOut) {
    if (pointOut) *pointOut = nullptr;
    return 0;
}

Bool Axis_HitTickLabel(GObjRef, INT_Point, double* tickValueOut, double* tickOffsetOut) {
    if (tickValueOut) *tickValueOut = 0;
    if (tickOffsetOut) *tickOffsetOut = 0;
    return 0;
}

void Axis_ValidateTickCache(GObjRef) {}
