// Emphasis: the short animations that draw attention to objects (fading in
// and out, the flash of a completed mark), kept in the sketch's
// SketchIdleTaskState.stageBossAppearances.
//
// Until emphasis is in, no animation runs and a step does nothing.
#pragma once

#include "engine/base/types.h"

struct EmphasisRecord;

// One idle step of the current sketch's running emphasis animations;
// answers busy.
Bool Emphasis_IdleStep();

// Starts the flash of a completed mark: the objects of the marked group (a
// proxy such as the text showing a measured value comes first) and the
// event, which is the completing slot of the group.  The record, or null
// when nothing is shown (out of memory; until emphasis is in, always).
EmphasisRecord* Emphasis_Start(GObjRef const* objects, uint32_t count, uint32_t event);

// Fades a chain of objects (nextArg) in or out and returns when done: mode
// 3 fades in from level 7, modes 0 and 4 fade out from level 1 (mode 4 in
// slower frames); fast halves the frames.  Until emphasis is in, nothing is
// animated: the objects are only redrawn.
void Emphasis_FadeObjects(GObjRef chain, uint32_t mode, Bool fast);
