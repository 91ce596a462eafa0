// Fills the node-kind table's procedure slots when the engine starts: each
// kind module registers its rows, and the template reader its service.
#include "engine/mfs/mfs.h"

void MFS_RegisterAllNodeKinds() {
    MFS_RegisterTextKinds();
    MFS_RegisterRowKinds();
    MFS_RegisterFormulaBoxKinds();
    MFSTemplate_Register();
}
