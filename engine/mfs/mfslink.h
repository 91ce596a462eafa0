// Object links in text: the references that captions and descriptions
// carry to the objects they name.
//
// Declared here so far: what mouse tracking asks while a caption is
// edited, and the rebinding of a balloon's links.  Until links are in, no
// object can be referred to and there is nothing to rebind.
#pragma once

#include "engine/base/types.h"

struct MFS_NodeStruct;

// The object under the point that the edited text may refer to, or none.
GObjRef MFSLink_PickReferenceTarget(INT_Point point, uint16_t modifiers);

// The formula text of item index (from 1) of the object's text-variants
// popup, a new tree the caller disposes of; null when the object offers
// fewer variants.  Until links are in, an object offers none.
MFS_NodeStruct* MFSLink_NewAspectMenuItemMFS(uint32_t index, GObjRef obj);

// Binds each link of the list to its node in the re-laid-out tree and drops
// the links whose node is gone.
void MFSLink_RebindList(MFS_NodeStruct* tree, void** list);
