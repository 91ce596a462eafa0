/*
 * Gives kButtonKindNone for any object, null included, without reading it.
 */
#include "engine/objects/button.h"

uint32_t Button_GetKind(GObjRef) { return kButtonKindNone; }
