#include "engine/objects/locus.h"

#include "engine/core/kindtable.h"

uint32_t Locus_GetDrawingLayer(GObjRef) { return kLayerPerObject; }
