// The genus table: its rows against string list 0, the lattice operations
// on cases of every shape (base chains, unions of unions, unknown genera),
// and the stored-code maps in both directions.
#include <algorithm>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/strres.h"
#include "engine/core/genus.h"

namespace {

// The title of each genus in row order; string list 0 holds them as the
// first field of entry 2g - 2.
const char* const kTitles[kGenusCount] = {
    "(no name)",
    "Object",
    "Object",
    "Object",
    "Point",
    "Path Object",
    "Path Object",
    "Straight Object",
    "Curve",
    "Interior",
    "Point",
    "Midpoint",
    "Line",
    "Ray",
    "Segment",
    "Polygon",
    "Circle Interior",
    "Text",
    "Measurement",
    "Caption",
    "Action Button",
    "Analytic Measure",
    "Circle",
    "Arc",
    "Arc",
    "Arc Interior",
    "Arc Sector",
    "Arc Segment",
    "Measurement",
    "Coordinates",
    "Equation",
    "Linear Equation",
    "Quadratic Equation",
    "Axis",
    "Coordinate System",
    "Unit Point",
    "Origin Point",
    "Locus",
    "Locus",
    "Bisector",
    "Intersection",
    "Parallel Line",
    "Perpendicular Line",
    "Distance Measurement",
    "Angle Measurement",
    "Area Measurement",
    "Measurement",
    "Triangle",
    "Quadrilateral",
    "Pentagon",
    "Hexagon",
    "Iteration Rule",
    "Iterated Image",
    "Plotted Point",
    "Function",
    "Function Plot",
    "Text",
    "Derivative",
    "Derivative",
    "Approximate Derivative",
    "Data-Defined Function",
    "Imported Object",
    "Picture",
    "Drawing",
    "Parameter",
    "Distance Parameter",
    "Angle Parameter",
    "Table",
    "Table",
    "Table",
    "Transformed Point",
    "Transformed Path",
    "Transformed Picture",
    "Marker",
    "Angle Marker",
    "Tick Mark",
    "Parametric Plot",
    "Distance",
    "Circle",
    "Area",
    "Pre-image",
    "Curve",
    "Area",
    "Perimetered Interior",
    "Plotted Path",
    "Circle or Simple Path",
    "Simple Path",
    "Simple Path",
    "Pre-image",
    "Ray or Segment",
    "Point or Path",
};

// Each entry of list 0 is cut at its first '|' and the part before it compared with kTitles; an
// entry without '|' is compared whole, since find then gives npos. The position in kTitles is the
// genus number, so a title put in or taken out there shifts the rows after it.
TEST(GenusTable, RowsFollowTheGenusNamesOfStringListZero) {
    // The table has two rows more than there are genera, 93 against 91. A new genus changes both
    // constants, so this assertion and kTitles have to change with it.
    static_assert(sizeof(GenusTable) / sizeof(GenusTable[0]) == kGenusTableRows);
    static_assert(kGenusCount == 91 && kGenusTableRows == 93);
    // Genus 0 has no entries and each other genus has two, which makes 2 * 90 = 180.
    EXPECT_EQ(StrRes_EntryCount(0), 2 * (kGenusCount - 1));
    // Genus 0 is left out because 2 * 0 - 2 would wrap to a huge index. Genus 1 reads entry 0 and
    // the last genus, 90, reads entry 178.
    for (uint32_t g = 1; g < kGenusCount; ++g) {
        std::string entry = StrRes_GetText(0, 2 * g - 2);
        EXPECT_EQ(entry.substr(0, entry.find('|')), kTitles[g]) << "genus " << g;
    }
}

// Expected values for one row. For a base genus, first holds the parent, as in Midpoint with 4
// (Point). For a union, first and second hold its two members, as in Distance with 14 and 43, the
// segment and the distance measurement.
struct RowCase {
    uint32_t genus;
    // climbs is compared with imageClimbs, the flag whose effect the image genus test at the end
    // checks.
    uint32_t code, first, second, pathClass, subType, climbs;
};

// Rows copied by hand from the genus listing.
constexpr RowCase kRows[] = {
    {kGenusNone, 0, 0, 0, kPathClassNone, 6, 0},
    {kGenusPointOnPath, 10, 4, 10, kPathClassNone, 6, 1},
    {kGenusMidpoint, 11, 4, 4, kPathClassNone, 6, 1},
    {kGenusLine, 12, 7, 12, kPathClassLine, 2, 0},
    {kGenusRay, 13, 7, 13, kPathClassRay, 1, 0},
    {kGenusSegment, 14, 7, 14, kPathClassSegment, 0, 0},
    {kGenusPolygon, 15, 9, 15, kPathClassPolygon, 4, 0},
    {kGenusActionButton, 23, 1, 20, kPathClassNone, 6, 0},
    {kGenusCircle, 28, 8, 22, kPathClassCircle, 3, 0},
    {kGenusArcInterior, 71, 23, 25, kPathClassArc, 6, 0},
    {kGenusAxis, 38, 12, 33, kPathClassAxis, 6, 1},
    {kGenusLocus, 42, 5, 37, kPathClassSampledCurve, 6, 0},
    {kGenusBisector, 44, 13, 13, kPathClassRay, 6, 1},
    {kGenusDataDefinedFunction, 97, 54, 54, kPathClassNone, 6, 0},
    {kGenusIteratedValuesTable, 84, 67, 69, kPathClassNone, 6, 1},
    {kGenusParametricPlot, 99, 37, 37, kPathClassSampledCurve, 6, 0},
    {kGenusDistance, 60, 14, 43, kPathClassNone, 0, 0},
    {kGenusPreImage, 92, 80, 62, kPathClassNone, 6, 0},
    {kGenusRayOrSegment, 93, 13, 14, kPathClassNone, 1, 0},
    {kGenusPointOrPath, 100, 4, 5, kPathClassNone, 6, 0},
};

TEST(GenusTable, SpotRowsMatchTheListing) {
    for (const RowCase& c : kRows) {
        // The checks below do not print which row they belong to, so the trace adds the genus
        // number to a failure.
        SCOPED_TRACE(c.genus);
        const GenusRow& row = Genus_Row(c.genus);
        // Comparing addresses shows that Genus_Row hands out the table row itself, not a copy, and
        // that a known genus is a direct index into the table.
        EXPECT_EQ(&row, &GenusTable[c.genus]);
        EXPECT_EQ(row.storedCode, c.code);
        EXPECT_EQ(row.parentOrFirst, c.first);
        EXPECT_EQ(row.shapeOrSecond, c.second);
        EXPECT_EQ(row.pathClass, c.pathClass);
        EXPECT_EQ(row.subType, c.subType);
        EXPECT_EQ(row.imageClimbs, c.climbs);
    }
}

// The numbers tried here all end in one shared row. A caller can read its fields without a range
// check first and finds the sentinel code and no path class there, while both predicates answer
// false.
TEST(GenusTable, NumbersOutsideTheTableGiveTheUnknownRow) {
    // 91 and 92 lie inside the 93-row table but are not genera, 93 is the first index past its
    // end, and the last two would be negative if the argument were treated as signed.
    for (uint32_t g : {91u, 92u, 93u, 94u, 255u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(g);
        const GenusRow& row = Genus_Row(g);
        EXPECT_EQ(&row, &GenusTable[kGenusUnknown]);
        EXPECT_EQ(row.storedCode, kGenusStoredCodeNone);
        EXPECT_EQ(row.pathClass, kPathClassNone);
        EXPECT_FALSE(Genus_IsKnown(g));
        EXPECT_FALSE(Genus_IsUnion(g));
    }
    // The edges of the ranges: 90 is the last known genus, and 77 is a union while 76, right
    // before it, is not.
    EXPECT_TRUE(Genus_IsKnown(kGenusPointOrPath));
    EXPECT_TRUE(Genus_IsUnion(kGenusDistance));
    EXPECT_FALSE(Genus_IsUnion(kGenusParametricPlot));
}

// Each direction alone would miss something. The first loop shows that no two genera share a
// stored code, the second that each code below the limit is either retired or belongs to a genus.
TEST(GenusStoredCode, MapsInvertEachOther) {
    for (uint32_t g = 0; g < kGenusCount; ++g) {
        EXPECT_EQ(Genus_FromStoredCode(Genus_ToStoredCode(g)), g) << "genus " << g;
    }
    // Codes below the limit that belong to no genus. Together with the 91 genera these ten make
    // 101 codes. A retired code missing from this list would fail the round trip in the else
    // branch.
    const uint32_t retired[] = {20, 21, 22, 24, 25, 26, 29, 30, 31, 32};
    for (uint32_t code = 0; code < kGenusStoredCodeCount; ++code) {
        bool isRetired = std::find(std::begin(retired), std::end(retired), code) != std::end(retired);
        uint32_t g = Genus_FromStoredCode(code);
        // A retired code cannot pass the round trip: it maps to the unknown genus, and the way
        // back from there gives the sentinel instead of the code.
        if (isRetired) {
            EXPECT_EQ(g, uint32_t{kGenusUnknown}) << "code " << code;
        } else {
            EXPECT_EQ(Genus_ToStoredCode(g), code) << "code " << code;
        }
    }
}

TEST(GenusStoredCode, UnknownCodesAndGeneraHaveTheirSentinels) {
    // 23 sits between the retired codes 20 to 22 and 24 to 26, so a map shifted by one would turn
    // this genus into the unknown one.
    EXPECT_EQ(Genus_FromStoredCode(23), uint32_t{kGenusActionButton});
    // 20 and 32 are the ends of the retired list; 101 and the codes after it lie past 100, the
    // code of the point-or-path genus.
    for (uint32_t code : {20u, 32u, 101u, 102u, 127u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Genus_FromStoredCode(code), uint32_t{kGenusUnknown}) << "code " << code;
    }
    // 91 and 92 have rows in the table, yet they get the same sentinel as the numbers beyond it.
    for (uint32_t g : {91u, 92u, 93u, 94u, 1000u}) {
        EXPECT_EQ(Genus_ToStoredCode(g), kGenusStoredCodeNone) << "genus " << g;
    }
}

// One question: whether a is a b. The order counts, so the table asks several pairs both ways.
struct IsACase {
    uint32_t a, b;
    bool expected;
};

// A base genus climbs its parents until it meets b. If b is a union, reaching one member is
// enough, and a member may be a union itself: Line (12) has the parent 7, which is a member of the
// inner union of 87. The unknown genus is not even itself.
constexpr IsACase kIsA[] = {
    {kGenusMidpoint, kGenusPoint, true},  // a midpoint is a point
    {kGenusPoint, kGenusMidpoint, false},
    {kGenusPoint, kGenusPoint, true},
    {kGenusPoint, kGenusNone, true},  // every base genus reaches the root
    {kGenusNone, kGenusPoint, false},
    {kGenusBisector, kGenusRay, true},
    {kGenusBisector, kGenusStraight, true},
    {kGenusBisector, kGenusLine, false},
    {kGenusTriangle, kGenusInterior, true},
    {kGenusParameter, kGenusMeasurement, true},  // 64 under 46 under 28
    {kGenusDistanceParameter, kGenusDistanceMeasurement, true},
    {kGenusAngleMeasurement, kGenusPlainMeasurement, false},
    {kGenusSegment, kGenusDistance, true},  // members of a union
    {kGenusDistanceMeasurement, kGenusDistance, true},
    {kGenusDistanceParameter, kGenusDistance, true},  // below a member
    {kGenusDistance, kGenusSegment, false},           // a union is never of a base genus
    {kGenusDistance, kGenusObject, false},
    {kGenusDistance, kGenusDistance, true},
    {kGenusCircle, kGenusRoundCurve, true},  // through the member union 78
    {kGenusCircleInterior, kGenusRoundCurve, true},
    {kGenusArc, kGenusRoundCurve, true},
    {kGenusCircleOrInterior, kGenusRoundCurve, true},  // a union member of a union
    {kGenusRoundCurve, kGenusCircleOrInterior, false},
    {kGenusArcSector, kGenusPerimeteredInterior, true},
    {kGenusLine, kGenusAnySimplePath, true},  // 87 = 84 | (85 | 7)
    {kGenusTransformedPath, kGenusPlottedPath, true},
    {kGenusPoint, kGenusPreImage, true},  // 88 = (6 | 3) | 62
    {kGenusPicture, kGenusPreImage, true},
    {kGenusPath, kGenusPreImage, false},
    {kGenusLocusOfObjects, kGenusLocus, false},
    {kGenusUnknown, kGenusObject, false},
    {kGenusUnknown, kGenusUnknown, false},
    {kGenusPoint, kGenusUnknown, false},
    {kGenusOfPreImage, kGenusNone, false},
    {kGenusPoint, 0xFFFFFFFFu, false},
    {0xFFFFFFFFu, kGenusPoint, false},
};

// The two numbers in the message identify the failing row, since the compared values are just true
// or false.
TEST(GenusLattice, IsA) {
    for (const IsACase& c : kIsA) {
        EXPECT_EQ(Genus_IsA(c.a, c.b), c.expected) << c.a << " is a " << c.b;
    }
}

// The image genus test uses this type too; it leaves b at 0 and reads a and expected alone.
struct SuperCase {
    uint32_t a, b, expected;
};

// For two base genera the answer is the nearest one that both reach: Segment (14) and Line (12)
// both have the parent 7, which gives Straight. If one is an ancestor of the other, the ancestor
// is the answer.
constexpr SuperCase kSuper[] = {
    {kGenusSegment, kGenusLine, kGenusStraight},
    {kGenusSegment, kGenusCircle, kGenusPathFigure},
    {kGenusMidpoint, kGenusIntersection, kGenusPoint},
    {kGenusPoint, kGenusMidpoint, kGenusPoint},
    {kGenusParameter, kGenusDistanceParameter, kGenusMeasurement},
    {kGenusPoint, kGenusSegment, kGenusGeometric},
    {kGenusPoint, kGenusCaption, kGenusObject},
    {kGenusCircle, kGenusCircle, kGenusCircle},
    {kGenusSegment, kGenusNone, kGenusSegment},  // the start of an accumulation
    {kGenusPicture, kGenusNone, kGenusPicture},
    {kGenusNone, kGenusPoint, kGenusNone},
    {kGenusDistance, kGenusCircleOrInterior, kGenusObject},  // unions give Object unless equal
    {kGenusDistance, kGenusDistance, kGenusDistance},
    {kGenusSegment, kGenusDistance, kGenusObject},
    {kGenusDistance, kGenusNone, kGenusObject},
    {kGenusUnknown, kGenusPoint, kGenusObject},
    {kGenusPoint, 0xFFFFFFFFu, kGenusObject},
};

// None is not treated the same on both sides: as b it yields a, as a it yields None. An
// accumulation that starts at None therefore has to pass it as b, or the result would stay None.
TEST(GenusLattice, CommonSuper) {
    for (const SuperCase& c : kSuper) {
        EXPECT_EQ(Genus_CommonSuper(c.a, c.b), c.expected) << c.a << " and " << c.b;
    }
}

// A flagged genus is replaced by its parent until one without the flag is reached: Bisector (39)
// gives Ray (13), whose flag is 0. Genera without the flag come back unchanged, and so do the
// union and the unknown genus.
TEST(GenusLattice, ImageGenusClimbsOverFlaggedGenera) {
    const SuperCase cases[] = {
        {kGenusPointOnPath, 0, kGenusPoint},
        {kGenusMidpoint, 0, kGenusPoint},
        {kGenusAxis, 0, kGenusLine},
        {kGenusBisector, 0, kGenusRay},
        {kGenusUserTable, 0, kGenusObject},  // 68 and 67 both carry the flag
        {kGenusTransformedPoint, 0, kGenusTransformedPoint},
        {kGenusSegment, 0, kGenusSegment},
        {kGenusDistance, 0, kGenusDistance},
        {kGenusUnknown, 0, kGenusUnknown},
    };
    for (const SuperCase& c : cases) EXPECT_EQ(Genus_ImageGenus(c.a), c.expected) << c.a;
}

}  // namespace
