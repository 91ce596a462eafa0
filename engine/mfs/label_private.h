// What the files of the label module share among themselves.
#pragma once

#include "engine/core/gobj.h"
#include "engine/mfs/label.h"

// An unnamed polygon of at most this many vertices is named by its vertices.
inline constexpr uint32_t kLabelSmallPolygonVertices = 6;

// The parents a composed label is made of: [first, end).  The first is 1
// when the relation skips parent 0; transformed images, derivatives and
// plots use parent 0 only, custom-transform images parent 1, a polygon its
// vertices without a closing repetition of the first.
struct LabelParentRange {
    uint32_t first;
    uint32_t end;
};
LabelParentRange Label_GetParentRange(GObjRef obj);

// One unit, or one unit followed by one subscript group that runs to the
// end (A[12]), or one unit followed only by primes (A'').
Bool Label_IsSimpleText(const UniChar* text, size_t length);

// A polygon of relation 8 of at most 6 vertices without a name of its own
// (state 2 or below) whose label is not shown.
Bool Label_IsUnnamedSmallPolygon(GObjRef obj);

// The record's text and its length: a heap copy when labelCharLen is above
// 4, else the units in place up to the first zero (at most 4).
const UniChar* Label_StoredText(const PrivateLabelData* label, size_t* length);

// Whether the label's present text equals length units of text.
Bool Label_TextEquals(GObjRef obj, const UniChar* text, size_t length);

// Puts length units of text into the record, in place or in a new heap
// copy, freeing the old heap text; 100 (the record unchanged) when the copy
// cannot be made.  Texts longer than 32767 units are cut there.
TnqErr Label_InstallText(PrivateLabelData* label, const UniChar* text, size_t length);

// The units of text before its terminator, at most limit.
size_t Label_BoundedLength(const UniChar* text, size_t limit);

// Appends count units of src to the kLabelTextUnits buffer dst holding *n
// units, as many as fit before its terminator; dst stays terminated.
void Label_AppendUnits(UniChar* dst, size_t* n, const UniChar* src, size_t count);

// Whether objects of the kind carry a label (kind table word 18).
Bool Label_KindCarriesLabel(GObjRef obj);

// Marks the current sketch's document modified.
void Label_MarkDocumentModified();

// Ends the drag of the object's label without moving it (the object goes).
void Label_ForgetDrag(GObjRef obj);
