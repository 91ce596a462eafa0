/*
 * Fixed answers for a book without pages: the count is 0, the active index is -1, no page is found
 * and a switch changes nothing.
 */
#include "engine/documents/book.h"

uint32_t Book_GetPageCount(BookRecord*) { return 0; }

int32_t Book_GetActivePageIndex(BookRecord*) { return -1; }

Bool Book_IsModified(BookRecord*) { return 0; }

Bool Book_QueuePageSwitch(BookRecord*, uint32_t, Bool, BookPageSwitchDoneProc, void*) { return 0; }

Sketch* Book_GetPage(BookRecord*, uint32_t) { return nullptr; }

Bool Book_GetShowTabs(BookRecord*) { return 0; }

TnqErr Book_SwitchToPage(BookRecord*, uint32_t, Bool) { return 0; }
