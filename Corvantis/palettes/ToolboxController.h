// The tool palette, in its least form until its buttons are in: the shared
// floating window that the launch shows and the quit closes.
#pragma once

#include <QWidget>

class ToolboxController : public QWidget {
    Q_OBJECT

public:
    static ToolboxController* sharedInstance();
    // Closes the shared palette and lets it go (at quit).
    static void shutdown();

    void setUsesLargeToolSize(bool large);
    bool usesLargeToolSize() const { return large_; }
    void showWindow();
    void refreshForNewActiveTool() {}

    // Fills the palette's hooks of the platform.
    static void installShellHooks();

private:
    ToolboxController();
    bool large_ = false;
};
