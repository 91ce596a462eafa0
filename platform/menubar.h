// The menu bar from the menu resource, the command items' titles, and the
// engine's entry points of the colour menus, the popups and the menus it
// builds itself.
//
// The menus are the platform's menus (QMenu and QAction; declared here as
// untyped pointers so that the engine need not see them).  The menu bar is
// built once into the application's main menu, a menu whose items are the
// menus every window's menu bar shows: the interface file's menus with the
// resource's menus between the last two of them and the rest.  The shell's
// classes (the command items, the colour and text style menus, the popups)
// are reached through the shell hooks (platform/hooks.h).
#pragma once

#include <cstddef>

#include "engine/base/types.h"

struct ColorPalette;
struct MFS_Style;

// ---- The menu bar --------------------------------------------------------------------

// A read position in a menu resource; every read is checked against size.
// A read past the end, or submenus nested deeper than the limit, marks the
// cursor damaged and ends the build of the menu being read.
struct OSMenuCursor {
    const uint8_t* bytes;
    size_t size;
    size_t offset;
    uint32_t depth;
    Bool damaged;
};

inline constexpr uint32_t kOSMenuMaxDepth = 8;

enum : TnqErr {
    kOSMenuBuilt = 0,
    kOSMenuNoEntries = 4,  // the command entries could not be reserved, or there is no menu bar
    kOSMenuDamaged = 39,   // the resource ends inside a record
};

// Builds the resource's menus into the main menu (see menubar.cpp); a build
// after an earlier one first takes down what the earlier one added.  0, 4
// when the command entries cannot be reserved (the main menu's last two
// items then stay removed), 39 for a damaged resource (nothing changes).
TnqErr OS_Menu_BuildMainMenu(const uint8_t* resource, size_t size);

// Takes down what the last build added (quit, tests).
void OS_Menu_TakeDownMainMenu();

// Builds one menu record at the cursor into the menu, with its submenus.
void OS_Menu_BuildMenuFromResource(OSMenuCursor* cursor, void* menu);

// The command entries the resource's items register: one per command item,
// two for Undo, Redo and Preferences…; false for a damaged resource.
Bool OS_Menu_CountRegistrations(const uint8_t* resource, size_t size, uint32_t* count);

// The commands whose items only the context menu shows.
uint32_t OS_Menu_ExtraCommandCount();
uint32_t OS_Menu_ExtraCommand(uint32_t index);  // kUICNoCommand past the table

// Whether the menu's title is "File" (string list 2 entry 0).
Bool OS_Menu_IsFileMenu(void* menu);

// Command items the menu code may update: the shell's command items enter
// themselves as they are made and leave as they go.  OS_Menu_UpdateCommandItem
// (platform/os.h) rewrites only items entered here.
void OS_Menu_EnterCommandItem(void* item);
void OS_Menu_LeaveCommandItem(void* item);
// Whether the item is a live command item; its command-state entry (the
// item's property of this name), -1 for anything else.
inline constexpr const char* kOSMenuEntryProperty = "uicEntry";
Bool OS_Menu_IsCommandItem(void* item);
int32_t OS_Menu_CommandItemEntry(void* item);

// The title of a command item: string list 1 entry titleId with its
// placeholders filled as the title format asks (from the selection summary,
// the selection and the undo history of the current sketch); at most
// capacity - 1 units, terminated.  Answers the length.
size_t OS_Menu_FormatCommandTitle(uint32_t titleId, uint32_t format, UniChar* out, size_t capacity);

// ---- Colour menus ----------------------------------------------------------------------

// The palette just installed (or none) fills the colour menus.
void OS_Menu_RegisterNewColors(const ColorPalette* palette);
// The menu is the colour menu; its swatches start at its current end.
void OS_Menu_RegisterColorMenu(void* menu);
// Colour index (from 0) of the current palette; false past its end.
Bool OS_Menu_GetColorTableColor(int32_t index, RGBColorStruct* out);
// A new popup menu of the palette's swatches, "Other…" after them when
// asked for, the given colour checked; the caller owns it.
void* OS_Menu_NewColorPopupMenu(Bool includeOther, const RGBColorStruct* checked);

// ---- Popups at a point of the sketch -----------------------------------------------------

// A new popup menu; menu and handle are the same object.  False when the
// shell has none to give.
Bool OS_Menu_NewPopupMenu(void** menuOut, void** handleOut);
// Pops the menu up at the point of the current book's sketch view with the
// checked item there; *chosenOut the chosen item or null; true when one was
// chosen.
Bool OS_Menu_TrackPopupMenu(void* menu, void* handle, INT_Point point, int32_t checkedIndex, void* checkedItem,
                            void** chosenOut);
void OS_Menu_DisposePopupMenu(void* menu, void* handle);
// The text variants of the object (count of them, checked from 1, 0 for
// none) at the point; the chosen variant from 1, 0 for none.
int32_t OS_Menu_TrackTextVariantsMenu(INT_Point point, int32_t count, int32_t checked, GObjRef obj);

// ---- Menus the engine builds -------------------------------------------------------------

enum : uint32_t {
    kOSMenuItemSeparator = 0,
    kOSMenuItemHeader = 1,
    kOSMenuItemDisabled = 2,
    kOSMenuItemEnabled = 3,
};

// Appends an item of the kind to the menu (0 a separator; 1 and 2 disabled
// items; 3 an enabled item, stored in *itemOut).  True unless the menu is
// missing.
Bool OS_Menu_AddItem(void* menu, uint32_t kind, const UniChar* title, Bool checked, int32_t unused,
                     void* unusedRef, void** itemOut);
// Appends an item carrying a new submenu of the title; the submenu goes to
// *submenuOut.
Bool OS_Menu_AddSubmenu(void* menu, void** submenuOut, void* unusedRef, const UniChar* title, Bool checked);
