/*
 * Answers null for every object, so callers find no grid.
 */
#include "engine/objects/coordsys.h"

GObjRef CoordSys_FindGrid(GObjRef) { return nullptr; }
