#include "engine/objects/objects.h"

#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/pathclass.h"
#include "engine/objects/straight.h"

// Each kind's module adds its registration here, in kind order.
void Objects_RegisterAll() {
    Path_Register();
    Straight_Register();
    Circle_Register();
    Arc_Register();
}
