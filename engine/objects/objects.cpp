#include "engine/objects/objects.h"

#include "engine/objects/point.h"

// Each kind's module adds its registration here, in kind order.
void Objects_RegisterAll() {
    Point_Register();
}
