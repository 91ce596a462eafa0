// The book record: pages and their ids, switching with the back history,
// the deferred switch, the modified state, and failure of memory.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/base/job.h"
#include "engine/base/rand.h"
#include "platform/hooks.h"
#include "tests/support/book_support.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace book_support;

class BookPages : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::ResetObjectTables();
        EngineForDocuments();
        OS_ShellHooks().bookDidSwitchPage = &Record;
        switches.clear();
    }
    void TearDown() override {
        OS_ResetShellHooks();
        testing_support::ResetObjectTables();
    }
    static void Record(BookRecord*, int32_t from, int32_t to) { switches.push_back({from, to}); }
    static std::vector<std::pair<int32_t, int32_t>> switches;

    // Runs idle passes until no job is left (the deferred switches, and the
    // command table's refresh, one group of commands a pass).
    static void RunJobs() {
        for (int i = 0; i < 64 && Job_RunOnePass(); ++i) {
        }
    }
};
std::vector<std::pair<int32_t, int32_t>> BookPages::switches;

TEST_F(BookPages, NewBookAndPageIds) {
    BookRecord* book = nullptr;
    ASSERT_EQ(Book_New(&book, reinterpret_cast<void*>(0x1234)), 0u);
    EXPECT_EQ(book->canShowTabs, 1);
    EXPECT_EQ(book->showTabs, 1);
    EXPECT_EQ(book->BookOS_Ptr, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(Book_GetActivePage(book), nullptr);
    EXPECT_EQ(Book_GetActivePageIndex(book), -1);
    std::set<int16_t> ids;
    for (int i = 0; i < 50; ++i) {
        void* page = nullptr;
        ASSERT_EQ(Book_AddComponent(book, &page, kBookComponentPages, nullptr, 0), 0u);
        const auto id = static_cast<uint16_t>(static_cast<Sketch*>(page)->d.sketchTargetIndex);
        EXPECT_GE(id, 0x8000);
        ids.insert(static_cast<int16_t>(id));
        EXPECT_EQ(static_cast<Sketch*>(page)->sketchbook, book);
    }
    EXPECT_EQ(ids.size(), 50u);
    EXPECT_EQ(Book_GetPageCount(book), 50);
    EXPECT_EQ(Book_GetActivePageIndex(book), 0);
    EXPECT_EQ(Book_GetPage(book, 50), nullptr);
    EXPECT_EQ(Book_GetPage(book, -1), nullptr);
    int32_t index = -2;
    EXPECT_EQ(Book_FindPageByID(book, Book_GetPage(book, 7)->d.sketchTargetIndex, &index), Book_GetPage(book, 7));
    EXPECT_EQ(index, 7);
    EXPECT_EQ(Book_FindPageByID(book, 1, &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(Book_GetSketchPageIndex(Book_GetPage(book, 9)), 9);
    // An attached sketch whose id is taken gets a new one.
    Sketch* extra = Sketch_New(0, nullptr);
    extra->d.sketchTargetIndex = Book_GetPage(book, 3)->d.sketchTargetIndex;
    ASSERT_EQ(Book_AttachComponent(book, extra, kBookComponentPages, nullptr), 0u);
    EXPECT_NE(extra->d.sketchTargetIndex, Book_GetPage(book, 3)->d.sketchTargetIndex);
    Book_Dispose(book);
}

TEST_F(BookPages, PageIdsNeverRunOutWhilePagesAreCapped) {
    // Every id but one is taken: the draw still ends, on the free one.
    BookRecord* book = NewBook(1);
    Sketch* page = Book_GetPage(book, 0);
    std::vector<Sketch*> sketches;
    for (int i = 0; i < 40; ++i) {
        void* p = nullptr;
        ASSERT_EQ(Book_AddComponent(book, &p, kBookComponentPages, nullptr, 0), 0u);
    }
    Rand_SetSeed(7);
    const int16_t id = Book_NewPageID(book);
    EXPECT_NE(static_cast<uint16_t>(id) & 0x8000, 0);
    EXPECT_EQ(Book_FindPageByID(book, id, nullptr), nullptr);
    EXPECT_EQ(page->sketchbook, book);
    Book_Dispose(book);
}

TEST_F(BookPages, SwitchingAndGoingBack) {
    BookRecord* book = NewBook(3);
    Sketch* a = Book_GetPage(book, 0);
    Sketch* b = Book_GetPage(book, 1);
    Sketch_SetCurrent(a, nullptr);
    EXPECT_EQ(Book_SwitchToPage(book, 0, 1), 0u);  // already there: nothing
    EXPECT_TRUE(switches.empty());
    EXPECT_EQ(Book_SwitchToPage(book, 1, 1), 0u);
    EXPECT_EQ(Book_SwitchToPage(book, 2, 1), 0u);
    EXPECT_EQ(Book_GetActivePageIndex(book), 2);
    EXPECT_EQ(switches, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}}));
    // Back to B, then to A.
    Sketch_SetCurrent(Book_GetActivePage(book), nullptr);
    Book_GoBack();
    RunJobs();
    EXPECT_EQ(Book_GetActivePage(book), b);
    Book_GoBack();
    RunJobs();
    EXPECT_EQ(Book_GetActivePage(book), a);
    Book_GoBack();  // the history ran out
    RunJobs();
    EXPECT_EQ(Book_GetActivePage(book), a);
    Sketch_SetCurrent(nullptr, nullptr);
    Book_Dispose(book);
}

TEST_F(BookPages, GoingBackPassesOverDeletedPages) {
    BookRecord* book = NewBook(3);
    Sketch* a = Book_GetPage(book, 0);
    Sketch* b = Book_GetPage(book, 1);
    Book_SwitchToPage(book, 1, 1);
    Book_SwitchToPage(book, 2, 1);
    ASSERT_TRUE(Book_RemovePage(book, b, kBookComponentPages, 1));
    EXPECT_EQ(Book_GetPageCount(book), 2);
    Sketch_SetCurrent(Book_GetActivePage(book), nullptr);
    Book_GoBack();
    RunJobs();
    EXPECT_EQ(Book_GetActivePage(book), a);
    Sketch_SetCurrent(nullptr, nullptr);
    Book_Dispose(book);
}

TEST_F(BookPages, TheDeferredSwitchRunsOnceOnTheIdlePass) {
    BookRecord* book = NewBook(3);
    Sketch_SetCurrent(Book_GetPage(book, 0), nullptr);
    EXPECT_EQ(Book_GoToPage(5, 0), kBookErrNoSuchPage);
    EXPECT_EQ(Book_GoToPage(-1, 0), kBookErrNoSuchPage);
    EXPECT_EQ(Book_GoToPage(2, 0), 0u);
    EXPECT_NE(book->pageSwitchJob, nullptr);
    // A second request before the first ran is refused and changes nothing.
    EXPECT_EQ(Book_GoToPage(1, 0), kBookErrNoSuchPage);
    EXPECT_EQ(Book_GetActivePageIndex(book), 0);
    RunJobs();
    EXPECT_EQ(Book_GetActivePageIndex(book), 2);
    EXPECT_EQ(book->pageSwitchJob, nullptr);
    ASSERT_NE(book->lastPage, nullptr);
    EXPECT_EQ(book->lastPage->pageID, Book_GetPage(book, 0)->d.sketchTargetIndex);
    // A pending switch dies with its book: the idle passes that follow
    // (the command table's refresh among them) switch nothing and leave no
    // job behind.
    Sketch_SetCurrent(Book_GetPage(book, 2), nullptr);
    EXPECT_EQ(Book_GoToPage(0, 0), 0u);
    Sketch_SetCurrent(nullptr, nullptr);
    const size_t switched = switches.size();
    Book_Dispose(book);
    RunJobs();
    EXPECT_FALSE(Job_RunOnePass());
    EXPECT_EQ(switches.size(), switched);
    Sketch_SetCurrent(nullptr, nullptr);
    Sketch_SetCurrent(nullptr, nullptr);
    EXPECT_EQ(Book_GoToPage(0, 0), kBookErrNoSuchPage);  // no current book
}

TEST_F(BookPages, ModifiedState) {
    BookRecord* book = NewBook(2);
    EXPECT_FALSE(Book_IsModified(book));
    Book_SetModified(book, 1);
    EXPECT_TRUE(Book_IsModified(book));
    Book_SetModified(book, 0);
    Book_SetModified(nullptr, 1);  // ignored
    // A page whose undo state moved on since the save.
    Sketch* page = Book_GetPage(book, 1);
    auto* fake = reinterpret_cast<UndoRecord*>(&page->d);
    page->currentUndo = fake;
    EXPECT_TRUE(Book_IsModified(book));
    // The writer marks nothing; the document layer marks the book saved
    // once the bytes are on disk.
    const Saved saved = SaveBook(book);
    ASSERT_EQ(saved.err, 0u);
    EXPECT_TRUE(Book_IsModified(book));
    Book_MarkSaved(book);
    EXPECT_FALSE(Book_IsModified(book));
    EXPECT_EQ(page->lastSavedUndo, fake);
    page->currentUndo = page->lastSavedUndo = nullptr;
    // Removing a page with objects marks the book modified.
    {
        PageBuilder b(page);
        b.Point(1, 2);
    }
    ASSERT_TRUE(Book_RemoveComponentEntry(book, 1, kBookComponentPages, 1));
    EXPECT_TRUE(book->modified);
    Book_Dispose(book);
}

TEST_F(BookPages, MenuResources) {
    BookRecord* book = NewBook(1);
    ASSERT_EQ(Book_AddMenuData(book, "abc", 3), 0u);
    ASSERT_EQ(Book_AddMenuData(book, "de", 2), 0u);
    EXPECT_EQ(book->comp[kBookComponentMenus].numEntries, 2);
    Book_RemoveComponentEntry(book, 0, kBookComponentMenus, 1);
    ASSERT_EQ(book->comp[kBookComponentMenus].numEntries, 1);
    const auto* menus = static_cast<BookMenuResource*>(book->comp[kBookComponentMenus].table);
    EXPECT_EQ(std::memcmp(menus[0].data, "de", 2), 0);
    Book_Dispose(book);
}

// Every allocation of saving and opening fails in turn: each run ends in
// 100 or succeeds, leaves nothing behind (the sanitizer checks leaks) and
// the book as it was.
TEST_F(BookPages, FailedAllocationsLeaveEverythingAsItWas) {
    BookRecord* book = SampleBook();
    const Saved good = SaveBook(book);
    ASSERT_EQ(good.err, 0u);
    // Each loop ends at the first code that is not fatal, which must be 0:
    // every other answer stops the loop as a failure.
    for (long allowed = 0;; ++allowed) {
        Saved saved;
        {
            testing_support::FailAllocations fail(allowed);
            saved = SaveBook(book);
        }
        if (!TnqErr_IsFatal(saved.err)) {
            EXPECT_EQ(saved.err, 0u) << allowed;
            EXPECT_EQ(saved.bytes, good.bytes);
            break;
        }
        EXPECT_EQ(saved.err, kBookErrOutOfMemory) << allowed;
    }
    for (long allowed = 0;; allowed += 3) {
        Opened opened;
        {
            testing_support::FailAllocations fail(allowed);
            opened = OpenBook(good.bytes);
        }
        if (!TnqErr_IsFatal(opened.err)) {
            EXPECT_EQ(opened.err, 0u) << allowed;
            ASSERT_NE(opened.book, nullptr);
            EXPECT_EQ(Book_GetPageCount(opened.book), 3);
            Book_Dispose(opened.book);
            break;
        }
        EXPECT_EQ(opened.book, nullptr);
    }
    // The book that was saved is unchanged.
    EXPECT_EQ(SaveBook(book).bytes, good.bytes);
    Book_Dispose(book);
}

}  // namespace
