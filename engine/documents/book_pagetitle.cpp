// The title of a page, as the page tabs and the document options show it.
#include "engine/base/num.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"

namespace {
constexpr size_t kTitleUnits = 80;
}  // namespace

// Returns 1 only when the page's own name was copied; a numbered or empty title gives 0. The
// buffer needs kTitleUnits + 1 units, since a name is cut at 80 and then terminated.
Bool Book_GetPageTitle(BookRecord* book, uint32_t page, UniChar* buffer) {
    buffer[0] = 0;
    if (!book || page >= static_cast<uint32_t>(Book_GetPageCount(book))) return 0;
    Sketch* sketch = Book_GetPage(book, static_cast<int32_t>(page));
    if (sketch && sketch->sketchName && sketch->sketchName[0]) {
        size_t n = 0;
        for (; n < kTitleUnits && sketch->sketchName[n]; ++n) buffer[n] = sketch->sketchName[n];
        buffer[n] = 0;
        return 1;
    }
    char digits[24];
    // Index 0 gives the title 1; widening before the addition keeps the largest index from
    // wrapping to 0.
    const size_t n = Num_FormatInteger(digits, sizeof digits, static_cast<int64_t>(page) + 1);
    for (size_t i = 0; i <= n; ++i) buffer[i] = static_cast<UniChar>(digits[i]);
    return 0;
}
