// The application's entry point.
#include <cstdio>

#include <QApplication>

#include "Corvantis/app/AppDelegate.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppDelegate delegate;
    if (!delegate.applicationWillFinishLaunching(app.arguments())) return 1;
    // Book windows come with the document layer; until then the application
    // starts its engine, reports that it is ready and shuts down again.
    std::printf("Corvantis: the engine started; document windows are not available yet.\n");
    delegate.applicationWillTerminate();
    return 0;
}
