// Pictures (object kind 16): bitmap images placed in the sketch by an
// affine map.
//
// Declared here so far: what the object core asks of a picture.  Until the
// picture kind is in, no picture allows moving it.
#pragma once

#include "engine/core/types.h"

// The picture's own class flag that allows moving it with the motions.
Bool Picture_AllowsMoving(GObjRef picture);

// Brings the picture's anchored flag in line with its relation (anchored
// to a point or free), after a merge or split changed it.  Until the
// picture kind is in, pictures carry no such flag and nothing changes.
void Picture_UpdateAnchoredFlag(GObjRef picture);

// Whether the picture relation derives its picture from another object.
Bool Picture_IsDerivedKind(uint32_t relation);
// The new picture takes a shared reference to the source's image,
// releasing its own.  Until pictures keep images, nothing is shared.
void Picture_ShareImage(GObjRef picture, GObjRef source);
