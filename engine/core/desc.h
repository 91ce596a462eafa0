// Object descriptions and existence explanations.
//
// Every object describes itself in words from a caret template: string
// list 10 holds the plain texts of the Information tool, list 12 the same
// ids in formula-text markup (the formula-text code parses the expanded
// markup; the placeholders are the same), list 11 the reasons an object
// does not exist.  The relation row names the template (ids 152..161 are
// resolved per object here) and the explanation entry (21: the point kind
// answers).
//
//   relation row --descTemplate--> Desc_GetTemplateID --> list 10/12 entry
//        |                                                   |
//        +--explanation--> GObj_ExplainNonexistence      UStr_ExpandCaretTemplate
//                                  ^                          |
//                                  +---- "^#" ---- Desc_ExpandPlaceholder
//
// Every text built here is at most kDescTextUnits units.  Lookups that take
// an index from document data (data-thread words, class-data indices) are
// checked and give the empty text when out of range.
#pragma once

#include "engine/base/types.h"

// Longest template read and longest placeholder text, in units.
inline constexpr size_t kDescTextUnits = 256;
// Room added to a measured expansion before it is expanded for real.
inline constexpr size_t kDescSlackUnits = 11;
// How deep "^#" expands an explanation with its missing parent as the object.
inline constexpr int32_t kDescMaxNesting = 4;

inline constexpr uint32_t kDescPlainList = 10;
inline constexpr uint32_t kDescExplanationList = 11;
inline constexpr uint32_t kDescMarkupList = 12;

// The context handed to the placeholder procedure: the object described.
struct DescContext {
    GObjRef object;
};

// ---- Template choice --------------------------------------------------------------

// The relation's description template, resolved per object for 152..161.
uint16_t Desc_GetTemplateID(GObjRef obj, int32_t variant);

// ---- Expansion ----------------------------------------------------------------------

// The entry (at most kDescTextUnits units) of the list expanded for the
// object, in a new terminated text of the expanded length plus
// kDescSlackUnits units; the caller frees it with Mem_Free.  An entry out of
// range gives the empty text.  Null without memory or without an object.
UniChar* Desc_ExpandTemplate(GObjRef obj, uint32_t list, uint32_t entry);

// Desc_ExpandTemplate (obj, 10, Desc_GetTemplateID (obj, 0)).
UniChar* Desc_GetObjectDescription(GObjRef obj);

// Bounded form: expands templateLength units of tmpl for the object into
// out (capacity units, terminated when capacity > 0; a text that does not
// fit ends in the ellipsis).  Returns the units written before the
// terminator, or with no out the full expanded length.
size_t Desc_ExpandInto(GObjRef obj, const UniChar* tmpl, size_t templateLength, size_t capacity, UniChar* out);

// The text of one placeholder character for the context's object (a
// DescContext), in the noun form the template gives.  Writes at most
// capacity units (not terminated) when buffer is given, and always returns
// the full length.  number is the nesting depth of "^#" explanations
// (0 at the top); deeper than kDescMaxNesting "^#" gives the empty text.
size_t Desc_ExpandPlaceholder(UniChar character, int32_t form, void* context, size_t capacity, UniChar* buffer,
                              int32_t number = 0);

// What the U, u and Z placeholders read of a value object; the
// measurement and calculation kinds answer.  For U and u: *number and its
// kind of unit (0 none, 1 the sketch's distance unit, 2 its angle unit);
// for Z: the text (at most capacity units, not terminated) and its full
// length in *length.  False when the object has no such value.
using DescValueProc = Bool (*)(GObjRef obj, UniChar character, double* number, uint32_t* unit, UniChar* text,
                               size_t capacity, size_t* length);
void Desc_SetValueProc(DescValueProc proc);

// ---- Existence explanations ---------------------------------------------------------

// Why the object does not exist: string list 11 at the chosen entry copied
// into text (kDescTextUnits units, terminated).  False (text untouched)
// while the current sketch numbers its objects or when the object exists.
// single tells that the text names exactly one missing parent, which goes
// to missing (null otherwise).  context is the caller's and is not read.
Bool GObj_ExplainNonexistence(GObjRef obj, UniChar* text, void* context, Bool* single, GObjRef* missing);

// The list 11 entry GObj_ExplainNonexistence chooses (0 when it would give
// no explanation); single and missing as there.
uint16_t GObj_ExplanationEntry(GObjRef obj, Bool* single, GObjRef* missing);
