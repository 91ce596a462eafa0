// The application object.  The last window closing does not quit it: it
// lives on with its palettes until Quit.
#pragma once

#include <QApplication>

class TNQApplication : public QApplication {
    Q_OBJECT

public:
    TNQApplication(int& argc, char** argv);

    // Shows the About window: the splash with its credits scrolling.
    void about();
    // The quit: the delegate cancels modal interactions and brings the
    // edited states in line, then the review and the shutdown run.
    void terminate();

    // Whether a window can be shown: false when no display is named (no
    // DISPLAY or WAYLAND_DISPLAY) and no platform that needs none is asked
    // for.  Answered before the application object exists.
    static bool displayAvailable();
    // The one line that says so.
    static QString noDisplayMessage();
};
