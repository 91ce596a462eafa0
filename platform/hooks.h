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

    // Asks a sketch view (a draw record's view) to redraw a rectangle of
    // the sketch: x = left, y = top, width, height.  Default: nothing.
    void (*invalidateCanvasRect)(void* view, const INT_Rect* rect);
};

// The process-wide table; never null.
OSShellHooks& OS_ShellHooks();

// Puts every hook back to its default.
void OS_ResetShellHooks();
