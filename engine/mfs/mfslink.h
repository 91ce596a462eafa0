// Object links in text: the references that captions and descriptions
// carry to the objects they name.
//
// Declared here so far: what mouse tracking asks while a caption is
// edited.  Until links are in, no object can be referred to.
#pragma once

#include "engine/core/types.h"

// The object under the point that the edited text may refer to, or none.
GObjRef MFSLink_PickReferenceTarget(INT_Point point, uint16_t modifiers);
