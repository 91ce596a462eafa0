// A button that acts as soon as it is pressed, so that a menu can open on
// the press: its own click tracking does not run (no highlight, no clicked
// signal).  Without a delegate a press does nothing.
#pragma once

#include <QPushButton>

class PushActionButton;

class PushActionButtonActionProviderProtocol {
public:
    virtual ~PushActionButtonActionProviderProtocol() = default;
    virtual void pushActionButtonPressed(PushActionButton* button) = 0;
};

class PushActionButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

    PushActionButtonActionProviderProtocol* actionDelegate() const { return actionDelegate_; }
    void setActionDelegate(PushActionButtonActionProviderProtocol* delegate) { actionDelegate_ = delegate; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    PushActionButtonActionProviderProtocol* actionDelegate_ = nullptr;
};
