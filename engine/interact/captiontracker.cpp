/*
 * Refuses every caption tracker and leaves both outputs untouched.
 */
#include "engine/interact/captiontracker.h"

Bool CaptionTracker_Begin(GObjRef, uint32_t, INT_Point, uint16_t, uint32_t, int32_t*, TrackClient*) { return 0; }
