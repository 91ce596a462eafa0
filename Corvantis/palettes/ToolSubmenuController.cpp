/*
 * Builds one pull-out row, a frameless window with a button for each member of a toolbox group.
 * The owner calls loadView once, before it places and shows the row, because the row gets its size
 * there. A drag begun on the group button reaches the row's buttons through trackDrag. Closing the
 * row emits willClose while its buttons still exist, and Qt deletes the window afterwards.
 */
#include "Corvantis/palettes/ToolSubmenuController.h"

#include <QCloseEvent>
#include <QHBoxLayout>

#include <algorithm>

#include "Corvantis/palettes/ToolboxController.h"
#include "engine/interact/tool.h"

ToolSubmenuController::ToolSubmenuController(ToolboxController* palette, int32_t groupIndex)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      palette_(palette), groupIndex_(groupIndex) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
}

ToolSubmenuController::~ToolSubmenuController() = default;

void ToolSubmenuController::loadView() {
    auto* stack = new QHBoxLayout(this);
    stack->setSpacing(kSpacing);
    stack->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    stack->setAlignment(Qt::AlignVCenter);
    const uint32_t members = Tool_GetToolboxGroupSize(static_cast<uint32_t>(groupIndex_));
    int width = 0, height = 0;
    for (uint32_t member = 1; member <= members; ++member) {
        uint32_t tool = 0;
        Bool selected = 0, multi = 0;
        Tool_GetToolboxEntry(static_cast<uint32_t>(groupIndex_), member, &tool, &selected, &multi, nullptr);
        auto* button = new ToolButton(static_cast<FundamentalTools>(tool), palette_->toolSize(), false, this);
        button->handleExitAndEnter = true;
        button->didTentativelyPress = [](ToolButton* b) { b->setState(ToolButtonState::pressed); };
        button->didEndTentativelyPress = [](ToolButton* b) { b->setState(ToolButtonState::unpressed); };
        const uint32_t group = static_cast<uint32_t>(groupIndex_);
        ToolboxController* palette = palette_;
        // The engine selects the member before the palette is told, since submenuDidChoose reads
        // the group's entry back from the engine.
        button->didSelectFunc = [palette, group, member](ToolButton*) {
            Tool_SelectToolboxItemFront(group, member);
            palette->submenuDidChoose(static_cast<int32_t>(group));
        };
        stack->addWidget(button);
        buttons_.push_back(button);
        width += button->sizeHint().width() + kSpacing;
        height = std::max(height, button->sizeHint().height());
    }
    // Each button has already added one gap, so one more completes the width: three buttons 30
    // wide give 96 + 2 = 98, which is 90 of buttons, 4 of gaps and 4 of margins.
    contentSize_ = QSize(width + kSpacing, height + 2 * kSpacing);
    setFixedSize(contentSize_);
}

void ToolSubmenuController::trackDrag(const QPoint& global) {
    for (ToolButton* button : buttons_) button->pointerMovedWhileHeld(button->mapFromGlobal(global));
}

void ToolSubmenuController::closeEvent(QCloseEvent* event) {
    emit willClose();
    QWidget::closeEvent(event);
}
