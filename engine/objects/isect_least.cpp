/*
 * Refuses each pair and leaves both operands as they were.
 */
#include "engine/objects/isect.h"

Bool Isect_OrderOperands(GObjRef*, GObjRef*) { return 0; }
