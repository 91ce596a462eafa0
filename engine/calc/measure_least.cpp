// Measurement names before the measurement kind keeps records: the label
// mode stays 0 and the name is the object's label as formula text.
#include "engine/calc/measure.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"

uint32_t Measure_GetLabelMode(GObjRef) { return kMeasureLabelFromTemplate; }

void Measure_SetLabelModeToName(GObjRef) {}

MFS_NodeStruct* Measure_NewNameMFS(GObjRef obj, MFS_NodeStruct* parent) {
    if (!obj) return nullptr;
    Label_EnsureNamingLevel(obj, kLabelStateAutomatic);
    MFS_NodeStruct* tree = Label_CopyMFS(obj);
    if (tree && parent) MFS_AppendChild(parent, tree);
    return tree;
}
