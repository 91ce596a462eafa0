// Document fonts and styles: while one sketch is written or read, the fonts
// and text styles its objects use are numbered, so that each is stored once
// and objects refer to their style by a small index.
//
//   font table   document font number n -> platform font id (at most 32767)
//   style table  style index k -> {MFS_Style, document font number}
//
// Chunks of a sketch (little-endian, padded to even):
//
//   1201  one per font in number order: the font-name record of the font
//         registry {u16 0, family name, 0, pad}
//   1203  one per style (format version 4 or more): the 20-byte style
//         record, attributes 0..9 as i16 with attribute 0 replaced by the
//         document font number
//   2008  inside an object's records (part version 3 or more): u16 style index
//   2006  inside an object's records (part version 2 or less), the face
//         record: u16 face flags (1 bold, 2 italic, 4 underline), u16 point
//         size, u16 document font number + 1
//
// The tables are process-wide: one sketch is written or read at a time.
// Main thread only.
#pragma once

#include "engine/base/types.h"
#include "engine/documents/codec.h"
#include "engine/documents/stream.h"
#include "engine/mfs/mfs.h"

inline constexpr uint32_t kDocStyleRecordBytes = 20;
inline constexpr int32_t kDocFontsMax = 32767;

enum : uint32_t {
    kTagDocFontName = 1201,
    kTagDocStyle = 1203,
    kTagFaceRecord = 2006,
    kTagStyleRef = 2008,
};

// A face record's two leading fields.
struct MFS_FaceRecord {
    uint16_t flags;  // bit 0 bold, bit 1 italic, bit 2 underline
    uint16_t size;
};

// ---- Collecting and writing -----------------------------------------------------

// Builds both tables for a sketch about to be written: for each of the
// count objects whose kind's text category is 5 or less, its style is
// listed once (equal styles share an index) with its font, and the index
// goes to styleIndexes[i]; other objects get -1.  On failure both tables
// are freed and the code answered (100 when memory or the font table runs
// out).
TnqErr DocFonts_Collect(StreamID stream, GObjRef const* objects, uint32_t count, int32_t* styleIndexes);

// The document font number of a platform font; -1 when not listed.
int32_t DocFonts_FindFont(int32_t platformFont);
// Finds or appends the font; 100 when the table holds 32767 fonts or
// memory is short.
TnqErr DocFonts_AddFont(int32_t platformFont, int32_t* indexOut);
// DocFonts_AddFont for a font reported from inside an object's text.
TnqErr DocFonts_AddFontCallback(void* refcon, int32_t platformFont);

// Chunks 1201 for every font, then (format version 4 or more) 1203 for
// every style.
TnqErr DocFonts_Write(StreamID stream, const ArchiveVersionInfo* version);

// Chunk 2008 with the style index.
TnqErr DocFonts_WriteStyleRef(StreamID stream, int32_t styleIndex);
// Chunk 2006 for the style.
TnqErr DocFonts_WriteFaceRecord(StreamID stream, const MFS_Style* style);

// ---- Reading ------------------------------------------------------------------------

// Creates both tables for a sketch about to be read; with a part version of
// 2 or less font entry 0 is the platform's default font, so stored fonts
// start at number 1.
TnqErr DocFonts_BeginRead(const ArchiveVersionInfo* version);
// Reads the consecutive chunks 1201 at the position (at least one).
TnqErr DocFonts_ReadFontNames(StreamID stream, const ArchiveVersionInfo* version);
// Reads the consecutive chunks 1203 at the position into styles 0, 1, ...
TnqErr DocFonts_ReadStyles(StreamID stream, const ArchiveVersionInfo* version);
// When the next chunk is 2008: *styleOut := the listed style and *readOut
// 1; another chunk reads nothing.  A stored index outside the style table
// is 39; a record shorter than 2 bytes counts as success and reads nothing.
TnqErr DocFonts_ReadStyleRef(StreamID stream, MFS_Style* styleOut, Bool* readOut);
// When the next chunk is 2006: the face record (defaults flags 0, size 12,
// font number 1 where it is short) becomes *styleOut; another chunk reads
// nothing.
TnqErr DocFonts_ReadFaceRecord(StreamID stream, MFS_Style* styleOut, Bool* readOut);

// Frees both tables.
void DocFonts_End();

// ---- Lookups ------------------------------------------------------------------------

int32_t DocFonts_Count();
int32_t DocFonts_StyleCount();
// Font n; 0 outside the table.
int32_t DocFonts_GetFont(int32_t n);
// The document font number of a platform font; the id itself when no table
// exists or it is not listed.
int32_t DocFonts_DocFontForPlatformFont(int32_t platformFont);
// The platform font of a document font number; the number itself outside
// the table.
int32_t DocFonts_PlatformFontForDocFont(int32_t number);

// ---- Style records ------------------------------------------------------------------

void DocFonts_CopyStyleRecord(uint8_t* destination, const uint8_t* source);
// Writes the 20-byte record of the style with fontNumber in place of its font.
void DocFonts_PutStyleRecord(const MFS_Style* style, int32_t fontNumber, uint8_t* out);
// Reads a 20-byte record: attributes 1..9 into *style (10 becomes 0), the
// stored font number into *fontNumberOut.
void DocFonts_GetStyleRecord(const uint8_t* record, MFS_Style* style, int16_t* fontNumberOut);
