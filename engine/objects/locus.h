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

// A locus's or custom transformed path's sampling form (a class field; 0 or
// 1 when its driver's own motion does not change it).  0 until loci keep it.
uint32_t Locus_GetSamplingForm(GObjRef curve);
