// Captions: made at a click, edited as one undo step, following their
// references, merged to a point, resized with undo, and a seeded run of
// edits, resizes, undos and redos against a model.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/commands/uic.h"
#include "engine/core/select.h"
#include "engine/core/undo.h"
#include "engine/mfs/desc.h"
#include "engine/objects/caption.h"
#include "platform/responder.h"
#include "tests/engine/objects/text_fixture.h"

namespace {

using testing_support::FailAllocations;
using testing_support::Utf8;
using text_test::TextFixture;

class CaptionTest : public TextFixture {
protected:
    static int32_t ColumnWidth(GObjRef caption) {
        int32_t width = 0;
        MFS_VStack_GetInfo(TextObj_Data(caption)->text, &width, nullptr, nullptr, nullptr);
        return width;
    }

    // A new text referring to obj: "see " then the reference.
    static MFS_NodeStruct* ReferringText(GObjRef obj, GObjListHandle* parents) {
        MFS_NodeStruct* row = Text("<H<T4xsee >>");
        MFS_NodeStruct* reference = MFSLink_NewReference(obj, 0, parents);
        EXPECT_NE(reference, nullptr);
        MFS_AppendChild(row, reference);
        return row;
    }

    static GObjListHandle EntryList(MFS_NodeStruct* text, GObjListHandle parents) {
        const uint32_t n = MFSLink_CountEntryWords(text, parents);
        GObjListHandle entries = 0;
        if (n && GObjList_New(n, n, &entries)) std::memset(GObjList_Items(entries), 0, n * sizeof(GObjRef));
        return entries;
    }

    static std::string UndoTitle() {
        UniChar title[256] = u"Undo ^A^B ^C";
        Undo_GetMenuTitle(title, 256, 69);
        return Utf8(title);
    }
};

TEST_F(CaptionTest, ANewCaptionTakesAThirdOfTheSketchLessNearItsEdge) {
    struct Case {
        int32_t x, width, expected;
    };
    const Case cases[] = {
        {50, 0, 200},   // a third of 600
        {500, 0, 80},   // 600 - 500 - 20
        {559, 0, 21},
        {560, 0, 20},
        {590, 0, 20},   // never less than 20
        {100, 77, 77},  // as given
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Caption_NewAtPoint(c.x, 40, c.width, 0), 0u);
        GObjRef caption = sketch->lastGObj;
        ASSERT_TRUE(caption && caption->d.kind == kKindText);
        EXPECT_EQ(caption->d.relation, kConstraintFree);
        EXPECT_EQ(caption->d.genus, kGenusCaption);
        EXPECT_TRUE(caption->geomExists);
        EXPECT_EQ(caption->geomBounds.left, c.x);
        EXPECT_EQ(caption->geomBounds.top, 40);
        EXPECT_EQ(ColumnWidth(caption), c.expected) << c.x;
    }
    // Without memory nothing is made.
    GObjRef last = sketch->lastGObj;
    {
        FailAllocations fail(0);
        EXPECT_EQ(Caption_NewAtPoint(10, 10, 0, 0), 100u);
    }
    EXPECT_EQ(sketch->lastGObj, last);
}

// An edit that adds the first reference makes a free caption a
// referencing one, moves it after its parent and by the shift; undoing
// turns it back, redoing does it again.
TEST_F(CaptionTest, EditsAreOneUndoStepBetweenFreeAndReferencing) {
    GObjRef caption = Caption(Text("<T2xab>"), 20, 30);
    GObjRef point = FreePoint(200, 200);  // made after the caption
    GObjListHandle parents = 0;
    MFS_NodeStruct* text = ReferringText(point, &parents);
    GObjListHandle links = EntryList(text, parents);
    ASSERT_EQ(GObjList_Count(links), 4u);
    ASSERT_EQ(Caption_ApplyTextEdit(caption, text, parents, links, 5), 0u);
    MFS_NodeStruct* name = Desc_NewNameMFS(point, nullptr, -1, 0);
    const std::string expected = "see " + PlainText(name);
    MFS_DisposeNode(name);
    auto isReferencing = [&](bool yes) {
        EXPECT_EQ(caption->d.relation, yes ? kConstraintCompositeText : kConstraintFree);
        EXPECT_EQ(caption->d.genus, yes ? kGenusCaptionText : kGenusCaption);
        EXPECT_EQ(GObjList_Count(caption->parents), yes ? 1u : 0u);
        EXPECT_EQ(GObjList_IndexOf(point->children, caption) >= 0, yes);
        EXPECT_EQ(caption->geomBounds.left, yes ? 25 : 20);
        EXPECT_EQ(PlainTextOf(caption), yes ? expected : "ab");
        EXPECT_TRUE(testing_support::ListIsInDependencyOrder(sketch));
    };
    isReferencing(true);
    EXPECT_EQ(GObjList_Count(TextObj_Data(caption)->links), 4u);
    EXPECT_EQ(UndoTitle(), "Undo Edit Caption ");
    ASSERT_EQ(Undo_Step(1), 0u);
    isReferencing(false);
    ASSERT_EQ(Undo_Step(0), 0u);
    isReferencing(true);
    ASSERT_EQ(Undo_Step(1), 0u);
    isReferencing(false);
}

TEST_F(CaptionTest, AnEditWithoutMemoryKeepsTheOldText) {
    GObjRef caption = Caption(Text("<T2xab>"), 20, 30);
    UndoRecord* const before = sketch->currentUndo;
    MFS_NodeStruct* text = Text("<T3xnew>");
    {
        FailAllocations fail(0);
        EXPECT_EQ(Caption_ApplyTextEdit(caption, text, 0, 0, 3), 100u);
    }
    EXPECT_EQ(PlainTextOf(caption), "ab");
    EXPECT_EQ(caption->geomBounds.left, 20);
    EXPECT_EQ(sketch->currentUndo, before);
}

// A caption refers to another caption: when that one's text changes, the
// referencing caption shows the new text; when it does not exist, neither
// does the caption.
TEST_F(CaptionTest, CompositeCaptionsFollowTheirReferences) {
    GObjRef source = Caption(Text("<T3xold>"), 300, 40);
    GObjRef caption = Caption(Text("<T1xx>"), 20, 40);
    GObjListHandle parents = 0;
    MFS_NodeStruct* text = ReferringText(source, &parents);
    ASSERT_EQ(Caption_ApplyTextEdit(caption, text, parents, EntryList(text, parents), 0), 0u);
    EXPECT_EQ(PlainTextOf(caption), "see old");
    ASSERT_EQ(Caption_ApplyTextEdit(source, Text("<T5xnewer>"), 0, 0, 0), 0u);
    EXPECT_EQ(PlainTextOf(caption), "see newer");
    const int32_t wider = caption->geomBounds.right - caption->geomBounds.left;
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(PlainTextOf(caption), "see old");
    EXPECT_LT(caption->geomBounds.right - caption->geomBounds.left, wider);

    // A pegged caption on a point that does not exist does not exist, and
    // so neither does a caption that refers to it.
    GObjRef l1 = Straight(kConstraintLine, {0, 0}, {100, 0}), l2 = Straight(kConstraintLine, {0, 10}, {100, 10});
    GObjRef nowhere = Construct(kConstraintIntersection, {l1, l2});
    ASSERT_TRUE(nowhere && !nowhere->geomExists);
    Sel_DeselectAll();
    Sel_SelectObject(source);
    Sel_SelectObject(nowhere);
    UIC_SplitMerge_actionProc(0);
    GObjRef pegged = sketch->lastGObj;
    ASSERT_EQ(pegged->d.relation, kConstraintPegged);
    EXPECT_FALSE(pegged->geomExists);
    GObjRef outer = Caption(Text("<T1xy>"), 20, 300);
    GObjListHandle outerParents = 0;
    MFS_NodeStruct* outerText = ReferringText(pegged, &outerParents);
    ASSERT_EQ(Caption_ApplyTextEdit(outer, outerText, outerParents, EntryList(outerText, outerParents), 0), 0u);
    EXPECT_FALSE(outer->geomExists);
}

// Merging a text with a point: a caption of relation 104 centred on the
// point, following it; undone in one step.
TEST_F(CaptionTest, ATextMergedToAPointStaysCentredOnIt) {
    GObjRef text = Caption(Text("<T5xlabel>"), 300, 300);
    GObjRef point = FreePoint(100, 100);
    Sel_DeselectAll();
    Sel_SelectObject(text);
    Sel_SelectObject(point);  // the most recent: the point
    ASSERT_TRUE(UIC_RunAction(17, 0));
    GObjRef merged = sketch->lastGObj;
    ASSERT_TRUE(merged && merged->d.relation == kConstraintPegged);
    EXPECT_EQ(merged->d.kind, kKindText);
    EXPECT_EQ(merged->d.genus, kGenusCaptionText);
    EXPECT_EQ(testing_support::Items(merged->parents), (std::vector<GObjRef>{point, text}));
    EXPECT_TRUE(Sel_IsSelected(merged));
    EXPECT_EQ(PlainTextOf(merged), "label");
    auto centredOn = [&](int32_t x, int32_t y) {
        const INT_Rect& b = merged->geomBounds;
        const int32_t w = b.right - b.left, h = b.bottom - b.top;
        EXPECT_GT(w, 8);
        EXPECT_EQ(b.left, x - w / 2);
        EXPECT_EQ(b.top, y - h / 2);
    };
    centredOn(100, 100);
    testing_support::Drag(point, 151.4, 119.6);
    centredOn(151, 120);
    EXPECT_EQ(UndoTitle().rfind("Undo Construct", 0), 0u);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_FALSE(GObj_IsLinked(merged));
    // The point selected first and the text last: the same merge.
    Sel_DeselectAll();
    Sel_SelectObject(point);
    Sel_SelectObject(text);
    UIC_SplitMerge_actionProc(0);
    EXPECT_EQ(sketch->lastGObj->d.relation, kConstraintPegged);
    EXPECT_EQ(GObjList_GetItem(sketch->lastGObj->parents, 0), point);
}

TEST_F(CaptionTest, EditingAMergedTextAsksToReturnToTheOriginal) {
    GObjRef text = Caption(Text("<T5xlabel>"), 300, 300);
    GObjRef point = FreePoint(100, 100);
    Sel_DeselectAll();
    Sel_SelectObject(text);
    Sel_SelectObject(point);
    UIC_SplitMerge_actionProc(0);
    GObjRef merged = sketch->lastGObj;
    GObj_SetHiddenState(text, 1, 0);
    ScriptedResponder responder;
    EXPECT_TRUE(Caption_AskUnmerge(text));  // any other object: no question
    EXPECT_TRUE(responder.Alerts().empty());
    responder.QueueAlertAnswer(false);
    EXPECT_FALSE(Caption_AskUnmerge(merged));
    ASSERT_EQ(responder.Alerts().size(), 1u);
    EXPECT_EQ(Utf8(responder.Alerts()[0].message),
              "You cannot edit text while it\u2019s merged to a point. Do you want to return to the original text that "
              "was merged?");
    EXPECT_EQ(text->d.hidden, 1u);
    responder.QueueAlertAnswer(true);
    EXPECT_FALSE(Caption_AskUnmerge(merged));
    EXPECT_EQ(text->d.hidden, 0u);
    EXPECT_TRUE(Sel_IsSelected(text));
    EXPECT_EQ(Sel_Count(), 1u);
}

// Resizing: the handle of a selected caption; undo gives back the column
// width and the position, redo exchanges them again.
TEST_F(CaptionTest, ResizesAreUndone) {
    GObjRef caption = Caption(Text("<TExab cd ef gh ij>"), 40, 50);  // words narrower than either width
    MFS_VStack_SetColumns(&TextObj_Data(caption)->text, 120, 1);
    TextObj_Relayout(caption);
    const INT_Point corner = {static_cast<INT_Coord>(caption->geomBounds.bottom - 2),
                              static_cast<INT_Coord>(caption->geomBounds.right - 2)};
    EXPECT_FALSE(Caption_HitResizeHandle(caption, corner));  // not selected
    Sel_SelectObject(caption);
    EXPECT_TRUE(Caption_IsResizable(caption));
    EXPECT_TRUE(Caption_HitResizeHandle(caption, corner));
    const INT_Point inside = {static_cast<INT_Coord>(caption->geomBounds.top + 2), corner.x};
    EXPECT_FALSE(Caption_HitResizeHandle(caption, inside));
    ASSERT_TRUE(Caption_RecordResize(caption));
    EXPECT_EQ(UndoTitle(), "Undo Resize Caption ");
    MFS_VStack_SetColumns(&TextObj_Data(caption)->text, 60, 1);
    caption->geomBounds.left = 30;
    caption->geomBounds.top = 45;
    TextObj_Relayout(caption);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_EQ(ColumnWidth(caption), 120);
    EXPECT_EQ(caption->geomBounds.left, 40);
    EXPECT_EQ(caption->geomBounds.top, 50);
    ASSERT_EQ(Undo_Step(0), 0u);
    EXPECT_EQ(ColumnWidth(caption), 60);
    EXPECT_EQ(caption->geomBounds.left, 30);
    EXPECT_EQ(caption->geomBounds.top, 45);
    // A merged caption has no handle.
    caption->d.relation = kConstraintPegged;
    EXPECT_FALSE(Caption_IsResizable(caption));
}

// A seeded run of edits, resizes, undos and redos against a model of the
// caption's text, position and column width.
TEST_F(CaptionTest, ARandomRunOfEditsAgreesWithAModel) {
    struct State {
        std::string text;
        int32_t left;
        int32_t width;
        bool operator==(const State& o) const { return text == o.text && left == o.left && width == o.width; }
    };
    GObjRef caption = Caption(Text("<T1xa>"), 100, 100);
    MFS_VStack_SetColumns(&TextObj_Data(caption)->text, 150, 1);
    TextObj_Relayout(caption);
    auto observe = [&] { return State{PlainTextOf(caption), caption->geomBounds.left, ColumnWidth(caption)}; };
    std::vector<State> done = {observe()};  // done[0] the start, back() the current state
    std::vector<State> undone;
    std::mt19937 random(20240611);
    for (int step = 0; step < 200; ++step) {
        const int op = static_cast<int>(random() % 4);
        if (op == 0) {
            std::string word;
            const int n = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < n; ++i) word += static_cast<char>('a' + random() % 26);
            const int32_t shift = static_cast<int32_t>(random() % 21) - 10;
            char markup[64];
            std::snprintf(markup, sizeof markup, "<VL<T%Xx%s>>", n, word.c_str());
            MFS_NodeStruct* text = Text(markup);
            MFS_VStack_SetColumns(&text, done.back().width, 1);
            ASSERT_EQ(Caption_ApplyTextEdit(caption, text, 0, 0, shift), 0u);
            done.push_back({word, done.back().left + shift, done.back().width});
            undone.clear();
        } else if (op == 1) {
            ASSERT_TRUE(Caption_RecordResize(caption));
            // Wider than any word, so that no row widens the column.
            const int32_t width = 80 + static_cast<int32_t>(random() % 200);
            MFS_VStack_SetColumns(&TextObj_Data(caption)->text, width, 1);
            TextObj_Relayout(caption);
            done.push_back({done.back().text, done.back().left, width});
            undone.clear();
        } else if (op == 2 && done.size() > 1) {
            ASSERT_EQ(Undo_Step(1), 0u);
            undone.push_back(done.back());
            done.pop_back();
        } else if (op == 3 && !undone.empty()) {
            ASSERT_EQ(Undo_Step(0), 0u);
            done.push_back(undone.back());
            undone.pop_back();
        }
        ASSERT_EQ(observe(), done.back()) << "step " << step;
    }
    EXPECT_TRUE(testing_support::MarksAreFresh(sketch));
}

}  // namespace

namespace {

// Without memory at any point a merge makes nothing: the sketch and its
// history are as they were, until enough memory lets it through whole.
TEST_F(CaptionTest, AMergeWithoutMemoryLeavesEverythingAsItWas) {
    GObjRef text = Caption(Text("<T5xlabel>"), 300, 300);
    GObjRef point = FreePoint(100, 100);
    for (long allowed = 0; allowed < 200; ++allowed) {
        Sel_DeselectAll();
        Sel_SelectObject(text);
        Sel_SelectObject(point);
        const testing_support::SketchSnapshot before = testing_support::TakeSnapshot(sketch);
        UndoRecord* const history = sketch->currentUndo;
        {
            FailAllocations fail(allowed);
            UIC_SplitMerge_actionProc(0);
        }
        if (sketch->lastGObj->d.relation == kConstraintPegged) {
            EXPECT_NE(sketch->currentUndo, history);
            EXPECT_EQ(PlainTextOf(sketch->lastGObj), "label");
            return;
        }
        EXPECT_TRUE(testing_support::SameSketch(before, testing_support::TakeSnapshot(sketch))) << allowed;
        EXPECT_EQ(sketch->currentUndo, history) << allowed;
    }
    FAIL() << "the merge never succeeded";
}

}  // namespace
