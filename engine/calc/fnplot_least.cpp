// Function plots before they keep records: form 0, and the parametric name
// from the function's label.
#include "engine/base/strres.h"
#include "engine/calc/fnplot.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"

uint32_t FnPlot_GetForm(GObjRef) { return 0; }

MFS_NodeStruct* FnPlot_NewParametricNameMFS(GObjRef function, MFS_NodeStruct* parent) {
    if (!function) return nullptr;
    // String list 19 entry 51: the parameter name.
    UniChar parameter[kLabelTextUnits];
    StrRes_GetUTF16(19, 51, parameter, kLabelTextUnits);
    UniChar name[kLabelTextUnits];
    Label_GetText(function, kLabelStateAutomatic, name, kLabelTextUnits, 1);
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!row) return nullptr;
    if (!Desc_AppendTextEquation(name, parameter, 0, 1, row)) {
        MFS_DisposeNode(row);
        return nullptr;
    }
    MFS_NodeStruct* tree = MFS_Reintegrate(row, nullptr);
    if (tree && parent) MFS_AppendChild(parent, tree);
    return tree;
}
