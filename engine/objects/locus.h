// Sampled curves (object kind 6): loci, function plots, parametric plots
// and custom-transformed paths and pictures.
//
// Declared here so far: what the object core asks of a sampled curve, and
// the default sample count of a new locus.  A
// sampled curve keeps its drawing layer in its class data, since it draws
// in the layer of the object it samples.  Until the kind is in, a sampled
// curve answers layer 13, which is no drawing layer, so it is not drawn.
#pragma once

#include "engine/base/types.h"

uint32_t Locus_GetDrawingLayer(GObjRef curve);

// The default sample count of a locus of an object of this image class and
// genus: for points the function-samples setting when the genus is a
// function plot (55), else the locus-samples setting; for other classes
// the locus-samples setting x the row's weight / (64 when the genus is the
// row's dense genus, else 16), in integer arithmetic and never below 5.
int64_t Locus_DefaultSampleCount(uint32_t imageClass, uint32_t genus);

// Appends a function plot's label to the buffer (terminated within
// capacity): the dependent variable's name, " = ", the function's label
// and its argument; answers the units appended.  Until plots keep their
// records nothing is appended.
size_t Locus_PlotEquationText(UniChar* buffer, size_t capacity, GObjRef plot);

// Starts (start 1) or stops the idle job that decides whether a locus can
// be built from the selection and then corrects the command entry
// (UIC_SetEntryState).  Until loci are in, no job runs.
void Locus_ScheduleSelectionAnalysis(int32_t entry, Bool start);

// A locus's or custom transformed path's sampling form (a class field; 0 or
// 1 when its driver's own motion does not change it).  0 until loci keep it.
uint32_t Locus_GetSamplingForm(GObjRef curve);
