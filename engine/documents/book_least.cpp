// The least form of the book and its file: a book holds its pages, and the
// file holds the magic, the book header and the end chunk.
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"

namespace {

constexpr char kMagic[4] = {'T', 'N', 'Q', '4'};
constexpr uint16_t kBookVersion = 5;

Sketch** Pages(BookRecord* book) { return static_cast<Sketch**>(book->comp[kBookComponentPages].table); }

}  // namespace

Sketch* Book_GetActivePage(BookRecord* book) { return book ? book->activePage : nullptr; }

TnqErr Book_New(BookRecord** bookOut, void*) {
    *bookOut = static_cast<BookRecord*>(Mem_Allocate(sizeof(BookRecord), 0));
    if (!*bookOut) return kBookErrOutOfMemory;
    std::memset(*bookOut, 0, sizeof(BookRecord));
    return 0;
}

void Book_Dispose(BookRecord* book) {
    if (!book) return;
    BookComponentEntry& pages = book->comp[kBookComponentPages];
    for (int32_t i = 0; i < pages.numEntries; ++i) Sketch_Dispose(Pages(book)[i]);
    Mem_Free(pages.table);
    Mem_Free(book);
}

TnqErr Book_AddComponent(BookRecord* book, void** entryOut, uint32_t component, void*, Bool markModified) {
    if (entryOut) *entryOut = nullptr;
    if (!book || component != kBookComponentPages) return 0;
    BookComponentEntry& pages = book->comp[kBookComponentPages];
    if (pages.numEntries >= kBookMaxPages) return kBookErrOutOfMemory;
    if (pages.numEntries == pages.maxEntries) {
        void* table = pages.table;
        const int32_t grown = pages.maxEntries ? pages.maxEntries * 2 : 4;
        if (!table) {
            table = Mem_Allocate(sizeof(Sketch*) * grown, 0);
            if (!table) return kBookErrOutOfMemory;
        } else if (!Mem_Resize(&table, sizeof(Sketch*) * grown, 0)) {
            return kBookErrOutOfMemory;
        }
        pages.table = table;
        pages.maxEntries = grown;
    }
    Sketch* page = Sketch_New(0, book);
    if (!page) return kBookErrOutOfMemory;
    Pages(book)[pages.numEntries++] = page;
    if (!book->activePage) book->activePage = page;
    if (markModified) book->modified = 1;
    if (entryOut) *entryOut = page;
    return 0;
}

uint32_t Book_GetPageCount(BookRecord* book) {
    return book ? static_cast<uint32_t>(book->comp[kBookComponentPages].numEntries) : 0;
}

int32_t Book_GetActivePageIndex(BookRecord* book) {
    if (!book) return -1;
    for (int32_t i = 0; i < book->comp[kBookComponentPages].numEntries; ++i)
        if (Pages(book)[i] == book->activePage) return i;
    return -1;
}

Bool Book_IsModified(BookRecord* book) { return book && book->modified ? 1 : 0; }

void Book_MarkSaved(BookRecord* book) { Book_SetModified(book, 0); }

Bool Book_GetPageTitle(BookRecord* book, uint32_t page, UniChar* buffer) {
    buffer[0] = 0;
    if (!book) return 0;
    char digits[24];
    const size_t n = Num_FormatInteger(digits, sizeof digits, static_cast<int64_t>(page) + 1);
    for (size_t i = 0; i <= n; ++i) buffer[i] = static_cast<UniChar>(digits[i]);
    return 0;
}

Bool Book_QueuePageSwitch(BookRecord*, uint32_t, Bool, BookPageSwitchDoneProc, void*) { return 0; }

TnqErr Book_Write(StreamID stream, BookRecord* book, uint32_t) {
    if (!book) return kBookErrNoSketches;
    TnqErr err = Stream_Write(stream, kMagic, sizeof kMagic);
    uint8_t header[kBookHeaderBytes] = {};
    const uint16_t fields[] = {kBookVersion, static_cast<uint16_t>(Book_GetPageCount(book)),
                               static_cast<uint16_t>(book->windowSize.x), static_cast<uint16_t>(book->windowSize.y)};
    for (size_t i = 0; i < 4; ++i) {
        header[2 * i] = static_cast<uint8_t>(fields[i]);
        header[2 * i + 1] = static_cast<uint8_t>(fields[i] >> 8);
    }
    if (!err) err = Stream_WriteChunk(stream, kBookHeaderBytes, kTagBookHeader, header);
    if (!err) err = Stream_WriteChunk(stream, 0, kTagBookEnd, nullptr);
    return err;
}

TnqErr Book_Read(StreamID stream, BookRecord** bookOut, Bool* copyOut, void*, UniChar** messageOut, Bool) {
    *bookOut = nullptr;
    if (copyOut) *copyOut = 0;
    if (messageOut) *messageOut = nullptr;
    char magic[4] = {};
    if (Stream_Read(stream, magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return kBookErrNotDocument;
    uint32_t tag = 0, length = 0;
    uint8_t header[kBookHeaderBytes] = {};
    if (Stream_ReadChunkInto(stream, &tag, &length, header, kBookHeaderBytes) != 0 || tag != kTagBookHeader)
        return kBookErrDamaged;
    auto field = [&](int i) { return static_cast<uint16_t>(header[2 * i] | header[2 * i + 1] << 8); };
    const uint16_t pageCount = field(1);
    if (field(0) != kBookVersion || pageCount == 0 || pageCount > kBookMaxPages) return kBookErrDamaged;
    if (Stream_ReadChunkHeader(stream, &tag, &length, nullptr) != 0 || tag != kTagBookEnd || length != 0)
        return kBookErrDamaged;
    BookRecord* book = nullptr;
    TnqErr err = Book_New(&book, nullptr);
    for (uint16_t i = 0; !err && i < pageCount; ++i) err = Book_AddComponent(book, nullptr, kBookComponentPages, nullptr, 0);
    if (err) {
        Book_Dispose(book);
        return err;
    }
    book->windowSize.x = static_cast<INT_Coord>(field(2));
    book->windowSize.y = static_cast<INT_Coord>(field(3));
    // Until pages are stored, each shows the window's area from the origin.
    for (int32_t i = 0; i < book->comp[kBookComponentPages].numEntries; ++i)
        Pages(book)[i]->d.sketchRect = {0, 0, book->windowSize.y, book->windowSize.x};
    *bookOut = book;
    return 0;
}
