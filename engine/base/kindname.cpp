/*
 * Finds the noun for a genus by cutting one field out of a separator-split string entry. The first
 * lookup, or an explicit init, measures the fields of all 180 entries and keeps their offsets, not
 * their text. A lookup that misses the cache rereads its entry from the string list and copies the
 * units the offsets name. Recent results sit in a small rotating cache in the same global table,
 * which has no lock.
 */
#include "engine/base/kindname.h"

#include <cstring>

#include "engine/base/strres.h"

namespace {

// The separator of the fields of an entry: the first unit of string list 3
// entry 49.
constexpr uint32_t kSeparatorList = 3;
constexpr uint32_t kSeparatorIndex = 49;

struct KindNameTable {
    Bool ready;
    UniChar separator;
    KindNameSpan spans[kKindNameGenusCount][2][kKindNameFormCount];
    KindNameCacheEntry cache[kKindNameCacheCount];
    int nextCacheSlot;  // the slot the next miss replaces
};

KindNameTable gTable;

UniChar ReadSeparator() {
    UniChar text[8];
    StrRes_GetUTF16(kSeparatorList, kSeparatorIndex, text, 8);
    return text[0];
}

// Counts separators up to the n-th, then runs to the next one. In "Point|a point|point", n = 2
// stops just past the separator at 13, giving start 14 and length 5; n = 3 finds two separators,
// so start stays 0 and the span is "Point". A zero separator makes the whole text one field.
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

// Genus is 1-based: genus 1 gives entries 0 and 1, genus 90 gives 178 and 179.
uint32_t EntryIndex(uint32_t genus, int plural) { return 2 * (genus - 1) + static_cast<uint32_t>(plural); }

// Capacity must be at least 1, since capacity - 1 would wrap at 0; KindName_Get checks this first.
void CopyTruncated(UniChar* out, size_t capacity, const UniChar* text, size_t length) {
    size_t n = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(out, text, n * sizeof(UniChar));
    out[n] = 0;
}

}  // namespace

void KindName_InitTable() {
    // Clearing comes first: it would wipe a separator read earlier. It also leaves genus 0 in the
    // cache slots, which no valid lookup matches.
    std::memset(&gTable, 0, sizeof gTable);
    gTable.separator = ReadSeparator();
    UniChar entry[kKindNameEntryUnits];
    for (uint32_t genus = 1; genus <= kKindNameGenusCount; ++genus) {
        for (int plural = 0; plural < 2; ++plural) {
            StrRes_GetUTF16(kKindNameList, EntryIndex(genus, plural), entry, kKindNameEntryUnits);
            for (int form = 0; form < kKindNameFormCount; ++form) {
                FieldSpanWith(entry, form, gTable.separator, &gTable.spans[genus - 1][plural][form]);
            }
        }
    }
    gTable.ready = 1;
}

void KindName_ResetTable() { std::memset(&gTable, 0, sizeof gTable); }

void KindName_FieldSpan(const UniChar* text, int32_t n, KindNameSpan* span) {
    FieldSpanWith(text, n, ReadSeparator(), span);
}

void KindName_Get(uint32_t genus, Bool plural, int32_t form, UniChar* out, size_t capacity) {
    if (!out || capacity == 0) return;
    out[0] = 0;
    if (genus < 1 || genus > kKindNameGenusCount) return;
    if (!gTable.ready) KindName_InitTable();
    const int pluralIndex = plural ? 1 : 0;

    for (const KindNameCacheEntry& cached : gTable.cache) {
        if (cached.genus == genus && cached.plural == pluralIndex && cached.form == form) {
            CopyTruncated(out, capacity, cached.text, cached.length);
            return;
        }
    }

    UniChar entry[kKindNameEntryUnits];
    StrRes_GetUTF16(kKindNameList, EntryIndex(genus, pluralIndex), entry, kKindNameEntryUnits);
    KindNameSpan span;
    if (form >= 0 && form < kKindNameFormCount) {
        span = gTable.spans[genus - 1][pluralIndex][form];
    } else {
        // Forms outside 0..5 have no span in the table; a negative one yields field 0.
        FieldSpanWith(entry, form, gTable.separator, &span);
    }
    // The table was split from the same entry; keep the span inside it all
    // the same.
    size_t entryLength = 0;
    while (entry[entryLength]) ++entryLength;
    size_t start = span.start < entryLength ? span.start : entryLength;
    size_t length = span.length < entryLength - start ? span.length : entryLength - start;
    // The cached text has no terminator, so its length must be stored, and a noun longer than 255
    // units is cut here whatever the caller's capacity.
    if (length > kKindNameCacheUnits) length = kKindNameCacheUnits;

    KindNameCacheEntry& slot = gTable.cache[gTable.nextCacheSlot];
    gTable.nextCacheSlot = (gTable.nextCacheSlot + 1) % kKindNameCacheCount;
    slot.genus = genus;
    slot.plural = static_cast<Bool>(pluralIndex);
    slot.form = form;
    slot.length = static_cast<uint16_t>(length);
    std::memcpy(slot.text, entry + start, length * sizeof(UniChar));
    CopyTruncated(out, capacity, slot.text, slot.length);
}
