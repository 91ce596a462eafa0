#include "engine/objects/xform.h"

#include "engine/core/sketch.h"

uint32_t Xform_NoteMarkChange(uint32_t slot, uint32_t state) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return slot;
    DialogDataRecord* records = sketch->transformControls;
    const int64_t set = state == 3 ? 1 : 0;
    switch (slot) {
    case 2:  // the vector group
        records[1].maxVal = set ? 2 : 1;
        records[1].d.i = set ? 2 : 0;
        break;
    case 5:  // the three ways of marking an angle
    case 12:
    case 13:
        records[8].d.i = set;
        records[2].d.i = set;
        break;
    case 14:  // the three ways of marking a ratio
    case 15:
    case 18:
        records[10].d.i = set;
        break;
    case 22:
        records[4].d.i = set;
        break;
    case 23:
        records[5].d.i = set;
        break;
    default:
        break;
    }
    return slot;
}
