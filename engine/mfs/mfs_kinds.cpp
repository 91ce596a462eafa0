// Fills the node-kind table's procedure slots when the engine starts: each
// kind module registers its rows, the template reader its service and the
// typesetting back end its brackets and colours.
#include "engine/mfs/mfs_kinds.h"
#include "platform/mfsos.h"

void MFS_RegisterAllNodeKinds() {
    MFS_RegisterTextKinds();
    MFS_RegisterRowKinds();
    MFS_RegisterFormulaBoxKinds();
    MFSTemplate_Register();
    MFS_OS_InstallServices();
}
