// Tables (object kind 17): data tables that collect rows of values
// (relation 105) and the tables of iterated values.
//
// Declared here so far: what the command layer and a double click ask.
// Until the table kind is in, no table has rows to add or remove.
#pragma once

#include "engine/base/types.h"

void Table_AddRow(GObjRef table);
// Whether a row can be removed from the table (it has more than 3 rows).
Bool Table_CanRemoveRow(GObjRef table);
void Table_RemoveRow(GObjRef table);
