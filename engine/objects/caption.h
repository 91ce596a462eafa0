// Captions: the text objects (kind 0) the user places and edits, and the
// relations that keep them live.
//
//   relation 0   Free          genus Caption (19)   typed text
//   relation 87  CompositeText genus Text (56)      text with references to its parents
//   relation 104 Pegged        genus Text (56)      parents [point, original text]: a
//                                                   copy of the text centred on the point
//
// A caption moves between relations 0 and 87 as edits add or remove
// references, and back on undo.  Its edits and resizes are undo items:
//
//   item 14 (edit)    {caption, text, parents, links, shift}: what the
//                     caption does not use now; applying it exchanges both
//   item 20 (resize)  {caption, top, left, column width}
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"

struct MFS_NodeStruct;

inline constexpr uint32_t kUndoItemCaptionEdit = 14;
inline constexpr uint32_t kUndoItemCaptionResize = 20;

// The edit item's payload, as the record holds it.
struct CaptionEditItem {
    GObjRef caption;
    MFS_NodeStruct* text;
    GObjListHandle parents;
    GObjListHandle links;
    int32_t shift;
};

// The resize item's payload.
struct CaptionResizeItem {
    GObjRef caption;
    int16_t top;
    int16_t left;
    int32_t columnWidth;
};

// Registers relations 87 and 104 and the two undo item kinds.
void Caption_Register();

// A new empty caption at the click (width 0: a third of the sketch's
// width, less near its right edge, at least 20), and its in-place editing
// begun.  100 when out of memory.
TnqErr Caption_NewAtPoint(int32_t x, int32_t y, int32_t width, int32_t refcon);

// For a caption merged to a point (relation 104): asks question 126 and,
// when the user agrees, returns to the original text; false (the merged
// caption is not edited).  Every other object answers true without asking.
Bool Caption_AskUnmerge(GObjRef obj);

// Deselects everything, shows the text merged to the point (the caption's
// second parent) and selects it.
void Caption_ReturnMergedText(GObjRef merged);

// The merge of the selected text with the selected point (action slot
// 17): a new caption of relation 104 as one undo step.
void UIC_SplitMerge_actionProc(uint32_t refcon);

// Applies an in-place edit as one undo step ("Edit Caption"): the new text,
// parents (0: a free caption) and links, the caption moved right by shift.
// Takes the three over; when the step cannot be made they are disposed
// and the caption keeps its old text.  Answers 0 or 100.
TnqErr Caption_ApplyTextEdit(GObjRef obj, MFS_NodeStruct* newText, GObjListHandle parents, GObjListHandle links,
                             int32_t shift);

// Exchanges the caption's text, position, parents and links with the
// item's; 100, with nothing changed, when the new parents cannot take the
// caption as a child.
TnqErr Caption_SwapEditState(CaptionEditItem* item);
void Caption_DisposeEditItem(CaptionEditItem* item);

// Records the caption's top-left and column width as one undo step
// ("Resize Caption"), done: the caller resizes the caption afterwards.
Bool Caption_RecordResize(GObjRef caption);
// Exchanges the caption's top-left and column width with the item's (a
// width below 1 is the caption's current width) and lays it out again.
void Caption_SwapWidth(void* refcon, CaptionResizeItem* item);

// Kind 0 of relation 0 or 87, arrow-selectable and selected.
Bool Caption_IsResizable(GObjRef obj);
// The 6-pixel square at the bottom-right corner of a resizable caption.
Bool Caption_HitResizeHandle(GObjRef obj, INT_Point point);

// Compute procedures of relations 87 and 104.
void Caption_ComputeComposite(GObjRef obj, GObjRef const* parents, Bool full);
void Caption_ComputePegged(GObjRef obj, GObjRef const* parents, Bool full);
