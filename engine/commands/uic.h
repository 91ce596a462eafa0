// Command groups: the menu commands are refreshed in groups (1..31), and
// whatever changes what a command would show marks its groups dirty.
//
// A group g is bit g of a mask, so the groups used by the selection
// (1, 5, 7, 8, 14) make the mask 16802.  The command-state refresh job that
// redraws the marked commands comes with the command table; until then
// marking only accumulates the dirty mask.
#pragma once

#include "engine/core/types.h"

// The mask of one group; 0 for a group outside 1..31.
inline constexpr uint32_t UIC_GroupMask(uint32_t group) { return group >= 1 && group <= 31 ? 1u << group : 0; }

// All of groups 1 to 16, marked when a sketch comes in front.
inline constexpr uint32_t kUICGroupsFrontSketch = 0x1fffe;

void UIC_InvalidateGroup(uint32_t group);
void UIC_InvalidateGroups(uint32_t mask);

// The groups marked since the last refresh.
uint32_t UIC_DirtyGroups();
// Forgets the marks (the refresh job does this once the commands are redrawn).
void UIC_ClearDirtyGroups();

// ---- The selection summary and the status line ------------------------------------

// Brings every dirty group up to date now (before a context menu opens).
void UIC_FlushPendingUpdates();

// The common genus of the current sketch's selection (0 when nothing is
// selected) and the number of selected objects; false when nothing is
// selected.
Bool UIC_GetSelectionGenus(uint32_t* genusOut, uint32_t* countOut);

// Shows the selection summary on the status line: "Selected: ^B ^A" with
// the count and the common genus, or "Selected: ^A ^C" with the label of a
// single labelled object; nothing while nothing is selected.
void Status_ShowSelection();
