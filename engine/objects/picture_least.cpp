#include "engine/objects/picture.h"

void Picture_ShareImage(GObjRef, GObjRef) {}
