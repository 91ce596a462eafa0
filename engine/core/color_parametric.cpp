#include "engine/core/color.h"

GObjRef Color_GetParametricBase(GObjRef) { return nullptr; }
