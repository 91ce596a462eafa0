// Object labels: the names objects show and the texts that name them in
// messages and descriptions.
//
// Declared here so far: the two text queries that messages need, and the
// services the object core and the sketch call over an object's life.
// Until the label module fills them in with the label records, naming
// levels and automatic names, every object reads as unlabelled and unnamed:
// the queries give the empty text, showing or hiding a label only turns its
// shown flag, and nothing is placed.
#pragma once

#include "engine/core/types.h"

struct GCtx;
struct Sketch;

// Copies the object's label, raised first to the naming level, into buffer.
// With terminate the copy is terminated within capacity (at most
// capacity - 1 units); without it the smaller of the length and capacity
// units are copied.  With no buffer only the length is returned.  Returns
// the label's full length.
size_t Label_GetText(GObjRef obj, uint32_t level, UniChar* buffer, size_t capacity, Bool terminate);

// ---- New objects ------------------------------------------------------------------

struct PrivateLabelData;

// Gives a newly constructed object without label data of its own its
// initial label state; flag 0.
void Label_InitNewObjectLabel(GObjRef obj, int32_t flag);

// Releases a free-standing label record's heap text and formula tree and
// clears its shown flag (a constructor that returns an existing object, or
// fails, after label data was handed to it).
void Label_FreeLabelData(PrivateLabelData* label);

// The kind noun of the object's effective genus in nounForm, a space, then
// the label at the naming level, copied within capacity (one unit kept for
// the terminator when terminate).  With no buffer it only measures.  Returns
// the full length (kind noun + space + label, plus 1 when terminated).
size_t Label_GetKindAndLabel(GObjRef obj, int32_t nounForm, uint32_t level, UniChar* buffer, size_t capacity,
                             Bool terminate);

// ---- Services of the object's life -----------------------------------------------

// Hides the object's label and releases its label data (first thing when
// an object is disposed).
void Label_FreeObjectLabel(GObjRef obj);

// Places a point's label in the widest free gap among the objects at it
// (after a recompute, move or show of an object whose label follows it).
void Label_AutoPlace(GObjRef obj);

// Lays out and redraws a label after Label_AutoPlace when an object is
// shown again.
void Label_RefreshAfterPlacement(GObjRef obj);

// The label rectangle in sketch pixels; false (out untouched) when the
// label is hidden.
Bool Label_GetRect(GObjRef obj, INT_Rect* out);

// Draws the object's label into the context.
void Label_Draw(GCtx* context, GObjRef obj);

// Shows or hides the object's label.  When showing, hintPoint (or null) is
// where the label's lower-right corner should come and autoName gives an
// unnamed object an automatic name.  Until label records are in, only the
// shown flag changes.
void Label_SetShowing(GObjRef obj, Bool show, const INT_Point* hintPoint, Bool autoName);

// Whether the object's label is shown.
Bool Label_IsShown(GObjRef obj);

// Resets a sketch's automatic label counters: every sequence at index 0,
// count 1.
void Label_InitSequencePool(Sketch* sketch);

// ---- Names that follow the construction -------------------------------------------

// The object's label text (held inline or on the heap) and its length in
// *lengthOut (may be null), after raising the label state to the naming
// level (2 gives an unnamed object its automatic name).  Until label
// records are in, only the state is raised and the text is empty.
const UniChar* Label_GetTextPtr(GObjRef obj, uint32_t level, size_t* lengthOut);

// Renews the labels of the objects whose labels derive from obj (after a
// label or genus change).  Until composed labels are in, no label derives
// from another and nothing changes.
void Label_RelabelDependents(GObjRef obj);

// ---- Label sequences, automatic labels, user labels and dragging -----------------
//
// Until label records are in: the sequence pool is copied whole, a user's
// label is kept only while it fits the record's four inline units, and a
// label drag only marks and redraws the object (no label can be hit yet).

struct Label_PoolEntry;

// Copies all 21 sequence entries (taking back labels that tentative work
// used up).
void Label_CopySequencePool(Label_PoolEntry* destination, const Label_PoolEntry* source);

// Shows, with automatic naming, the label of a visible new point when the
// sketch's autoLabelNewPoints preference is on.
void Label_AutoLabelNewPoint(GObjRef obj);

// Shows the labels of the object's parents that can carry one.
void Label_ShowParentLabels(GObjRef obj);

// Gives the object a user's label (state 7); with invalidateFirst the old
// label area is redrawn first.
void Label_SetText(GObjRef obj, const UniChar* text, Bool invalidateFirst);

// One label is dragged at a time: begin remembers the object and the grab
// offset and marks it (renderState bit 0), track moves the label, end
// tracks once more and forgets it.
void Label_BeginDrag(GObjRef obj, INT_Point point);
void Label_TrackDrag(INT_Point point);
void Label_EndDrag(INT_Point point);
// The object whose label is being dragged, or none.
GObjRef Label_DraggedObject();
