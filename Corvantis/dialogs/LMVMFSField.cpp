/*
 * Holds a private copy of a formula tree, disposed on replacement and on destruction; null empties
 * it.
 */
#include "Corvantis/dialogs/LMVMFSField.h"

#include "engine/mfs/mfs.h"

LMVMFSField::LMVMFSField(QWidget* parent) : QWidget(parent) {}

LMVMFSField::~LMVMFSField() { MFS_DisposeNode(mfsValue_); }

void LMVMFSField::setMfsValue(const MFS_NodeStruct* tree) {
    MFS_DisposeNode(mfsValue_);
    mfsValue_ = tree ? MFS_CopyTree(tree) : nullptr;
    update();
}
