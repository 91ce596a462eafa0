#include "platform/print.h"

void OS_Print_InitSettings(PrintPageInfo* info) {
    info->percent = 100;
    info->fitToPage = 0;
    info->page = 0;
    info->border = 1;
    info->cropLargeObjects = 1;
}
