// The hook table through which the engine and the platform reach the
// application shell.
//
// Everything a dialog, a window or a palette of the shell provides goes
// through one of these hooks.  Each starts with a safe default, so the
// engine and platform libraries link and run without the shell; the
// application fills the table at launch.
#pragma once

#include <string>

#include "engine/base/types.h"

struct ColorPalette;
struct DialogDataRecord;
struct BookRecord;
struct MFS_Style;

// The interface file's menus that the menu bar is built into (platform
// menus and items; any may be null).
struct OSInterfaceMenus {
    void* mainMenu;               // the menus of every menu bar, as the items of one menu
    void* fileMenu;               // its own File menu, holding the item tagged 999
    void* preferencesPlaceholder; // the Preferences item the command item replaces
    void* textStyleSubmenuItem;   // the item carrying the Text Style submenu
};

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

    // Opens a URL (UTF-8, percent-encoded) with the desktop: the web
    // browser, the mail program or the help viewer.  Only web, mail and
    // help addresses are handed to it (platform/file.h decides).  Answers
    // whether the desktop took it.  Default: opens nothing, answers false.
    bool (*openUrlOnDesktop)(const char* url);

    // Asks the document controller to open the document at the URL (UTF-8,
    // percent-encoded) and, once it has opened, to give it the window
    // title and mark it as a draft.  Answers whether the request was taken;
    // the opening completes later.  Default: takes nothing, answers false.
    bool (*openDocumentAtUrl)(const char* url, const UniChar* windowTitle);

    // The folder (a UTF-8 path) of the file of the current book's document;
    // empty when there is no current book or its document was never saved.
    // Default: empty.
    std::string (*currentDocumentFolder)();

    // Runs the controller of an engine dialog kind modally over its data,
    // calling change after each edit; answers whether it ended with OK.
    // Default: answers Cancel without showing anything.
    bool (*runDialog)(uint32_t kind, DialogDataRecord* data, Bool (*change)(DialogDataRecord* data),
                      uint32_t helpContext, Bool backClick);

    // ---- Commands and the shell's windows (defaults do nothing, or answer
    // false: nothing shown, nothing chosen) ----

    // Rewrites a command's menu item (its platform reference): with
    // titleChanged the title (string list 1 entry titleId shown by the
    // title format) and the check mark, else only the enabled state.
    void (*updateCommandItem)(uint64_t item, uint32_t titleId, uint32_t format, uint32_t previousFormat,
                              bool enabled, bool titleChanged);
    // Checks the colour's item of every colour menu (none for null) and
    // enables or disables the colour items.
    void (*updateColorMenus)(bool enable, const RGBColorStruct* color);
    void (*beep)();
    void (*requestQuit)();
    bool (*toolboxIsVisible)();
    void (*showToolbox)(bool show);
    bool (*textStylePaletteIsVisible)();
    void (*showTextStylePalette)(bool show);
    bool (*motionControllerIsVisible)();
    // Whether the document of the book has a file on disk.
    bool (*bookHasFile)(const BookRecord* book);
    // The modal colour panel: true and the colour when confirmed; each
    // change while it is open goes to live (when given) with refcon.  Null
    // by default (the responder, or nothing, answers).
    bool (*pickColor)(RGBColorStruct* color, void (*live)(const RGBColorStruct* color, void* refcon),
                      void* refcon);

    // Asks a sketch view (a draw record's view) to redraw a rectangle of
    // the sketch: x = left, y = top, width, height.  Default: nothing.
    void (*invalidateCanvasRect)(void* view, const INT_Rect* rect);

    // ---- The interaction services of the sketch view, the book window and
    // the tool palette (defaults do nothing) ----

    // Sets the mouse cursor of the sketch view (cursor id 0..36).
    void (*setCursor)(int32_t cursorId);
    // Pops up the sketch or object context menu at the point of the front
    // sketch view.
    void (*showContextMenu)(INT_Point point, Bool sketchMenu, Bool objectMenu);
    // Scrolls the front book window's canvas so that the point is its origin.
    void (*scrollCanvasTo)(INT_Point origin);
    // The book window's status line: its text (it then asks
    // OS_GetStatusMessage) or its colour.
    void (*updateStatusMessage)(BookRecord* book);
    void (*updateStatusMessageColor)(BookRecord* book);
    // The tool palette re-reads every button; applies the large-tools
    // preference.
    void (*refreshToolbox)();
    void (*setToolboxLargeSize)();

    // ---- The application's own panels (defaults: nothing chosen) ----

    // The folder chooser: the four texts (null for none), the check box's
    // state and the initial folder (a UTF-8 URL, may be empty); true with
    // the chosen folder's URL (UTF-8) and the check box's state.
    bool (*chooseDirectory)(const UniChar* title, const UniChar* message, const UniChar* okTitle,
                            const UniChar* checkboxTitle, bool checkbox, const std::string& initialUrl,
                            std::string* urlOut, bool* checkboxOut);

    // ---- The book windows, their sketch views and the script window
    // (platform/bridges.h; null: do nothing, answer false, zero or null) ----

    // The sketch view of the book's window enters (start) or leaves
    // in-place text input; the book window makes its caret view ready.
    void (*setSketchTextInput)(BookRecord* book, bool start);
    void (*prepareBookCaret)(BookRecord* book);
    // The text style palette hears that an edit session starts or ends.
    void (*textEditSessionChanged)(bool starting);
    // The sketch view that a draw record's view (its container) draws in.
    void* (*primalViewOfCanvas)(void* canvas);
    // The book window's canvas sizes its document to the page's extent.
    void (*updateScrollView)(BookRecord* book);
    // Calls visit for every open document that has a book, in the document
    // controller's order, until it answers false.
    void (*forEachOpenBook)(bool (*visit)(BookRecord* book, void* refcon), void* refcon);
    // Up to max rectangles, in sketch coordinates, where the application's
    // windows above the book's window cover its sketch view; the count.
    int32_t (*coveringWindowRects)(BookRecord* book, INT_Rect* rects, int32_t max);
    // The book window after its pages (or their names) changed.
    void (*bookPagesChanged)(BookRecord* book);
    // The display name of the book's document: at most capacity - 1 units,
    // terminated.
    void (*bookDisplayName)(BookRecord* book, UniChar* buffer, size_t capacity);

    // The construction script window.
    bool (*scriptViewIsVisible)();
    void (*scriptViewActivate)(int32_t statementCount, const UniChar* comment);
    // The window's comment (empty: none).
    std::u16string (*scriptViewComment)();
    void (*scriptViewSetTitle)(const UniChar* title);
    void (*scriptViewStatementsChanged)(int32_t statementCount, int32_t rowToShow);
    void (*scriptViewStatusChanged)();
    void (*scriptViewShow)(bool show);

    // ---- The menus (null: the shell offers none; callers check) ----

    OSInterfaceMenus (*interfaceMenus)();
    // A new command item for the command (a platform menu item the caller
    // owns) with its key equivalent, registered in the command table; null
    // when no entry could be registered.
    void* (*newCommandItem)(uint32_t command);
    // The item shown instead of the command item while Shift is held,
    // registered for the same command; null when it cannot be registered.
    void* (*newShiftedAlternate)(void* item);
    // The colour menus: the menu whose swatches start at its current end;
    // colour index (from 0) of the palette; a new popup of swatches.
    void (*registerColorMenu)(void* menu);
    bool (*colorTableColor)(int32_t index, RGBColorStruct* out);
    void* (*newColorPopupMenu)(bool includeOther, const RGBColorStruct* checked);
    // The custom transformations' items live in the menu; all enabled or not.
    void (*registerCustomTransformMenu)(void* menu);
    void (*enableCustomTransformItems)(bool enable);
    // The Arc Interior item's submenu of sector and segment.
    void (*addArcInteriorSubmenu)(void* item);
    void (*removeArcInteriorSubmenu)(void* item);
    void (*updateArcInteriorText)(bool plural);
    // The Text Style submenu's check marks, and the text style palette,
    // show the style (null: none is current).
    void (*checkTextStyleItems)(const MFS_Style* style);
    void (*showStyleInTextPalette)(const MFS_Style* style);
    // Popups at a point of the current book's sketch view.
    void* (*newPopupMenu)();
    void* (*trackPopupMenu)(void* menu, INT_Point point, void* checkedItem);
    void (*disposePopupMenu)(void* menu);
    int32_t (*trackTextVariantsMenu)(INT_Point point, int32_t count, int32_t checked, GObjRef obj);

    // The book's window learns that its page switched from one index to
    // another (-1: none), redraws and posts the page-flip notice.
    // Default: does nothing.
    void (*bookDidSwitchPage)(BookRecord* book, int32_t oldIndex, int32_t newIndex);
};

// The process-wide table; never null.
OSShellHooks& OS_ShellHooks();

// Puts every hook back to its default.
void OS_ResetShellHooks();
