/*
 * Owns the formula tree it is handed and disposes it on replacement or destruction.
 */
#include "Corvantis/dialogs/SimpleMFSView.h"

#include "engine/mfs/mfs.h"

SimpleMFSView::SimpleMFSView(QWidget* parent) : QWidget(parent) {}

SimpleMFSView::~SimpleMFSView() { MFS_DisposeNode(mfsValue_); }

void SimpleMFSView::setMfsValue(MFS_NodeStruct* tree) {
    // Setting the held tree again must not dispose it.
    if (tree == mfsValue_) return;
    MFS_DisposeNode(mfsValue_);
    mfsValue_ = tree;
    updateGeometry();
    update();
}

void SimpleMFSView::setIsSelectAndDeletable(bool on) {
    selectAndDeletable_ = on;
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}
