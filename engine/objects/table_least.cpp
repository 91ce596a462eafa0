#include "engine/objects/table.h"

Bool Table_CanRemoveRow(GObjRef) { return 0; }
