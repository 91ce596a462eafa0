// Applying text styles to objects and laying their text out again: the
// registry of layout procedures by text type, the order of the steps of
// GObj_ApplyTextStyle for each text type, the restyling of a caption's body
// tree, objects being read from a document, and the invalidation around a
// relayout.
//
// The text kinds are not built here: kind 0 (captions, type 1) and kind 7
// (measurements, type 2) get a small class data holding a body tree and a
// body style, and every type's layout procedure records its calls.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/intgeom.h"
#include "engine/mfs/mfs.h"
#include "platform/textenc.h"
#include "tests/engine/core/sketch_fixture.h"
#include "tests/support/test_support.h"

using sketch_fixture::SketchFixture;
using testing_support::U;
using testing_support::Utf8;

namespace {

// Lives directly behind the object in its class data. The tree is owned by the test and freed in
// TearDown.
struct BodyData {
    MFS_NodeStruct* tree;
    MFS_Style style;
};

// Valid only for kinds 0 and 7, whose rows are registered with room for a BodyData. On another
// kind it would reach memory that does not belong to this structure.
BodyData& BodyOf(GObjRef obj) { return *GObj_ClassData<BodyData>(obj); }

// Hands out the addresses of the fields, not their values, so that the caller can put a new tree
// in place of the old one. When it answers 0 the outputs are left untouched. The kind is tested
// first because BodyOf may not be used on other kinds.
Bool FindTestBody(GObjRef obj, MFS_NodeStruct*** tree, MFS_Style** style) {
    if (obj->d.kind != kKindText && obj->d.kind != kKindMeasurement) return 0;
    if (!BodyOf(obj).tree) return 0;
    *tree = &BodyOf(obj).tree;
    *style = &BodyOf(obj).style;
    return 1;
}

struct LayoutCall {
    GObjRef obj;
    uint32_t type;
};
// A global, because a layout procedure receives only the object and has no argument through which
// to reach the fixture.
std::vector<LayoutCall> gCalls;
INT_Rect gMoveTo{};  // where a layout puts the object, when not empty
// Decides whether a layout writes gMoveTo into the bounds. SetUp clears this flag but not the
// rectangle, so a test that wants a move sets both.
bool gMove = false;

// A layout procedure is not told its text type, so each type needs a function of its own with the
// number built in.
template <uint32_t Type>
void RecordLayout(GObjRef obj) {
    gCalls.push_back({obj, Type});
    if (gMove) obj->geomBounds = gMoveTo;
}

// Indexed by text type, so the order of the entries has to match the numbers.
constexpr GObjTextLayoutProc kLayouts[kTextTypeCount] = {RecordLayout<0>, RecordLayout<1>, RecordLayout<2>,
                                                         RecordLayout<3>, RecordLayout<4>, RecordLayout<5>};

// Writes twice: the first call has no buffer and only returns the length in UTF-16 units, the
// second fills a string of exactly that size. A result of zero or less gives an empty string.
std::string Write(MFS_NodeStruct* tree) {
    MFS_WriteOptions options{nullptr, nullptr, 0, kTextEncUTF16};
    const int32_t units = MFSTemplate_Write(tree, nullptr, &options);
    std::u16string text(static_cast<size_t>(units > 0 ? units : 0), u'\0');
    MFSTemplate_Write(tree, text.data(), &options);
    return Utf8(text);
}

// An attribute of 0 means unset, so overlaying this style changes the one attribute and leaves the
// rest alone.
MFS_Style Only(uint32_t attribute, int16_t value) {
    MFS_Style s{};
    s.attr[attribute] = value;
    return s;
}

// Components are stored one higher than the colour value, because 0 is taken by "unset": 1 stands
// for none of a component and 256 for full.
MFS_Style Colored(int16_t r, int16_t g, int16_t b) {
    MFS_Style s{};
    s.attr[kMFSStyleRed] = r;
    s.attr[kMFSStyleGreen] = g;
    s.attr[kMFSStyleBlue] = b;
    return s;
}

class TextStyleApply : public SketchFixture {
protected:
    // The node kinds are registered here because Make parses body trees, and the larger instance
    // size has to be in the rows before an object is created, or BodyOf would have no room behind
    // it.
    void SetUp() override {
        SketchFixture::SetUp();
        MFS_RegisterAllNodeKinds();
        for (uint32_t kind : {kKindText, kKindMeasurement}) {
            GObjKindRow row{};
            row.instanceSize = sizeof(GObjectStruct) + sizeof(BodyData);
            GObj_RegisterKind(kind, row);
        }
        for (uint32_t type = 0; type < kTextTypeCount; ++type) {
            // Only captions and measurements have a body to find; the other types register a
            // layout alone.
            const GObjTextTypeProcs procs{kLayouts[type], type == 1 || type == 2 ? FindTestBody : nullptr};
            ASSERT_TRUE(GObj_RegisterTextTypeProcs(type, &procs));
        }
        // Calls recorded by an earlier test point to objects that its TearDown has disposed.
        gCalls.clear();
        gMove = false;
    }
    void TearDown() override {
        for (GObjRef obj : made) {
            // The tree goes first, since its only pointer lies in the object's class data and
            // would be lost with the object. The node kinds are still registered at this point.
            if (obj->d.kind == kKindText || obj->d.kind == kKindMeasurement) MFS_DisposeNode(BodyOf(obj).tree);
            GObj_Dispose(obj, 1, 1);
        }
        GObj_ResetTextTypeProcs();
        MFS_ResetNodeKinds();
        SketchFixture::TearDown();
    }

    // A shown object of the kind at bounds (10, 10, 20, 30), with a text
    // style of size 12 in red; captions and measurements get the body
    // tree (null: none) in a body style of size 12.
    GObjRef Make(uint32_t kind, const char* body = nullptr) {
        // The body argument is for captions and measurements only, as it is stored through BodyOf.
        // The checks use EXPECT because the ASSERT macros cannot be used in a function that
        // returns a value.
        GObjRef obj = NewObject(kind, 0, 0);
        EXPECT_NE(obj, nullptr);
        obj->geomExists = 1;
        obj->geomBounds = INT_Rect{10, 10, 20, 30};
        obj->r.style = Only(kMFSStyleSize, 12);
        // 256, 1, 1 in the style and 0xFFFF, 0, 0 in the object are the same red in two encodings,
        // so both start in agreement and a change to either can be seen.
        obj->r.style.attr[kMFSStyleRed] = 256;
        obj->r.style.attr[kMFSStyleGreen] = obj->r.style.attr[kMFSStyleBlue] = 1;
        obj->d.color = RGBColorStruct{0xFFFF, 0, 0};
        if (body) {
            const std::u16string source = U(body);
            EXPECT_EQ(MFSTemplate_Parse(&BodyOf(obj).tree, source.c_str(), nullptr), kMFSParseOK);
            BodyOf(obj).style = Only(kMFSStyleSize, 12);
        }
        made.push_back(obj);
        return obj;
    }

    // Called after Make, so that the dirty area holds only what the tested call added.
    void ClearDirty() { INT_SetEmptyRect(&sketch->dirtyRect); }

    std::vector<GObjRef> made;
};

// ---- The registry ----------------------------------------------------------------------

TEST_F(TextStyleApply, TheRegistryHasSixTypesAndKeepsWhatIsNotReplaced) {
    // Types run from 0 to one below the count. A type outside that range or a null record is
    // refused, and asking for such a type gives null.
    const GObjTextTypeProcs layoutOnly{RecordLayout<4>, nullptr};
    EXPECT_FALSE(GObj_RegisterTextTypeProcs(kTextTypeCount, &layoutOnly));
    EXPECT_FALSE(GObj_RegisterTextTypeProcs(kTextTypeNone, &layoutOnly));
    EXPECT_FALSE(GObj_RegisterTextTypeProcs(1, nullptr));
    EXPECT_EQ(GObj_GetTextTypeProcs(kTextTypeCount), nullptr);
    // A null field keeps the registered one.
    ASSERT_TRUE(GObj_RegisterTextTypeProcs(1, &layoutOnly));
    // Type 1 now has the layout of type 4 but still its own body finder, since the record passed
    // null there.
    EXPECT_EQ(GObj_GetTextTypeProcs(1)->layoutText, RecordLayout<4>);
    EXPECT_EQ(GObj_GetTextTypeProcs(1)->textBody, FindTestBody);
    GObj_ResetTextTypeProcs();
    // A reset empties the records but does not remove them: a valid type still answers a record,
    // now with null fields.
    for (uint32_t type = 0; type < kTextTypeCount; ++type) {
        EXPECT_EQ(GObj_GetTextTypeProcs(type)->layoutText, nullptr);
        EXPECT_EQ(GObj_GetTextTypeProcs(type)->textBody, nullptr);
    }
    // With nothing registered, applying a style still changes the style.
    GObjRef point = Make(kKindPoint);
    const MFS_Style bold = Only(kMFSStyleWeight, 2);
    GObj_ApplyTextStyle(point, &bold, 0);
    EXPECT_EQ(point->r.style.attr[kMFSStyleWeight], 2);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(TextStyleApply, TheRestyleWordOfTheKindTableRelaysOutByTextType) {
    // Body texts get a restyle procedure that also marks the body for measuring, while kinds with
    // a label or a layout of their own get the plain one. Grids, pictures and tables are expected
    // to stay without one.
    GObj_RegisterTextStyleProcs();
    const struct {
        uint32_t kind;
        GObjObjProc restyle;
    } rows[] = {
        {kKindText, GObj_BodyTextRestyleProc},     {kKindMeasurement, GObj_BodyTextRestyleProc},
        {kKindCalculation, GObj_BodyTextRestyleProc}, {kKindPoint, GObj_DefaultRestyleProc},
        {kKindAxis, GObj_DefaultRestyleProc},      {kKindButton, GObj_DefaultRestyleProc},
        {kKindAngleMarker, GObj_DefaultRestyleProc}, {kKindGrid, nullptr},
        {kKindPicture, nullptr},                   {kKindTable, nullptr},
    };
    for (const auto& r : rows) EXPECT_EQ(GObj_KindRow(r.kind).restyle, r.restyle) << r.kind;

    GObjRef caption = Make(kKindText, "<T2xab>");
    MFS_RenderingContext context{};
    // Measured before the restyle, so that a dirty status afterwards can be credited to the
    // restyle and not to a tree that was never measured.
    context.m.runningStyle = BodyOf(caption).style;
    MFS_Measure(BodyOf(caption).tree, &context);
    GObj_KindRow(kKindText).restyle(caption);
    EXPECT_EQ(BodyOf(caption).tree->s.metricsStatus, kMFSMetricsDirty);
    GObjRef axis = Make(kKindAxis);
    GObj_KindRow(kKindAxis).restyle(axis);
    // An assertion, because the lines below index both recorded calls.
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].obj, caption);
    EXPECT_EQ(gCalls[0].type, 1u);
    EXPECT_EQ(gCalls[1].obj, axis);
    EXPECT_EQ(gCalls[1].type, 5u);
}

// ---- Applying a style ------------------------------------------------------------------

TEST_F(TextStyleApply, ApplyTextStyleOverlaysAndLaysOutByTextType) {
    // The size is left unset on purpose: the object's 12 must survive the overlay, while weight
    // and colour change.
    const MFS_Style style = [] {
        MFS_Style s = Colored(1, 256, 1);
        s.attr[kMFSStyleWeight] = 2;
        return s;
    }();
    const struct {
        uint32_t kind;
        const char* body;
        int32_t layoutType;         // -1: none runs
        // Only captions and measurements pass the new colour on to the object. The other types
        // take green into their text style and stay red themselves, since their text is just a
        // label or part of them.
        RGBColorStruct color;       // the object's colour afterwards
        const char* bodyAfter;      // null: no body
        int16_t bodyWeight;
    } cases[] = {
        {kKindPoint, nullptr, 0, {0xFFFF, 0, 0}, nullptr, 0},
        // A caption's whole body takes the style: parts that override it
        // give way.
        {kKindText, "<H<T1xa><SW1<T1xb>>>", 1, {0, 0xFFFF, 0}, "<T2xab>", 2},
        {kKindText, nullptr, 1, {0, 0xFFFF, 0}, nullptr, 0},
        // Values are not restyled inside; their body style changes.
        {kKindMeasurement, "<H<T1xa><SW1<T1xb>>>", 2, {0, 0xFFFF, 0}, "<H<T1xa><SW1<T1xb>>>", 2},
        {kKindButton, nullptr, 3, {0xFFFF, 0, 0}, nullptr, 0},
        {kKindTable, nullptr, 4, {0xFFFF, 0, 0}, nullptr, 0},
        {kKindAxis, nullptr, 5, {0xFFFF, 0, 0}, nullptr, 0},
        // Pictures have no text type: nothing changes.
        {kKindPicture, nullptr, -1, {0xFFFF, 0, 0}, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        gCalls.clear();
        GObjRef obj = Make(c.kind, c.body);
        ClearDirty();
        GObj_ApplyTextStyle(obj, &style, 0);
        // Without a text type the call has to do nothing at all: no layout, no change of style, no
        // invalidation. The remaining checks assume a layout ran, so the loop moves on.
        if (c.layoutType < 0) {
            EXPECT_TRUE(gCalls.empty());
            EXPECT_EQ(obj->r.style.attr[kMFSStyleWeight], 0);
            INT_Rect empty;
            INT_SetEmptyRect(&empty);
            EXPECT_EQ(sketch->dirtyRect.top, empty.top);
            EXPECT_EQ(sketch->dirtyRect.right, empty.right);
            continue;
        }
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0].type, static_cast<uint32_t>(c.layoutType));
        EXPECT_EQ(obj->r.style.attr[kMFSStyleWeight], 2);
        EXPECT_EQ(obj->r.style.attr[kMFSStyleSize], 12);
        EXPECT_EQ(obj->r.style.attr[kMFSStyleGreen], 256);
        EXPECT_EQ(obj->d.color.red, c.color.red);
        EXPECT_EQ(obj->d.color.green, c.color.green);
        EXPECT_EQ(obj->d.color.blue, c.color.blue);
        // The object is invalidated.
        EXPECT_EQ(sketch->dirtyRect.left, 10);
        EXPECT_EQ(sketch->dirtyRect.right, 30);
        if (c.bodyAfter) {
            EXPECT_EQ(Write(BodyOf(obj).tree), c.bodyAfter);
            // Restyling a caption may put a new root in place of the old one, and it must be a
            // root again, without a parent left over from the former tree.
            EXPECT_EQ(BodyOf(obj).tree->s.parent, nullptr);
            // Holds for the measurement too. Its tree reads the same as before, but the new body
            // style changes the widths, so old metrics may not be kept.
            EXPECT_EQ(BodyOf(obj).tree->s.metricsStatus, kMFSMetricsDirty);
            EXPECT_EQ(BodyOf(obj).style.attr[kMFSStyleWeight], c.bodyWeight);
            EXPECT_EQ(BodyOf(obj).style.attr[kMFSStyleGreen], 256);
        }
    }
}

TEST_F(TextStyleApply, SizeStepsFollowTheLadderAndReachTheBody) {
    // A step moves to the neighbouring rung: 12 goes to 14 or 10. An unset size counts as 12, 128
    // is the top and stays, and 13, which lies between rungs, steps down to 12.
    const struct {
        int16_t size;  // 0: unset
        int32_t step;
        int16_t after;
    } cases[] = {{12, 1, 14}, {12, -1, 10}, {0, 1, 14}, {0, -1, 10}, {128, 1, 128}, {13, -1, 12}};
    // No attribute is set, so any change comes from the size step alone.
    const MFS_Style none{};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " step " + std::to_string(c.step));
        GObjRef caption = Make(kKindText, "<T1xa>");
        caption->r.style.attr[kMFSStyleSize] = c.size;
        GObj_ApplyTextStyle(caption, &none, c.step);
        EXPECT_EQ(caption->r.style.attr[kMFSStyleSize], c.after);
        // The body takes the object's resulting size and does not step its own. Its style starts
        // at 12, yet it must end at 128 in the 128 case, where a step of its own would give 14.
        EXPECT_EQ(BodyOf(caption).style.attr[kMFSStyleSize], c.after);
        GObjRef point = Make(kKindPoint);
        point->r.style.attr[kMFSStyleSize] = c.size;
        GObj_ApplyTextStyle(point, &none, c.step);
        EXPECT_EQ(point->r.style.attr[kMFSStyleSize], c.after);
    }
}

TEST_F(TextStyleApply, AStyleWithoutColourLeavesTheObjectColour) {
    GObjRef caption = Make(kKindText, "<T1xa>");
    // Make gives the text style a colour, so it is cleared here to reach the state in which there
    // is none to pass on. The object's 1, 2, 3 would not survive if an unset colour were
    // converted.
    caption->r.style.attr[kMFSStyleRed] = caption->r.style.attr[kMFSStyleGreen] =
        caption->r.style.attr[kMFSStyleBlue] = 0;
    caption->d.color = RGBColorStruct{1, 2, 3};
    const MFS_Style bold = Only(kMFSStyleWeight, 2);
    GObj_ApplyTextStyle(caption, &bold, 0);
    EXPECT_EQ(caption->d.color.red, 1);
    EXPECT_EQ(caption->d.color.green, 2);
    EXPECT_EQ(caption->d.color.blue, 3);
    // Once the text style has a colour, the object's follows it.
    const MFS_Style blue = Colored(0x13, 0x35, 0x57);
    GObj_ApplyTextStyle(caption, &blue, 0);
    // One is taken off and the byte is repeated to fill 16 bits: 0x13 becomes 0x12 and then
    // 0x1212.
    EXPECT_EQ(caption->d.color.red, 0x1212);
    EXPECT_EQ(caption->d.color.green, 0x3434);
    EXPECT_EQ(caption->d.color.blue, 0x5656);
}

TEST_F(TextStyleApply, AnObjectBeingReadChangesItsStylesButRunsNoLayout) {
    const MFS_Style bold = Only(kMFSStyleWeight, 2);
    for (uint32_t kind : {kKindText, kKindPoint, kKindAxis}) {
        SCOPED_TRACE(kind);
        gCalls.clear();
        GObjRef obj = Make(kind, kind == kKindText ? "<H<T1xa><SW1<T1xb>>>" : nullptr);
        // A non-zero SObjIndex marks the object as being read from a document. It is set after
        // Make, which builds the object in the ordinary state.
        obj->SObjIndex = 3;
        GObj_ApplyTextStyle(obj, &bold, 1);
        EXPECT_EQ(obj->r.style.attr[kMFSStyleWeight], 2);
        EXPECT_EQ(obj->r.style.attr[kMFSStyleSize], 14);
        if (kind == kKindText) {
            // The body is restyled even though layout waits, so the later layout finds the body
            // and the object's style in agreement.
            EXPECT_EQ(Write(BodyOf(obj).tree), "<T2xab>");
            EXPECT_EQ(BodyOf(obj).style.attr[kMFSStyleWeight], 2);
        }
        // The relayout itself holds back, with or without invalidation, so callers other than
        // GObj_ApplyTextStyle are covered too.
        GObj_RelayoutText(obj, 1);
        GObj_RelayoutText(obj, 0);
        EXPECT_TRUE(gCalls.empty());
    }
}

// ---- Relayout --------------------------------------------------------------------------

TEST_F(TextStyleApply, RelayoutInvalidatesTheAreasBeforeAndAfterWhenAsked) {
    // The layout moves the object well clear of its old place. If it stayed put, the areas before
    // and after would coincide and the test could not tell which of them was invalidated.
    gMove = true;
    gMoveTo = INT_Rect{100, 200, 110, 220};
    const struct {
        uint32_t kind;
        Bool invalidate;
        bool dirtyBefore, dirtyAfter;  // the object's areas before and after the layout
    } cases[] = {
        {kKindText, 1, true, true},   {kKindText, 0, false, false}, {kKindButton, 1, true, true},
        {kKindAxis, 1, true, true},   {kKindAxis, 0, false, false},
        // Labels only invalidate the label's area (none is shown here).
        {kKindPoint, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.invalidate ? " invalidating" : ""));
        gCalls.clear();
        GObjRef obj = Make(c.kind, c.kind == kKindText ? "<T1xa>" : nullptr);
        ClearDirty();
        GObj_RelayoutText(obj, c.invalidate);
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0].type, GObj_GetTextType(obj));
        const INT_Rect& dirty = sketch->dirtyRect;
        // The sketch keeps one dirty rectangle, which grows to enclose everything added. The test
        // therefore asks whether it covers each area: invalidating both (10, 10, 20, 30) and (100,
        // 200, 110, 220) has to cover at least 10, 10 to 110, 220.
        const bool hasBefore = dirty.top <= 10 && dirty.left <= 10 && dirty.bottom >= 20 && dirty.right >= 30;
        const bool hasAfter = dirty.top <= 100 && dirty.left <= 200 && dirty.bottom >= 110 && dirty.right >= 220;
        EXPECT_EQ(hasBefore, c.dirtyBefore);
        EXPECT_EQ(hasAfter, c.dirtyAfter);
    }
}

}  // namespace
