// The view of a menu item that shows a formula: the formula field inside
// it never takes the clicks, the view is highlighted when its item is, and
// a release on it chooses the item.
#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class LMVMFSField;
struct MFS_NodeStruct;

class MFSMenuItemView : public QWidget {
    Q_OBJECT

public:
    // A view showing a copy of the tree (the caller keeps it).
    explicit MFSMenuItemView(const MFS_NodeStruct* tree, QWidget* parent = nullptr);
    static MFSMenuItemView* initWithMfs(const MFS_NodeStruct* tree) { return new MFSMenuItemView(tree); }
    static MFSMenuItemView* createWithCallerOwnedMfs(const MFS_NodeStruct* tree) { return new MFSMenuItemView(tree); }

    LMVMFSField* mfsView() const { return mfsView_; }
    // The menu item that carries the view.
    QAction* parentItem() const { return parentItem_; }
    void setParentItem(QAction* item) { parentItem_ = item; }

    // Whether the carrying item is the highlighted one of its menu.
    bool isHighlighted() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    LMVMFSField* mfsView_;
    QPointer<QAction> parentItem_;
};
