// The engine's custom-tool header comes before every Qt header: one of its
// fields is named like a Qt keyword.
#include "engine/interact/customtool.h"

#include "Corvantis/palettes/ToolboxController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>

#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/menus/PopupMenuRunner.h"
#include "Corvantis/palettes/ToolSubmenuController.h"
#include "Corvantis/palettes/ToolboxPanel.h"
#include "engine/base/mem.h"
#include "engine/commands/uic.h"
#include "engine/core/sketch.h"
#include "engine/interact/tool.h"
#include "engine/interact/track.h"
#include "platform/hooks.h"
#include "platform/os.h"
#include "ui_ToolboxController.h"

namespace {

ToolboxController* gPalette = nullptr;
constexpr qreal kMenuFontPoints = 12;

// While a pull-out row is open: Escape closes it, and so does a press
// anywhere outside the row and the palette (the row is transient).
class RowWatcher : public QObject {
public:
    explicit RowWatcher(std::function<void()> close, std::function<bool(QWidget*)> ours)
        : close_(std::move(close)), ours_(std::move(ours)) {}
    // Installed on the application, so it sees the events of every widget. It returns false, so
    // the key or press that closes the row still reaches its target. close_ ends in closePopover,
    // which destroys this watcher: read no member after calling it.
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close_();
        } else if (event->type() == QEvent::MouseButtonPress) {
            // Presses are also delivered to QWindow objects, which are not widgets; the cast gives
            // null for them, and only the widget's own event is judged.
            auto* widget = qobject_cast<QWidget*>(target);
            if (widget && !ours_(widget->window())) close_();
        }
        return false;
    }

private:
    std::function<void()> close_;
    std::function<bool(QWidget*)> ours_;
};

// The Command key of the Parts is Ctrl here.
bool CommandKeyDown() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); }

}  // namespace

ToolboxController* ToolboxController::sharedInstance() {
    if (!gPalette) gPalette = new ToolboxController;
    return gPalette;
}

// Clearing the pointer lets the next sharedInstance call build a new palette.
void ToolboxController::shutdown() {
    delete gPalette;
    gPalette = nullptr;
}

ToolboxController::ToolboxController()
    : customToolsMenuBuilder_([](QMenu* menu, ToolMenu_BuildInfo* info) { return CustomTool_BuildMenu(menu, info, nullptr); }) {}

// The row is a window without a parent, so the panel would not take it along. It is closed here
// while the buttons that popoverWillClose touches still exist.
ToolboxController::~ToolboxController() {
    closePopover();
}

// The panel and the form must both be in place before windowDidLoad runs, as it parents the
// buttons to the form's stackView.
ToolboxPanel* ToolboxController::window() {
    if (!panel_) {
        panel_ = std::make_unique<ToolboxPanel>();
        ui_ = std::make_unique<Ui::ToolboxController>();
        ui_->setupUi(panel_.get());
        windowDidLoad();
    }
    return panel_.get();
}

QWidget* ToolboxController::stackView() const { return ui_ ? ui_->stackView : nullptr; }

bool ToolboxController::isVisible() const { return panel_ && panel_->isVisible(); }

void ToolboxController::showWindow() {
    window()->show();
    UIC_InvalidateGroup(kUICGroupToolbox);
}

void ToolboxController::close() {
    if (panel_) panel_->close();
}

// Group 0 is the top level, and its items count from 1. The button of item n sits at
// toolButtons_[n - 1], which submenuDidChoose and refreshForNewActiveTool rely on, and n is also
// the group number of that item's pull-out row.
void ToolboxController::windowDidLoad() {
    const uint32_t n = Tool_GetToolboxGroupSize(0);
    for (uint32_t item = 1; item <= n; ++item) {
        uint32_t tool = 0;
        Bool selected = 0, multi = 0;
        Tool_GetToolboxEntry(0, item, &tool, &selected, &multi, nullptr);
        auto* button = new ToolButton(static_cast<FundamentalTools>(tool), toolSize_, true, ui_->stackView);
        if (selected) {
            button->setState(ToolButtonState::pressed);
            selectedButton_ = button;
        }
        toolButtons_.push_back(button);
        const bool custom = tool == kToolCustomButton;
        button->didTentativelyPress = [this](ToolButton* b) { tentativePress(b); };
        button->didEndTentativelyPress = [this](ToolButton* b) { endTentativePress(b); };
        button->didSelectFunc = [this, item, custom](ToolButton* b) { choose(b, item, custom); };
        if (multi) {
            button->didLongPress = [this, item](ToolButton* b) { return openRow(b, item); };
            button->draggedWhileHeld = [this](const QPoint& global) {
                if (popover_) popover_->trackDrag(global);
            };
        } else if (custom) {
            // The menu is handled within the long press itself, so there is no mouse-up work to
            // hand back and the callback is empty.
            button->didLongPress = [this](ToolButton* b) -> ToolButton::MouseUpCallback {
                showCustomToolsMenu(b);
                return nullptr;
            };
        }
        ui_->stackView->layout()->addWidget(button);
    }
}

// Changes only how the buttons look. selectedButton_ keeps the real selection, so
// endTentativePress can light it again if the pointer leaves.
void ToolboxController::tentativePress(ToolButton* button) {
    if (selectedButton_) selectedButton_->setState(ToolButtonState::unpressed);
    button->setState(ToolButtonState::pressed);
}

void ToolboxController::endTentativePress(ToolButton* button) {
    // With a row open the selection stays unlit; popoverWillClose lights it again.
    if (popover_) return;
    if (selectedButton_) selectedButton_->setState(ToolButtonState::pressed);
    button->setState(ToolButtonState::unpressed);
}

// Does nothing while popover_ is set, so a caller that wants the group's tool selected must clear
// popover_ first, as submenuDidChoose and the callback from openRow do.
void ToolboxController::choose(ToolButton* button, uint32_t item, bool custom) {
    if (popover_) return;
    // Selecting an item runs engine code. If the button is gone when that returns, neither it nor
    // the palette is touched again.
    QPointer<ToolButton> chosen = button;
    Tool_SelectToolboxItemFront(0, item);
    if (!chosen) return;
    // The old button is released before the new one is pressed, so choosing the selected button
    // again leaves it pressed.
    if (selectedButton_) selectedButton_->setState(ToolButtonState::unpressed);
    chosen->setState(ToolButtonState::pressed);
    selectedButton_ = chosen;
    if (!custom) return;
    ToolList* list = nullptr;
    int32_t index = -1;
    // A current custom tool that can be set again is simply reused; if either call fails, the user
    // gets the menu to pick one.
    if (CustomTool_GetCurrent(&list, &index) && CustomTool_SetCurrent(list, index)) return;
    showCustomToolsMenu(chosen);
}

ToolButton::MouseUpCallback ToolboxController::openRow(ToolButton* groupButton, uint32_t groupIndex) {
    groupButton->setState(ToolButtonState::unpressed);
    groupButton->handleExitAndEnter = false;
    // An earlier row must go before popover_ is overwritten, or nothing here would close it.
    closePopover();
    auto* row = new ToolSubmenuController(this, static_cast<int32_t>(groupIndex));
    // Fixes the row's height, which the placement below needs: a row 34 high beside a button 30
    // high starts at (30 - 34) / 2 = -2, so their centres line up.
    row->loadView();
    popover_ = row;
    connect(row, &ToolSubmenuController::willClose, this, [this, row] {
        // closePopover and submenuDidChoose clear popover_ before closing the row, so null counts
        // as this row's own closing. If another row is open by then, the late signal is ignored.
        if (popover_ == row || !popover_) popoverWillClose();
    });
    // To the right of the group button.
    row->move(groupButton->mapToGlobal(QPoint(groupButton->width(), (groupButton->height() - row->height()) / 2)));
    row->show();
    popoverDidShow();
    rowWatcher_ = std::make_unique<RowWatcher>([this] { closePopover(); },
                                               [this, row](QWidget* w) { return w == row || w == panel_.get(); });
    qApp->installEventFilter(rowWatcher_.get());

    QPointer<ToolButton> group = groupButton;
    QPointer<ToolSubmenuController> shown = row;
    // Runs when the long press is released; the row or the button may be gone by then, hence the
    // QPointers. A release with a row button pressed chooses that button, and one over the group
    // button leaves the row open for a later click. Any other release closes the row and selects
    // the group's own tool.
    return [this, group, shown](QMouseEvent* event) {
        if (shown) {
            for (ToolButton* b : shown->buttons())
                if (b->state() != ToolButtonState::unpressed) {
                    if (b->didSelectFunc) b->didSelectFunc(b);
                    return;
                }
        }
        if (group && group->rect().contains(event->position().toPoint())) return;
        // Must come before didSelectFunc, because choose returns at once while popover_ is set.
        closePopover();
        if (group && group->didSelectFunc) group->didSelectFunc(group);
    };
}

// popover_ is cleared before close(), so a nested call made while the row closes finds nothing
// left to close.
void ToolboxController::closePopover() {
    rowWatcher_.reset();
    if (QPointer<ToolSubmenuController> row = popover_) {
        popover_ = nullptr;
        row->close();
    }
}

void ToolboxController::popoverDidShow() {
    if (selectedButton_) selectedButton_->setState(ToolButtonState::unpressed);
}

void ToolboxController::popoverWillClose() {
    if (selectedButton_) selectedButton_->setState(ToolButtonState::pressed);
    popover_ = nullptr;
}

// groupIndex counts from 1: group 3 is toolButtons_[2], and 0 or a number past the last button is
// ignored. The engine already has the new member selected, so the entry read here gives the tool
// the group button is to show.
void ToolboxController::submenuDidChoose(int32_t groupIndex) {
    if (groupIndex < 1 || static_cast<size_t>(groupIndex) > toolButtons_.size()) return;
    uint32_t tool = 0;
    Bool selected = 0, multi = 0;
    Tool_GetToolboxEntry(0, static_cast<uint32_t>(groupIndex), &tool, &selected, &multi, nullptr);
    ToolButton* button = toolButtons_[static_cast<size_t>(groupIndex - 1)];
    button->setTool(static_cast<FundamentalTools>(tool));
    QPointer<ToolSubmenuController> remembered = popover_;
    // Cleared first so that choose, reached through didSelectFunc, does not turn back. The row
    // closes last, when selectedButton_ is already the new button, and popoverWillClose lights
    // that one.
    popover_ = nullptr;
    rowWatcher_.reset();
    if (button->didSelectFunc) button->didSelectFunc(button);
    if (remembered) remembered->close();
}

// Takes tools and pressed states afresh from the engine. Before the window is built there are no
// buttons, and the loop does nothing.
void ToolboxController::refreshForNewActiveTool() {
    closePopover();
    for (size_t i = 0; i < toolButtons_.size(); ++i) {
        uint32_t tool = 0;
        Bool selected = 0, multi = 0;
        Tool_GetToolboxEntry(0, static_cast<uint32_t>(i + 1), &tool, &selected, &multi, nullptr);
        ToolButton* button = toolButtons_[i];
        if (tool != button->tool()) button->setTool(static_cast<FundamentalTools>(tool));
        button->setState(selected ? ToolButtonState::pressed : ToolButtonState::unpressed);
    }
}

void ToolboxController::setUsesLargeToolSize(uint8_t large) {
    // Set before window(), which may build the buttons now and gives them this size. Only the
    // value 1 means large.
    toolSize_ = large == 1 ? ToolSize::large : ToolSize::small;
    ToolboxPanel* panel = window();
    // pos() is the frame's top-left corner, which stays where it is.
    const QPoint topLeft = panel->pos();
    for (ToolButton* button : toolButtons_) button->setToolSize(toolSize_);
    // The stack first, then the panel's own layout, at once rather than
    // at the next layout pass.
    ui_->stackView->layout()->invalidate();
    ui_->stackView->layout()->activate();
    panel->layout()->invalidate();
    panel->layout()->activate();
    panel->adjustSize();
    panel->move(topLeft);
}

QRect ToolboxController::getCustomToolsIconScreenPosition() const {
    if (!isVisible()) return QRect();
    for (ToolButton* button : toolButtons_)
        if (button->tool() == kToolCustomButton) return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    return QRect();
}

void ToolboxController::showCustomToolsMenu(ToolButton* button) {
    QMenu menu;
    // The modifiers are read before the menu opens and kept in menuInfo_, so
    // dispatchCustomToolCommand uses the keys held at that moment, not those held when an item is
    // chosen.
    menuInfo_.purpose = CommandKeyDown() ? 2 : 0;
    menuInfo_.reservedMapArr = nullptr;
    menuInfo_.isShiftDown = OS_ShiftKeyDown();
    menuInfo_.doActionErrorReturn = 1;
    ToolMenu_BuildInfo info{menuInfo_.purpose, nullptr};
    const Bool built = customToolsMenuBuilder_ ? customToolsMenuBuilder_(&menu, &info) : 0;
    menuInfo_.reservedMapArr = info.reservedMapArr;
    if (built == 1) {
        installMenuTargets(&menu);
        QFont font = QApplication::font("QMenuBar");
        font.setPointSizeF(kMenuFontPoints);
        menu.setFont(font);
        // geometry() is in the coordinates of the button's parent, so the point is mapped through
        // stackView and not through the button.
        const QPoint centre = button->geometry().center();
        const QPoint global = ui_->stackView->mapToGlobal(centre);
        PopupMenuRunner::run(&menu, global, menu.actions().isEmpty() ? nullptr : menu.actions().first(),
                             "custom tools");
        CustomTool_DisposeMenu(&info);
        // Cleared along with the disposed menu, so that no later dispatch hands the engine an old
        // map.
        menuInfo_.reservedMapArr = nullptr;
    }
    // Runs even when no menu was built or nothing was chosen, which brings the buttons back in
    // line with the engine after the press. It is skipped while the toolplay bit is set.
    if (!(Track_GetModalState() & kModalToolplay)) {
        Tool_ResyncToolbox();
        refreshForNewActiveTool();
    }
}

void ToolboxController::installMenuTargets(QMenu* menu) {
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) continue;
        if (QMenu* sub = item->menu<QMenu*>()) {
            installMenuTargets(sub);
            continue;
        }
        // Dropping earlier connections first keeps one choice from being dispatched twice if an
        // action is visited again.
        disconnect(item, &QAction::triggered, this, nullptr);
        connect(item, &QAction::triggered, this, [this, item] { dispatchCustomToolCommand(item); });
    }
}

void ToolboxController::dispatchCustomToolCommand(QAction* sender) {
    SketchCurrentGuard front(Sketch_GetFront());
    ToolMenu_BuildInfo info{menuInfo_.purpose, menuInfo_.reservedMapArr};
    menuInfo_.doActionErrorReturn = CustomTool_HandleMenuChoice(sender, &info, nullptr, menuInfo_.isShiftDown);
}

namespace {
// Set only when launch made the toolbox itself; a definition that was already installed is not
// freed at shutdown.
Toolbox gInstalledHere = nullptr;
}

// The toolbox and the current tool come before setUsesLargeToolSize, whose call to window() builds
// the buttons from the toolbox's entries.
void ToolboxController_Launch() {
    ToolboxController_InstallShellHooks();
    if (!Tool_GetToolbox()) {
        gInstalledHere = Tool_NewDefaultToolbox();
        Toolbox previous = nullptr;
        if (gInstalledHere) Tool_InstallToolbox(gInstalledHere, &previous, nullptr);
    }
    Tool_SetCurrentTool(kToolArrowTranslate);
    ToolboxController* palette = ToolboxController::sharedInstance();
    palette->setUsesLargeToolSize(0);
    palette->showWindow();
    MainMenu::shared()->attachShortcutsTo(palette->window());
}

// The palette goes first, then the toolbox is uninstalled, and only then freed, so the engine is
// not left holding freed memory.
void ToolboxController_Shutdown() {
    ToolboxController::shutdown();
    if (gInstalledHere) {
        Toolbox previous = nullptr;
        Tool_InstallToolbox(nullptr, &previous, nullptr);
        Mem_Free(gInstalledHere);
        gInstalledHere = nullptr;
    }
}

// Each hook looks the palette up when called and keeps no pointer, so the hooks still work after
// shutdown(), where a call creates a new palette.
void ToolboxController_InstallShellHooks() {
    OSShellHooks& h = OS_ShellHooks();
    h.refreshToolbox = [] { ToolboxController::sharedInstance()->refreshForNewActiveTool(); };
    h.toolboxIsVisible = [] { return ToolboxController::sharedInstance()->isVisible(); };
    h.showToolbox = [](bool show) {
        if (show)
            ToolboxController::sharedInstance()->showWindow();
        else
            ToolboxController::sharedInstance()->close();
    };
    // The application preferences keep no large-buttons byte yet: small.
    h.setToolboxLargeSize = [] { ToolboxController::sharedInstance()->setUsesLargeToolSize(0); };
}
