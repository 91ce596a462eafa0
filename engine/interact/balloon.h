// Information balloons: the floating descriptions of objects a sketch
// shows (kept from Sketch.firstObjectInfoBalloon on).
//
// Until balloons are in, a sketch has none: closing finds nothing and a
// step does nothing.
#pragma once

#include "engine/base/types.h"

// Closes the current sketch's balloons.
void InfoBalloon_CloseAll();

// One idle step of the current sketch's balloons; answers busy.
Bool InfoBalloon_IdleStep();
