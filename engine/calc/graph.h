// The Graph menu's engine side: plotting values and points in coordinate
// systems.
//
// Declared here so far: the test the command layer needs before it plots a
// value on a path.
#pragma once

#include "engine/base/types.h"

// Whether the value can be plotted on the path now: a value object must
// have a defined, finite value (then used; else the typed value); a closed
// or unbounded path takes any value, another one a value within its
// domain, bounds included.
Bool Graph_CanPlotValueOnPath(GObjRef path, GObjRef valueObj, double typedValue);
