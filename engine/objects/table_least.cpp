/*
 * Gives the table calls bodies that change nothing and answer 0.
 */
#include "engine/objects/table.h"

void Table_AddRow(GObjRef) {}

Bool Table_CanRemoveRow(GObjRef) { return 0; }

void Table_RemoveRow(GObjRef) {}
