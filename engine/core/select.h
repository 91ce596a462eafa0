// The selection of the current sketch.
//
// The selection is a list threaded through the objects themselves:
//
//   Sketch.firstSelGObj -> most recent -> ... -> oldest -> null
//                          (nextSelGObj links)
//
// An object that is not selected has nextSelGObj == kNotListed, which is how
// "is selected" is tested.  Every change raises Sketch.selectionStability,
// which caches of selection-dependent state compare, adds the object's area
// to the dirty rectangle and, in the front sketch, marks the
// selection-dependent command groups for refresh.  Selecting an object also
// makes it the last hit of its drawing layer, where picking starts its next
// search of that layer.
//
// Also here: conversions between object lists and nextArg chains, the
// scratch chain through GObjectStruct.nextArg that every user overwrites.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/mfs/mfs_style.h"

// The command groups a selection change affects: 1, 5, 7, 8 and 14.
inline constexpr uint32_t kSelectionGroupsMask = 16802;

inline Bool Sel_IsSelected(GObjRef obj) { return obj->nextSelGObj != kNotListed ? 1 : 0; }

// Pushes the object at the head of the selection; nothing when selected.
void Sel_SelectObject(GObjRef obj);

// Removes a selected object; nothing for an object that is not selected.
void Sel_DeselectObject(GObjRef obj);

// Removes the object given its predecessor in the list (null: the head).
void Sel_Unlink(GObjRef obj, GObjRef predecessor);

// Empties the selection and clears every layer's last hit.
void Sel_DeselectAll();

// The number of selected objects.
uint32_t Sel_Count();

// An object list of the selected objects, oldest first, with room for
// `spare` more items.  Count 0 and handle 0 when nothing is selected and no
// spare room is asked for.  False (handle 0, count 0) without memory.
Bool Sel_GetList(uint32_t* countOut, GObjListHandle* handleOut, uint32_t spare);

// Links the selected objects through nextArg, most recent first, and
// returns the first; null when nothing is selected.
GObjRef Sel_ChainSelection();
// ---- Commands on the selection (select_apply.cpp) ---------------------------------------

// Gives every selected object whose kind takes a colour that colour (the
// text of captions and values through a text style holding only the
// colour), as one undoable step; unless keepPrefs, and when the sketch's
// preferences ask for it, the colour also becomes the colour preference of
// each object's colour category.  Marks command group 1 (and 14 when a
// text changed).  Without memory for the step nothing changes.
void Sel_ApplyColor(const RGBColorStruct* color, Bool keepPrefs);

// Applies the style (and steps the size when sizeStep is not 0) to every
// selected object that takes a text style (UIC_ObjectTakesTextStyle), as
// one undoable step; unless keepDefaults the style becomes the default of
// each text type involved.  Marks command group 14.
void Sel_ApplyTextStyle(const MFS_Style* style, int32_t sizeStep, Bool keepDefaults);

// Deletes the selected objects as one undoable step (asking first while a
// custom tool is stepped through).
void Sel_DeleteSelection();
