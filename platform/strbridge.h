// Bridges between the engine's strings and the platform's: string-list
// entries as platform strings for the shell's windows and menus.
//
// Declared without Qt: the platform string is a QString, complete only
// where a caller includes <QString>.
#pragma once

#include "engine/base/types.h"

class QString;

// A new platform string with the text of entry index (0-based) of string
// list listId; the empty string for an entry or list out of range.  The
// caller owns the copy (a QString is released as it goes out of scope).
QString StrRes_CopyCFString(uint32_t listId, uint32_t index);
