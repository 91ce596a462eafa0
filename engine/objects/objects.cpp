#include "engine/objects/objects.h"

// Each kind's module adds its registration here, in kind order.
void Objects_RegisterAll() {}
