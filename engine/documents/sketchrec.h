// Sketch records: one page or tool sketch of a document as a run of chunks.
//
//   1000|1002  sketch header (36 bytes)          page | tool
//   1100       the sketch's name (stored text)
//   2400 + k, 2399  label-pool entries           page
//   9004       the writer's build stamp          page
//   9008       u32 screen resolution             page
//   1201, 1203 document fonts and styles
//   10001..19999  the sketch's preferences       page
//   per object, in list order:
//     2000 header | 2002 parents | 2003 data thread | 2300 + k text |
//     2005 label | 2008 (or 2006) style | 2200 + k class data |
//     8000..8004 pictures | 9006 not arrow-selectable | 9010 point flag |
//     2007 end of the object
//   9000 selection | 9001 page id (format 1) | 9005 marked object | 9009   page
//   1204 givens | 9007 comment                   tool
//   1001|1003  end of the sketch
//
// Objects refer to each other by their number in the sketch (SObjIndex,
// 1-based; 0 names none).  Relations, genera and kinds are stored as their
// stored codes.  Sketch header (36 bytes): u32 0 | i16 left | i16 top |
// u16 page id | u16 snapToGrid bit 0 | 4 zero | u16 angle unit | u16 length
// unit | i16 negative fade speed or 0 | u16 0 | u32 number of objects |
// 8 zero.  Object header (28 bytes in format 5, 16 in 2..4, 12 in 1):
// u16 relation | u16 visibility | u16 traced | u16 kind | u16 genus |
// u16 render word | {r, g, b, 0} | u16 opacity x 65535 | u16 0 |
// u32 layer order | u32 format flags.
//
// Documents are hostile: every count (objects, parents, givens) is checked
// against what the stream or its record holds, every stored number against
// the index table, every object's kind, genus and parents against its
// relation before the object is built, so that no compute procedure meets a
// parent of a layout it does not expect.
#pragma once

#include "engine/base/types.h"
#include "engine/documents/codec.h"
#include "engine/documents/stream.h"

struct BookRecord;

enum : uint32_t {
    kTagPageHeader = 1000,
    kTagPageEnd = 1001,
    kTagToolHeader = 1002,
    kTagToolEnd = 1003,
    kTagSketchName = 1100,
    kTagSketchNameOlder = 1101,
    kTagLabelPoolOlder = 1200,
    kTagGivens = 1204,
    kTagObjectHeader = 2000,
    kTagParents = 2002,
    kTagDataThread = 2003,
    kTagLabel = 2005,
    kTagObjectEnd = 2007,
    kTagClassDataBase = 2200,
    kTagClassDataOlder = 2199,
    kTagTextBase = 2300,
    kTagLabelPoolLast = 2399,
    kTagLabelPoolBase = 2400,
    kTagSelection = 9000,
    kTagPageID = 9001,
    kTagBuildStamp = 9004,
    kTagMarkedObject = 9005,
    kTagNotArrowSelectable = 9006,
    kTagComment = 9007,
    kTagResolution = 9008,
    kTagCustomTransform = 9009,
    kTagPointFlag = 9010,
};

inline constexpr uint32_t kSketchHeaderBytes = 36;
inline constexpr char kSketchBuildStamp[] = "TNQ5_m_3056N/Aug 11 2022";

// Codes of the sketch records.
inline constexpr TnqErr kSketchNoticePartial = 5;
inline constexpr TnqErr kSketchNoticeUnknown = 12;
inline constexpr TnqErr kSketchNoticeCannotStore = 13;

// Registers the relations' data procedures of fixed layouts (by stored
// code: one, two or three reals, 8 or 24 bytes), keeping each relation's
// compute procedure.  Called at engine start after the kinds register.
void SketchRec_RegisterRelationData();

// ---- Writing ----------------------------------------------------------------------

TnqErr SketchRec_WritePage(StreamID stream, Sketch* page, Bool markSaved, void* progress, uint32_t format);
TnqErr SketchRec_WriteToolSketch(StreamID stream, Sketch* tool, void* progress, uint32_t format);
// The whole sketch; with markSaved and no code its last saved undo record
// becomes its current one.  An object the format cannot hold (13) is left
// out with everything built on it, and the header is rewritten with the
// count written; the stream ends where the sketch ends.
TnqErr SketchRec_WriteSketch(StreamID stream, Sketch* sketch, Bool isPage, Bool markSaved, uint32_t format,
                             void* progress);
TnqErr SketchRec_WriteHeaderRecord(Sketch* sketch, StreamID stream, uint32_t tag, const ArchiveVersionInfo* version);
// A text converted to the archive's encoding as a stored text record (the
// bytes, a 0, padding); a lossy conversion notes 9.
TnqErr SketchRec_WriteText(const UniChar* text, StreamID stream, uint32_t tag, const ArchiveVersionInfo* version);

// ---- Reading ----------------------------------------------------------------------

// Creates a sketch and reads it; on a fatal code the sketch is disposed and
// *sketchOut is null.
TnqErr SketchRec_ReadSketch(StreamID stream, Sketch** sketchOut, BookRecord* book, void* platformRef,
                            Bool olderFormat, const ArchiveVersionInfo* version, void* progress);
// From the position, steps over chunks up to one of tag 9004 and reads its
// text: "_M_" selects encoding 2, "_W_" 3, else *encodingOut stays 0.  The
// position is restored.
TnqErr SketchRec_FindBuildStamp(StreamID stream, uint32_t* encodingOut);
// A stored text record's bytes, bounded by the record: up to its first 0
// byte or its end.  Decoded from the encoding into a new UTF-16 string.
TnqErr SketchRec_DecodeText(const void* record, uint32_t length, int encoding, UniChar** textOut, Bool* lossyOut);
