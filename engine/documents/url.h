// Links: the classification of a link by its scheme, and the building of
// an address that can be opened from it.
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
