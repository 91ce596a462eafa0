// The genus table and its lattice operations.
#include "engine/core/genus.h"

// One row a line, in genus order.
//  code  parent  shape  path  sub  climb       (unions: code  first  second  ...)
constexpr GenusRow GenusTable[kGenusTableRows] = {
    {  0,  0,  0, 9, 6, 0},  //  0 (no name)
    {  1,  0,  1, 9, 6, 0},  //  1 Object
    {  2,  1,  2, 9, 6, 0},  //  2 Object
    {  3,  2,  3, 9, 6, 0},  //  3 Object
    {  4,  3,  4, 9, 6, 0},  //  4 Point
    {  5,  2,  5, 9, 0, 0},  //  5 Path Object
    {  6,  5,  6, 9, 0, 0},  //  6 Path Object
    {  7,  6,  7, 9, 0, 0},  //  7 Straight Object
    {  8,  6,  8, 9, 3, 0},  //  8 Curve
    {  9,  6,  9, 9, 6, 0},  //  9 Interior
    { 10,  4, 10, 9, 6, 1},  // 10 Point
    { 11,  4,  4, 9, 6, 1},  // 11 Midpoint
    { 12,  7, 12, 2, 2, 0},  // 12 Line
    { 13,  7, 13, 1, 1, 0},  // 13 Ray
    { 14,  7, 14, 0, 0, 0},  // 14 Segment
    { 15,  9, 15, 4, 4, 0},  // 15 Polygon
    { 16,  9, 16, 5, 6, 0},  // 16 Circle Interior
    { 17,  1, 17, 9, 6, 0},  // 17 Text
    { 18, 17, 18, 9, 6, 0},  // 18 Measurement
    { 19, 17, 19, 9, 6, 0},  // 19 Caption
    { 23,  1, 20, 9, 6, 0},  // 20 Action Button
    { 27, 17, 21, 9, 6, 0},  // 21 Analytic Measure
    { 28,  8, 22, 5, 3, 0},  // 22 Circle
    { 66,  8, 23, 9, 6, 0},  // 23 Arc
    { 67, 23, 24, 7, 6, 0},  // 24 Arc
    { 71, 23, 25, 7, 6, 0},  // 25 Arc Interior
    { 68, 25, 26, 7, 6, 0},  // 26 Arc Sector
    { 69, 25, 27, 7, 6, 0},  // 27 Arc Segment
    { 33, 18, 28, 9, 6, 0},  // 28 Measurement
    { 34, 21, 29, 9, 6, 0},  // 29 Coordinates
    { 35, 21, 30, 9, 6, 0},  // 30 Equation
    { 36, 30, 31, 9, 6, 0},  // 31 Linear Equation
    { 37, 30, 32, 9, 6, 0},  // 32 Quadratic Equation
    { 38, 12, 33, 3, 6, 1},  // 33 Axis
    { 39,  2, 34, 9, 6, 0},  // 34 Coordinate System
    { 40,  4, 35, 9, 6, 1},  // 35 Unit Point
    { 41,  4,  4, 9, 6, 1},  // 36 Origin Point
    { 42,  5, 37, 6, 6, 0},  // 37 Locus
    { 43,  2, 38, 9, 6, 0},  // 38 Locus
    { 44, 13, 13, 1, 6, 1},  // 39 Bisector
    { 45,  4,  4, 9, 6, 1},  // 40 Intersection
    { 46, 12, 12, 2, 6, 1},  // 41 Parallel Line
    { 47, 12, 12, 2, 6, 1},  // 42 Perpendicular Line
    { 48, 28, 43, 9, 6, 0},  // 43 Distance Measurement
    { 49, 28, 44, 9, 6, 0},  // 44 Angle Measurement
    { 50, 28, 45, 9, 6, 0},  // 45 Area Measurement
    { 51, 28, 46, 9, 6, 0},  // 46 Measurement
    { 52, 15, 15, 4, 6, 0},  // 47 Triangle
    { 53, 15, 15, 4, 6, 0},  // 48 Quadrilateral
    { 54, 15, 15, 4, 6, 0},  // 49 Pentagon
    { 55, 15, 15, 4, 6, 0},  // 50 Hexagon
    { 64,  1, 51, 9, 6, 0},  // 51 Iteration Rule
    { 65,  2, 52, 9, 6, 0},  // 52 Iterated Image
    { 56,  4,  4, 9, 6, 1},  // 53 Plotted Point
    { 57, 30, 54, 9, 6, 0},  // 54 Function
    { 58,  5, 55, 6, 6, 0},  // 55 Function Plot
    { 59, 19, 56, 9, 6, 0},  // 56 Text
    { 70, 54, 54, 9, 6, 0},  // 57 Derivative
    { 75, 57, 54, 9, 6, 0},  // 58 Derivative
    { 76, 57, 54, 9, 6, 0},  // 59 Approximate Derivative
    { 97, 54, 54, 9, 6, 0},  // 60 Data-Defined Function
    { 77,  1, 61, 9, 6, 0},  // 61 Imported Object
    { 78, 61, 62, 9, 6, 0},  // 62 Picture
    { 98, 62, 63, 9, 6, 0},  // 63 Drawing
    { 79, 46, 64, 9, 6, 0},  // 64 Parameter
    { 80, 43, 65, 9, 6, 0},  // 65 Distance Parameter
    { 81, 44, 66, 9, 6, 0},  // 66 Angle Parameter
    { 82,  1, 67, 9, 6, 1},  // 67 Table
    { 83, 67, 68, 9, 6, 1},  // 68 Table
    { 84, 67, 69, 9, 6, 1},  // 69 Table
    { 89,  4,  4, 9, 6, 0},  // 70 Transformed Point
    { 90, 37, 37, 6, 6, 0},  // 71 Transformed Path
    { 91,  2, 72, 9, 6, 0},  // 72 Transformed Picture
    { 94,  1, 73, 9, 6, 0},  // 73 Marker
    { 95, 73, 74, 9, 6, 0},  // 74 Angle Marker
    { 96, 73, 75, 9, 6, 0},  // 75 Tick Mark
    { 99, 37, 37, 6, 6, 0},  // 76 Parametric Plot
    { 60, 14, 43, 9, 0, 0},  // 77 Distance
    { 61, 22, 16, 9, 3, 0},  // 78 Circle
    { 62, 22,  9, 9, 3, 0},  // 79 Area
    { 63,  6,  3, 9, 6, 0},  // 80 Pre-image
    { 72, 78, 23, 9, 3, 0},  // 81 Curve
    { 73, 79, 25, 9, 3, 0},  // 82 Area
    { 74, 15, 25, 9, 6, 0},  // 83 Perimetered Interior
    { 85, 55, 37, 9, 6, 0},  // 84 Plotted Path
    { 86, 22, 24, 9, 6, 0},  // 85 Circle or Simple Path
    { 87, 85,  7, 9, 6, 0},  // 86 Simple Path
    { 88, 84, 86, 9, 6, 0},  // 87 Simple Path
    { 92, 80, 62, 9, 6, 0},  // 88 Pre-image
    { 93, 13, 14, 9, 1, 0},  // 89 Ray or Segment
    {100,  4,  5, 9, 6, 0},  // 90 Point or Path
    {102,  0,  0, 9, 6, 0},  // 91 (unused)
    {102,  0,  0, 9, 6, 0},  // 92 (unknown)
};

namespace {

constexpr bool RowsHoldTheLattice() {
    for (uint32_t g = 1; g < kGenusFirstUnion; ++g) {
        if (GenusTable[g].parentOrFirst >= g) return false;  // parent walks always descend
    }
    if (GenusTable[0].parentOrFirst != 0) return false;
    for (uint32_t g = kGenusFirstUnion; g < kGenusCount; ++g) {
        if (GenusTable[g].parentOrFirst >= g || GenusTable[g].shapeOrSecond >= g) return false;
    }
    return true;
}
static_assert(RowsHoldTheLattice(), "a parent or member that does not come before its genus");

struct StoredCodeMap {
    uint8_t genus[kGenusStoredCodeCount];
};

// Inverts word 0; codes no row holds read as the unknown genus.
constexpr StoredCodeMap MakeStoredCodeMap() {
    StoredCodeMap map{};
    for (uint32_t c = 0; c < kGenusStoredCodeCount; ++c) map.genus[c] = kGenusUnknown;
    for (uint32_t g = 0; g < kGenusCount; ++g) map.genus[GenusTable[g].storedCode] = static_cast<uint8_t>(g);
    return map;
}

constexpr bool StoredCodesAreDistinct() {
    bool seen[kGenusStoredCodeCount] = {};
    for (uint32_t g = 0; g < kGenusCount; ++g) {
        uint32_t code = GenusTable[g].storedCode;
        if (code >= kGenusStoredCodeCount || seen[code]) return false;
        seen[code] = true;
    }
    return true;
}
static_assert(StoredCodesAreDistinct(), "two genera share a stored code");

constexpr StoredCodeMap kGenusOfStoredCode = MakeStoredCodeMap();

// The member recursion of unions is bounded: members come before the union.
Bool IsA(uint32_t a, uint32_t b) {
    if (a == b) return 1;
    if (b >= kGenusFirstUnion) {
        const GenusRow& u = GenusTable[b];
        return IsA(a, u.parentOrFirst) || IsA(a, u.shapeOrSecond);
    }
    if (a >= kGenusFirstUnion) return 0;
    while (a > b) a = GenusTable[a].parentOrFirst;
    return a == b;
}

}  // namespace

const GenusRow& Genus_Row(uint32_t genus) {
    return GenusTable[genus < kGenusCount ? genus : kGenusUnknown];
}

Bool Genus_IsKnown(uint32_t genus) { return genus < kGenusCount; }

Bool Genus_IsUnion(uint32_t genus) { return genus >= kGenusFirstUnion && genus < kGenusCount; }

Bool Genus_IsA(uint32_t a, uint32_t b) {
    if (a >= kGenusCount || b >= kGenusCount) return 0;
    return IsA(a, b);
}

uint32_t Genus_CommonSuper(uint32_t a, uint32_t b) {
    if (a >= kGenusFirstUnion || b >= kGenusFirstUnion) return a == b ? a : kGenusObject;
    if (b == 0) return a;
    while (a != b) {
        if (a > b) {
            a = GenusTable[a].parentOrFirst;
        } else {
            b = GenusTable[b].parentOrFirst;
        }
    }
    return a;
}

uint32_t Genus_ImageGenus(uint32_t genus) {
    if (genus >= kGenusFirstUnion) return genus;
    while (genus != 0 && GenusTable[genus].imageClimbs) genus = GenusTable[genus].parentOrFirst;
    return genus;
}

uint32_t Genus_FromStoredCode(uint32_t code) {
    return code < kGenusStoredCodeCount ? kGenusOfStoredCode.genus[code] : static_cast<uint32_t>(kGenusUnknown);
}

uint32_t Genus_ToStoredCode(uint32_t genus) {
    return genus < kGenusCount ? GenusTable[genus].storedCode : kGenusStoredCodeNone;
}
