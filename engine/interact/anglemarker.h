// Angle marker tracking: drawing out an angle marker at a vertex, and the
// marker built from two straight objects that share an end point.
//
// Until angle markers can be drawn out, no object starts one and no pair of
// straight objects gives one.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"

// Whether a marker can start at the object (hit at the point when one is
// given); *isPointOut tells a vertex point from a straight object.
Bool AngleMarker_CanStart(GObjRef obj, const INT_Point* point, Bool* isPointOut);
// The marker of two straight objects that share an end point, added to the
// creation list.
Bool AngleMarker_FromTwoStraights(GObjListHandle* creationList, GObjRef a, GObjRef b, GObjRef* point1Out,
                                  GObjRef* vertexOut, GObjRef* point2Out);
