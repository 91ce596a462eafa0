// Kind names: the noun of a genus in the form a text asks for.
//
// String list 0 holds two entries per genus g (1..90): entry 2(g-1) the
// singular, entry 2(g-1)+1 the plural.  Each entry is a row of fields split
// by the variant separator (the first unit of string list 3 entry 49, "|"):
//
//     "Point|a point|point"      form 0 title, 1 with article, 2 lower case
//
// A form names a field by its 0-based position; a form the entry has no
// field for falls back to field 0.  Plural entries have "?" as their
// article field.
//
// At start-up KindName_InitTable splits every entry once into the span
// table: six fields per entry, a missing field already resolved to field 0.
//
//     spans[genus - 1][plural][form]  ->  {start, length} in the entry
//
// Lookups go through a cache of the three most recent (genus, plural, form)
// texts, replaced in rotation; forms above 5 are split on demand.
#pragma once

#include "engine/base/types.h"

inline constexpr uint32_t kKindNameList = 0;
inline constexpr uint32_t kKindNameGenusCount = 90;

inline constexpr int kKindNameFormCount = 6;      // forms held in the span table
inline constexpr int kKindNameCacheCount = 3;
inline constexpr size_t kKindNameCacheUnits = 255;  // longest cached text
inline constexpr size_t kKindNameEntryUnits = 512;  // an entry is read into this many units

// One field of an entry: its first unit and its length, in units.
struct KindNameSpan {
    uint16_t start;
    uint16_t length;
};

// One recent lookup.  genus 0 marks an unused slot.
struct KindNameCacheEntry {
    uint32_t genus;
    Bool plural;
    int32_t form;
    uint16_t length;
    UniChar text[kKindNameCacheUnits];
};

// Reads the separator and splits the singular and plural entry of every
// genus into the span table; empties the cache.  A lookup before it runs
// builds the table first.
void KindName_InitTable();

// Forgets the table and the cache (tests).
void KindName_ResetTable();

// Start and length of field n (0-based) of text: field 0 when the text has
// fewer than n separators (or n is negative); the last field runs to the
// end of the text.
void KindName_FieldSpan(const UniChar* text, int32_t n, KindNameSpan* span);

// The noun of genus in the given form, singular or plural, into out: at most
// capacity - 1 units, terminated (nothing is written when capacity is 0),
// whether the text comes from the cache or not.  A genus outside 1..90
// gives the empty text.
void KindName_Get(uint32_t genus, Bool plural, int32_t form, UniChar* out, size_t capacity);
