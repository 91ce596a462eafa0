// The hook table through which the engine and the platform reach the
// application shell.
//
// Everything a dialog, a window or a palette of the shell provides goes
// through one of these hooks.  Each starts with a safe default, so the
// engine and platform libraries link and run without the shell; the
// application fills the table at launch.
#pragma once

#include "engine/core/types.h"

struct ColorPalette;
struct DialogDataRecord;

struct OSGeneralMessage {
    const UniChar* title;
    const UniChar* message;
    uint32_t helpState;        // 0: no Help button, else an entry of string list 23
    int buttonSet;             // 1, 2, 3 or 12
    const UniChar* buttons[2]; // button titles, primary first; the second may be null
};

struct OSShellHooks {
    // Runs the general message alert modally; answers whether the primary
    // button ended it.  Default: writes the alert to standard error and
    // answers false.
    bool (*runGeneralMessage)(const OSGeneralMessage& alert);

    // Whether no open document bears the name.  Default: true.
    bool (*isDocumentNameUnused)(const UniChar* name);

    // Rebuilds the colour menus from the palette just installed (NULL: none
    // is current).  The palette stays valid until the next one is installed.
    // Default: does nothing.
    void (*rebuildColorMenus)(const ColorPalette* palette);

    // Runs the controller of an engine dialog kind modally over its data,
    // calling change after each edit; answers whether it ended with OK.
    // Default: answers Cancel without showing anything.
    bool (*runDialog)(uint32_t kind, DialogDataRecord* data, Bool (*change)(DialogDataRecord* data),
                      uint32_t helpContext, Bool backClick);
};

// The process-wide table; never null.
OSShellHooks& OS_ShellHooks();

// Puts every hook back to its default.
void OS_ResetShellHooks();
