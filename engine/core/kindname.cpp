#include "engine/core/kindname.h"

#include <cstring>

#include "engine/core/strres.h"

namespace {

// Entries are read into this many units.
constexpr size_t kKindNameEntryUnits = 512;

UniChar FieldSeparator() {
    UniChar text[8];
    StrRes_GetUTF16(3, 49, text, 8);
    return text[0];
}

void FieldSpanWith(const UniChar* text, int32_t n, UniChar separator, KindNameSpan* span) {
    size_t length = 0;
    while (text[length]) ++length;
    size_t start = 0;
    size_t end = length;
    if (n > 0 && separator) {
        // Find the start of field n: just after the n-th separator.
        int32_t seen = 0;
        size_t i = 0;
        for (; i < length && seen < n; ++i) {
            if (text[i] == separator) ++seen;
        }
        if (seen == n) start = i;
    }
    // Field 0 (or the fallback) and every other field end at the next separator.
    if (separator) {
        for (end = start; end < length && text[end] != separator; ++end) {
        }
    }
    span->start = static_cast<uint16_t>(start);
    span->length = static_cast<uint16_t>(end - start);
}

}  // namespace

void KindName_FieldSpan(const UniChar* text, int32_t n, KindNameSpan* span) {
    FieldSpanWith(text, n, FieldSeparator(), span);
}

void KindName_Get(uint32_t genus, Bool plural, int32_t form, UniChar* out, size_t capacity) {
    if (!out || capacity == 0) return;
    out[0] = 0;
    if (genus < 1 || genus > kKindNameGenusCount) return;
    UniChar entry[kKindNameEntryUnits];
    StrRes_GetUTF16(kKindNameList, 2 * (genus - 1) + (plural ? 1 : 0), entry, kKindNameEntryUnits);
    KindNameSpan span;
    FieldSpanWith(entry, form, FieldSeparator(), &span);
    size_t n = span.length < capacity - 1 ? span.length : capacity - 1;
    std::memcpy(out, entry + span.start, n * sizeof(UniChar));
    out[n] = 0;
}
