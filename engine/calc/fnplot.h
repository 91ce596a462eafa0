// Function plots (genus 55): what other modules ask of them.
//
// Declared here so far: the plot's form.  Until function plots keep their
// records every plot reads as form 0, y = f(x).
#pragma once

#include "engine/base/types.h"

// The plot form: 0 y = f(x), 1 x = f(y), 2 r = f(theta), 3 theta = f(r).
uint32_t FnPlot_GetForm(GObjRef plot);

// The function's label followed by the parameter name "t" in parentheses,
// appended to parent when one is given.
struct MFS_NodeStruct;
MFS_NodeStruct* FnPlot_NewParametricNameMFS(GObjRef function, MFS_NodeStruct* parent);
