// Object names and template keys as formula text, checked as markup: the
// names of every built kind, the object keys and relative lists, script
// steps, marked-target names and the default naming methods.
#include <string>
#include <vector>

#include "engine/commands/dialogdata.h"
#include "engine/core/desc.h"
#include "engine/core/role.h"
#include "engine/core/sketch.h"
#include "platform/textenc.h"
#include "tests/engine/mfs/label_fixture.h"

using label_test::LabelTest;
using label_test::Markup;
using label_test::Plain;
using label_test::TextOf;
using label_test::Units;
using testing_support::Bare;
using testing_support::FailAllocations;

namespace {

// Checks the names the engine builds for objects and the template keys that refer to them. Expand
// parses a small template with ObjectKeys as the callback, which resolves the placeholders against
// one object; Step and the fixture's Name call the builders directly. An object takes its letter
// when it is first named and keeps it, so the order of calls decides the letters, and moving a
// line can change strings expected further down. Results are compared as text, with "<null>" for a
// missing tree.
uint32_t ObjectKeys(MFS_NodeStruct** out, const void* name, int32_t n, MFS_NodeStruct* parent,
                    MFS_ParseContext* context) {
    return Desc_ExpandObjectPlaceholder(out, name, n, parent, context);
}

// Puts a parse result into one string, the status before the markup, so one comparison covers
// both: "0 <T'B'>" is a success and "3 <null>" a refused template.
class DescNames : public LabelTest {
protected:
    // An 8-bit template about the object, read with the object keys: the
    // parse status and the tree's markup.
    static std::string Expand(GObjRef obj, const char* templ) {
        // The context carries the object, the key callback and the encoding, and the parser gets
        // just its base part. It is made anew for each call, so one template cannot affect the
        // next.
        DescParseContext context = Desc_NewParseContext(obj, ObjectKeys, kTextEncMacRoman);
        MFS_NodeStruct* tree = nullptr;
        const uint32_t status = MFSTemplate_Parse(&tree, templ, &context.base);
        return std::to_string(status) + " " + Markup(tree);
    }
    static std::string Step(GObjRef obj, int32_t number = 3) { return Plain(Desc_NewObjectStepMFS(number, obj)); }
};

// ---- Every built kind ---------------------------------------------------------------------

TEST_F(DescNames, EveryBuiltKindIsNamedInTheNotationOfItsKind) {
    // None of the points has a letter yet. The first cases below hand out A, B and C, and later
    // objects continue from there.
    GObjRef a = FreePoint(10, 10), b = FreePoint(100, 10), c = FreePoint(50, 80);
    GObjRef ab = Segment(a, b);
    GObjRef circle = Construct(kConstraintCircleFromTwoPoints, {a, b});
    // bare is the name alone and withNoun the name in form 0, which adds a noun to plain names but
    // not to those with a symbol or bar. The cases share one sketch, so each relies on letters
    // given before it: the midpoint takes D, the fourth corner E and the point on the path F.
    // Circle steps show "?" because symbol 100 hex, which is 256, has no plain text, while the
    // triangle's symbol has one.
    struct Case {
        const char* what;
        GObjRef obj;
        std::string bare, withNoun, step;
    } const cases[] = {
        {"point", a, "<T'A'>", "<T'Point A'>", "3. Let A = free object."},
        {"segment", ab, "<SO2<T'AB'>>", "<SO2<T'AB'>>", "3. Let AB = segment between Point A and Point B."},
        {"line", Construct(kConstraintLine, {a, c}), "<SO4<T'AC'>>", "<SO4<T'AC'>>",
         "3. Let AC = line through Point A and Point C."},
        {"ray", Construct(kConstraintRay, {b, c}), "<SO3<T'BC'>>", "<SO3<T'BC'>>",
         "3. Let BC = ray from Point B through Point C."},
        {"circle", circle, "<H<!100><T'AB'>>", "<H<!100><T'AB'>>",
         "3. Let ?AB = circle centered at Point A passing through Point B."},
        {"triangle", Construct(kConstraintPolygonFromPoints, {a, b, c}), "<H<!102><T'ABC'>>", "<H<!102><T'ABC'>>",
         "3. Let △ABC = polygon with vertices A, B and C."},
        {"midpoint", Construct(kConstraintMidpoint, {ab}), "<T'D'>", "<T'Midpoint D'>", "3. Let D = midpoint of AB."},
        {"circle by radius", Construct(kConstraintCircleByRadius, {c, ab}), "<-<T'c'><T'1'>>",
         "<H<T'Circle '><-<T'c'><T'1'>>>", "3. Let c[1] = circle centered at Point C with radius AB."},
        {"circle interior", Construct(kConstraintCircleInterior, {circle}), "<H<!100><T'AB'>>", "<H<!100><T'AB'>>",
         "3. Let ?AB = interior of ?AB."},
        {"quadrilateral", Construct(kConstraintPolygonFromPoints, {a, b, c, FreePoint(5, 60)}), "<T'ABCE'>",
         "<T'Quadrilateral ABCE'>", "3. Let ABCE = polygon with vertices A, B, C and E."},
        {"perpendicular", Construct(kConstraintPerpendicular, {c, ab}), "<T'j'>", "<T'Perpendicular Line j'>",
         "3. Let j = perpendicular to AB through Point C."},
        {"parallel", Construct(kConstraintParallel, {c, ab}), "<T'k'>", "<T'Parallel Line k'>",
         "3. Let k = parallel to AB through Point C."},
        {"angle bisector", Construct(kConstraintAngleBisector, {a, c, b}), "<T'l'>", "<T'Bisector l'>",
         "3. Let l = bisector of ∠ACB."},
        {"point on a path", PointOnPath(circle, 0.3), "<T'F'>", "<T'Point F'>", "3. Let F = point on ?AB."},
        {"three-point arc", Construct(kConstraintArc3Points, {a, c, b}), "<SO5<T'ACB'>>", "<SO5<T'ACB'>>",
         "3. Let ACB = arc through Point A, Point C and Point B."},
    };
    for (const Case& k : cases) {
        // A failed construction ends the test here, before the null object is used.
        ASSERT_NE(k.obj, nullptr) << k.what;
        // The step comes first: it names the parents in the order it mentions them.
        EXPECT_EQ(Step(k.obj), k.step) << k.what;
        EXPECT_EQ(Name(k.obj), k.bare) << k.what;
        EXPECT_EQ(Name(k.obj, 0), k.withNoun) << k.what;
    }
    // Forms above 0 put the noun before symbolic names too.
    EXPECT_EQ(Name(ab, 1), "<H<T'a segment '><SO2<T'AB'>>>");
}

TEST_F(DescNames, ArcsAndTheirInteriorsTakeTheArcBar) {
    // The arc runs from rim to the point made on the next line, so those two are the end points
    // that name it.
    GObjRef centre = FreePoint(200, 200), rim = FreePoint(260, 200);
    GObjRef circle = Construct(kConstraintCircleFromTwoPoints, {centre, rim});
    GObjRef arc = Construct(kConstraintArcOnCircle, {circle, rim, FreePoint(200, 140)});
    GObjRef sector = Construct(kConstraintArcSector, {arc});
    // The step names the arc first: its end points take A and B, the
    // centre C.
    EXPECT_EQ(Step(arc), "3. Let AB = arc on ?CA from Point A to Point B.");
    EXPECT_EQ(Name(arc), "<SO5<T'AB'>>");
    // The sector reads the same as its arc, down to the bar, because it takes its name from the
    // arc.
    EXPECT_EQ(Name(sector), "<SO5<T'AB'>>");
    EXPECT_EQ(Step(sector), "3. Let AB = sector of AB.");
}

// A segment named "<%2xL1>" reads as its barred name without the noun; a
// point reads Point A.
TEST_F(DescNames, TheNounComesBeforeNamesThatAreNotSymbolic) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(9, 0);
    GObjRef ab = Segment(a, b);
    // Parent 1 of the midpoint is the segment, and parent 1 of the segment is its first point.
    GObjRef mid = Construct(kConstraintMidpoint, {ab});
    // The L key asks for a noun, but the segment has a barred name, so none is added.
    EXPECT_EQ(Expand(mid, "<%2xL1>"), "0 <SO2<T'AB'>>");
    EXPECT_EQ(Expand(ab, "<%2xL1>"), "0 <T'Point A'>");
    // The letter after the bar picks the wording: b gives "a point" and c gives "point". The digit
    // 2 means parent 2, which takes B because A has gone to parent 1. The letter d in the last
    // check is unknown and fails the template.
    EXPECT_EQ(Expand(ab, "<%4xL|b2>"), "0 <T'a point B'>");
    EXPECT_EQ(Expand(ab, "<%4xL|c2>"), "0 <T'point B'>");
    EXPECT_EQ(Expand(ab, "<%4xL|d2>"), "3 <null>");
}

// ---- Object keys ------------------------------------------------------------------------------

TEST_F(DescNames, SeveralDigitsShowTheLastNameButNameInTheirOrder) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(9, 0), c = FreePoint(0, 9);
    GObjRef triangle = Construct(kConstraintPolygonFromPoints, {a, b, c});
    // The digits are followed in order and the last name is shown. Parent 3 takes A, then parent 1
    // takes B, and B is the result.
    EXPECT_EQ(Expand(triangle, "<%2x31>"), "0 <T'B'>") << "parent 3 is named first";
    EXPECT_EQ(TextOf(c), u"A");
    EXPECT_EQ(TextOf(b), u"#2") << "parent 2 is untouched";
    // Parent 1 is B already and keeps it, so parent 2 takes the next letter, C.
    EXPECT_EQ(Expand(triangle, "<%2x12>"), "0 <T'C'>");
    EXPECT_EQ(TextOf(a), u"B");
}

TEST_F(DescNames, MalformedKeysFailTheTemplate) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(9, 0);
    GObjRef ab = Segment(a, b);
    // Made bare, without an expression. Its value reads "Err" with status 0, so a missing value
    // does not fail the template as a bad key does.
    GObjRef calculation = Bare(kKindCalculation, kConstraintCalculation, kGenusPlainMeasurement);
    struct Case {
        GObjRef obj;
        const char* templ;
        std::string result;
    } const cases[] = {
        {ab, "<%3>", "3 <null>"},          // no parent 3
        {a, "<%1>", "3 <null>"},           // a free point has no parents
        {ab, "<%2x@8>", "3 <null>"},       // lists are 1..7
        {ab, "<%2x@0>", "3 <null>"},
        {ab, "<%2xTA>", "3 <null>"},       // no stored angle
        {ab, "<%2xd1>", "3 <null>"},       // d on a point
        {ab, "<%2xX0>", "3 <null>"},       // X on a segment
        {ab, "<%2xN0>", "3 <null>"},       // N on a segment
        {ab, "<%Q>", "3 <null>"},
        {ab, "<%2xL>", "3 <null>"},        // a letter without digits
        {ab, "<%3x1a2>", "3 <null>"},
        {calculation, "<%2x+0>", "0 <T'Err'>"},  // a calculation without an expression
        {ab, "<%[R<H<%1><%2>>]>", "0 <T'AB'>"},  // reintegrated
        {ab, "<%[I<T'x'>]>", "0 <T'x'>"},         // math italics are off here
    };
    // One bad key discards the whole tree, which is why the failing cases show no partial markup.
    for (const Case& k : cases) EXPECT_EQ(Expand(k.obj, k.templ), k.result) << k.templ;
    // Switched on after the loop, because the last case in the table expects an unstyled x.
    sketch->d.pref.text.mathItalicization = 1;
    EXPECT_EQ(Expand(ab, "<%[I<T'x'>]>"), "0 <SS2<T'x'>>");
}

// The stored angle of a transformation: item 2 the value, item 3 the unit,
// which comes from the document and is checked.
TEST_F(DescNames, TheStoredAngleChecksItsUnit) {
    // The unit is a double because it is stored among the object's numbers. 1e300 fits no integer
    // type, and converting it to one would be undefined in C++, so it tests the check as well as
    // the range.
    struct Case {
        double unit;
        std::string result;
    } const cases[] = {
        {0, "0 <T'1.5 radians'>"}, {1, "0 <T'1.5°'>"}, {2, "0 <T'1.5°'>"}, {3, "3 <null>"}, {-1, "3 <null>"},
        {1e300, "3 <null>"},
    };
    for (const Case& c : cases) {
        GObjRef image = Bare(kKindPoint, kConstraintRotate, kGenusPoint, {FreePoint(0, 0), FreePoint(1, 1)});
        // Items count from 0, so 1.5 is the angle and the last number its unit. Codes 0 to 2 are
        // known; 3 and -1 lie just outside.
        image->dataThread = testing_support::Numbers({0, 0, 1.5, c.unit});
        EXPECT_EQ(Expand(image, "<%2xTA>"), c.result) << c.unit;
    }
}

// ---- Relative lists -----------------------------------------------------------------------------

TEST_F(DescNames, ListsJoinNamesAndStopAfterTheirMost) {
    // Eight points are more than the list shows, so its cut-off can be seen.
    std::vector<GObjRef> p;
    for (int i = 0; i < 8; ++i) p.push_back(FreePoint(10 * i, 7 * i));
    GObjRef eight = Construct(kConstraintPolygonFromPoints, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]});
    // Six names are written, then an ellipsis stands for the other two.
    EXPECT_EQ(Plain(Desc_NewScriptStepMFS(0, eight, Units(u"<%2x@1>"))), "A, B, C, D, E, F, …");
    GObjRef three = Construct(kConstraintPolygonFromPoints, {p[0], p[1], p[2]});
    // A list that fits in full ends in "and" in place of the last comma. The three points keep the
    // letters given in the line above.
    EXPECT_EQ(Expand(three, "<%2x@1>"), "0 <H<T'A'><T', '><T'B'><T' and '><T'C'>>");
    EXPECT_EQ(Expand(three, "<%2x@2>"), "0 <H<H<T'A'><!20><!AE><!20><T'B'>>>");
    // This list runs the other way: it names the objects built on the point, here both polygons.
    EXPECT_EQ(Expand(p[1], "<%2x@7>"), "0 <H<-<T'P'><T'1'>><T' and '><H<!102><T'ABC'>>>");
    EXPECT_EQ(Expand(p[7], "<%2x@1>"), "0 <H>") << "an empty list is an empty row";
}

// Lists 3 to 6 read an iteration rule's counts from its class data; counts
// that the parents do not hold are cut to them.
TEST_F(DescNames, IterationListsKeepTheirStoredCountsWithinTheParents) {
    // The order of the parents matters: first the points that are mapped, then their images, one
    // group per mapping.
    GObjRef x = FreePoint(0, 0), y = FreePoint(5, 0), xi = FreePoint(0, 5), yi = FreePoint(5, 5), xj = FreePoint(9, 9),
            yj = FreePoint(8, 8);
    GObjKindRow rule = testing_support::StandInKind(sizeof(uint16_t) * 2);
    // The kind has to be registered before the object is made, because the row gives the size of
    // the class data, here two 16-bit counts.
    GObj_RegisterKind(kKindIterationRule, rule);
    GObjRef r = Bare(kKindIterationRule, kConstraintIterateMap, kGenusIterationRule, {x, y, xi, yi, xj, yj});
    // Naming the points in this order gives them A to F, so the expected lists can be read as
    // positions.
    for (GObjRef pt : {x, y, xi, yi, xj, yj}) Label_EnsureNamingLevel(pt, kLabelStateAutomatic);
    // maps is the number of mapped points and mappings the number of image groups. With 2 and 2, A
    // and B are mapped and the images are C, D and E, F, which uses the six parents up. With 3 and
    // 60000, three mapped points leave room for a single group, D, E and F. With no mapped points
    // the list is empty.
    struct Case {
        uint16_t maps, mappings;
        const char* templ;
        std::string plain;
    } const cases[] = {
        {2, 2, "<%2x@3>", "A -> C, B -> D"},
        {2, 2, "<%2x@4>", "A, B"},
        {2, 2, "<%2x@5>", "C, D"},
        {2, 2, "<%2x@6>", "{C, D}, {E, F}"},
        {1, 5, "<%2x@6>", "B, C, D, …"},         // one image per mapping: no braces, at most 3
        {9000, 9000, "<%2x@4>", "A, B, C, D, …"},  // cut to the six parents
        {3, 60000, "<%2x@6>", "{D, E, F}"},
        {0, 7, "<%2x@6>", ""},
    };
    for (const Case& c : cases) {
        const uint16_t fields[2] = {c.maps, c.mappings};
        // The counts are copied as raw bytes, maps first, which is the order the lists read them
        // in.
        std::memcpy(GObj_ClassData<unsigned char>(r), fields, sizeof fields);
        DescParseContext context = Desc_NewParseContext(r, ObjectKeys, kTextEncMacRoman);
        MFS_NodeStruct* tree = nullptr;
        // Counts that are too large still parse without an error, since they are cut down and not
        // refused.
        EXPECT_EQ(MFSTemplate_Parse(&tree, c.templ, &context.base), 0u);
        EXPECT_EQ(Plain(tree), c.plain) << c.maps << " " << c.mappings << " " << c.templ;
    }
}

// ---- Script steps ----------------------------------------------------------------------------------

TEST_F(DescNames, ScriptStepsShowNumbersHiddenObjectsAndNamesMatchedInTools) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(9, 0);
    GObjRef mid = Construct(kConstraintMidpoint, {Segment(a, b)});
    // The first key writes the step number and "Let A =", and the one before the full stop adds
    // "(hidden)" when the object is hidden. The new point is named first, so it takes A and the
    // segment's ends take B and C.
    const std::u16string step = u"<H<%=><T'midpoint of '><%2xL1><%*><T'.'>>";
    // Points into the string above, which must stay alive and unchanged while the steps are built.
    const UniChar* midpoint = Units(step);
    EXPECT_EQ(Plain(Desc_NewScriptStepMFS(12, mid, midpoint)), "12. Let A = midpoint of BC.");
    GObj_SetHiddenState(mid, 1, 0);
    // Step number 0 leaves the number out. The name A is kept from the step before.
    EXPECT_EQ(Plain(Desc_NewScriptStepMFS(0, mid, midpoint)), "Let A = midpoint of BC (hidden).");
    // With number 0, the number key alone gives an empty node, not a failure.
    EXPECT_EQ(Markup(Desc_NewScriptStepMFS(0, mid, Units(u"<%#>"))), "<0>");
    Label_SetText(a, Units(u"Q"), 0);
    // This flag makes the match key write the name in quotes with its own style. Without it, that
    // key adds nothing.
    a->l.useInTools = 1;
    EXPECT_EQ(Markup(Desc_NewScriptStepMFS(1, a, Units(u"<H<%#><%&><%2x^a>>"))),
              "<H<T'1. '><H<T'\"'><SW2R81G1L1<T'Q'>><T'\"'>><T'Q'>>");
    EXPECT_EQ(Desc_GetNestingLevel(), 0) << "the level is 1 only while a step is read";
    EXPECT_EQ(Desc_NewScriptStepMFS(1, a, Units(u"<H<%=><%1>>")), nullptr) << "a free point has no parent 1";
    a->l.useInTools = 0;
    // The capital A after the caret adds the noun, giving "Point Q"; the small a above gave just
    // Q.
    EXPECT_EQ(Markup(Desc_NewScriptStepMFS(1, a, Units(u"<H<%[&<%2x^A>]>>"))), "<H<SW2<T'Point Q'>>>");
}

// ---- Marked targets -------------------------------------------------------------------------------

TEST_F(DescNames, MarkedTargetsAreNamedWhenTheirGroupsAreSet) {
    // Nothing is marked yet, so the first checks see empty slots and expect no tree.
    GObjRef a = FreePoint(0, 0), b = FreePoint(9, 0), c = FreePoint(0, 9);
    EXPECT_EQ(Desc_NewMarkedTargetMFS(4, nullptr), nullptr) << "no ratio of any kind is marked";
    EXPECT_EQ(Desc_NewMarkedTargetMFS(3, nullptr), nullptr);
    EXPECT_EQ(Desc_NewMarkedTargetMFS(7, nullptr), nullptr);
    // The first-selected point goes to the highest slot: marked last.
    Role_SetMarkedObject(kRoleSlotAngleLast, c, nullptr, 0);
    Role_SetMarkedObject(kRoleSlotAngleVertex, b, nullptr, 0);
    Role_SetMarkedObject(kRoleSlotAngleFirst, a, nullptr, 0);
    // Names are given in slot order, not in the order of marking: c was marked first but is the
    // last slot of the angle and takes C.
    EXPECT_EQ(Markup(Desc_NewMarkedTargetMFS(3, nullptr)), "<H<!D0><T'A'><T'B'><T'C'>>");
    // The point keeps the B it got as the angle's vertex, so the centre reads "About Center B".
    Role_SetMarkedObject(kRoleSlotCenter, b, nullptr, 0);
    EXPECT_EQ(Plain(Desc_NewMarkedTargetMFS(7, nullptr)), "About Center B");
    Role_SetMarkedObject(kRoleSlotVectorEnd, c, nullptr, 0);
    Role_SetMarkedObject(kRoleSlotVectorStart, a, nullptr, 0);
    // Targets 1 and 2 name the end and the start of the marked vector.
    EXPECT_EQ(Markup(Desc_NewMarkedTargetMFS(1, nullptr)), "<T'Point C'>");
    EXPECT_EQ(Markup(Desc_NewMarkedTargetMFS(2, nullptr)), "<T'Point A'>");
    // An unknown target number gives no tree.
    EXPECT_EQ(Desc_NewMarkedTargetMFS(99, nullptr), nullptr);
}

// ---- Naming methods and references -------------------------------------------------------------------

TEST_F(DescNames, TheDefaultNamingMethodsNameAReference) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(9, 0);
    GObjRef ab = Segment(a, b);
    const GObjNamingProvider* methods = GObj_KindRow(kKindStraight).namingProvider;
    // This ends the test if the row has no provider, because the calls below go through the
    // pointer.
    ASSERT_EQ(methods, &kDescDefaultNaming);
    // The 9s are values the methods are not expected to give, so a result that was never written
    // shows up. The pointer starts as non-null for the same reason.
    uint32_t count = 9, fa = 9, fb = 9, fc = 9;
    const uint32_t* aspects = &count;
    methods->listAspects(ab, &count, &aspects);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(aspects, nullptr);
    methods->aspectFlags(ab, 3, &fa, &fb, &fc);
    // Three flags are checked in one number: 10 means that the second is 1 and the others are 0.
    EXPECT_EQ(fa + fb * 10 + fc * 100, 10u);
    EXPECT_EQ(methods->mapAspect(ab, 7), 7u);
    // drop, write and fresh start as the opposite of what is expected, so they pass only if the
    // method sets them.
    Bool drop = 0, write = 1, wrap = 0, fresh = 0;
    MFS_Style style{};
    EXPECT_EQ(Markup(methods->newReference(ab, 0, &drop, &write, &wrap, &style, &fresh, 1)), "<SO2<T'AB'>>");
    EXPECT_TRUE(drop);
    EXPECT_FALSE(write);
    EXPECT_FALSE(wrap);
    EXPECT_TRUE(fresh);
    EXPECT_TRUE(a->l.isShowing) << "reveal shows the labels the new name derives from";
    // Only the end points' labels are revealed; the segment's own label stays hidden because its
    // name comes from theirs.
    EXPECT_FALSE(ab->l.isShowing);
    // With 2 in place of 0 the name is the same, but the flags change: drop is cleared and wrap is
    // set.
    EXPECT_EQ(Markup(methods->newReference(ab, 2, &drop, &write, &wrap, &style, &fresh, 0)), "<SO2<T'AB'>>");
    EXPECT_FALSE(drop);
    EXPECT_TRUE(wrap);
    // A kind may have no naming provider at all, so callers have to allow for null.
    EXPECT_EQ(GObj_KindRow(kKindIterationRule).namingProvider, nullptr);
}

// ---- Failures ---------------------------------------------------------------------------------------

// Out of memory at any allocation of a name gives no tree and leaves
// nothing behind.
TEST_F(DescNames, NamesWithoutMemoryGiveNoTree) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(9, 0), c = FreePoint(3, 7);
    GObjRef triangle = Construct(kConstraintPolygonFromPoints, {a, b, c});
    // The name is settled before memory is cut off, so the runs below build the same tree and can
    // be compared with full.
    Label_EnsureNamingLevel(triangle, kLabelStateComposed);
    const std::string full = Markup(Desc_NewNameMFS(triangle, nullptr, 1, 0));
    bool succeeded = false;
    // Each round allows one more allocation, so the failure moves through the steps of building
    // the name until nothing fails. The limit of 40 keeps a name that never succeeds from looping
    // forever.
    for (long allowed = 0; allowed < 40 && !succeeded; ++allowed) {
        MFS_NodeStruct* tree = nullptr;
        {
            // The guard covers just the build. Markup allocates too and has to run after the guard
            // is gone.
            FailAllocations fail(allowed);
            tree = Desc_NewNameMFS(triangle, nullptr, 1, 0);
        }
        // Null is an accepted result. A tree must be complete, so a partly built name fails the
        // comparison.
        if (tree) {
            EXPECT_EQ(Markup(tree), full);
            succeeded = true;
        }
    }
    // Without this check, 40 failures in a row would pass unnoticed.
    EXPECT_TRUE(succeeded);
}

}  // namespace

namespace {

// Calculations before they keep records: no expression ("Err"), functions
// of x, values named by their labels.
TEST_F(DescNames, CalculationDefinitionsAndNames) {
    // Both objects are made without an expression, so the definitions below have no formula to
    // show.
    GObjRef value = Bare(kKindCalculation, kConstraintCalculation, kGenusMeasurement);
    GObjRef function = Bare(kKindCalculation, kConstraintFunction, kGenusFunction);
    Label_EnsureNamingLevel(value, kLabelStateAutomatic);
    Label_EnsureNamingLevel(function, kLabelStateAutomatic);
    EXPECT_EQ(TextOf(value), u"m[1]") << "one letter: subscripts from the start";
    EXPECT_EQ(TextOf(function), u"f");
    // A value without an expression is just its name, while a function still shows its left side
    // and "Err".
    EXPECT_EQ(Plain(Desc_NewCalculationDefinitionMFS(value)), "m[1]");
    EXPECT_EQ(Plain(Desc_NewCalculationDefinitionMFS(function)), "f(x) = Err");
    // Named by the dependent variable until in function notation.
    EXPECT_EQ(Expand(function, "<%2xN0>"), "0 <T'y'>");
    // The flag changes how the same key names the function: y before, f(x) after.
    Calc_Data(function)->functionNotation = 1;
    EXPECT_EQ(Expand(function, "<%2xN0>"), "0 <H<T'f'><(<T'x'>>>");
    // The digit 0 stands for the object itself, where 1 and up count its parents.
    EXPECT_EQ(Expand(value, "<%2xN0>"), "0 <-<T'm'><T'1'>>");
    // The keys d and r give the function's two variables, x and y, and function notation does not
    // change them.
    EXPECT_EQ(Expand(function, "<%2xd0>"), "0 <T'x'>");
    EXPECT_EQ(Expand(function, "<%2xr0>"), "0 <T'y'>");
    GObjRef parameter = Bare(kKindCalculation, kConstraintCalculation, kGenusParameter);
    Label_EnsureNamingLevel(parameter, kLabelStateAutomatic);
    EXPECT_EQ(TextOf(parameter), u"t[1]") << "parameters take sequence 0";
    EXPECT_EQ(Desc_NewCalculationDefinitionMFS(nullptr), nullptr);
}

// The plot dialogs' domain row and the names of the dialog's objects.
TEST_F(DescNames, DialogTargetsNameTheObjectsOfTheirRecords) {
    GObjRef a = FreePoint(0, 0);
    // A fixed label keeps the expected strings independent of automatic naming.
    Label_SetText(a, Units(u"A"), 0);
    // The records start zeroed, so a record that is not filled in holds no object.
    DialogDataRecord data[5] = {};
    data[0].d.p = a;
    data[1].d.p = a;
    // The middle name comes from record 1: once that is cleared, the next check reads t in its
    // place although record 0 still holds the point.
    EXPECT_EQ(Markup(Desc_NewMarkedTargetMFS(8, data)), "<H<!A3><T'  '><T'A'><T'  '><!A3>>");
    data[1].d.p = nullptr;
    EXPECT_EQ(Markup(Desc_NewMarkedTargetMFS(8, data)), "<H<!A3><T'  '><T't'><T'  '><!A3>>");
    data[2].d.p = a;
    EXPECT_EQ(Markup(Desc_NewMarkedTargetMFS(10, data)), "<T'A'>");
    // Records 3 and 4 were never filled, and this target has no name to give.
    EXPECT_EQ(Desc_NewMarkedTargetMFS(11, data), nullptr);
    // Put back because it was cleared for the domain row, and target 12 needs the object again.
    data[1].d.p = a;
    EXPECT_EQ(Plain(Desc_NewMarkedTargetMFS(12, data)), "A(t)");
    // Filled records do not help a target number that has no meaning: 0 gives no tree.
    EXPECT_EQ(Desc_NewMarkedTargetMFS(0, data), nullptr);
}

}  // namespace
