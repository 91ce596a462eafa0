/*
 * Accepts start and stop requests alike and does nothing.
 */
#include "engine/objects/locus.h"

void Locus_ScheduleSelectionAnalysis(int32_t, Bool) {}
