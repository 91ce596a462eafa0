#include "engine/objects/objects.h"

#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/documents/sketchrec.h"
#include "engine/objects/arc.h"
#include "engine/objects/caption.h"
#include "engine/objects/circle.h"
#include "engine/objects/figures.h"
#include "engine/objects/mark.h"
#include "engine/objects/path.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"
#include "engine/objects/straight.h"
#include "engine/objects/textobj.h"
#include "engine/objects/xform.h"

// Each kind's module adds its registration here, in kind order; the path
// classes' shared procedures come first.
void Objects_RegisterAll() {
    Path_Register();
    TextObj_Register();
    Caption_Register();
    Point_Register();
    Straight_Register();
    Circle_Register();
    Polygon_Register();
    Measure_Register();
    Calc_Register();
    Arc_Register();
    Mark_Register();
    Xform_Register();
    Figures_RegisterScaledDrawing();
    GObjSharedKindProcs shared{};
    shared.defaultClassRecord = GObj_DefaultClassRecord;
    GObj_RegisterSharedProcs(shared);
    // The relations' data threads of fixed layouts, once their computes are in.
    SketchRec_RegisterRelationData();
}
