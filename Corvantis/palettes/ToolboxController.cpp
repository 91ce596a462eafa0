#include "Corvantis/palettes/ToolboxController.h"

#include <QMenuBar>
#include <QVBoxLayout>

#include "Corvantis/documents/TNQDocumentController.h"
#include "platform/hooks.h"

namespace {

ToolboxController* gShared = nullptr;

// The palette's size for small and large tool buttons.
constexpr int kSmallWidth = 56, kLargeWidth = 76;
constexpr int kHeight = 420;

}  // namespace

ToolboxController* ToolboxController::sharedInstance() {
    if (!gShared) gShared = new ToolboxController;
    return gShared;
}

void ToolboxController::shutdown() {
    // The quit may run from the palette's own menu: the window goes once
    // that menu has returned.
    if (gShared) {
        gShared->hide();
        gShared->deleteLater();
    }
    gShared = nullptr;
}

ToolboxController::ToolboxController() : QWidget(nullptr, Qt::Tool) {
    setObjectName(QStringLiteral("ToolboxController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With no document window open, the palette carries the menus.
    auto* bar = new QMenuBar(this);
    if (TNQDocumentController* controller = TNQDocumentController::sharedDocumentController())
        controller->addStandInMenus(bar);
    layout->setMenuBar(bar);
    layout->addStretch();
    setUsesLargeToolSize(false);
}

void ToolboxController::setUsesLargeToolSize(bool large) {
    large_ = large;
    setFixedSize(large ? kLargeWidth : kSmallWidth, kHeight);
}

void ToolboxController::showWindow() {
    show();
    raise();
}

void ToolboxController::installShellHooks() {
    OS_ShellHooks().toolboxIsVisible = [] { return gShared && gShared->isVisible(); };
    OS_ShellHooks().showToolbox = [](bool show) {
        if (show) sharedInstance()->showWindow();
        else if (gShared) gShared->hide();
    };
    OS_ShellHooks().refreshToolbox = [] {
        if (gShared) gShared->refreshForNewActiveTool();
    };
}
