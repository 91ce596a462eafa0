// Links: help pages, web addresses with version-query keys, and their
// percent-encoding.
//
// A link may start with query keys, each "?" and a key letter:
//
//   ?V?Bhttps://example/updates   ->   https://example/updates?version=5.10&build=3056
//
// The keys are expanded into parameters appended to the address after the
// key prefix, in key order; a key the table does not know is dropped.
#pragma once

#include "engine/core/types.h"

// The help links are string list 23 (entry n for help context n); the
// Help menu's table is string list 24.
inline constexpr uint32_t kUrlHelpLinkList = 23;
inline constexpr uint32_t kUrlHelpMenuList = 24;
inline constexpr size_t kUrlLinkCapacity = 2048;

// Opens entry n of string list 23.
void Url_OpenHelpLink(uint32_t n);

// Expands the link's query keys (when it starts with "?") and opens it; a
// failure is reported (except 0 and 105).
void Url_OpenLink(const UniChar* link);

// Expands the query keys at the front of the link in place, never writing
// past capacity units (terminator included); present says that the link
// already carries a parameter.  Answers how many parameters were appended.
uint32_t Url_ExpandQueryKeys(UniChar* link, size_t capacity, Bool present);

// Percent-encodes the text in place, first turned into UTF-8 (one byte a
// unit) when toUTF8: letters, digits and "-._~" stay, every other unit
// becomes "%" and two uppercase hexadecimal digits.  0 when the room of
// capacity units (terminator included) runs out (the text is then encoded
// only so far), 1 when done.
Bool Url_PercentEncode(UniChar* text, size_t capacity, Bool toUTF8);
