// Sampled curves (object kind 6): loci, function plots, parametric plots
// and custom-transformed paths and pictures.
//
// Declared here so far: what the object core asks of a sampled curve.  A
// sampled curve keeps its drawing layer in its class data, since it draws
// in the layer of the object it samples.  Until the kind is in, a sampled
// curve answers layer 13, which is no drawing layer, so it is not drawn.
#pragma once

#include "engine/core/types.h"

uint32_t Locus_GetDrawingLayer(GObjRef curve);

// Starts (start 1) or stops the idle job that decides whether a locus can
// be built from the selection and then corrects the command entry
// (UIC_SetEntryState).  Until loci are in, no job runs.
void Locus_ScheduleSelectionAnalysis(int32_t entry, Bool start);
