/*
 * Stubs that ignore their arguments: two answer null, one does nothing.
 */
#include "engine/mfs/mfslink.h"

GObjRef MFSLink_PickReferenceTarget(INT_Point, uint16_t) { return nullptr; }

void MFSLink_RebindList(MFS_NodeStruct*, void**) {}

MFS_NodeStruct* MFSLink_NewAspectMenuItemMFS(uint32_t, GObjRef) { return nullptr; }
