// The node kinds' procedure slots: each kind's module registers its rows,
// and the engine calls this once when it starts.
#include "engine/mfs/mfs.h"

void MFS_RegisterAllNodeKinds() {
    MFS_RegisterTextKinds();
    MFSTemplate_Register();
}
