/*
 * Gives zero for both baselines and answers 0, whatever the objects.
 */
#include "engine/objects/textobj.h"

Bool TextObj_GetBaselinePair(GObjRef, GObjRef, double* yAOut, double* yBOut) {
    if (yAOut) *yAOut = 0;
    if (yBOut) *yBOut = 0;
    return 0;
}
