/*
 * Stands in for a fade by invalidating each object of the nextArg chain once, ignoring mode and
 * speed.
 */
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/interact/emphasis.h"

void Emphasis_FadeObjects(GObjRef chain, uint32_t, Bool) {
    for (GObjRef obj = chain; obj; obj = obj->nextArg) Sketch_InvalObject(obj);
}
