// The seeds of the document fuzz target (fuzz_documents.cpp), written by
// the book writer: a new book, books of every built kind, several pages,
// menu resources, a kept tool section and a picture table.
#pragma once

#include <functional>
#include <vector>

#include "tests/support/book_support.h"

namespace fuzz_seeds {

using SeedSink = std::function<void(const char* name, const std::vector<uint8_t>& bytes)>;

// A saved book with chunks spliced in before its end (for sections the
// engine has no objects of yet: tools and pictures).
inline std::vector<uint8_t> WithSections(std::vector<uint8_t> bytes, const book_support::Bytes& sections,
                                         uint16_t addTools, uint16_t addSections) {
    // The header's counts: tools at offset 4 + 8 + 4, sections at 4 + 8 + 24.
    uint16_t tools = 0;
    uint32_t count = 0;
    std::memcpy(&tools, &bytes[16], 2);
    std::memcpy(&count, &bytes[36], 4);
    tools = static_cast<uint16_t>(tools + addTools);
    count += addSections;
    std::memcpy(&bytes[16], &tools, 2);
    std::memcpy(&bytes[36], &count, 4);
    bytes.insert(bytes.end() - 8, sections.data.begin(), sections.data.end());
    return bytes;
}

inline void ForEachSeed(const SeedSink& sink) {
    using namespace book_support;
    {
        BookRecord* book = NewBook(1);
        sink("new_book.tnq", SaveBook(book).bytes);
        Book_Dispose(book);
    }
    {
        BookRecord* book = NewBook(1);
        FillWithEveryKind(Book_GetPage(book, 0), 0);
        sink("every_kind.tnq", SaveBook(book).bytes);
        Book_Dispose(book);
    }
    {
        BookRecord* book = SampleBook();
        Book_AddMenuData(book, "menu bytes", 10);
        const std::vector<uint8_t> saved = SaveBook(book).bytes;
        sink("three_pages_menus.tnq", saved);
        Bytes tool;
        Bytes toolBody;
        toolBody.Chunk(kTagCompatRecord, CompatRecord(2, 4, 4, 3, 3, 4));
        Bytes header;
        for (int i = 0; i < 6; ++i) header.U32(0);
        header.U32(0).U32(0).U32(0);
        toolBody.Chunk(1002, header).Chunk(1204, Bytes().U32(0)).Empty(1003).Empty(kTagSectionEnd);
        sink("with_tool.tnq", WithSections(saved, toolBody, 1, 1));
        Book_Dispose(book);
    }
}

}  // namespace fuzz_seeds
