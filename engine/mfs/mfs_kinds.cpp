// The formula tree's kinds: each kind module fills its rows of the kind
// table (and its services) when the engine starts.
#include "engine/mfs/mfs.h"

void MFS_RegisterAllNodeKinds() {
    MFS_RegisterRowKinds();
}
