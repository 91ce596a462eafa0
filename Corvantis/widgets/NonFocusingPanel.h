// A floating panel that never takes the keyboard focus.
#pragma once

#include <QWidget>

class NonFocusingPanel : public QWidget {
    Q_OBJECT

public:
    explicit NonFocusingPanel(QWidget* parent = nullptr)
        : QWidget(parent, Qt::Tool | Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }

    bool canBecomeKeyWindow() const { return false; }
};
