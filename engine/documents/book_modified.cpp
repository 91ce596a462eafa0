// The edited state of a book.
#include "engine/commands/uic.h"
#include "engine/documents/book.h"

void Book_SetModified(BookRecord* book, Bool modified) {
    if (!book) return;
    book->modified = modified ? 1 : 0;
    UIC_InvalidateGroup(4);
}
