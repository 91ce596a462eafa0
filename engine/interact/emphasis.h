// Emphasis: the short animations that draw attention to objects (fading in
// and out, the flash of a completed mark), kept in the sketch's
// SketchIdleTaskState.stageBossAppearances.
//
// Until emphasis is in, no animation runs and a step does nothing.
#pragma once

#include "engine/core/types.h"

// One idle step of the current sketch's running emphasis animations;
// answers busy.
Bool Emphasis_IdleStep();
