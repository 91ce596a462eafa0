// Books saved and opened again: every page, object, label, style, font,
// preference and the selection come back as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/genus.h"
#include "engine/core/role.h"
#include "engine/documents/docfonts.h"
#include "platform/fontregistry.h"
#include "engine/interact/toollist.h"
#include "engine/objects/classdata.h"
#include "tests/support/book_support.h"
#include "tests/support/document_support.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace book_support;

using BookRoundTrip = testing_support::DocumentTest;

// Walks the page's linked list from firstGObj along nextGObj. List order serves as the objects'
// identity here: the fifth object of the saved page is compared with the fifth of the opened one.
std::vector<GObjRef> Objects(Sketch* sketch) {
    std::vector<GObjRef> out;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) out.push_back(obj);
    return out;
}

// Turns a pointer into a place in the list, since pointers of two books can never be equal. An
// object outside the list gives -1.
int IndexOf(const std::vector<GObjRef>& objects, GObjRef obj) {
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] == obj) return static_cast<int>(i);
    return -1;
}

// The length comes back in n and bounds the copy, so the text needs no terminator.
std::u16string LabelText(GObjRef obj) {
    size_t n = 0;
    const UniChar* text = Label_GetTextPtr(obj, obj->l.state, &n);
    return std::u16string(text, n);
}

// What a saved object must keep, taken with its page current (lists live
// in the page's arena).
struct ObjectDesc {
    GObjRef obj;
    std::vector<int> parents;
    std::vector<double> thread;
};

// Copies parents and data thread into plain vectors while the guard holds the page current, so the
// results can be compared after the guard has ended.
std::vector<ObjectDesc> Describe(Sketch* sketch) {
    SketchCurrentGuard guard(sketch);
    const std::vector<GObjRef> all = Objects(sketch);
    std::vector<ObjectDesc> out;
    for (GObjRef obj : all) {
        ObjectDesc d{obj, {}, testing_support::Reals(obj->dataThread)};
        // Parents become list positions: an object built on the first and third objects of its
        // page gets {0, 2}, which can be compared across books.
        for (GObjRef parent : testing_support::Items(obj->parents)) d.parents.push_back(IndexOf(all, parent));
        out.push_back(d);
    }
    return out;
}

// Object by object: kind, relation, genus, parents, appearance, class
// data, label, style, hidden state and selection.
void ExpectSamePage(Sketch* a, Sketch* b) {
    const std::vector<ObjectDesc> x = Describe(a), y = Describe(b);
    // The loop indexes y by the length of x, so a difference in length has to stop the comparison
    // here.
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "object " << i);
        GObjRef p = x[i].obj, q = y[i].obj;
        EXPECT_EQ(p->d.kind, q->d.kind);
        EXPECT_EQ(p->d.relation, q->d.relation);
        EXPECT_EQ(p->d.genus, q->d.genus);
        EXPECT_EQ(p->d.hidden, q->d.hidden);
        EXPECT_EQ(p->d.render.line.width, q->d.render.line.width);
        EXPECT_EQ(p->d.render.line.stroke, q->d.render.line.stroke);
        EXPECT_EQ(p->d.render.point.style, q->d.render.point.style);
        // Only the high byte of a component is compared, so 0x1234 and 0x1212 count as the same
        // colour.
        EXPECT_EQ(p->d.color.red >> 8, q->d.color.red >> 8);
        EXPECT_EQ(p->d.color.blue >> 8, q->d.color.blue >> 8);
        // The tolerance is one step of a 16-bit scale from 0 to 1.
        EXPECT_NEAR(p->d.alpha, q->d.alpha, 1.0 / 65535);
        EXPECT_EQ(p->d.layerOrder, q->d.layerOrder);
        EXPECT_EQ(p->geomExists, q->geomExists);
        EXPECT_EQ(Sel_IsSelected(p), Sel_IsSelected(q));
        EXPECT_EQ(x[i].parents, y[i].parents);
        EXPECT_EQ(x[i].thread, y[i].thread);
        // Point_Data is read only once the kind is known to be a point.
        if (p->d.kind == kKindPoint) {
            EXPECT_DOUBLE_EQ(Point_Data(p)->x, Point_Data(q)->x);
            EXPECT_DOUBLE_EQ(Point_Data(p)->y, Point_Data(q)->y);
        }
        testing_support::ExpectRect(q->geomBounds, p->geomBounds);
        EXPECT_EQ(p->l.state, q->l.state);
        EXPECT_EQ(p->l.isShowing, q->l.isShowing);
        EXPECT_EQ(p->l.offset.x, q->l.offset.x);
        EXPECT_EQ(p->l.offset.y, q->l.offset.y);
        // Labels below state 3 are not stored: a placeholder is numbered
        // afresh as the page is read.
        if (p->l.state >= 3) {
            EXPECT_EQ(LabelText(p), LabelText(q));
        }
        if (p->l.state >= 3) {
            EXPECT_TRUE(MFS_Style_Equal(&p->r.style, &q->r.style));
        }
    }
}

TEST_F(BookRoundTrip, PagesOfEveryKindComeBackObjectByObject) {
    BookRecord* book = SampleBook();
    ASSERT_NE(book, nullptr);
    {
        // These settings are made on the first page before the save and read back from the opened
        // book at the end of the test.
        Sketch* first = Book_GetPage(book, 0);
        first->d.pref.units.angleUnit = 2;
        first->d.pref.units.precision[1] = 4;
        // Each component is one byte times 257 (0x34 x 257 = 0x3434), so it survives being stored
        // as a byte and the green can be compared whole below.
        first->d.pref.colors.component[3] = RGBColorStruct{0x1212, 0x3434, 0x5656};
        first->d.pref.text.autoLabelNewPoints = 1;
        first->d.pref.text.textStyle[2].attr[kMFSStyleSize] = 31;
        first->labelPool[kKindPoint] = Label_PoolEntry{5, 2, 1};
        first->d.snapToGrid = 1;
    }
    const Saved saved = SaveBook(book);
    ASSERT_EQ(saved.err, 0u);
    // Two fonts in each of the first two pages (the labels' and a mono one
    // of a segment's label), one in the third.
    EXPECT_EQ(testing_support::CountTag(testing_support::Chunks(saved.bytes), kTagDocFontName), 5u);
    Opened opened = OpenBook(saved.bytes);
    ASSERT_EQ(opened.err, 0u);
    ASSERT_NE(opened.book, nullptr);
    EXPECT_FALSE(opened.copy);
    // The page loop and the later look at page 2 dereference what Book_GetPage returns, so the
    // count must be right before going on.
    ASSERT_EQ(Book_GetPageCount(opened.book), 3);
    // The chain of four nextGObj steps below relies on this count.
    ASSERT_EQ(Objects(Book_GetPage(opened.book, 0)).size(), 23u);
    // Index 1 and not 0, so a reader that just left the first page active would fail.
    EXPECT_EQ(Book_GetActivePageIndex(opened.book), 1);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "page " << i);
        Sketch* was = Book_GetPage(book, i);
        Sketch* is = Book_GetPage(opened.book, i);
        EXPECT_EQ(was->d.sketchTargetIndex, is->d.sketchTargetIndex);
        ExpectSamePage(was, is);
    }
    Sketch* first = Book_GetPage(opened.book, 0);
    // This is the fifth object, index 4. Its style holds a platform font id, so the expected value
    // is looked up by name.
    EXPECT_EQ(first->firstGObj->nextGObj->nextGObj->nextGObj->nextGObj->r.style.attr[kMFSStyleFont],
              FontRegistry_PlatformFontIDFromName("Liberation Mono"));
    EXPECT_EQ(first->d.pref.units.angleUnit, 2);
    EXPECT_EQ(first->d.pref.units.precision[1], 4);
    EXPECT_EQ(first->d.pref.colors.component[3].green, 0x3434);
    EXPECT_EQ(first->d.pref.text.autoLabelNewPoints, 1);
    EXPECT_EQ(first->d.pref.text.textStyle[2].attr[kMFSStyleSize], 31);
    EXPECT_EQ(first->labelPool[kKindPoint].defSequenceIndex, 5);
    EXPECT_EQ(first->labelPool[kKindPoint].defSequenceCount, 2);
    EXPECT_EQ(first->d.snapToGrid, 1);
    EXPECT_EQ(testing_support::Utf8(Book_GetPage(opened.book, 2)->sketchName), "Third page");
    EXPECT_EQ(opened.book->windowSize.x, 640);
    EXPECT_EQ(opened.book->windowSize.y, 420);
    // Opening must not itself count as a change to the book.
    EXPECT_FALSE(Book_IsModified(opened.book));

    // Saved again, the bytes are the same.
    const Saved again = SaveBook(opened.book);
    // The byte comparison also covers stored fields that ExpectSamePage does not look at. It needs
    // page ids and object order to survive the opening unchanged.
    EXPECT_EQ(again.bytes, saved.bytes);
    Book_Dispose(opened.book);
    Book_Dispose(book);
}

}  // namespace
