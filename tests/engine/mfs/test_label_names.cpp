// Label texts and naming levels: the automatic sequences, labels stored in
// place or on the heap, names composed from the parents' labels, user
// labels and their propagation to dependents.
#include <random>
#include <vector>

#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobjlist.h"
#include "engine/core/role.h"
#include "engine/core/sketch.h"
#include "engine/mfs/label_private.h"
#include "tests/engine/mfs/label_fixture.h"

using label_test::LabelTest;
using label_test::Markup;
using label_test::TextOf;
using label_test::Units;
using testing_support::Bare;
using testing_support::FailAllocations;

namespace {

class LabelNames : public LabelTest {
protected:
    std::u16string Next(uint32_t sequence) {
        UniChar text[kLabelSequenceUnits];
        Label_NextInSequence(sequence, text);
        return std::u16string(reinterpret_cast<const char16_t*>(text));
    }
    static GObjRef Named(GObjRef obj, const char16_t* text) {
        EXPECT_EQ(Label_SetText(obj, reinterpret_cast<const UniChar*>(text), 0), 0u);
        return obj;
    }
};

// ---- Sequences ------------------------------------------------------------------------------

TEST_F(LabelNames, FreshSketchSequencesRunThroughLettersThenSubscripts) {
    struct Case {
        uint32_t sequence;
        int skip;  // names taken before the ones checked
        std::vector<std::u16string> next;
    } const cases[] = {
        {1, 0, {u"A", u"B", u"C"}},
        {1, 25, {u"Z", u"A[1]", u"B[1]"}},
        {1, 51, {u"Z[1]", u"A[2]"}},
        {3, 0, {u"c[1]", u"c[2]", u"c[3]"}},   // one letter: subscripts from the start
        {9, 0, {u"x", u"y", u"x[1]", u"y[1]"}},
        {2, 0, {u"j", u"k"}},
        {11, 0, {u"f", u"g", u"h", u"q"}},
        {10, 0, {u"[1]", u"[2]"}},              // buttons: no letters
        {20, 0, {u"", u""}},                    // the placeholder format is no sequence
    };
    for (const Case& c : cases) {
        Label_InitSequencePool(sketch);
        for (int i = 0; i < c.skip; ++i) Next(c.sequence);
        for (const std::u16string& expected : c.next) EXPECT_EQ(Next(c.sequence), expected) << c.sequence;
    }
    for (const Label_PoolEntry& entry : sketch->labelPool) EXPECT_EQ(entry.indexCount, 1);
}

// Counters come from documents: an index at or past the letters reads the
// last letter, never the unit after it.
TEST_F(LabelNames, StoredIndexPastTheLettersTakesTheLastLetter) {
    struct Case {
        int32_t index, count;
        std::u16string name;
        int32_t nextIndex, nextCount;
    } const cases[] = {
        {26, 0, u"Z", 0, 1},
        {27, 0, u"Z", 0, 1},
        {65535, 3, u"Z[3]", 0, 4},
        {-5, 0, u"A", 1, 0},
        {25, 0, u"Z", 0, 1},
    };
    for (const Case& c : cases) {
        sketch->labelPool[1] = Label_PoolEntry{c.index, c.count, 1};
        EXPECT_EQ(Next(1), c.name) << c.index;
        EXPECT_EQ(sketch->labelPool[1].defSequenceIndex, c.nextIndex);
        EXPECT_EQ(sketch->labelPool[1].defSequenceCount, c.nextCount);
    }
}

TEST_F(LabelNames, NewObjectsGetPlaceholdersAndPointsNameInOrderOfNaming) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0), hidden = FreePoint(5, 5, 1);
    EXPECT_EQ(TextOf(a), u"#1");
    EXPECT_EQ(TextOf(b), u"#2");
    EXPECT_EQ(a->l.state, kLabelStatePlaceholder);
    EXPECT_EQ(a->l.pathParam, kLabelNeverPlaced);
    EXPECT_EQ(a->l.offset.y, 8);
    EXPECT_EQ(a->l.offset.x, 5);
    Label_EnsureNamingLevel(b, kLabelStateComposed);  // a free point names itself
    Label_EnsureNamingLevel(a, kLabelStateComposed);
    EXPECT_EQ(TextOf(b), u"A");
    EXPECT_EQ(TextOf(a), u"B");
    EXPECT_EQ(b->l.state, kLabelStateAutomatic);
    EXPECT_EQ(hidden->l.state, kLabelStatePlaceholder);  // hidden by the user (1) still counts
    UniChar buffer[8];
    EXPECT_EQ(Label_GetKindAndLabel(a, 0, 0, buffer, 8, 1), 8u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"Point B");
    EXPECT_EQ(Label_GetKindAndLabel(a, 0, 0, buffer, 4, 1), 8u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"Poi");
    EXPECT_EQ(Label_GetText(a, 0, nullptr, 0, 0), 1u);
}

// ---- Storage --------------------------------------------------------------------------------

TEST_F(LabelNames, FourUnitsStayInPlaceAndLongerTextsGoToTheHeap) {
    GObjRef a = FreePoint(0, 0);
    struct Case {
        const char16_t* text;
        int16_t charLen;
    } const cases[] = {
        {u"ABCD", 0}, {u"ABCDE", 5}, {u"P2", 0}, {u"Q[123]", 6}, {u"", 0}, {u"Long label text", 15},
    };
    for (const Case& c : cases) {
        Named(a, c.text);
        EXPECT_EQ(TextOf(a), c.text);
        EXPECT_EQ(a->l.labelCharLen, c.charLen);
        EXPECT_EQ(a->l.state, kLabelStateUser);
    }
    // A 4-unit text in place is ended by the zero labelCharLen after it.
    Named(a, u"WXYZ");
    UniChar copy[8] = {};
    EXPECT_EQ(Label_GetText(a, 0, copy, 8, 1), 4u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(copy)), u"WXYZ");
    EXPECT_EQ(Label_GetText(a, 0, copy, 2, 0), 4u);
    EXPECT_EQ(copy[0], u'W');
    EXPECT_EQ(copy[1], u'X');
}

// A rename that cannot copy its text keeps the old label whole.
TEST_F(LabelNames, AFailedRenameKeepsTheOldLabel) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(20, 0);
    GObjRef ab = Segment(a, b);
    Named(a, u"First long name");
    Label_EnsureNamingLevel(ab, kLabelStateComposed);
    const std::u16string composed = TextOf(ab);
    {
        FailAllocations fail(0);
        EXPECT_EQ(Label_SetText(a, Units(u"Second long name"), 1), 100u);
    }
    EXPECT_EQ(TextOf(a), u"First long name");
    EXPECT_EQ(a->l.labelCharLen, 15);
    EXPECT_EQ(TextOf(ab), composed);
    EXPECT_EQ(Label_SetText(a, Units(u"Second long name"), 1), 0u);
    EXPECT_EQ(TextOf(a), u"Second long name");
}

// Setting the text a label already has changes nothing: no redraw, no
// re-derivation.
TEST_F(LabelNames, SettingTheSameTextChangesNothing) {
    GObjRef a = FreePoint(50, 50), b = FreePoint(90, 50);
    GObjRef ab = Segment(a, b);
    Named(a, u"A");
    Label_SetShowing(a, 1, nullptr, 1);
    Label_EnsureNamingLevel(ab, kLabelStateComposed);
    MFS_NodeStruct* cached = a->l.mfsLabel;
    ASSERT_NE(cached, nullptr);
    INT_SetEmptyRect(&sketch->dirtyRect);
    ab->l.state = kLabelStateComposedForced;  // a re-derivation would show here
    Named(a, u"A");
    EXPECT_TRUE(INT_IsEmptyRect(&sketch->dirtyRect));
    EXPECT_EQ(a->l.mfsLabel, cached);
    EXPECT_EQ(ab->l.state, kLabelStateComposedForced);
}

// ---- Composition -----------------------------------------------------------------------------

TEST_F(LabelNames, SegmentsComposeTheirEndpointsSeparatingNamesThatAreNotSimple) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        const char16_t* composed;
    } const cases[] = {
        {u"A", u"B", u"AB"},       {u"A1", u"B", u"A1|B"},   {u"A[1]", u"B", u"A[1]B"},
        {u"A", u"B'", u"AB'"},     {u"A''", u"B[12]", u"A''B[12]"}, {u"P", u"Q[1]x", u"P|Q[1]x"},
    };
    for (const Case& c : cases) {
        GObjRef a = Named(FreePoint(0, 0), c.first), b = Named(FreePoint(10, 0), c.second);
        GObjRef ab = Segment(a, b);
        Label_EnsureNamingLevel(ab, kLabelStateComposed);
        EXPECT_EQ(TextOf(ab), c.composed);
        EXPECT_EQ(ab->l.state, kLabelStateComposed);
        EXPECT_TRUE(Label_IsComposite(ab));
    }
}

// Showing a straight object's label names it from its sequence (j, k,
// ...); naming it in a description composes it.
TEST_F(LabelNames, ShowingAComposedObjectGivesItAnAutomaticName) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(50, 0), c = FreePoint(0, 50);
    GObjRef ab = Segment(a, b), ac = Construct(kConstraintLine, {a, c});
    Label_EnsureNamingLevel(ab, kLabelStateComposed);
    EXPECT_EQ(TextOf(ab), u"AB");
    Label_SetShowing(ab, 1, nullptr, 1);
    EXPECT_EQ(TextOf(ab), u"j");
    EXPECT_EQ(ab->l.state, kLabelStateAutomatic);
    Label_SetShowing(ac, 1, nullptr, 1);
    EXPECT_EQ(TextOf(ac), u"k");
    EXPECT_FALSE(Label_IsComposite(ab));
}

// Images take their pre-image's name with a prime; the pre-image gets a
// full automatic name first.
TEST_F(LabelNames, ImagesComposeTheirPreImageWithAPrime) {
    GObjRef a = FreePoint(0, 0), v0 = FreePoint(5, 5), v1 = FreePoint(9, 9);
    GObjRef image = Bare(kKindPoint, kConstraintTranslateVector, kGenusPoint, {a, v0, v1});
    ASSERT_NE(image, nullptr);
    Label_EnsureNamingLevel(image, kLabelStateComposed);
    EXPECT_EQ(TextOf(a), u"A");
    EXPECT_EQ(a->l.state, kLabelStateAutomatic);
    EXPECT_EQ(TextOf(image), u"A'");
    EXPECT_EQ(TextOf(v0), u"#2") << "only the pre-image takes part";
    // Showing the image keeps the composed name (state 4).
    Label_SetShowing(image, 1, nullptr, 1);
    EXPECT_EQ(TextOf(image), u"A'");
    EXPECT_EQ(image->l.state, kLabelStateComposedForced);
}

TEST_F(LabelNames, SmallPolygonsAreNamedByTheirVertices) {
    std::vector<GObjRef> six;
    for (int i = 0; i < 6; ++i) six.push_back(FreePoint(100 + 30 * (i % 3), 100 + 40 * (i / 3) + i));
    GObjRef hexagon = Construct(kConstraintPolygonFromPoints, {six[0], six[1], six[2], six[5], six[4], six[3]});
    ASSERT_NE(hexagon, nullptr);
    Label_SetShowing(hexagon, 1, nullptr, 1);
    EXPECT_FALSE(hexagon->l.isShowing);
    for (GObjRef v : six) EXPECT_TRUE(v->l.isShowing);
    EXPECT_TRUE(Label_IsShown(hexagon));
    Label_SetShowing(six[0], 0, nullptr, 1);
    EXPECT_FALSE(Label_IsShown(hexagon));

    std::vector<GObjRef> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(FreePoint(300 + 20 * i, 200 + (i % 2) * 30));
    const auto list = testing_support::List({seven[0], seven[1], seven[2], seven[3], seven[4], seven[5], seven[6]});
    uint16_t status = 0;
    GObjRef heptagon = GObj_Construct(kConstraintPolygonFromPoints, nullptr, list, 0, 1, 0, &status);
    ASSERT_NE(heptagon, nullptr);
    GObj_Recompute(heptagon, nullptr, 1);
    Label_SetShowing(heptagon, 1, nullptr, 1);
    EXPECT_TRUE(heptagon->l.isShowing);
    EXPECT_EQ(TextOf(heptagon), u"P[1]");
    EXPECT_FALSE(seven[0]->l.isShowing);
}

// ---- Propagation -------------------------------------------------------------------------

// A stand-in text kind whose text depends on its parents' labels: its
// refresh procedure counts, and its label test answers by mode.
int gRefreshes = 0;
Bool DependsOnParentLabels(GObjRef, int32_t mode) { return mode != 0; }
void CountRefresh(GObjRef) { ++gRefreshes; }
// The block's label test, and its procedure that builds the text again.
const GObjOptionalMethods kTextMethods = {{nullptr, nullptr, nullptr, reinterpret_cast<void*>(&DependsOnParentLabels),
                                           reinterpret_cast<void*>(&CountRefresh)}};

TEST_F(LabelNames, RenamingAPointRenamesComposedDependentsAndTheTextsThatShowThem) {
    GObjKindRow text = testing_support::StandInKind(0);
    text.optionalMethods = &kTextMethods;
    GObj_RegisterKind(kKindText, text);
    GObjRef a = Named(FreePoint(0, 0), u"A"), b = Named(FreePoint(30, 0), u"B"), c = Named(FreePoint(0, 30), u"C");
    GObjRef ab = Segment(a, b);
    GObjRef bc = Segment(b, c);
    GObjRef caption = Bare(kKindText, kConstraintFree, kGenusCaption, {ab});
    GObjRef later = Bare(kKindText, kConstraintFree, kGenusCaption, {caption});
    Label_EnsureNamingLevel(ab, kLabelStateComposed);
    Label_EnsureNamingLevel(bc, kLabelStateComposed);
    EXPECT_EQ(label_test::Plain(Desc_NewNameMFS(ab, nullptr, -1, 0)), "AB");

    gRefreshes = 0;
    Named(a, u"P");
    EXPECT_EQ(TextOf(ab), u"PB");
    EXPECT_EQ(TextOf(bc), u"BC");
    EXPECT_EQ(label_test::Plain(Desc_NewNameMFS(ab, nullptr, -1, 0)), "PB");
    EXPECT_EQ(gRefreshes, 2) << "the caption on the segment, then the one on the caption";
    EXPECT_EQ(Role_GetSlotState(kRoleSlotLabelWork), 0u) << "the work list is drained";
    EXPECT_FALSE(Role_ObjectHasRole(kRoleSlotLabelWork, later));

    Named(b, u"Q");
    EXPECT_EQ(TextOf(ab), u"PQ");
    EXPECT_EQ(TextOf(bc), u"QC");
}

// Renames and re-derivations accumulate over a session: one seeded run of
// renames checked against a model in which a segment's label is its end
// points' labels joined (with "|" when either is not simple).
TEST_F(LabelNames, RandomRenamesKeepComposedLabelsInStepWithAModel) {
    constexpr int kPoints = 6;
    std::vector<GObjRef> points;
    for (int i = 0; i < kPoints; ++i) points.push_back(FreePoint(20 * i, 10 * (i % 3)));
    std::vector<std::pair<int, int>> ends;
    std::vector<GObjRef> segments;
    for (int i = 0; i < kPoints; ++i)
        for (int j = i + 1; j < kPoints; j += 2) {
            ends.emplace_back(i, j);
            segments.push_back(Segment(points[i], points[j]));
        }
    for (GObjRef s : segments) Label_EnsureNamingLevel(s, kLabelStateComposed);
    std::vector<std::u16string> names;
    for (GObjRef p : points) names.push_back(TextOf(p));
    const std::vector<std::u16string> choices = {u"A", u"B'", u"C[2]", u"D1", u"E5x", u"F", u"G''", u"Hello world"};
    std::mt19937 random(20240612);
    for (int step = 0; step < 200; ++step) {
        const int p = static_cast<int>(random() % kPoints);
        const std::u16string& name = choices[random() % choices.size()];
        ASSERT_EQ(Label_SetText(points[p], Units(name), 1), 0u);
        names[p] = name;
        for (size_t s = 0; s < segments.size(); ++s) {
            const std::u16string& x = names[ends[s].first];
            const std::u16string& y = names[ends[s].second];
            const bool simple = Label_IsSimpleText(Units(x), x.size()) && Label_IsSimpleText(Units(y), y.size());
            ASSERT_EQ(TextOf(segments[s]), simple ? x + y : x + u"|" + y) << "step " << step;
        }
    }
}

// A point added to a creation list shows its automatic label when the
// sketch asks for labels on new points; other objects do not.
TEST_F(LabelNames, CreationListsLabelNewPointsWhenTheSketchAsks) {
    for (Bool autoLabel : {0, 1}) {
        sketch->d.pref.text.autoLabelNewPoints = autoLabel;
        GObjRef a = FreePoint(10, 10), b = FreePoint(60, 10);
        GObjRef ab = Segment(a, b);
        GObjListHandle list = 0;
        for (GObjRef obj : {a, ab}) ASSERT_TRUE(Construct_AddCreated(&list, &obj, kConstructStatusNew));
        EXPECT_EQ(a->l.isShowing, autoLabel);
        EXPECT_EQ(a->l.state >= kLabelStateAutomatic, autoLabel != 0);
        EXPECT_FALSE(ab->l.isShowing);
        EXPECT_FALSE(b->l.isShowing);
        GObjList_Dispose(&list);
    }
}

// Showing a segment's parent labels shows its end points; a composed
// parent passes the request to its own parents.
TEST_F(LabelNames, ShowingParentLabelsGoesThroughComposedParents) {
    GObjRef a = FreePoint(10, 10), b = FreePoint(90, 10);
    GObjRef ab = Segment(a, b);
    GObjRef mid = Construct(kConstraintMidpoint, {ab});
    Label_ShowParentLabels(mid);
    EXPECT_TRUE(a->l.isShowing);
    EXPECT_TRUE(b->l.isShowing);
    EXPECT_FALSE(ab->l.isShowing);
    EXPECT_FALSE(mid->l.isShowing);
}

// Tentative work takes names and gives them back by restoring the pool.
TEST_F(LabelNames, ACopiedPoolTakesBackTheNamesTentativeWorkUsed) {
    Label_PoolEntry saved[kLabelSequenceCount];
    Sketch_SetCurrent(sketch, nullptr);
    Label_CopySequencePool(saved, sketch->labelPool);
    GObjRef a = FreePoint(0, 0);
    Label_EnsureNamingLevel(a, kLabelStateAutomatic);
    EXPECT_EQ(TextOf(a), u"A");
    Label_CopySequencePool(sketch->labelPool, saved);
    GObjRef b = FreePoint(5, 0);
    Label_EnsureNamingLevel(b, kLabelStateAutomatic);
    EXPECT_EQ(TextOf(b), u"A");
    Label_CopySequencePool(sketch->labelPool, nullptr);  // nothing to copy from
    GObjRef c = FreePoint(9, 0);
    Label_EnsureNamingLevel(c, kLabelStateAutomatic);
    EXPECT_EQ(TextOf(c), u"B");
}

// ---- Free-standing label data -----------------------------------------------------------------

TEST_F(LabelNames, FreeStandingLabelDataIsInitialisedAndFreed) {
    PrivateLabelData label;
    ASSERT_TRUE(Label_InitLabelData(Units(u"Label text"), &label));
    EXPECT_EQ(label.state, kLabelStateAutomatic);
    EXPECT_EQ(label.labelCharLen, 10);
    EXPECT_EQ(label.isShowing, 0);
    EXPECT_EQ(label.mfsLabel, nullptr);
    label.isShowing = 1;
    Label_FreeLabelData(&label);
    EXPECT_EQ(label.isShowing, 0);
    EXPECT_EQ(label.labelCharLen, 0);
    {
        FailAllocations fail(0);
        EXPECT_FALSE(Label_InitLabelData(Units(u"Label text"), &label));
    }
    EXPECT_EQ(label.labelCharLen, 0);
}

}  // namespace
