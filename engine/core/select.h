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
