// The tool palette: one button per top-level entry of the engine's toolbox
// definition, pull-out rows for the groups, and the custom tools menu.  The
// palette holds no tool state: it asks the toolbox model for the entries,
// tells it which item the user chose, and redraws when the engine says the
// active tool changed.  One palette per process.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

#include "Corvantis/palettes/ToolButton.h"
#include "Corvantis/palettes/ToolSubmenuController.h"

struct ToolMenu_BuildInfo;
class QMenu;
class ToolboxPanel;
class QWidget;

namespace Ui {
class ToolboxController;
}

class ToolboxController : public QObject {
    Q_OBJECT
public:
    static ToolboxController* sharedInstance();
    ~ToolboxController() override;

    // The palette's window, built on first use.
    ToolboxPanel* window();
    bool isVisible() const;
    void showWindow();
    void close();

    ToolSize toolSize() const { return toolSize_; }
    void setUsesLargeToolSize(uint8_t large);
    void refreshForNewActiveTool();
    QRect getCustomToolsIconScreenPosition() const;
    void submenuDidChoose(int32_t groupIndex);

    const std::vector<ToolButton*>& toolButtons() const { return toolButtons_; }
    ToolButton* selectedButton() const { return selectedButton_; }
    ToolSubmenuController* popover() const { return popover_; }
    QWidget* stackView() const;

    // The custom tools menu (step H): built by the engine; a test may build
    // it instead.
    using CustomToolsMenuBuilder = std::function<Bool(QMenu* menu, ToolMenu_BuildInfo* info)>;
    void setCustomToolsMenuBuilder(CustomToolsMenuBuilder builder) { customToolsMenuBuilder_ = std::move(builder); }
    void showCustomToolsMenu(ToolButton* button);
    void dispatchCustomToolCommand(QAction* sender);
    // What the menu was built with (ToolMenu_BuildInfo's two members),
    // while it is shown.
    struct CustomToolsMenuTemporaryDisplayInfo {
        uint32_t purpose = 2;
        void* reservedMapArr = nullptr;
        uint8_t isShiftDown = 1;
        uint8_t doActionErrorReturn = 1;
    };
    const CustomToolsMenuTemporaryDisplayInfo& customToolsMenuTemporaryDisplayInfo() const { return menuInfo_; }

    // Puts the palette back to its state at creation (tests): no window.
    static void shutdown();

private:
    ToolboxController();
    void windowDidLoad();
    void tentativePress(ToolButton* button);
    void endTentativePress(ToolButton* button);
    void choose(ToolButton* button, uint32_t item, bool custom);
    ToolButton::MouseUpCallback openRow(ToolButton* groupButton, uint32_t groupIndex);
    void closePopover();
    void popoverDidShow();
    void popoverWillClose();
    void installMenuTargets(QMenu* menu);

    ToolSize toolSize_ = ToolSize::small;
    std::vector<ToolButton*> toolButtons_;
    QPointer<ToolButton> selectedButton_;
    std::unique_ptr<ToolboxPanel> panel_;
    std::unique_ptr<Ui::ToolboxController> ui_;
    QPointer<ToolSubmenuController> popover_;
    CustomToolsMenuTemporaryDisplayInfo menuInfo_;
    CustomToolsMenuBuilder customToolsMenuBuilder_;
    std::unique_ptr<QObject> rowWatcher_;
};

// Points the platform's toolbox hooks at the palette.
void ToolboxController_InstallShellHooks();

// At launch: the hooks, the built-in toolbox definition when none is
// installed, the first tool, and the palette shown.  At quit: the palette
// and the definition it installed go.
void ToolboxController_Launch();
void ToolboxController_Shutdown();
