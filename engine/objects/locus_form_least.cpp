/*
 * Answers form 0 without looking at the curve.
 */
#include "engine/objects/locus.h"

uint32_t Locus_GetSamplingForm(GObjRef) { return 0; }
