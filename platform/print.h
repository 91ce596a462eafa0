// Printing: the print settings a sketch keeps, and the drawing scale and
// offset that printing and export set for the kinds' scaled drawing.
#pragma once

#include "engine/core/types.h"

struct PrintPageInfo {
    int32_t percent;       // scale in percent
    Bool fitToPage;
    int32_t page;
    Bool border;
    Bool cropLargeObjects;
};

// 100 percent, not fit to page, page 0, border on, crop large objects on.
void OS_Print_InitSettings(PrintPageInfo* info);
