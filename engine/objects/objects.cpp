#include "engine/objects/objects.h"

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
    Arc_Register();
    Mark_Register();
    Xform_Register();
    Figures_RegisterScaledDrawing();
}
