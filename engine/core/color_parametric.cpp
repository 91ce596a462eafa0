/*
 * Answers null for every object, so none has a parametric base.
 */
#include "engine/base/color.h"

GObjRef Color_GetParametricBase(GObjRef) { return nullptr; }
