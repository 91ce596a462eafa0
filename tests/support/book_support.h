// Helpers shared by the tests of documents, the benchmark and the fuzz
// corpus writer: building books of real objects, saving and opening them
// through memory streams, and byte builders for hand-made files.
//
//   EngineForDocuments   the engine services a document needs, once
//   PageBuilder          objects built as the commands build them
//   SaveBook, OpenBook   Book_Write / Book_Read through memory streams
//   Bytes                little-endian chunks for hand-made documents
//   SampleBook           a book of several pages holding every built kind
//
// Free of the test framework, so that programs outside the tests use it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/documents/stream.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/objects.h"
#include "engine/objects/point.h"
#include "platform/drawmetrics.h"
#include "platform/fontregistry.h"
#include "tests/support/list_support.h"

namespace book_support {

// The services the book reader and writer use: the stream table, the
// drawing metrics, the preferences and every built kind.  Idempotent.
inline void EngineForDocuments() {
    Stream_Startup();
    OS_ScaleDrawingMetrics(1.0);
    Objects_RegisterAll();
    MFS_RegisterAllNodeKinds();
    GObj_RegisterTextStyleProcs();
}

// ---- Saving and opening ------------------------------------------------------------

struct Saved {
    TnqErr err = 0;
    std::vector<uint8_t> bytes;
};

inline Saved SaveBook(BookRecord* book) {
    Saved saved;
    StreamID out = 0;
    saved.err = Stream_OpenMemory(0, 1, &out);
    if (saved.err) return saved;
    saved.err = Book_Write(out, book, kFormatNative);
    uint32_t length = 0;
    void* bytes = Stream_TakeContents(out, &length);
    if (bytes) saved.bytes.assign(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + length);
    else if (!TnqErr_IsFatal(saved.err)) saved.err = kBookErrOutOfMemory;
    Mem_Free(bytes);
    return saved;
}

struct Opened {
    TnqErr err = 0;
    BookRecord* book = nullptr;
    Bool copy = 0;
    std::u16string message;
};

inline Opened OpenBook(const std::vector<uint8_t>& bytes, Bool toolsOnly = 0) {
    Opened opened;
    StreamID in = 0;
    opened.err = Stream_OpenMemoryCopy(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, &in);
    if (opened.err) return opened;
    UniChar* message = nullptr;
    opened.err = Book_Read(in, &opened.book, &opened.copy, nullptr, &message, toolsOnly);
    for (const UniChar* m = message; m && *m; ++m) opened.message.push_back(*m);
    Mem_Free(message);
    Stream_Close(in, nullptr);
    Stream_Dispose(in);
    return opened;
}

// ---- Building pages ----------------------------------------------------------------

// Builds objects in one page, made current for the builder's life.
class PageBuilder {
public:
    explicit PageBuilder(Sketch* page) : guard_(page) {}

    GObjRef Construct(uint32_t relation, std::initializer_list<GObjRef> parents, GObjListHandle thread = 0) {
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(relation, nullptr, testing_support::List(parents), thread, 1, 0, &status);
        if (obj) GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    GObjRef Point(double x, double y) {
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 0, &status);
        if (!obj) return nullptr;
        Point_SetLocation(obj, 1, nullptr, 0, x, y);
        GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    GObjRef Polygon(std::initializer_list<GObjRef> corners) {
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(kConstraintPolygonFromPoints, nullptr, testing_support::List(corners), 0, 1, 0, &status);
        if (obj) GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    // Gives the object a user's label, shown or not.  A shown label is
    // placed as showing it places it, then moved up and right as a drag
    // would leave it.
    static void Label(GObjRef obj, const char16_t* text, Bool shown) {
        if (Label_SetText(obj, text, 0) != 0) std::abort();  // a fixture that cannot be built
        Label_SetShowing(obj, shown, nullptr, 0);
        obj->l.offset = INT_Point{-12, 9};
    }

private:
    SketchCurrentGuard guard_;
};

// Page p of a new book of n pages; the first is active.
inline BookRecord* NewBook(int32_t pages) {
    BookRecord* book = nullptr;
    if (Book_New(&book, nullptr)) return nullptr;
    for (int32_t i = 0; i < pages; ++i) {
        void* page = nullptr;
        if (Book_AddComponent(book, &page, kBookComponentPages, nullptr, 0)) {
            Book_Dispose(book);
            return nullptr;
        }
    }
    book->windowSize = INT_Point{420, 640};
    return book;
}

// A page of every built kind and relation family, with labels, a style,
// hidden objects and a selection.
inline void FillWithEveryKind(Sketch* page, double shift) {
    PageBuilder b(page);
    GObjRef a = b.Point(100 + shift, 100);
    GObjRef c = b.Point(220 + shift, 110);
    GObjRef d = b.Point(160 + shift, 230);
    GObjRef e = b.Point(300 + shift, 260);
    GObjRef ab = b.Construct(kConstraintSegment, {a, c});
    GObjRef line = b.Construct(kConstraintLine, {c, d});
    b.Construct(kConstraintRay, {d, e});
    b.Construct(kConstraintMidpoint, {ab});
    b.Construct(kConstraintPerpendicular, {e, ab});
    b.Construct(kConstraintParallel, {e, line});
    b.Construct(kConstraintAngleBisector, {a, c, d});
    GObjRef circle = b.Construct(kConstraintCircleFromTwoPoints, {a, d});
    b.Construct(kConstraintCircleByRadius, {e, ab});
    b.Construct(kConstraintCircleInterior, {circle});
    b.Construct(kConstraintIntersection, {ab, line});
    GObjRef poly = b.Polygon({a, c, d});
    b.Construct(kConstraintPointOnPath, {ab}, testing_support::Numbers({0.25}));
    b.Construct(kConstraintPointOnPath, {circle}, testing_support::Numbers({0.5, 0.0}));
    b.Construct(kConstraintPointOnPath, {poly}, testing_support::Numbers({0.5, 1.0}));
    GObjRef arc = b.Construct(kConstraintArc3Points, {a, d, e});
    b.Construct(kConstraintArcOnCircle, {circle, a, d});
    b.Construct(kConstraintArcSector, {arc});
    b.Construct(kConstraintArcSegment, {arc});
    b.Construct(kConstraintPointOnPath, {arc}, testing_support::Numbers({0.4}));
    PageBuilder::Label(a, u"A", 1);
    PageBuilder::Label(ab, u"side ab", 0);
    ab->r.style.attr[kMFSStyleSize] = 18;
    ab->r.style.attr[kMFSStyleFont] = FontRegistry_PlatformFontIDFromName("Liberation Mono");
    GObj_SetHiddenState(d, 1, 0);
    Sel_SelectObject(c);
    Sel_SelectObject(circle);
}

// A book of three pages: every kind on the first two, a named third page
// with two points; the second page active.
inline BookRecord* SampleBook() {
    BookRecord* book = NewBook(3);
    if (!book) return nullptr;
    FillWithEveryKind(Book_GetPage(book, 0), 0);
    FillWithEveryKind(Book_GetPage(book, 1), 17);
    {
        Sketch* third = Book_GetPage(book, 2);
        PageBuilder b(third);
        b.Point(10, 20);
        b.Point(30, 40);
        Sketch_SetPageName(third, u"Third page");
    }
    book->activePage = Book_GetPage(book, 1);
    return book;
}

// ---- Byte builders ---------------------------------------------------------------

struct Bytes {
    std::vector<uint8_t> data;

    Bytes& Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    Bytes& U8(uint8_t v) { return Raw(&v, 1); }
    Bytes& U16(uint16_t v) { return Raw(&v, 2); }
    Bytes& U32(uint32_t v) { return Raw(&v, 4); }
    Bytes& F64(double v) { return Raw(&v, 8); }
    // A chunk {length, tag, data, pad to even}.
    Bytes& Chunk(uint32_t tag, const std::vector<uint8_t>& body) {
        U32(static_cast<uint32_t>(body.size())).U32(tag).Raw(body.data(), body.size());
        if (body.size() & 1) U8(0);
        return *this;
    }
    Bytes& Chunk(uint32_t tag, const Bytes& body) { return Chunk(tag, body.data); }
    Bytes& Empty(uint32_t tag) { return U32(0).U32(tag); }
    // A chunk header whose length field says what it likes.
    Bytes& Header(uint32_t length, uint32_t tag) { return U32(length).U32(tag); }
};

// A compatibility record of no messages.
inline Bytes CompatRecord(uint16_t part, uint16_t current, uint16_t oldest, uint16_t unknown, uint16_t tooOld,
                          uint16_t newer) {
    Bytes r;
    r.U16(part).U16(current).U16(oldest).U16(unknown).U16(tooOld).U16(newer).U32(0);
    for (int i = 0; i < 3; ++i) r.U16(0).U16(0);  // three empty stored strings
    return r;
}

// The book header of a native document.
inline Bytes BookHeader(uint16_t pages, uint32_t sections, uint16_t tools = 0, uint16_t menus = 0,
                        uint16_t version = 5, uint16_t oldest = 4) {
    Bytes h;
    h.U16(version).U16(pages).U16(tools).U16(menus).U16(0).U16(0).U16(1).U16(oldest).U16(0).U16(640).U16(420)
        .U16(9).U32(sections);
    return h;
}

}  // namespace book_support
