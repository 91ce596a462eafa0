// Tables: data tables that collect rows of values (relation 105).
//
// Declared here so far: the row changes a double click makes.  Until tables
// are in, no row is added or removed.
#pragma once

#include "engine/core/types.h"

void Table_AddRow(GObjRef table);
// More than 3 rows.
Bool Table_CanRemoveRow(GObjRef table);
void Table_RemoveRow(GObjRef table);
