// Marker strokes: freehand ink of the Marker tool, smoothed into curves and
// committed as a picture when the marking run ends.
//
// Until marker strokes are in, no stroke is ever drawn.
#pragma once

#include "engine/base/types.h"

enum : uint32_t {
    kMarkerRunBegins = 0,
    kMarkerRunEnds = 1,
    kMarkerStrokeBegins = 2,
    kMarkerEraseBegins = 3,
    kMarkerStrokeEnds = 4,
};

void Marker_Event(uint32_t event);
// One drag sample from the view; false when no stroke is being drawn.
Bool Marker_TrackDrag(double x, double y, float pressure);
