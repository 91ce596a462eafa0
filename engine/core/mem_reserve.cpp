/*
 * Restoring the memory reserve successfully triggers a report of error 100.
 */
#include "engine/base/err.h"
#include "engine/base/mem.h"

Bool Mem_CheckReserve() {
    if (!Mem_RestoreReserve()) return 0;
    TnqErr_Report(100, 1);
    return 1;
}
