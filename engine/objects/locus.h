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

// Appends a function plot's label to the buffer (terminated within
// capacity): the dependent variable's name, " = ", the function's label
// and its argument; answers the units appended.  Until plots keep their
// records nothing is appended.
size_t Locus_PlotEquationText(UniChar* buffer, size_t capacity, GObjRef plot);
