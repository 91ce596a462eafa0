// One document read through the book reader as the fuzz target reads it,
// shared by the fuzz target and the corpus replay of the tests.
//
// A document that opens must save again, and what is saved must open
// again: a fatal code on either way back is a fault of the engine, not of
// the document, and stops the run.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/documents/book.h"
#include "engine/documents/stream.h"

namespace fuzz_book {

// Reads bytes as a document; answers the reader's code.  Aborts when a
// document that opened cannot be saved or its saved bytes cannot be read.
inline TnqErr ReadOne(const uint8_t* data, size_t size) {
    StreamID in = 0;
    if (Stream_OpenMemoryCopy(data, static_cast<uint32_t>(size), 1, &in)) return kBookErrOutOfMemory;
    BookRecord* book = nullptr;
    Bool copy = 0;
    UniChar* message = nullptr;
    const TnqErr err = Book_Read(in, &book, &copy, nullptr, &message, 0);
    Stream_Close(in, nullptr);
    Stream_Dispose(in);
    Mem_Free(message);
    if (!book) return err;

    StreamID out = 0;
    if (Stream_OpenMemory(0, 1, &out) == 0) {
        const TnqErr written = Book_Write(out, book, kFormatNative);
        uint32_t length = 0;
        void* bytes = Stream_TakeContents(out, &length);
        if (TnqErr_IsFatal(written) && written != kBookErrOutOfMemory) {
            std::fprintf(stderr, "a document that opened (code %u) could not be saved: %u\n", err, written);
            std::abort();
        }
        if (bytes && !TnqErr_IsFatal(written)) {
            StreamID again = 0;
            if (Stream_OpenOnBlock(bytes, length, 1, &again) == 0) {
                bytes = nullptr;
                BookRecord* reread = nullptr;
                const TnqErr back = Book_Read(again, &reread, &copy, nullptr, nullptr, 0);
                Stream_Close(again, nullptr);
                Stream_Dispose(again);
                if (TnqErr_IsFatal(back) && back != kBookErrOutOfMemory) {
                    std::fprintf(stderr, "a saved document could not be opened again: %u\n", back);
                    std::abort();
                }
                Book_Dispose(reread);
            }
        }
        Mem_Free(bytes);
    }
    Book_Dispose(book);
    return err;
}

}  // namespace fuzz_book
