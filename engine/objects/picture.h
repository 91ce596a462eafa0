// Pictures (object kind 16): bitmap images placed in the sketch by an
// affine map.
//
// Declared here so far: what the object core asks of a picture.  Until the
// picture kind is in, no picture allows moving it.
#pragma once

#include "engine/base/types.h"

// The picture's own class flag that allows moving it with the motions.
Bool Picture_AllowsMoving(GObjRef picture);

// Brings the picture's anchored flag in line with its relation (anchored
// to a point or free), after a merge or split changed it.  Until the
// picture kind is in, pictures carry no such flag and nothing changes.
void Picture_UpdateAnchoredFlag(GObjRef picture);
