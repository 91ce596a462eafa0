// The edited state of a book, before books keep one.
#include "engine/commands/uic.h"
#include "engine/documents/book.h"

void Book_SetModified(BookRecord* book, Bool) {
    if (!book) return;
    UIC_InvalidateGroup(4);
}
