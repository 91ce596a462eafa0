// Text styles of formula text: the eleven attributes a style sets, the
// algebra of styles, their colours and the default style of each text type.
//
// This is the part of formula text that records hold by value (an object's
// text style, the text preferences, the class data of captions and values),
// so it stands apart from the tree (mfs.h): a file that needs only a style
// includes only this header.
//
// A text style is 11 signed 16-bit attributes.  0 in any attribute means
// "not set here": the attribute is inherited from the enclosing style, and a
// style of eleven zeros is the empty style.  Each attribute has a one-letter
// code, the character at its index in "P#WSUOTRGL+", by which formula-text
// templates write style nodes.
//
//   index  0    1    2      3     4      5       6     7    8    9    10
//   code   P    #    W      S     U      O       T     R    G    L    +
//          font size weight slant underl overbar width red  grn  blue reduction
//
// The on/off attributes 2..6 store 1 for an explicit "off" (which overrides an
// inherited "on") and 2 (or more) for "on".  The colour channels store the
// high byte of a 16-bit channel plus 1 (1..256), so 0 keeps its meaning; the
// three are set and cleared together, and a style sets a colour when its red
// attribute is non-zero.  Attributes 0..9 inherit down a tree; the reduction
// level (10) does not: levels add up from the root down, each one shrinking
// the point size by the factor 0.86.
#pragma once

#include "engine/base/color.h"
#include "engine/base/types.h"

inline constexpr int kMFSStyleAttributes = 11;
struct MFS_Style {
    int16_t attr[kMFSStyleAttributes];
};

enum MFS_StyleAttributes : uint32_t {
    kMFSStyleFont = 0,       // P  platform font id, 1-based (FontRegistry_...)
    kMFSStyleSize = 1,       // #  points
    kMFSStyleWeight = 2,     // W  2 bold, 1 regular
    kMFSStyleSlant = 3,      // S  2 italic, 1 upright
    kMFSStyleUnderline = 4,  // U  2 underlined, 1 none
    kMFSStyleOverbar = 5,    // O  1 none, 2..5 the bar kinds below
    kMFSStyleWidth = 6,      // T  2 condensed, 3 expanded, 1 normal
    kMFSStyleRed = 7,        // R  high byte + 1
    kMFSStyleGreen = 8,      // G  high byte + 1
    kMFSStyleBlue = 9,       // L  high byte + 1
    kMFSStyleReduction = 10, // +  size-reduction steps, additive
    kMFSStyleNoAttribute = 11,
};

// The attribute codes, one character per index.
inline constexpr char kMFSStyleCodes[] = "P#WSUOTRGL+";

// Values of the on/off attributes 2..6.
inline constexpr int16_t kMFSStyleOff = 1;
inline constexpr int16_t kMFSStyleOn = 2;
inline constexpr int16_t kMFSStyleCondensed = 2;  // width
inline constexpr int16_t kMFSStyleExpanded = 3;   // width
// Overbar kinds as the text style palette sets them; text and symbol nodes
// draw a bar for any value of 2 or more.
inline constexpr int16_t kMFSOverbarSegment = 2;
inline constexpr int16_t kMFSOverbarRay = 3;
inline constexpr int16_t kMFSOverbarLine = 4;
inline constexpr int16_t kMFSOverbarArc = 5;

// The colour that stands for "no colour" (a style without one, or a
// selection whose objects differ) is kColorUndefined (engine/base/color.h).

// The six text types (UnivTextTypes).  Every object kind has a text category
// in the kind table; the categories 0..5 are text types, each with a default
// style in the text preferences of every sketch and of the application.
// Iterated images and pictures have category 8 and take no text style.
enum UnivTextTypes : uint32_t {
    kTextTypeLabels = 0,       // kinds whose only text is their label
    kTextTypeCaptions = 1,     // text objects and captions
    kTextTypeValues = 2,       // measurements, calculations and functions
    kTextTypeButtons = 3,      // action buttons
    kTextTypeTables = 4,
    kTextTypeAxisNumbers = 5,  // axis tick numbers
    kTextTypeCount = 6,
    kTextTypeNone = 8,
};

// The names of the text types: string list 19, entries 137 + type.
inline constexpr uint32_t kTextTypeNameList = 19;
inline constexpr uint32_t kTextTypeNameFirstEntry = 137;

// The font sizes that "Bigger" and "Smaller" step through.
inline constexpr int32_t kMFSFontSizeLadder[] = {8, 9, 10, 12, 14, 16, 18, 24, 36, 48, 64, 72, 128};

// ---- Style algebra (none of these allocates) -------------------------------------------

// Sets all 11 attributes to value (0 gives the empty style).
void MFS_Style_Fill(MFS_Style* style, int16_t value);

Bool MFS_Style_IsEmpty(const MFS_Style* style);
Bool MFS_Style_Equal(const MFS_Style* a, const MFS_Style* b);

// Every non-zero attribute 0..9 of src replaces dst's; dst's reduction level
// stays as it is.
void MFS_Style_Overlay(MFS_Style* dst, const MFS_Style* src);

// out = style with its unset attributes 0..9 taken from parent, and the
// reduction levels of the two added.  out may be style or parent.
void MFS_Style_Inherit(MFS_Style* out, const MFS_Style* style, const MFS_Style* parent);

// Narrows style to what it shares with other: with start, style becomes a
// copy of other; otherwise every attribute 0..9 that differs is cleared, the
// three colour attributes together when any of them differs.  The reduction
// level stays.  The first object of a selection starts, the others narrow.
void MFS_Style_KeepCommon(MFS_Style* style, const MFS_Style* other, Bool start);

// Clears what style repeats of parent: each of attributes 0..6 equal to the
// parent's, and the colour when all three channels equal the parent's.
// True when style then sets nothing (attributes 0..6 zero, no colour, no
// reduction level).
Bool MFS_Style_RemoveRedundant(MFS_Style* style, const MFS_Style* parent);

// The bold, italic, underline and overbar buttons: style's attribute becomes
// 1 (off) when current already shows value there, else value.  An attribute
// index of 11 or more changes nothing.
void MFS_Style_ToggleAttribute(const MFS_Style* current, MFS_Style* style, uint32_t attribute, int16_t value);

// The index of code in "P#WSUOTRGL+"; kMFSStyleNoAttribute (11) for any other
// character.
uint32_t MFS_Style_AttributeFromCode(UniChar code);

// The code character of an attribute index; 0 for an index of 11 or more.
char MFS_Style_AttributeCode(uint32_t index);

// ---- Colours ------------------------------------------------------------------------------
//
// A style stores byte + 1 per channel; 16-bit channels are reduced to their
// high byte and bytes widened by repetition (x -> x * 257), so a colour that
// went through a style reads back with its low bytes equal to its high bytes.

// Attributes 7..9 = high byte of red, green, blue plus 1.
void MFS_Style_SetColor(const RGBColorStruct* rgb, MFS_Style* style);

// The colour the style sets, true; without one (red attribute 0) rgb becomes
// kColorUndefined and the result is false.  A stored channel outside 1..256
// reads as the nearest channel value in range.
Bool MFS_Style_GetColor(const MFS_Style* style, RGBColorStruct* rgb);

// ---- Default styles of the text types ----------------------------------------------------

// Copies the default style of the text type from the sketch's text
// preferences, or from the application-wide ones when sketch is null, into
// out and returns out.  A type outside 0..5 gives the empty style.
MFS_Style* MFS_Style_GetDefaultForTextType(MFS_Style* out, uint32_t type, const Sketch* sketch);

// After a style was applied to objects of the text type: where the text
// preferences ask for it (updateTextPrefsWhenApplyingTextStyles), their
// default becomes style over the old default (MFS_Style_Inherit) with the
// overbar off, so a default never carries an overbar.  Done for sketch's
// preferences (callers pass the current sketch; none skips them) and,
// independently, for the application-wide ones.  A type outside 0..5
// changes nothing.
void MFS_Style_SetDefaultForTextType(uint32_t type, const MFS_Style* style, Sketch* sketch);

// The next size of kMFSFontSizeLadder up (direction > 0) or down
// (direction < 0); between two ladder sizes, the neighbour in that
// direction.  Up from below 8 gives 8, down from above 128 gives 128; 128 and
// above stay when stepping up, 8 and below when stepping down; direction 0
// keeps the size.
int32_t MFS_Style_StepFontSize(int32_t size, int32_t direction);

// The face record of older documents (mfs_faceflags.cpp): flags bit 0 bold,
// bit 1 italic, bit 2 underline, and a point size.  FromFaceFlags sets every
// attribute but the font to 1, the size, 2 for each flagged face attribute
// and 0 for the size reduction; other flag bits are ignored.  ToFaceFlags
// sets a bit where attribute 2, 3 or 4 is 2.
struct MFS_FaceRecord;
void MFS_Style_FromFaceFlags(const MFS_FaceRecord* face, MFS_Style* style);
void MFS_Style_ToFaceFlags(const MFS_Style* style, MFS_FaceRecord* face);
