// Descriptions of objects in words and the reasons they do not exist.
// Descriptions name the objects they mention: an object without a name
// takes its automatic one (or one composed from its parents) the first time
// a description mentions it, so names follow the order of mention.

#include "engine/core/desc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "engine/mfs/label.h"
#include "tests/engine/objects/figure_fixture.h"
#include "tests/support/test_support.h"

namespace {

using figure_test::FigureFixture;
using testing_support::FailAllocations;
using testing_support::U;

std::u16string Take(UniChar* text) {
    if (!text) return U("<null>");
    std::u16string s(reinterpret_cast<const char16_t*>(text));
    Mem_Free(text);
    return s;
}

std::u16string Res(uint32_t list, uint32_t index) {
    UniChar buf[kDescTextUnits + 1];
    StrRes_GetUTF16(list, index, buf, kDescTextUnits + 1);
    return std::u16string(reinterpret_cast<const char16_t*>(buf));
}

std::u16string Expand(GObjRef obj, const std::u16string& tmpl, size_t capacity = kDescTextUnits) {
    UniChar out[kDescTextUnits + 1] = {};
    Desc_ExpandInto(obj, reinterpret_cast<const UniChar*>(tmpl.data()), tmpl.size(), capacity, out);
    return std::u16string(reinterpret_cast<const char16_t*>(out));
}

// The engine number text at the hundredths descriptions show.
std::u16string Num(double v) {
    UniChar buf[64];
    Num_FormatUTF16(buf, 64, &v, 2);
    return std::u16string(reinterpret_cast<const char16_t*>(buf));
}

class DescTest : public FigureFixture {};

// Template ids and full descriptions of a few real objects.
TEST_F(DescTest, DescriptionsOfRealObjects) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0), c = FreePoint(0, 5), d = FreePoint(10, 10);
    GObjRef seg = Straight(kConstraintSegment, a, b);
    GObjRef mid = Point(kConstraintMidpoint, {seg});
    GObjRef l1 = Straight(kConstraintLine, a, b), l2 = Straight(kConstraintLine, c, d);
    GObjRef x = Point(kConstraintIntersection, {l1, l2});
    ASSERT_TRUE(seg && mid && x);
    ASSERT_EQ(x->geomExists, 1);

    struct Case {
        GObjRef obj;
        uint16_t id;
        const char16_t* text;
    } const cases[] = {
        {a, 0, u"Point A is a free object."},
        {seg, 2, u"Segment AB connects Point A and Point B."},
        {mid, 1, u"Midpoint C is the midpoint of Segment AB."},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Desc_GetTemplateID(k.obj, 0), k.id);
        EXPECT_EQ(Take(Desc_GetObjectDescription(k.obj)), k.text);
    }
    // An existing intersection ends its description without an explanation.
    const std::u16string xs = Take(Desc_GetObjectDescription(x));
    EXPECT_EQ(xs, Take(Desc_ExpandTemplate(x, kDescPlainList, Desc_GetTemplateID(x, 0))));
    EXPECT_EQ(xs.find(u"exist"), std::u16string::npos);
    EXPECT_EQ(Take(Desc_GetObjectDescription(nullptr)), U("<null>"));
}

TEST_F(DescTest, ParallelLinesHaveNoIntersection) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0), c = FreePoint(0, 5), d = FreePoint(10, 5);
    GObjRef x = Point(kConstraintIntersection, {Straight(kConstraintLine, a, b), Straight(kConstraintLine, c, d)});
    ASSERT_EQ(x->geomExists, 0);

    UniChar text[kDescTextUnits];
    Bool single = 1;
    GObjRef missing = a;
    ASSERT_TRUE(GObj_ExplainNonexistence(x, text, nullptr, &single, &missing));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)),
              U(" It does not currently exist because its parents do not intersect."));
    EXPECT_FALSE(single);
    EXPECT_EQ(missing, nullptr);

    const std::u16string desc = Take(Desc_GetObjectDescription(x));
    EXPECT_EQ(desc.substr(desc.size() - Res(11, 5).size()), Res(11, 5));

    // No explanation for an existing object, nor while the sketch numbers
    // its objects.
    EXPECT_FALSE(GObj_ExplainNonexistence(a, text, nullptr, &single, &missing));
    sketch->numSObjs = 3;
    EXPECT_FALSE(GObj_ExplainNonexistence(x, text, nullptr, &single, &missing));
    sketch->numSObjs = 0;
}

TEST_F(DescTest, MidpointOfDegenerateSegment) {
    GObjRef a = FreePoint(4, 4), b = FreePoint(4, 4);
    GObjRef seg = Straight(kConstraintSegment, a, b);
    GObjRef mid = Point(kConstraintMidpoint, {seg});
    ASSERT_EQ(seg->geomExists, 0);
    ASSERT_EQ(mid->geomExists, 0);

    UniChar text[kDescTextUnits];
    Bool single = 0;
    GObjRef missing = nullptr;
    ASSERT_TRUE(GObj_ExplainNonexistence(mid, text, nullptr, &single, &missing));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), Res(11, 2));
    EXPECT_TRUE(single);
    EXPECT_EQ(missing, seg);

    // The segment's own reason: its parents coincide.
    ASSERT_TRUE(GObj_ExplainNonexistence(seg, text, nullptr, &single, &missing));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), Res(11, 6));

    // "^#" expands entry 2 with the segment as its object (named by ^A).
    EXPECT_EQ(Take(Desc_GetObjectDescription(mid)),
              U("Midpoint A is the midpoint of Segment BC. It does not currently exist because Segment BC does not exist."));
    // Two missing parents: entry 3.
    GObjRef seg2 = Straight(kConstraintSegment, FreePoint(1, 1), FreePoint(1, 1));
    GObjRef x = Point(kConstraintIntersection, {seg, seg2});
    ASSERT_TRUE(GObj_ExplainNonexistence(x, text, nullptr, &single, &missing));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), Res(11, 3));
    EXPECT_FALSE(single);
}

// Placeholders that do not need labels, and out-of-range lookups.
TEST_F(DescTest, PlaceholderTexts) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0), c = FreePoint(3, 3);
    GObjRef seg = Straight(kConstraintSegment, a, b);
    GObjRef x = Point(kConstraintIntersection, {seg, Straight(kConstraintLine, a, c)});
    GObjRef mid = Point(kConstraintMidpoint, {seg});
    struct Case {
        GObjRef obj;
        const char16_t* tmpl;
        std::u16string text;
    } const cases[] = {
        {seg, u"^x/^X", u"2/2"},
        {seg, u"^Y", u"Points"},
        {mid, u"^Y", u"Segment"},
        {x, u"^Y", u"Straight Objects"},
        {seg, u"^r^T", Res(3, 51) + u"{...}"},
        {seg, u"[^H^h^#]", u"[]"},  // no parent 6; the segment exists
        {seg, u"^0^1^5", u""},      // the data thread is empty
        {seg, u"^%^U^Z", u""},
    };
    for (const Case& k : cases) EXPECT_EQ(Expand(k.obj, k.tmpl), k.text) << std::u16string(k.tmpl).size();

    // "^z": string list 13 entry 44 + the first class-data word, checked
    // against the list before it is added.
    const uint32_t names = StrRes_EntryCount(13);
    ASSERT_GT(names, 46u);
    struct Index {
        uint32_t word;
        std::u16string text;
    } const indices[] = {
        {0, Res(13, 44)}, {1, Res(13, 45)}, {names - 45, Res(13, names - 1)}, {names - 44, u""}, {0xfffffff0u, u""},
    };
    for (const Index& k : indices) {
        std::memcpy(GObj_ClassData<unsigned char>(c), &k.word, sizeof k.word);
        EXPECT_EQ(Expand(c, u"^z"), k.text) << k.word;
        EXPECT_EQ(Expand(c, u"^;"), U(std::to_string(static_cast<int32_t>(k.word)).c_str()));
    }

    // Out-of-range templates give the empty text, not a failure.
    EXPECT_EQ(Take(Desc_ExpandTemplate(seg, kDescPlainList, 60000)), U(""));
    EXPECT_EQ(Take(Desc_ExpandTemplate(seg, 999, 1)), U(""));
}

// A measuring call returns the full length; a short buffer gets a prefix.
TEST_F(DescTest, MeasuringAndCapacity) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(10, 0);
    GObjRef seg = Straight(kConstraintSegment, a, b);
    DescContext ctx{seg};
    const std::u16string full = U("Points");
    EXPECT_EQ(Desc_ExpandPlaceholder(u'Y', 0, &ctx, 0, nullptr), full.size());
    UniChar buf[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    EXPECT_EQ(Desc_ExpandPlaceholder(u'Y', 0, &ctx, 3, buf), full.size());
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buf), 4), U("Poi#"));
    EXPECT_EQ(Desc_ExpandPlaceholder(u'Y', 0, nullptr, 8, buf), 0u);

    // A whole template that does not fit ends in the ellipsis.
    const std::u16string t = U("^Y and ^Y");
    UniChar measure[1];
    EXPECT_EQ(Desc_ExpandInto(seg, reinterpret_cast<const UniChar*>(t.data()), t.size(), 0, measure), 17u);
    const std::u16string cut = Expand(seg, t, 8);
    EXPECT_EQ(cut.size(), 7u);
    EXPECT_EQ(cut.substr(0, 4), U("Poin"));
    EXPECT_NE(cut, U("Points "));
}

// Free objects choose their template by kind, genus and button kind.
TEST_F(DescTest, FreeObjectTemplatesByKind) {
    GObjKindRow row{};
    row.instanceSize = sizeof(GObjectStruct) + 4 * sizeof(uint32_t);
    for (uint32_t kind : {kKindText, kKindButton, kKindCalculation, kKindPicture}) GObj_RegisterKind(kind, row);
    struct Case {
        uint32_t kind, genus, buttonKind;
        uint16_t id;
    } const cases[] = {
        {kKindText, kGenusObject, 0, 126},       {kKindCalculation, kGenusFunction, 0, 127},
        {kKindCalculation, kGenusObject, 0, 128}, {kKindPicture, kGenusDrawing, 0, 124},
        {kKindPicture, kGenusObject, 0, 118},    {kKindButton, kGenusObject, 5, 89},
        {kKindButton, kGenusObject, 6, 90},      {kKindButton, kGenusObject, 2, 0},
        {kKindPoint, kGenusPoint, 0, 0},
    };
    for (const Case& k : cases) {
        GObjRef obj = NewLinked(k.kind, kConstraintFree, k.genus, {});
        ASSERT_NE(obj, nullptr);
        if (k.kind == kKindButton) std::memcpy(GObj_ClassData<unsigned char>(obj), &k.buttonKind, sizeof k.buttonKind);
        EXPECT_EQ(Desc_GetTemplateID(obj, 0), k.id) << k.kind << " " << k.genus;
    }
}

// Parents listed by label: at most six, then the ellipsis.
TEST_F(DescTest, ListsStopAfterSix) {
    GObjKindRow row{};
    row.instanceSize = sizeof(GObjectStruct) + sizeof(uint32_t);
    GObj_RegisterKind(kKindTable, row);
    GObjRef v[7];
    for (int i = 0; i < 7; ++i) v[i] = FreePoint(i, i * i);
    GObjRef poly = NewLinked(kKindTable, kConstraintFree, kGenusObject, {v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
    ASSERT_NE(poly, nullptr);
    for (GObjRef p : v) Label_EnsureNamingLevel(p, kLabelStateAutomatic);  // A .. G
    const std::u16string sep = Res(3, 20), more = Res(3, 31), to = Res(20, 14);
    // The names of v[first], v[first + step], ... before v[end], joined.
    const auto names = [&](int first, int end, int step, const std::u16string& join) {
        std::u16string out;
        for (int i = first; i < end; i += step) {
            if (i > first) out += join;
            out += static_cast<char16_t>(u'A' + i);
        }
        return out;
    };
    const std::u16string pairs3 = u"A" + to + u"B" + sep + u"C" + to + u"D" + sep + u"E" + to + u"F";
    struct Case {
        uint32_t count;
        const char16_t* tmpl;
        std::u16string text;
    } const cases[] = {
        {7, u"^I", names(0, 6, 1, sep) + more},
        {2, u"^I", names(0, 2, 1, sep)},
        {2, u"^i", names(2, 7, 1, sep)},
        {0, u"^y", u"Points " + names(0, 6, 1, sep) + more},
        {0, u"^W", u"Points " + names(0, 7, 2, sep)},
        {0, u"^w", u"Points " + names(1, 7, 2, sep)},
        {0, u"^v", pairs3},
        {2, u"^V", u"A" + to + u"B" + sep + u"C" + to + u"D"},
        {7, u"^V", pairs3},  // only three whole pairs
        {3, u"^t", u"Points"},
        {1, u"^t", u"Point"},
        {0, u"^x ^X", u"7 7"},
    };
    for (const Case& k : cases) {
        std::memcpy(GObj_ClassData<unsigned char>(poly), &k.count, sizeof k.count);
        EXPECT_EQ(Expand(poly, k.tmpl), k.text) << k.count;
    }
}

// Numbers from the data thread, with their units from string list 6; a
// word or unit beyond what exists gives the empty text.
TEST_F(DescTest, DataThreadNumbers) {
    const uint32_t units = StrRes_EntryCount(6);
    const double beyond = units;  // low half selects an entry past the list
    struct Case {
        std::initializer_list<double> thread;
        const char16_t* tmpl;
        std::u16string text;
    } const cases[] = {
        {{1.5, 2, 3}, u"^0", Num(3)},
        {{1.5, 2, 3}, u"^6 ^8", Num(1.5) + u" " + Num(150)},
        {{1.5, 2, 3}, u"^7", Num(2)},
        {{1.5, 2, 0}, u"^1", Num(2) + Res(6, 10)},
        {{1.5, 2, 1}, u"^1", Num(2) + Res(6, 11)},
        {{1.5, 2, 0, 0}, u"^4", Num(0) + Res(6, 13)},
        {{1.5, 2}, u"^5", Num(2) + Res(6, 13) + u" " + Num(1.5) + Res(6, 13)},
        {{1.5, 2, beyond}, u"^1", u""},
        {{1.5, 2, -1}, u"^1", u""},
        {{1.5, 2}, u"^0^1^2^3^4", u""},
        {{1.5}, u"^5^Q^7^9", u""},
    };
    for (const Case& k : cases) {
        GObjRef obj = Point(kConstraintFree, {});
        ASSERT_TRUE(Point_SetThreadReals(obj, k.thread.begin(), static_cast<uint32_t>(k.thread.size())));
        EXPECT_EQ(Expand(obj, k.tmpl), k.text) << std::u16string(k.tmpl).size();
    }
}

TEST_F(DescTest, ExpansionWithoutMemory) {
    GObjRef seg = Straight(kConstraintSegment, FreePoint(0, 0), FreePoint(1, 0));
    FailAllocations fail(0);
    EXPECT_EQ(Desc_GetObjectDescription(seg), nullptr);
}

}  // namespace
