// String resources.
//
// Every user-visible text lives in 31 numbered string lists compiled into
// the program from resources/strings/list-NN.txt.  A text is named by a list
// id and a 0-based index.  Each list holds its entries, then the end marker
// "LastData" and one final (empty) entry.
//
// Lookups are bounds-checked: list ids and indices may come from document
// data, and anything outside the stored entries reads as the empty text.
#pragma once

#include "engine/base/types.h"

inline constexpr uint32_t kStrResListCount = 31;

// The build tag that string list 26 entry 4 must hold for the engine to start
// (OS_CheckStringResourceVersion).
inline constexpr const char* kStrResBuildTag = "MacX_3056_N";

// One row of the list directory.
struct StrResList {
    uint32_t listId;
    const char* const* texts;  // UTF-8, at most 255 bytes each
    uint32_t entryCount;       // entries before the end marker
    uint32_t storedCount;      // entryCount + 2 (the marker and the final entry)
};

// Generated at build time from the list files, one row per list in id order.
extern const StrResList StrRes_Directory[kStrResListCount];

// The UTF-8 text of an entry, or "" when the list or index is out of range.
const char* StrRes_GetText(uint32_t list, uint32_t index);

// Entries before the end marker (0 for an unknown list).
uint32_t StrRes_EntryCount(uint32_t list);

// Copies at most size-1 bytes and always terminates (size > 0).  The flag is
// accepted and ignored.
void StrRes_GetCString(uint32_t list, uint32_t index, char* buffer, size_t size, Bool flag);

// The text decoded from UTF-8, at most n-1 units, terminated.  A text that
// cannot be decoded gives an empty string.
void StrRes_GetUTF16(uint32_t list, uint32_t index, UniChar* buffer, size_t n);

// Whether unit occurs in the text; its 0-based position goes to positionOut.
Bool StrRes_FindChar(UniChar unit, uint32_t list, uint32_t index, int32_t* positionOut);

// Field n (0-based) of an entry whose fields are split by the variant
// separator (string list 3 entry 49), as KindName_FieldSpan finds it, into
// buffer: at most capacity - 1 units, terminated (nothing is written when
// capacity is 0).
void StrRes_GetField(uint32_t list, uint32_t index, int32_t n, UniChar* buffer, size_t capacity);
