// The application's entry point.
#include <cstdio>

#include "Corvantis/app/AppDelegate.h"
#include "Corvantis/app/TNQApplication.h"

int main(int argc, char** argv) {
    // Without a display Qt would list its platform plugins and abort.
    if (!TNQApplication::displayAvailable()) {
        std::fprintf(stderr, "%s\n", TNQApplication::noDisplayMessage().toLocal8Bit().constData());
        return 1;
    }
    TNQApplication app(argc, argv);
    int status = 1;
    {
        AppDelegate delegate;
        if (delegate.applicationWillFinishLaunching(app.arguments())) {
            delegate.applicationDidFinishLaunching(app.arguments().mid(1));
            status = app.exec();
        }
        // The delegate shuts the engine down here, before the application
        // object goes.
    }
    return status;
}
