// Links: the classification of a link by its scheme, the building of
// an address that can be opened from it, and help and web links with their
// version-query keys.
//
// Links reach the engine as engine strings, from Link buttons, the help
// and web entries of the menus and remote document indexes.  The scheme
// gives the link kind (one row a kind, in this order):
//
//   1 no scheme, or one in no row    6 "https://"
//   2 "sketchapp://" (program)       7 "file://"
//   3 "sketchdoc://" (document)      8 "rdl://"  a document on a web server
//   4 "help://"                      9 "rdb://"  a remote document index
//   5 "http://"
//
// Kinds 2, 3, 5, 6 and 7 are refined by the link's ending: ".tnq" makes
// it a document (8), ".rdb" an index (9).  Schemes match ignoring ASCII
// case.
#pragma once

#include "engine/base/types.h"

enum LinkKind : uint32_t {
    kLinkNone = 0,  // never produced by classification
    kLinkPlain = 1,
    kLinkSketchApp = 2,
    kLinkSketchDoc = 3,
    kLinkHelp = 4,
    kLinkHttp = 5,
    kLinkHttps = 6,
    kLinkFile = 7,
    kLinkRemoteDocument = 8,
    kLinkRemoteIndex = 9,
};

inline constexpr TnqErr kUrlErrNoDocumentFolder = 412;
inline constexpr TnqErr kUrlErrNoHelpFolder = 416;

// The scheme kind of the link.  *refinedOut (may be null) gets the kind
// refined by the link's ending; *afterSchemeOut (may be null) points past
// the scheme (past one or two "/" after the colon), or is null when the
// link has no scheme.
uint32_t Url_Classify(const UniChar* link, uint32_t* refinedOut, const UniChar** afterSchemeOut);

// A new engine string that opens the link: a copy of the link for kinds 1,
// 5, 6 and 7; "file:///" + the program's folder or the document's folder +
// the rest of the link for 2 and 3 (412 without a document folder); the
// help folder's URL + the rest for 4 (416 without a help folder); and
// "http://" + the rest for 8 and 9.  Null with the error (100 when out of
// memory).  The folders may be null.
UniChar* Url_Build(const UniChar* documentFolder, const UniChar* applicationFolder, const UniChar* link,
                   uint32_t* refinedOut, TnqErr* errOut);

// *out := prefix (8-bit, widened unit by unit) + first + second, a new
// engine string.  Any part may be null.  100 when out of memory.
TnqErr Url_Concat3(UniChar** out, const char* prefix, const UniChar* first, const UniChar* second);

// ---- Help and web links (url_links.cpp) ------------------------------------------
//
// A link may start with query keys, each "?" and a key letter:
//
//   ?V?Bhttps://example/updates   ->   https://example/updates?version=5.10&build=3056
//
// The keys are expanded into parameters appended to the address after the
// key prefix, in key order; a key the table does not know is dropped.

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
