/*
 * Placeholder picture operations: sharing does nothing, and creating and pasting answer 0.
 */
#include "engine/objects/picture.h"

void Picture_ShareImage(GObjRef, GObjRef) {}

Bool Picture_NewFromImage(void*, const INT_Point*, uint32_t, Bool) { return 0; }

Bool Picture_PasteOntoObject(void*, GObjRef, Bool) { return 0; }
