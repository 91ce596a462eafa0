// Information balloons: the floating descriptions of objects that the
// Information tool shows (kept from Sketch.firstObjectInfoBalloon on).
//
// Until balloons are in, a sketch has none: the tool's presses show
// nothing, removing finds nothing and a tick does nothing.
#pragma once

#include "engine/base/types.h"

struct InfoBalloonRecord;

enum : uint32_t {
    kBalloonHover = 0,
    kBalloonPress = 1,
    kBalloonPressExtend = 2,
    kBalloonDrag = 3,
    kBalloonRelease = 4,
};

// The Information tool's tracking in mode 8 and on hover; *hintOut (may be
// null) gets the hint id.
void InfoBalloon_Track(INT_Point point, GObjRef obj, uint32_t phase, int32_t* hintOut);
// The balloon menu for a right click; true when a balloon was under the point.
Bool InfoBalloon_RunMenu(INT_Point point, Bool fromPress);
// The topmost balloon containing the point and the link under it (may be
// null), or none.
InfoBalloonRecord* InfoBalloon_FindAt(INT_Point point, void** linkOut);
// True while a balloon fades or resizes.
Bool InfoBalloon_Tick();
// immediately: dispose at once (sketch deactivation); else let them fade.
// Either way modal bit 16 is cleared.
void InfoBalloon_RemoveAll(Bool immediately);
