/*
 * Ignores every marker event and answers 0 to each drag sample.
 */
#include "engine/interact/marker.h"

void Marker_Event(uint32_t) {}

Bool Marker_TrackDrag(double, double, float) { return 0; }
