// Tables (object kind 17): data tables and the tables of iterated values.
//
// Declared here so far: what the command layer asks.  Until the table kind
// is in, no table has rows to remove.
#pragma once

#include "engine/base/types.h"

// Whether a row can be removed from the table (it has more than 3 rows).
Bool Table_CanRemoveRow(GObjRef table);
