// Text objects (object kind 0): free captions typed by the user (relation
// 0), captions whose text refers live to other objects (87, CompositeText),
// captions merged to a point (104, Pegged) and the coordinate and equation
// captions computed from objects (57, 58, 59, 88).  The text is a formula
// tree laid out at the top-left of geomBounds:
//
//   geomBounds.left/top          the position (stored)
//   + text inset (label offset)  the text's left end and top
//   + root effective ascent      its baseline: r.origin, where it is drawn
//   right, bottom                the laid-out size plus twice the margins
//                                (4 pixels across, 2 down at scale 1)
//
// The class data is the text block of classdata.h (TextObjData), which
// measurements (7) and calculations (11) carry too; they share this kind's
// rescale, naming hooks and optional methods.  This module fills kind 0's
// row (words 5, 7, 9-13, 17, 25, 26; word 6 is the object core's body
// restyle), text type 1's layout, image class 8 (text samples of traces,
// loci and iterated images), and the text record of documents.  The
// caption commands and relations 87 and 104 are caption.h's.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"
#include "engine/mfs/mfs_style.h"

struct ArchiveVersionInfo;
struct CodecContext;
struct GCtx;
struct GObjNamingProvider;
struct GObjOptionalMethods;
struct MFS_NodeStruct;
struct MFS_WriteOptions;
struct TextObjData;

// The creation data of kind 0's initialiser (its class argument).  The
// initialiser takes the text over; a constructor that does not use it
// disposes it (the initialiser called without an object).
struct TextCreationData {
    MFS_NodeStruct* text;
    MFS_Style style;
    int32_t x;
    int32_t y;
};

// One text sample of image class 8: the object's bounds, a copy of its
// description text (owned by the sample) and whether it existed.
struct TextObjSample {
    INT_Rect geomBounds;
    MFS_NodeStruct* text;
    uint8_t exists;
};

// Tag of the text block in stored records.
inline constexpr uint32_t kTextObjRecordTag = 2300;

// Registers kind 0, text type 1's layout and image class 8.
void TextObj_Register();

// The text block of a text-bearing object; null when its kind keeps none
// (a kind whose class data is not in yet), so that the procedures kinds 7
// and 11 share never read past a record.
TextObjData* TextObj_Block(GObjRef obj);

// Relations whose captions keep reference entries: 87 and 104.
Bool TextObj_IsRefCaptionRelation(uint32_t relation);

// The horizontal and vertical text margins at the current drawing scale.
int32_t TextObj_HorizontalMargin();
int32_t TextObj_VerticalMargin();

// ---- Creation --------------------------------------------------------------------------

// A new empty text (a node of kind 13) with the style at (x, y); false
// when out of memory (code 100 for the caller).
Bool TextObj_MakeCreationData(TextCreationData* dataOut, const MFS_Style* style, int32_t x, int32_t y);

// The number of link slots a new text object gets from its relation: the
// counted rows (0 and 87) by genus or by the references of the text.
uint32_t TextObj_LinkSlotCount(GObjRef obj);

// ---- The kind's procedures, in kind-table order ----------------------------------------

// Word 5: the text drawn for a scaled output (the print scale and offset),
// its bounds put back afterwards.
void TextObj_Rescale(GCtx* context, GObjRef obj);
// Word 7: an unselected text of two rows or more is hit only on its rows,
// grown by the integer part of (2 x tolerance + 3) sideways and 1 pixel up
// and down; any other text anywhere in its bounds.
Bool TextObj_HitTest(INT_Point pt, GObjRef obj, intptr_t, intptr_t);
// Word 9 (data a TextCreationData, or null).
Bool TextObj_InitText(GObjRef obj, void* data);
// Word 10.
void TextObj_DisposeClassData(GObjRef obj);
// Word 12, the write hook of the document writer (mode 0 before the
// object's records, 1 after them, 2 after a failure; savedState holds one
// GObjListHandle): a caption with references written to an archive of the
// older format (format version 4 or below) is written as a plain caption
// (relation 0, genus 19) with notice 5, and its references come back after
// the write.
TnqErr TextObj_DowngradeForArchive(GObjRef obj, int16_t stream, const ArchiveVersionInfo* version, int32_t mode,
                                   void* savedState);
// Word 13: the default clone with no text and empty link lists.
GObjRef TextObj_CloneForWorker(GObjRef obj);
// Word 17: the text record (textobj_record.cpp).
TnqErr TextObj_TextRecord(CodecContext* codec, GObjRef obj);

// ---- Optional text methods (word 26; shared with kinds 7 and 11) -----------------------

MFS_Style* TextObj_GetStylePtr(GObjRef obj);
// The text as template markup into buffer (null: only counts); answers the
// units written.
int32_t TextObj_WriteTemplate(GObjRef obj, void* buffer, MFS_WriteOptions* options);
void TextObj_SetStyle(GObjRef obj, const MFS_Style* style);
Bool TextObj_NeedsLinkReset(GObjRef obj, int32_t mode);
void TextObj_ReintegrateLinks(GObjRef obj);

extern const GObjOptionalMethods kTextObjOptionalMethods;

// ---- Naming hooks (word 25; shared with kinds 7 and 11) ---------------------------------

// The text tree that describes the object in another text: its own tree,
// or a copy (*copiedOut set: the caller disposes it) for an analytic
// measurement whose last choice shows nothing.  Flags: the first and
// second set for mode 0, the third for any other mode.
MFS_NodeStruct* TextObj_GetDescriptionText(GObjRef obj, uint32_t mode, Bool* first, Bool* second, Bool* third,
                                           MFS_Style* styleOut, Bool* copiedOut, Bool reveal);

extern const GObjNamingProvider kTextObjNaming;

// ---- Links and layout -------------------------------------------------------------------

// Text objects of genus 56 (or below) refresh the reference nodes of their
// entries from the referenced parents; every other object's link slots
// become 0.
void TextObj_ResetLinks(GObjRef obj);

// Measures the tree in the style when it is out of date; true when it
// measured.
Bool TextObj_MeasureTree(MFS_NodeStruct* tree, const MFS_Style* style);

// Text type 1's layout: measures the tree in the class style when it is
// out of date, sets the bounds' right and bottom from the root's metrics
// and the margins and the drawing origin from the top-left; a referencing
// caption that was measured binds its entries to the nodes again.
void TextObj_Relayout(GObjRef obj);

// The sketch rectangle of the node in link slot `slot`; false when the
// object does not exist, the slot is empty or the node is not measured.
Bool TextObj_GetLinkRect(GObjRef obj, uint32_t slot, INT_Rect* rectOut);

// Whether the point lies on the value field (link slot 7) of a parameter;
// *partOut then 7.
Bool TextObj_HitParamValue(GObjRef obj, INT_Point point, int32_t* partOut);

// Draws a highlight box round each link whose slot is in `highlights`.
void TextObj_HighlightLinks(GCtx* context, GObjRef obj);

// The reference heights of two texts that a motion lines up (0 for a text
// without a tree); false when either has none.
Bool TextObj_GetBaselinePair(GObjRef a, GObjRef b, double* yAOut, double* yBOut);

// ---- Stored text blocks of measurements of older archives --------------------------------

// In the text block (tag 2300) at the start of a stored record of
// recordLength bytes: shortens the stored text to *lengthInOut and drops
// trailing "=" and " ", storing the new length in the string record and in
// *lengthInOut and a 0 byte after the text.  A given length of 0 answers
// true and changes nothing; false when the block is missing or damaged or
// its text is not longer than the given length.
Bool TextObj_TrimStoredLabel(uint8_t* record, uint64_t recordLength, uint32_t* lengthInOut);

// The offset of the end of the text block at the start of a stored record,
// rounded up to 4 bytes; 39 when it is missing or runs past the record.
TnqErr TextObj_SkipStoredTextBlock(const uint8_t* record, uint64_t recordLength, uint64_t* endOut);

// ---- Text samples -------------------------------------------------------------------------

// Draws the text samples of owner (mode 0 draw, 1 selection, 2 print) with
// its first parent as the prototype; samples that did not exist are passed
// over; the prototype's own text and bounds are put back.
void TextObj_DrawSampledInstances(GCtx* context, GObjRef owner, int32_t mode);
