/*
 * Gives a menu item a widget that draws a formula and still acts like an ordinary item. The
 * constructor measures the formula once and sizes the widget from it. Painting and mouse release
 * both look the menu up afresh from the item given to setParentItem, so without an item in a menu
 * the view neither highlights nor chooses.
 */
#include "Corvantis/widgets/MFSMenuItemView.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "Corvantis/dialogs/LMVMFSField.h"

namespace {

QMenu* MenuOf(const QAction* item) {
    if (!item) return nullptr;
    for (QObject* widget : item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(widget)) return menu;
    return nullptr;
}

}  // namespace

MFSMenuItemView::MFSMenuItemView(const MFS_NodeStruct* tree, QWidget* parent)
    : QWidget(parent), mfsView_(new LMVMFSField(this)) {
    mfsView_->initializeMfsContext();
    mfsView_->setMfsValue(tree);
    mfsView_->setAlignment(0);
    mfsView_->setMargins(QSizeF(10.0, 3.0));
    // Measured only after the tree, alignment and margins are set; the result also becomes the
    // view's minimum size.
    const QSizeF size = mfsView_->contentSize();
    mfsView_->setGeometry(0, 0, static_cast<int>(size.width()), static_cast<int>(size.height()));
    mfsView_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicks go to the item's view, never to the formula field.
    mfsView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumSize(mfsView_->size());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool MFSMenuItemView::isHighlighted() const {
    QMenu* menu = MenuOf(parentItem_);
    return menu && menu->activeAction() == parentItem_;
}

void MFSMenuItemView::paintEvent(QPaintEvent* event) {
    if (isHighlighted()) {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Highlight));
    }
}

void MFSMenuItemView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    QMenu* menu = MenuOf(parentItem_);
    if (!menu) return;
    // The menu stops tracking, the item's action runs, and its highlight
    // goes.
    QPointer<QAction> item = parentItem_;
    // The guarded pointer turns null if closing the menu deletes the item, and the trigger is then
    // skipped.
    menu->setActiveAction(nullptr);
    menu->close();
    if (item) item->trigger();
}
