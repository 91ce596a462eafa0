/*
 * Reads the compiled-in lists in layers: StrRes_GetText checks the ranges, the C string copy cuts
 * to the buffer, the UTF-16 form decodes that copy, and the search and field functions work on the
 * decoded text. A bad list or index enters the other layers as an empty text.
 */
#include "engine/base/strres.h"

#include <cstring>

#include "engine/base/kindname.h"
#include "engine/base/ustr.h"

const char* StrRes_GetText(uint32_t list, uint32_t index) {
    if (list >= kStrResListCount) return "";
    const StrResList& row = StrRes_Directory[list];
    // The bound is storedCount, so a list of 10 entries also answers index 10, the end marker, and
    // 11, the final entry; 12 reads as empty.
    if (index >= row.storedCount) return "";
    return row.texts[index];
}

uint32_t StrRes_EntryCount(uint32_t list) {
    return list < kStrResListCount ? StrRes_Directory[list].entryCount : 0;
}

void StrRes_GetCString(uint32_t list, uint32_t index, char* buffer, size_t size, Bool) {
    if (!buffer || size == 0) return;
    const char* text = StrRes_GetText(list, index);
    size_t n = std::strlen(text);
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

void StrRes_GetUTF16(uint32_t list, uint32_t index, UniChar* buffer, size_t n) {
    if (!buffer || n == 0) return;
    // Holds the longest stored text, 255 bytes, and its terminator, so the copy cuts no character
    // short before decoding.
    char bytes[256];
    StrRes_GetCString(list, index, bytes, sizeof bytes, 0);
    Bool lossy = 0;
    size_t units =
        UStr_FromUTF8(buffer, n - 1, reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes), &lossy);
    if (lossy) units = 0;
    buffer[units] = 0;
}

Bool StrRes_FindChar(UniChar unit, uint32_t list, uint32_t index, int32_t* positionOut) {
    UniChar text[256];
    StrRes_GetUTF16(list, index, text, 256);
    for (int32_t i = 0; text[i]; ++i) {
        if (text[i] == unit) {
            if (positionOut) *positionOut = i;
            return 1;
        }
    }
    return 0;
}

void StrRes_GetField(uint32_t list, uint32_t index, int32_t n, UniChar* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return;
    UniChar entry[kKindNameEntryUnits];
    StrRes_GetUTF16(list, index, entry, kKindNameEntryUnits);
    KindNameSpan span;
    KindName_FieldSpan(entry, n, &span);
    // With capacity 8, a field of 10 units is cut to 7, leaving room for the terminator.
    size_t length = span.length < capacity - 1 ? span.length : capacity - 1;
    std::memcpy(buffer, entry + span.start, length * sizeof(UniChar));
    buffer[length] = 0;
}
