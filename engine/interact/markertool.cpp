/*
 * Offers no object and starts no tracker, leaving hint and client unwritten.
 */
#include "engine/interact/markertool.h"

GObjRef MarkerTool_PickObject(INT_Point, uint16_t) { return nullptr; }

Bool MarkerTool_BeginTracker(GObjRef, uint32_t, INT_Point, uint16_t, uint32_t, int32_t*, TrackClient*) { return 0; }
