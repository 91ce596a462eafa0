#include "engine/objects/picture.h"

#include "engine/core/construct.h"

// The images of pictures under a transformation or a custom transformation.
Bool Picture_IsDerivedKind(uint32_t relation) {
    return (relation >= kConstraintTranslateVector && relation <= kConstraintReflect) ||
           relation == kConstraintCustomTransformedPicture_C;
}

void Picture_ShareImage(GObjRef, GObjRef) {}

Bool Picture_NewFromImage(void*, const INT_Point*, uint32_t, Bool) { return 0; }

Bool Picture_PasteOntoObject(void*, GObjRef, Bool) { return 0; }
