/*
 * Sets up application-wide behaviour and routes About, Quit and loss of focus to the splash
 * controller or the app delegate. The delegate is looked up at each use and may be null, in which
 * case nothing happens. The display check reads only environment variables, so it works before
 * construction.
 */
#include "Corvantis/app/TNQApplication.h"

#include <cstdlib>
#include <cstring>

#include "Corvantis/app/AppDelegate.h"
#include "Corvantis/app/SplashWindowController.h"
#include "platform/strbridge.h"

namespace {

constexpr uint32_t kDocumentTexts = 16;
constexpr uint32_t kNoDisplayEntry = 28;

// A variable set to an empty string counts as unset.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

TNQApplication::TNQApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setQuitOnLastWindowClosed(false);
    setApplicationName(QStringLiteral("Corvantis"));
    connect(this, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            if (AppDelegate* delegate = AppDelegate::shared()) delegate->applicationWillResignActive();
    });
}

void TNQApplication::about() { SplashWindowController::sharedInstance()->startWith(true); }

void TNQApplication::terminate() {
    if (AppDelegate* delegate = AppDelegate::shared()) delegate->terminate();
}

bool TNQApplication::displayAvailable() {
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
    // Platforms that draw without a display (tests, benchmarks, remote
    // viewers) are the caller's explicit choice.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform) return false;
    // Only the start is compared, since a platform name may carry options: "vnc:size=800x600"
    // passes, "xcb" does not.
    for (const char* own : {"offscreen", "minimal", "vnc", "eglfs", "linuxfb"})
        if (std::strncmp(platform, own, std::strlen(own)) == 0) return true;
    return false;
}

QString TNQApplication::noDisplayMessage() { return StrRes_CopyCFString(kDocumentTexts, kNoDisplayEntry); }
