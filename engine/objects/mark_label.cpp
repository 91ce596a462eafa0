// What label placement and naming ask of markers, before the marker kinds
// keep their records: no angle-marker shape, no angle sign.
#include "engine/objects/mark.h"

Bool Mark_GetAngleShape(GObjRef, MarkAngleShape*) { return 0; }

Bool Mark_LabelNeedsAngleSign(GObjRef, uint32_t, Bool* flagOut) {
    if (flagOut) *flagOut = 0;
    return 0;
}
