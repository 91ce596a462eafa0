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
struct BookRecord;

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

    // The interaction services of the sketch view, the book window and the
    // tool palette.  A null hook does nothing (a query answers false).
    // Sets the mouse cursor of the sketch view (cursor id 0..36).
    void (*setCursor)(int32_t cursorId);
    // Pops up the sketch or object context menu at the point of the front
    // sketch view.
    void (*showContextMenu)(INT_Point point, Bool sketchMenu, Bool objectMenu);
    // Scrolls the front book window's canvas so that the point is its origin.
    void (*scrollCanvasTo)(INT_Point origin);
    // The book window's updateStatusMsg and updateStatusMsgColor.
    void (*updateStatusMessage)(BookRecord* book);
    void (*updateStatusMessageColor)(BookRecord* book);
    // The tool palette: refreshForNewActiveTool, isVisible, close or
    // showWindow:, setUsesLargeToolSize:.
    void (*refreshToolbox)();
    bool (*toolboxIsVisible)();
    void (*showOrHideToolbox)(bool close);
    void (*setToolboxLargeSize)();
    // The system beep.
    void (*beep)();
    // Runs a dialog of a kind (0..22) modally over its data with a help
    // context; answers true for OK.
    bool (*runDialog)(uint32_t kind, void* data, uint32_t helpContext);
};

// The process-wide table; never null.
OSShellHooks& OS_ShellHooks();

// Puts every hook back to its default.
void OS_ResetShellHooks();
