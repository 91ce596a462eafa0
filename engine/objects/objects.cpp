#include "engine/objects/objects.h"

#include "engine/objects/pathclass.h"
#include "engine/objects/polygon.h"
#include "engine/objects/straight.h"

// Each kind's module adds its registration here, in kind order.
void Objects_RegisterAll() {
    Path_Register();
    Straight_Register();
    Polygon_Register();
}
