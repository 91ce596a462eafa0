// The platform's side of page switches.
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "platform/hooks.h"
#include "platform/os.h"

// Erases the traces of the page that is active at this moment, so it has to run before the book's
// activePage changes.
TnqErr OS_BookWillSwitchPage(BookRecord* book, int32_t) {
    if (book && book->activePage) Sketch_EraseTraces(book->activePage);
    return 0;
}

void OS_BookDidSwitchPage(BookRecord* book, int32_t oldIndex, int32_t newIndex) {
    OS_ShellHooks().bookDidSwitchPage(book, oldIndex, newIndex);
}
