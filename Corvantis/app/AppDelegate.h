// The application delegate: starts the engine before the first window and
// shuts it down at quit.
#pragma once

#include <QStringList>

#include "engine/base/types.h"

class AppDelegate {
public:
    AppDelegate();
    ~AppDelegate();

    // The launch sequence; false when the engine cannot start (the caller
    // then exits with status 1).
    bool applicationWillFinishLaunching(const QStringList& arguments);

    // The shutdown sequence.
    void applicationWillTerminate();

private:
    bool engineStarted_ = false;
};

// The locale's decimal separator by the launch rule: format 1.1; when the
// text begins with "1" its second character is the separator, else '.'.
char AppDelegate_DecimalSeparatorFrom(const QString& formattedOnePointOne);

// Points the platform's shell hooks at the application's dialogs.
void AppDelegate_InstallShellHooks();

// Process functions of the engine lifecycle.
Bool OS_StartEngine();
void OS_ShutdownEngine();
void OS_ExitProcess();
Bool Mem_CheckReserve();
