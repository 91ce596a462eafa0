/*
 * Answers no to every request for an angle marker, first clearing whichever outputs the caller
 * passed so that none stays unset.
 */
#include "engine/interact/anglemarker.h"

Bool AngleMarker_CanStart(GObjRef, const INT_Point*, Bool* isPointOut) {
    if (isPointOut) *isPointOut = 0;
    return 0;
}

Bool AngleMarker_FromTwoStraights(GObjListHandle*, GObjRef, GObjRef, GObjRef* point1Out, GObjRef* vertexOut,
                                  GObjRef* point2Out) {
    if (point1Out) *point1Out = nullptr;
    if (vertexOut) *vertexOut = nullptr;
    if (point2Out) *point2Out = nullptr;
    return 0;
}
