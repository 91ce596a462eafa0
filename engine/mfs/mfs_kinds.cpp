// Fills the node-kind table's procedure slots when the engine starts: each
// kind module registers its rows.
#include "engine/mfs/mfs.h"

void MFS_RegisterAllNodeKinds() {
    MFS_RegisterTextKinds();
    MFS_RegisterFormulaBoxKinds();
}
