// Text encodings: UTF-16 to and from the encodings of stored text.
//
// An encoding is named by its index, a row of the 135-row encoding table;
// each row carries the platform string-encoding constant it stands for (or
// none) and whether the encoding menu offers it.  Row 2 is Mac Roman, 8 is
// UTF-16, 9 is UTF-8.  Besides the Unicode forms this layer converts the
// single-byte encodings (the Mac, Windows, ISO 8859, DOS and KOI8 code
// pages and EBCDIC 037) through byte tables generated from the standard
// mappings (tools/gen_sbcs_tables.py).  No row carries plain ASCII (0x600):
// it is the encoding that every unknown index, every row without an
// encoding and every row whose converter is not provided (the multi-byte
// East Asian encodings) falls back to, with the lossy flag set.
//
// Conversions never fail outright: a character the target cannot hold
// becomes "?" (byte 63), a byte sequence that does not decode becomes
// U+FFFD, and the lossy flag reports either (as it reports a fallback).
// A surrogate pair or a multi-byte sequence is never split by a bounded
// output: the conversion stops before the unit that does not fit whole.
//
// Output conventions shared by both directions:
//   outPtr null          only measure: the answer is the full output length
//   *outPtr null         allocate the output with Mem_Allocate (length + 1,
//                        terminated) and store it in *outPtr; when the
//                        allocation fails *outPtr stays null and the answer is 0
//   *outPtr a buffer     write at most maxOut units or bytes, unterminated;
//                        the answer is what was written
#pragma once

#include "engine/base/types.h"

inline constexpr int kTextEncRowCount = 135;

// Encoding indices the engine names.
inline constexpr int kTextEncMacRoman = 2;
inline constexpr int kTextEncUTF16 = 8;
inline constexpr int kTextEncUTF8 = 9;

// Platform string-encoding constants of the table's rows.
inline constexpr uint32_t kTextEncPlatformNone = 0xFFFFFFFF;
inline constexpr uint32_t kTextEncPlatformASCII = 0x600;  // the fallback; no row has it
inline constexpr uint32_t kTextEncPlatformUTF8 = 0x08000100;

struct TextEncRow {
    uint32_t platformEncoding;  // kTextEncPlatformNone: the row has no encoding
    Bool offeredInMenu;
};

extern const TextEncRow TextEnc_Table[kTextEncRowCount];

// Whether the conversions at this index use the row's own encoding (no
// ASCII fallback): UTF-16, UTF-8 and the rows with a single-byte table.
Bool TextEnc_IsAvailable(int encodingIndex);

// The platform encoding that a conversion at this index really uses: the
// row's own when a converter for it is provided, else ASCII.
uint32_t TextEnc_EffectiveEncoding(int encodingIndex);

// Bytes in the encoding to UTF-16.
size_t TextEnc_ToUTF16(const uint8_t* bytes, size_t count, UniChar** outPtr, size_t maxOut,
                       int encodingIndex, Bool* lossyOut);

// UTF-16 to bytes in the encoding.
size_t TextEnc_FromUTF16(const UniChar* text, size_t units, uint8_t** outPtr, size_t maxOut,
                         int encodingIndex, Bool* lossyOut);

// Converts count source items (UTF-16 units when the source encoding is
// kTextEncUTF16, else bytes) into the destination encoding: UTF-16 to
// UTF-16 is a plain copy with lossy 0; an 8-bit source is decoded with
// TextEnc_ToUTF16; an 8-bit destination is encoded with TextEnc_FromUTF16
// (8-bit to 8-bit passes through UTF-16).  With a null destination only
// measures; otherwise writes at most destCapacity units or bytes,
// unterminated.  Answers the units or bytes produced (0 when the passage
// through UTF-16 finds no memory).
size_t TextEnc_Convert(void* dest, size_t destCapacity, int destEncoding, const void* source,
                       size_t count, int sourceEncoding, Bool* lossyOut);

// ---- Text conversions of the readers and writers --------------------------------
//
// Kept in textenc_convert.cpp.

// Converts the count source items of *block (UTF-16 units when the source
// encoding is kTextEncUTF16, else bytes; *block from Mem_Allocate, or null
// for count 0) into a new block of the destination encoding, allocated
// with the allocation flags, with room for a 0 terminator (a byte, or a
// UTF-16 unit) written after the text when terminate is set.  Frees the old
// block and puts the new one in its place; *countOut gets the items
// produced (the terminator not counted).  On failure (no memory) the block
// is left alone, *countOut = count, and the answer is false.
Bool TextEnc_ConvertText(void** block, size_t count, Bool terminate, size_t* countOut,
                         int sourceEncoding, int destEncoding, uint32_t allocFlags, Bool* lossyOut);

// A new engine string (Mem_Allocate) in which every LF, every CR and every
// CR LF pair of the string becomes a single CR; null when out of memory.
// A null string gives an empty one.
UniChar* TextEnc_LineEndsToCR(const UniChar* string);

// ---- The encoding menu ------------------------------------------------------------
//
// The popup menu of encodings as a plain record: the shell makes its popup
// from it.  One item per row that is offered in the menu and available, in
// index order, titled with the encoding's name ("?" and disabled for an
// encoding without one), tagged with the row index.

struct TextEncMenuItem {
    int32_t tag;        // the encoding index
    Bool enabled;
    const char* title;  // static text
};

struct TextEncMenu {
    int32_t count;
    TextEncMenuItem items[kTextEncRowCount];
};

// A new menu (Mem_Allocate'd; the caller frees it with Mem_Free), null
// without memory.
TextEncMenu* TextEnc_BuildMenu();
// The encoding index of the item at a position of a freshly built menu; 2
// (Mac Roman) past the end.
int TextEnc_EncodingForMenuIndex(int position);
// The position of the last item carrying the encoding index in a freshly
// built menu; 0 when none does.
int TextEnc_MenuIndexForEncoding(int encodingIndex);
