// The one target of every command item: makes the front sketch current and
// asks the engine to refresh and run the item's command.
#pragma once

#include <QObject>

class UICommandDispatch : public QObject {
    Q_OBJECT
public:
    static UICommandDispatch* shared();

    // The action of every command item; a sender that is not a command item
    // does nothing.
    void dispatchCommand(QObject* sender);

private:
    UICommandDispatch() = default;
};
