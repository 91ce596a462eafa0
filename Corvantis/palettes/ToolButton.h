// One button of the tool palette: two images stacked, the background (with
// or without the pull-out arrow) and the tool's icon, named after the size,
// the state and the tool.  The button holds no tool state; its owner tells
// it what to show and gets its presses through the callbacks.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "engine/interact/tool.h"

class QLabel;
class QMouseEvent;
class QTimer;

enum class ToolButtonState { pressed = 0, unpressed = 1 };
enum class ToolSize { small = 0, large = 1 };

class ToolButton : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(ToolButton* button)>;
    using MouseUpCallback = std::function<void(QMouseEvent* event)>;
    using LongPressCallback = std::function<MouseUpCallback(ToolButton* button)>;

    ToolButton(FundamentalTools tool, ToolSize size, bool showPulloutArrow, QWidget* parent = nullptr);

    FundamentalTools tool() const { return tool_; }
    void setTool(FundamentalTools tool);
    ToolButtonState state() const { return state_; }
    void setState(ToolButtonState state);
    ToolSize toolSize() const { return size_; }
    void setToolSize(ToolSize size);

    Callback didSelectFunc;
    Callback didTentativelyPress;
    Callback didEndTentativelyPress;
    LongPressCallback didLongPress;
    MouseUpCallback didMouseupAfterLongPress;
    bool handleExitAndEnter = false;
    // Told where the pointer is (global) while the button is held: a pull-out
    // row beside it tracks the drag.
    std::function<void(const QPoint& global)> draggedWhileHeld;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The resource names of the icon and of the background.
    static QString toolImageName(ToolSize size, ToolButtonState state, FundamentalTools tool);
    static QString pulloutArrowImage(ToolSize size, ToolButtonState state, bool showPulloutArrow,
                                     FundamentalTools tool);
    QString iconName() const { return toolImageName(size_, state_, tool_); }
    QString backgroundName() const { return pulloutArrowImage(size_, state_, showPulloutArrow_, tool_); }

    // The pointer moved while the button was held: an exit or an entry
    // runs the tentative-press callbacks (the button keeps the mouse).
    void pointerMovedWhileHeld(const QPoint& local);

    // How long a press lasts before it counts as a long press.
    static constexpr int kLongPressMs = 250;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void deriveImages();
    void exited();
    void entered();

    FundamentalTools tool_;
    ToolButtonState state_ = ToolButtonState::unpressed;
    ToolSize size_;
    bool showPulloutArrow_;
    bool inside_ = false;
    QLabel* backgroundImageView_;
    QLabel* imageView_;
    QPointer<QTimer> submenuTimer_;
};
