// The application's entry point.
#include <QApplication>

#include "Corvantis/AppDelegate.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppDelegate delegate;
    if (!delegate.applicationWillFinishLaunching(app.arguments())) return 1;
    int status = app.exec();
    delegate.applicationWillTerminate();
    return status;
}
