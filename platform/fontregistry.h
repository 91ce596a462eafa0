// The font registry: the engine names a font family by a small integer, the
// platform font id, and stores it in documents and preferences by name.
//
// A platform font id is the 1-based position of a family in the registry's
// family list, made once on first use from the families the font system
// has installed.  The system font's family is put at the front when the
// font system does not list it, and the families the documents and default
// styles name most ("Times New Roman", "Arial") are added at the end when
// the font system has a metric-compatible face that stands in for them
// (Liberation Serif, Liberation Sans); drawing a style of such a family
// gets that face.  Ids are valid for the running process only.
//
// The list needs the GUI application: until it exists nothing is listed,
// every name resolves to id 1 and no name is known, and the list is made at
// the first call after it exists.  Main thread only.
//
// Font-name record, as documents and the preferences file store a family:
//
//   +-------+----------------------+---+--------+
//   | u16 0 | family name (UTF-8)  | 0 | pad 0? |   size = (name bytes + 4) & ~1
//   +-------+----------------------+---+--------+
//
// Family names are ASCII on the systems documents come from; a name with
// other characters is stored as its UTF-8 bytes so that it reads back.
#pragma once

#include "engine/base/types.h"

struct MFS_Style;

// ---- Families ----------------------------------------------------------------------

// Families in the list (0 before the GUI application exists).
int32_t FontRegistry_CountFamilies();

// Copies the family name of id into buffer (at most capacity - 1 units,
// terminated; nothing when capacity is 0 or buffer is null) and returns the
// name's full length; 0 when id is outside 1..count.
size_t FontRegistry_FamilyNameFromPlatformFontID(int32_t id, UniChar* buffer, size_t capacity);

// The id of the system font's family; 1 when the list does not hold it.
int16_t FontRegistry_DefaultPlatformFontID();

// The id of a family named in UTF-8: an exact (case-sensitive) match, else
// the family its substitution names ("Times" -> "Times New Roman",
// "Chalkboard" -> "Chalkboard SE"), else the system font's id.
int16_t FontRegistry_PlatformFontIDFromName(const char* name);

// The CSS font-family text of a font id for web exports: this platform
// leaves the buffer as it is (the exporter keeps its own default).
void OS_GetCSSFontFamilyString(UniChar* buffer, int32_t id);

// ---- Font-name records ---------------------------------------------------------------
//
// Records come from documents and preferences files: every reader takes the
// record's size, and the name ends at its 0 byte or at the record's end,
// whichever comes first.

// The id of the family a record of size bytes names (as
// FontRegistry_PlatformFontIDFromName); the name runs from byte 2.
int16_t FontRegistry_PlatformFontIDFromNameRecord(const uint8_t* record, size_t size);

// The size of the record for id's family (4 for an id without a family);
// with out, writes the record there when capacity holds all of it (nothing
// otherwise).  archiveVersion is accepted and ignored.
size_t FontRegistry_PackFontNameRecord(uint8_t* out, size_t capacity, int32_t id, uint32_t archiveVersion);

// *outId = the id of the record's family (the system font's for no record);
// returns it.
int16_t FontRegistry_UnpackFontNameRecord(int16_t* outId, const uint8_t* record, size_t size);

// ---- Default text styles ---------------------------------------------------------------

// The application's default style of text type k (0..5), from string list 3:
// entry 73 + 2k is a style code (leading letters B/b for bold and I/i for
// italic, then a point size that counts when it is 7 or more) and entry
// 74 + 2k the font (its name up to a comma).  The style starts with every
// attribute 1 (off, black), font 1, size 0 (unset) and no reduction; its font is the named family's id, where id 0 becomes the
// default id and id 1 the id of "Garamond" when that is installed.
void FontRegistry_DefaultTextStyle(int32_t k, MFS_Style* out);
