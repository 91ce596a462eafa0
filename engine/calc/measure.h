// Measurements (object kind 7): what other modules ask of them.
//
// Declared here so far: the names of measurements and their label mode.
// Until the measurement kind keeps its records, a measurement's label mode
// reads as 0 (named from its template) and its name is its label.
#pragma once

#include "engine/base/types.h"

struct MFS_NodeStruct;

// Label modes: 0 the name comes from the measurement's template, 3 the
// name is the object's label.
inline constexpr uint32_t kMeasureLabelFromTemplate = 0;
inline constexpr uint32_t kMeasureLabelFromName = 3;

uint32_t Measure_GetLabelMode(GObjRef obj);

// Sets the label mode to 3 (show the object's name).
void Measure_SetLabelModeToName(GObjRef obj);

// The measurement's name tree, appended to parent when one is given.
MFS_NodeStruct* Measure_NewNameMFS(GObjRef obj, MFS_NodeStruct* parent);
