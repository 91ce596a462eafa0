#include "engine/documents/book.h"

Sketch* Book_GetActivePage(BookRecord*) { return nullptr; }
