/*
 * Shows one checkable item for each variant in a menu on the stack and returns the number of the
 * one chosen. Each item's view owns a copy of the variant's tree. A trigger during the modal run
 * stores the item's position, which is read back once the menu has closed.
 */
#include "Corvantis/menus/TrackTextVariantsPopupMenu.h"

#include <QWidgetAction>

#include "Corvantis/menus/PopupMenuRunner.h"
#include "engine/mfs/mfs.h"
#include "engine/mfs/mfslink.h"

namespace {

// The item of one variant: it keeps its own copy of the variant's formula
// text.  (Drawing the formula belongs to the shared formula item view.)
class VariantItemView : public QWidget {
public:
    explicit VariantItemView(const MFS_NodeStruct* tree) : tree_(tree ? MFS_CopyTreeOrNull(tree) : nullptr) {
        setFixedSize(120, 22);
    }
    ~VariantItemView() override {
        if (tree_) MFS_DisposeNode(tree_);
    }
    const MFS_NodeStruct* tree() const { return tree_; }

private:
    MFS_NodeStruct* tree_;
};

}  // namespace

TrackTextVariantsPopupMenu::TrackTextVariantsPopupMenu() = default;

// indexOf gives -1 for an action not in the menu, so an unknown sender yields 0, the value for no
// choice; the first item yields 1.
void TrackTextVariantsPopupMenu::choseATargetGObj(QAction* sender) {
    chosenItemIndex_ = static_cast<int32_t>(actions().indexOf(sender)) + 1;
}

int32_t TrackTextVariantsPopupMenu::buildAndTrackMenu(const INT_Point* point, int32_t count, int32_t checked,
                                                      GObjRef refcon) {
    TrackTextVariantsPopupMenu menu;
    menu.refCon_ = refcon;
    menu.chosenItemIndex_ = 0;
    for (int32_t i = 0; i < count; ++i) {
        MFS_NodeStruct* tree = MFSLink_NewAspectMenuItemMFS(static_cast<uint32_t>(i + 1), refcon);
        auto* view = new VariantItemView(tree);
        // The view made its own copy, so this tree is released here and the copy in the view's
        // destructor.
        if (tree) MFS_DisposeNode(tree);
        auto* item = new QWidgetAction(&menu);
        item->setDefaultWidget(view);
        item->setEnabled(true);
        item->setCheckable(true);
        // checked counts from 1: 3 marks index 2, and 0 matches none.
        item->setChecked(i == checked - 1);
        connect(item, &QAction::triggered, &menu, [&menu, item] { menu.choseATargetGObj(item); });
        menu.addAction(item);
    }
    const QPoint global = PopupMenuRunner::sketchPointToGlobal(point ? *point : INT_Point{0, 0});
    PopupMenuRunner::run(&menu, global, nullptr, "variants");
    return menu.chosenItemIndex_;
}
