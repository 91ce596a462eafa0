// The relation table, its parent templates, stored codes and procedure slots.
#include "engine/core/construct.h"

#include <cstdio>

#include "engine/base/mem.h"
#include "engine/core/gobj.h"

namespace {

// Fills every mode with the same five codes, for relations whose parent roles do not depend on the
// mode. Most rows of the table use it; rows that differ by mode go through RolesByMode.
constexpr ConstraintRoleCodes Roles(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4) {
    // The first index is the mode and the second the parent position, the order Construct_RoleCode
    // reads them in.
    return {{{p0, p1, p2, p3, p4}, {p0, p1, p2, p3, p4}, {p0, p1, p2, p3, p4}}};
}

// One mode's codes, wrapped in a struct so that a table row can pass a plain braced list to
// RolesByMode. Positions left out of the list become 0.
struct RolePositions {
    uint32_t code[kRolePositions];
};

// Builds the codes from one list per mode. In row 4 the second position holds 2 in modes 0 and 1
// but 0 in mode 2, which Roles could not express.
constexpr ConstraintRoleCodes RolesByMode(RolePositions m0, RolePositions m1, RolePositions m2) {
    // The braces zero the whole array first. Constant evaluation may not read an element that was
    // never set, so the table depends on this or on the loop covering each one.
    ConstraintRoleCodes roles{};
    for (uint32_t p = 0; p < kRolePositions; ++p) {
        roles.code[0][p] = m0.code[p];
        roles.code[1][p] = m1.code[p];
        roles.code[2][p] = m2.code[p];
    }
    return roles;
}

}  // namespace

// One row a line, in relation order.  Columns: stored code, result kind,
// result genus, duplicate category, distinctness mask, parent template,
// transformation type, measurement kind, description template,
// coordinate-system parent, flags, merge parent, link slots, existence
// explanation, incidence mask, duplicate rule, role codes.
//
// Merge parent: parent 0 where the object's orientation follows it and
// flips with it (the straight-and-curve intersections 11 and 12, points on
// paths, the transformed images 20..41 and 89, path markers); none
// elsewhere.  Link slots: counted from the text for 0 and 87; 4 for pegged
// text, 7 for the rectangular coordinates and the measurements, 8 for the
// polar coordinates and calculations, 13 and 37 for the equations, 1 for
// functions and derivatives; no text for the other kinds.
constexpr ConstraintTypeRow ConstraintTypeTable[kConstraintTableRows] = {
    {  0, kKindPoint,             4,  0, 0x000, 62, 27, 23, 156, 0, 0x0400002, 65535, 65534,  0, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 0 Free, PictureFree
    {  1, kKindPoint,            11,  1, 0x000,  0, 27, 22,   1, 0, 0x0400009, 65535, 65535,  1, 0x01, 4, Roles(0, 0, 0, 0, 0)},  // 1 Midpoint
    {  2, kKindStraight,         14,  4, 0x0ff,  1, 27, 22,   2, 0, 0x0404011, 65535, 65535,  6, 0x30, 0, Roles(0, 0, 0, 0, 0)},  // 2 Segment
    {  3, kKindCircle,           22,  1, 0x0ff,  1, 27, 22,   5, 0, 0x0404001, 65535, 65535,  6, 0x20, 4, Roles(0, 0, 0, 0, 0)},  // 3 CircleFromTwoPoints
    {  4, kKindCircle,           22,  1, 0x000,  2, 27, 22,   6, 0, 0x0000041, 65535, 65535,  4, 0x00, 4, RolesByMode({0, 2, 0, 0, 0}, {0, 2, 0, 0, 0}, {0, 0, 0, 0, 0})},  // 4 CircleByRadius
    {  5, kKindStraight,         42,  1, 0x000,  3, 27, 22,   7, 0, 0x0400001, 65535, 65535,  1, 0x10, 4, RolesByMode({0, 2, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 2, 0, 0, 0})},  // 5 Perpendicular
    {  6, kKindStraight,         41,  1, 0x000,  3, 27, 22,   8, 0, 0x0400001, 65535, 65535,  1, 0x10, 4, RolesByMode({0, 2, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 2, 0, 0, 0})},  // 6 Parallel
    {  7, kKindStraight,         39,  1, 0x60c,  1, 27, 22,   9, 0, 0x0000001, 65535, 65535, 11, 0x20, 4, Roles(0, 0, 0, 0, 0)},  // 7 AngleBisector
    {  8, kKindPolygon,          15,  1, 0x001,  1, 27, 22,  10, 0, 0x0000001, 65535, 65535,  1, 0x70, 4, Roles(0, 0, 0, 0, 0)},  // 8 PolygonFromPoints
    {  9, kKindPoint,            40,  5, 0x0ff,  4, 27, 22,  11, 0, 0x0400009, 65535, 65535,  5, 0x03, 4, Roles(0, 0, 0, 0, 0)},  // 9 Intersection
    { 10, kKindCircleInterior,   16,  1, 0x000,  5, 27, 22,  12, 0, 0x0004001, 65535, 65535,  1, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 10 CircleInterior
    { 11, kKindPoint,            40,  6, 0x000,  6, 27, 22,  11, 0, 0x0400009,     0, 65535,  5, 0x03, 4, Roles(0, 0, 0, 0, 0)},  // 11 Intersection1
    { 12, kKindPoint,            40,  6, 0x000,  6, 27, 22,  11, 0, 0x0400009,     0, 65535,  5, 0x03, 4, Roles(0, 0, 0, 0, 0)},  // 12 Intersection2
    { 13, kKindPoint,            40,  7, 0x0ff,  7, 27, 22,  11, 0, 0x0000009, 65535, 65535,  5, 0x03, 4, Roles(0, 0, 0, 0, 0)},  // 13 Intersection1
    { 14, kKindPoint,            40,  7, 0x0ff,  7, 27, 22,  11, 0, 0x0000009, 65535, 65535,  5, 0x03, 4, Roles(0, 0, 0, 0, 0)},  // 14 Intersection2
    { 15, kKindPoint,            10,  0, 0x000,  8, 27, 22,  13, 0, 0x040000d,     0, 65535,  7, 0x01, 4, Roles(2, 0, 0, 0, 0)},  // 15 PointOnPath
    { 76, kKindIterationRule,    51,  0, 0x000, 62, 27, 22, 159, 0, 0x0040020, 65535, 65535,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 16 IterateMap
    { 89, kKindIterationRule,    51,  0, 0x000, 62, 27, 22, 159, 0, 0x0040020, 65535, 65535,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 17 IterateMapByParametricDepth
    { 77, kKindIteratedImage,    52,  1, 0x000,  9, 27, 22,  18, 0, 0x0018100, 65535, 65535,  1, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 18 IterateImage
    { 88, kKindPoint,             4,  1, 0x000,  9, 27, 22,  19, 0, 0x0000108, 65535, 65535,  1, 0x01, 4, Roles(0, 0, 0, 0, 0)},  // 19 PointTerminalIteration
    { 16, kKindOfImage,          93, 10, 0x000, 10,  0, 22,  20, 0, 0x0400101,     0, 65535,  1, 0x00, 4, RolesByMode({1, 2, 2, 0, 0}, {1, 3, 3, 0, 0}, {1, 3, 3, 0, 0})},  // 20 TranslateVector
    { 17, kKindOfImage,          93,  2, 0x000, 11,  1, 22,  21, 0, 0x0400101,     0, 65535,  1, 0x00, 4, Roles(1, 0, 0, 0, 0)},  // 21 TranslateFixXFixY
    { 18, kKindOfImage,          93,  2, 0x000, 12,  2, 22,  22, 0, 0x0400141,     0, 65535,  4, 0x00, 4, Roles(1, 4, 0, 0, 0)},  // 22 TranslateFixXMeasureY
    { 19, kKindOfImage,          93,  2, 0x000, 12,  3, 22,  23, 0, 0x0400141,     0, 65535,  4, 0x00, 4, Roles(1, 4, 0, 0, 0)},  // 23 TranslateMeasureXFixY
    { 20, kKindOfImage,          93,  1, 0x000, 12,  4, 22,  24, 0, 0x0400141,     0, 65535,  4, 0x00, 4, Roles(1, 4, 4, 0, 0)},  // 24 TranslateMeasureXMeasureY
    { 21, kKindOfImage,          93,  2, 0x000, 11,  5, 22,  25, 0, 0x0400101,     0, 65535,  1, 0x00, 4, Roles(1, 0, 0, 0, 0)},  // 25 TranslateFixDistFixAngle
    { 22, kKindOfImage,          93,  2, 0x00e, 10,  6, 22,  26, 0, 0x0400101,     0, 65535, 14, 0x00, 4, Roles(1, 2, 2, 2, 0)},  // 26 TranslateFixDist3PtAngle
    { 23, kKindOfImage,          93,  2, 0x000, 13,  8, 22,  27, 0, 0x0400141,     0, 65535,  4, 0x00, 4, Roles(1, 4, 0, 0, 0)},  // 27 TranslateFixDistMeasureAngle
    {117, kKindOfImage,          93,  2, 0x000, 14,  9, 22,  28, 0, 0x0400141,     0, 65535,  4, 0x00, 4, Roles(1, 4, 0, 0, 0)},  // 28 TranslateFixDistAngleMarker
    { 24, kKindOfImage,          93,  2, 0x000, 12, 10, 22,  29, 0, 0x0400141,     0, 65535,  4, 0x00, 4, Roles(1, 4, 0, 0, 0)},  // 29 TranslateMeasureDistFixAngle
    { 25, kKindOfImage,          93,  1, 0x01c, 15, 11, 22,  30, 0, 0x0400141,     0, 65535, 13, 0x00, 4, Roles(1, 2, 2, 2, 4)},  // 30 TranslateMeasureDist3PtAngle
    { 26, kKindOfImage,          93,  1, 0x000, 16, 13, 22,  31, 0, 0x0400141,     0, 65535,  4, 0x00, 4, Roles(1, 4, 4, 0, 0)},  // 31 TranslateMeasureDistMeasureAngle
    {118, kKindOfImage,          93,  1, 0x000, 17, 14, 22,  32, 0, 0x0400141,     0, 65535,  4, 0x00, 4, Roles(1, 4, 4, 0, 0)},  // 32 TranslateMeasureDistAngleMarker
    { 27, kKindOfImage,          93,  8, 0x000, 10, 15, 22,  33, 0, 0x0000101,     0, 65535,  1, 0x00, 4, Roles(1, 3, 0, 0, 0)},  // 33 Rotate
    { 28, kKindOfImage,          93,  1, 0x038, 10, 16, 22,  34, 0, 0x0000101,     0, 65535, 14, 0x00, 4, Roles(1, 3, 2, 2, 2)},  // 34 Rotate3
    { 29, kKindOfImage,          93,  1, 0x000, 18, 18, 22,  35, 0, 0x0400141,     0, 65535,  4, 0x00, 4, Roles(1, 3, 4, 0, 0)},  // 35 RotateMeasureAngle
    {119, kKindOfImage,          93,  1, 0x000, 19, 19, 22,  36, 0, 0x0400101,     0, 65535,  4, 0x00, 4, Roles(1, 3, 3, 0, 0)},  // 36 RotateAngleMarker
    { 30, kKindOfImage,          93,  2, 0x000, 10, 20, 22,  37, 0, 0x0400101,     0, 65535,  1, 0x00, 4, Roles(1, 3, 0, 0, 0)},  // 37 DilateFixFactor
    { 31, kKindOfImage,          93,  1, 0x018, 20, 21, 22,  38, 0, 0x0400101,     0, 65535,  1, 0x00, 4, Roles(1, 3, 4, 4, 0)},  // 38 Dilate2SegRatio
    { 32, kKindOfImage,          93,  1, 0x038, 10, 22, 22,  39, 0, 0x0400101,     0, 65535, 15, 0x00, 4, Roles(1, 3, 2, 2, 2)},  // 39 Dilate3PtRatio
    { 33, kKindOfImage,          93,  1, 0x000, 21, 23, 22,  40, 0, 0x0400141,     0, 65535,  4, 0x00, 4, Roles(1, 3, 4, 0, 0)},  // 40 DilateMeasureFactor
    { 34, kKindOfImage,          93,  9, 0x000, 22, 24, 22,  41, 0, 0x0400101,     0, 65535,  1, 0x00, 4, Roles(1, 3, 0, 0, 0)},  // 41 Reflect
    { 35, kKindSampledCurve,     94,  1, 0x000, 23, 27, 22,  42, 0, 0x0000000, 65535, 65535,  1, 0x00, 4, Roles(0, 2, 2, 2, 2)},  // 42 GeomLocus
    { 36, kKindMeasurement,      43, 13, 0x000,  0, 27,  0,  43, 0, 0x0000000, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 43 MeasurementLength
    { 37, kKindMeasurement,      43, 13, 0x000,  1, 27,  1,  44, 0, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 44 MeasurementDistance
    { 38, kKindMeasurement,      43, 13, 0x000,  3, 27,  2,  83, 0, 0x0000001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 45 MeasurementDistance
    { 39, kKindMeasurement,      43, 13, 0x000, 24, 27,  3,  45, 0, 0x0000001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 46 MeasurementPerimeter
    { 40, kKindMeasurement,      43, 13, 0x000, 25, 27,  4,  46, 0, 0x0000001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 47 MeasurementCircumference
    { 41, kKindMeasurement,      44, 13, 0x60c,  1, 27,  5,  47, 0, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 48 MeasurementAngle
    {120, kKindMeasurement,      44, 13, 0x000, 26, 27, 21,  48, 0, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 49 MeasurementAngleMarker
    { 42, kKindMeasurement,      45, 13, 0x000, 27, 27,  6,  49, 0, 0x0000001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 50 MeasurementArea
    { 43, kKindMeasurement,      44, 13, 0x000, 28, 27,  7, 154, 0, 0x0000001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 51 MeasurementArcAngle, MeasurementArcOnCircleAngle
    { 44, kKindMeasurement,      43, 13, 0x000, 28, 27,  8, 153, 0, 0x0000001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 52 MeasurementArcLength, MeasurementArcOnCircleLength
    { 45, kKindMeasurement,      46, 13, 0x000, 29, 27,  9,  54, 0, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 53 GeometricSlope
    { 46, kKindMeasurement,      43, 13, 0x000, 30, 27, 10,  55, 0, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 54 MeasurementRadius
    { 47, kKindMeasurement,      46, 13, 0x000, 31, 27, 11, 152, 0, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 55 MeasurementRatio
    { 48, kKindCalculation,      28, 14, 0x000, 32, 27, 12, 157, 0, 0x0400041, 65535,     8,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 56 Calculation
    { 49, kKindText,             29,  0, 0x000, 33, 27, 22,  59, 2, 0x0000001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 57 MeasurementRectCoordinates
    { 50, kKindText,             31,  0, 0x000, 34, 27, 22,  60, 2, 0x0000001, 65535,    13,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 58 LinearEquation
    { 51, kKindText,             32,  0, 0x000, 35, 27, 22,  60, 2, 0x0000001, 65535,    37,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 59 QuadraticEquation
    { 52, kKindPoint,            35,  1, 0x000,  1, 27, 22,  61, 0, 0x0010005, 65535, 65535,  1, 0x00, 4, Roles(2, 4, 4, 4, 4)},  // 60 HorizontalUnitPoint
    { 53, kKindPoint,            35,  1, 0x000,  1, 27, 22,  62, 0, 0x0010005, 65535, 65535,  1, 0x00, 4, Roles(2, 4, 4, 4, 4)},  // 61 VerticalUnitPoint
    { 54, kKindPoint,            35,  1, 0x000,  1, 25, 22,  62, 0, 0x0008001, 65535, 65535,  1, 0x00, 4, Roles(1, 4, 4, 4, 4)},  // 62 UnitPointInternalSquare
    { 55, kKindPoint,            35,  1, 0x000,  1, 27, 22,  62, 0, 0x0008005, 65535, 65535,  1, 0x00, 4, Roles(2, 4, 4, 4, 4)},  // 63 UnitPointInternalRectangle
    { 56, kKindPoint,            35,  1, 0x000, 36, 27, 22,  62, 0, 0x0008001, 65535, 65535,  1, 0x00, 4, Roles(0, 4, 4, 4, 4)},  // 64 UnitPointExternalSquare
    { 57, kKindPoint,            35,  1, 0x000, 36, 27, 22,  62, 0, 0x0008005, 65535, 65535,  1, 0x00, 4, Roles(2, 4, 4, 4, 4)},  // 65 UnitPointExternalRectangle
    { 58, kKindAxis,             33,  0, 0x000,  1, 27, 22,  63, 0, 0x0020021, 65535, 65535,  1, 0x30, 4, Roles(0, 0, 0, 0, 0)},  // 66 AxisInternalDist
    { 59, kKindAxis,             33,  0, 0x000,  2, 27, 22,  63, 0, 0x0000061, 65535, 65535,  9, 0x10, 4, RolesByMode({0, 4, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0})},  // 67 AxisExternalDist
    { 60, kKindAxis,             33,  0, 0x000,  5, 27, 22,  64, 0, 0x0000021, 65535, 65535, 10, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 68 AxisUnitCircle
    { 61, kKindGrid,             34,  1, 0x000, 36, 27, 22,  65, 0, 0x0008020, 65535, 65535,  1, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 69 CoordSys
    { 62, kKindButton,           20,  0, 0x0ff, 62, 27, 22, 155, 0, 0x0000000, 65535, 65535,  0, 0x00, 4, Roles(7, 7, 7, 7, 7)},  // 70 ActionButton
    { 63, kKindStraight,         12,  4, 0x0ff,  1, 27, 22,   4, 0, 0x0404011, 65535, 65535,  6, 0x30, 4, Roles(0, 0, 0, 0, 0)},  // 71 Line
    { 64, kKindStraight,         13,  1, 0x0ff,  1, 27, 22,   3, 0, 0x0404001, 65535, 65535,  6, 0x30, 1, Roles(0, 0, 0, 0, 0)},  // 72 Ray
    { 65, kKindMeasurement,      46, 13, 0x000, 33, 27, 13,  66, 2, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 73 MeasurementAbscissa
    { 66, kKindMeasurement,      46, 13, 0x000, 33, 27, 14,  67, 2, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 74 MeasurementOrdinate
    {124, kKindMeasurement,      46, 13, 0x000, 33, 27, 15,  68, 2, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 75 MeasurementPolarDistance
    {125, kKindMeasurement,      44, 13, 0x000, 33, 27, 16,  69, 2, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 76 MeasurementPolarDirection
    { 67, kKindPoint,            53,  3, 0x000, 37, 27, 22,  70, 0, 0x0400009, 65535, 65535,  1, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 77 PlotFixedXFixedY
    {109, kKindPoint,            53,  3, 0x000, 38, 27, 22,  71, 2, 0x0400009, 65535, 65535,  4, 0x00, 4, Roles(4, 0, 0, 0, 0)},  // 78 PlotFixedXMarkedY
    {110, kKindPoint,            53,  3, 0x000, 38, 27, 22,  72, 2, 0x0400009, 65535, 65535,  4, 0x00, 4, Roles(4, 0, 0, 0, 0)},  // 79 PlotMarkedXFixedY
    { 69, kKindPoint,            53,  1, 0x000, 39, 27, 22,  73, 3, 0x0400009, 65535, 65535,  4, 0x00, 4, Roles(4, 4, 0, 0, 0)},  // 80 PlotMarkedXMarkedY
    { 68, kKindPoint,            53,  3, 0x000, 37, 27, 22,  74, 0, 0x0400009, 65535, 65535,  4, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 81 PlotFixedRhoFixedTheta
    {111, kKindPoint,            53,  3, 0x000, 38, 27, 22,  75, 2, 0x0400049, 65535, 65535,  4, 0x00, 4, Roles(4, 0, 0, 0, 0)},  // 82 PlotFixedRhoMarkedTheta
    {112, kKindPoint,            53,  3, 0x000, 38, 27, 22,  76, 2, 0x0400009, 65535, 65535,  4, 0x00, 4, Roles(4, 0, 0, 0, 0)},  // 83 PlotMarkedRhoFixedTheta
    { 70, kKindPoint,            53,  1, 0x000, 39, 27, 22,  77, 3, 0x0400049, 65535, 65535,  4, 0x00, 4, Roles(4, 4, 0, 0, 0)},  // 84 PlotMarkedRhoMarkedTheta
    { 71, kKindCalculation,      54, 14, 0x000, 32, 27, 17,  78, 0, 0x0000201, 65535,     1,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 85 Function
    { 72, kKindSampledCurve,     55,  1, 0x000, 40, 27, 22, 158, 2, 0x0000001, 65535, 65535,  1, 0x00, 4, Roles(4, 0, 0, 0, 0)},  // 86 FunctionPlot
    { 73, kKindText,             56,  0, 0x000, 41, 27, 22,  80, 0, 0x0000080, 65535, 65534,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 87 CompositeText
    { 74, kKindText,             29,  0, 0x000, 33, 27, 22,  82, 0, 0x0000001, 65535,     8,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 88 MeasurementPolarCoordinates
    { 75, kKindOfImage,          93,  1, 0x000, 42, 26, 22, 160, 0, 0x0400101,     0, 65535,  4, 0x00, 4, Roles(0, 6, 6, 6, 6)},  // 89 ColorizeUnivariate, ColorizeTrivariate
    { 78, kKindCalculation,      59, 12, 0x000, 43, 27, 17, 112, 0, 0x0000201, 65535,     1,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 90 Derivative_C
    { 79, kKindArc,              24,  1, 0x006, 44, 27, 22, 104, 0, 0x0006001, 65535, 65535, 10, 0x60, 3, Roles(0, 0, 0, 0, 0)},  // 91 ArcOnCircle
    { 80, kKindArc,              24,  1, 0x00e,  1, 27, 22, 105, 0, 0x0006001, 65535, 65535,  1, 0x60, 3, Roles(0, 0, 0, 0, 0)},  // 92 ArcAroundPoint
    { 81, kKindArc,              24,  1, 0x00e,  1, 27, 22, 106, 0, 0x0004001, 65535, 65535, 12, 0x70, 2, Roles(0, 0, 0, 0, 0)},  // 93 Arc3Points
    { 82, kKindArcInterior,      26,  1, 0x000, 45, 27, 22, 107, 0, 0x0004001, 65535, 65535,  8, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 94 ArcSector
    { 83, kKindArcInterior,      27,  1, 0x000, 45, 27, 22, 108, 0, 0x0004001, 65535, 65535,  8, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 95 ArcSegment
    { 84, kKindPicture,          92,  0, 0x000,  1, 27, 22, 161, 0, 0x0000001, 65535, 65535,  1, 0x10, 4, Roles(0, 0, 0, 0, 0)},  // 96 PictureHungOnOnePoint
    { 99, kKindPicture,          92,  0, 0x000,  1, 27, 22, 161, 0, 0x0000009, 65535, 65535,  1, 0x10, 4, Roles(0, 0, 0, 0, 0)},  // 97 PictureCenteredOnOnePoint
    { 85, kKindPicture,          92,  0, 0x006,  1, 27, 22, 161, 0, 0x0000001, 65535, 65535,  6, 0x30, 4, Roles(0, 0, 0, 0, 0)},  // 98 PictureBetweenTwoPoints
    {100, kKindPicture,          92,  0, 0x00e,  1, 27, 22, 161, 0, 0x0000001, 65535, 65535,  6, 0x70, 4, Roles(0, 0, 0, 0, 0)},  // 99 PictureAcrossThreePoints
    {108, kKindPicture,          92,  1, 0x006, 46, 27, 22, 161, 0, 0x0000101, 65535, 65535,  1, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 100 PictureCroppedByInterior
    {122, kKindCalculation,      60,  0, 0x000, 47, 27, 17, 125, 2, 0x0400201, 65535,     1,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 101 PictureFunction_C
    { 86, kKindMeasurement,      46, 13, 0x000, 48, 27, 18, 129, 3, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 102 MeasurementCoordinateDistance
    { 87, kKindMeasurement,      46, 13, 0x000, 49, 27, 19, 130, 2, 0x0400001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 103 MeasurementAnalyticSlope
    { 90, kKindText,             56,  0, 0x000, 50, 27, 22,  81, 0, 0x0800081, 65535,     4,  1, 0x10, 4, Roles(0, 2, 5, 5, 5)},  // 104 Pegged
    { 91, kKindTable,            68,  1, 0x000,  9, 27, 22, 131, 0, 0x0100000, 65535, 65535,  0, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 105 UserTabulation
    { 92, kKindTable,            69,  1, 0x000,  9, 27, 22, 132, 0, 0x0100000, 65535, 65535,  0, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 106 IteratedValuesTable
    { 93, kKindPoint,            40,  1, 0x0ff, 51, 27, 22, 133, 0, 0x0400009, 65535, 65535,  5, 0x03, 4, Roles(0, 0, 0, 0, 0)},  // 107 InterRayPolgon_C
    { 97, kKindSampledCurve,     94,  1, 0x000,  9, 27, 22, 134, 0, 0x0000000, 65535, 65535,  1, 0x00, 4, Roles(0, 2, 2, 2, 2)},  // 108 ParametricLocus
    { 94, kKindMeasurement,      46, 13, 0x000, 52, 27, 20, 137, 0, 0x0480001, 65535,     7,  1, 0x00, 4, Roles(5, 5, 5, 5, 5)},  // 109 MeasurementValueOfPointOnPath
    { 95, kKindPoint,            53,  1, 0x000, 53, 27, 22, 138, 0, 0x0000009, 65535, 65535, 21, 0x02, 4, Roles(4, 0, 0, 0, 0)},  // 110 PlotValueOnPath
    {123, kKindPoint,            53,  3, 0x000,  8, 27, 22, 139, 0, 0x0000009, 65535, 65535, 21, 0x01, 4, Roles(0, 0, 0, 0, 0)},  // 111 PlotFixedValueOnPath
    { 98, kKindPoint,            40,  3, 0x000, 54, 27, 22,  11, 0, 0x0080009, 65535, 65535,  5, 0x03, 4, Roles(0, 0, 0, 0, 0)},  // 112 InterApproxPathStitchedPath_C
    { 96, kKindSampledCurve,     72,  1, 0x000, 55, 27, 22, 140, 0, 0x1000000, 65535, 65535,  1, 0x00, 4, Roles(2, 0, 2, 2, 2)},  // 113 CustomTransformedPicture_C
    {101, kKindPoint,            70, 11, 0x000, 56, 27, 22, 140, 0, 0x1200000, 65535, 65535,  1, 0x00, 4, Roles(2, 0, 2, 2, 2)},  // 114 CustomTransformedPoint
    {102, kKindSampledCurve,     71,  1, 0x000, 23, 27, 22, 140, 0, 0x1000000, 65535, 65535,  1, 0x00, 4, Roles(2, 0, 2, 2, 2)},  // 115 CustomTransformedPath
    {113, kKindAngleMarker,      74,  1, 0x60c,  1, 27, 22, 146, 0, 0x0404001, 65535, 65535,  1, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 116 AngleMarker_Simple
    {114, kKindAngleMarker,      74,  1, 0x60c,  1, 27, 22, 147, 0, 0x0404001, 65535, 65535,  1, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 117 AngleMarker_Reflex
    {115, kKindAngleMarker,      74,  1, 0x60c,  1, 27, 22, 148, 0, 0x0404001, 65535, 65535,  1, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 118 AngleMarker_CCW
    {116, kKindAngleMarker,      74,  1, 0x60c,  1, 27, 22, 149, 0, 0x0404001, 65535, 65535,  1, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 119 AngleMarker_CW
    {121, kKindPathMarker,       75, 15, 0x000,  8, 27, 22, 150, 0, 0x0400001,     0, 65535,  7, 0x00, 4, Roles(0, 0, 0, 0, 0)},  // 120 PathMarker
    {126, kKindSampledCurve,     76,  1, 0x000, 57, 27, 22, 135, 3, 0x0400001, 65535, 65535,  1, 0x00, 4, Roles(4, 4, 0, 0, 0)},  // 121 ParametricCartesianCurvePlot
    {127, kKindSampledCurve,     76,  1, 0x000, 57, 27, 22, 136, 3, 0x0400001, 65535, 65535,  1, 0x00, 4, Roles(4, 4, 0, 0, 0)},  // 122 ParametricPolarCurvePlot
    {129, kKindUnknown,           92,  0, 0x000, 62, 27, 22,   0, 0, 0x0000000, 65535, 65535,  1, 0x00, 4, Roles(7, 7, 7, 7, 7)},  // 123 (unused)
    {129, kKindUnknown,           92,  0, 0x000, 62, 27, 22,   0, 0, 0x0000000, 65535, 65535,  1, 0x00, 4, Roles(7, 7, 7, 7, 7)},  // 124 (unknown)
};

// Numbered in the order of the first relation that uses each; the zero
// padding ends every template.
constexpr ConstraintParentTemplate ConstraintParentTemplates[kParentTemplateCount] = {
    {{14, 0}},  // 0
    {{96, 4}},  // 1
    {{4, 77, 0}},  // 2
    {{4, 7, 0}},  // 3
    {{7, 7, 0}},  // 4
    {{22, 0}},  // 5
    {{7, 8, 0}},  // 6
    {{8, 8, 0}},  // 7
    {{5, 0}},  // 8
    {{0}},  // 9
    {{88, 96, 4}},  // 10
    {{88, 0}},  // 11
    {{88, 96, 43}},  // 12
    {{88, 44, 0}},  // 13
    {{88, 74, 0}},  // 14
    {{88, 4, 4, 4, 43, 0}},  // 15
    {{88, 44, 43, 0}},  // 16
    {{88, 74, 43, 0}},  // 17
    {{88, 4, 44, 0}},  // 18
    {{88, 4, 74, 0}},  // 19
    {{88, 4, 14, 14, 0}},  // 20
    {{88, 4, 46, 0}},  // 21
    {{88, 7, 0}},  // 22
    {{97, 5, 4, 101}},  // 23
    {{83, 0}},  // 24
    {{78, 0}},  // 25
    {{74, 0}},  // 26
    {{82, 0}},  // 27
    {{98, 1, 2, 23, 0, 22, 96, 4}},  // 28
    {{7, 0}},  // 29
    {{81, 0}},  // 30
    {{98, 2, 3, 14, 14, 0, 96, 4}},  // 31
    {{96, 100, 28, 54}},  // 32
    {{4, 34, 0}},  // 33
    {{12, 34, 0}},  // 34
    {{22, 34, 0}},  // 35
    {{96, 33}},  // 36
    {{34, 0}},  // 37
    {{28, 34, 0}},  // 38
    {{28, 28, 34, 0}},  // 39
    {{54, 34, 0}},  // 40
    {{96, 1}},  // 41
    {{80, 96, 28}},  // 42
    {{54, 0}},  // 43
    {{22, 4, 4, 0}},  // 44
    {{24, 0}},  // 45
    {{62, 97, 0}},  // 46
    {{62, 34, 0}},  // 47
    {{4, 4, 34, 0}},  // 48
    {{7, 34, 0}},  // 49
    {{4, 17, 0}},  // 50
    {{13, 15, 0}},  // 51
    {{4, 5, 0}},  // 52
    {{28, 5, 0}},  // 53
    {{87, 84, 0}},  // 54
    {{4, 62, 4, 101}},  // 55
    {{4, 4, 4, 101}},  // 56
    {{54, 54, 34, 0}},  // 57
};

namespace {

// Runs at compile time over the rows and the templates, so a wrong index or an unterminated
// template stops the build instead of misleading Construct_CheckParentGenera at run time.
constexpr bool TemplatesAreSound() {
    for (uint32_t r = 0; r < kConstraintTableRows; ++r) {
        uint32_t t = ConstraintTypeTable[r].parentTemplate;
        if (t != kParentTemplateNone && t >= kParentTemplateCount) return false;
    }
    // The last code must be the end code, so a reader stepping forward meets an end inside the
    // array. A by-count template must also start its second branch inside the array: codes[2] is
    // an offset from position 3, hence the + 3.
    for (const ConstraintParentTemplate& t : ConstraintParentTemplates) {
        if (t.codes[kParentTemplateCodes - 1] != kTemplateEnd) return false;
        if (t.codes[0] == kTemplateByCount && t.codes[2] + 3 >= kParentTemplateCodes) return false;
    }
    return true;
}
static_assert(TemplatesAreSound(), "a template index or a template without its end");

// Indexed by stored code, giving the relation number. Entries are one byte, so relation numbers,
// the unknown one included, must stay below 256.
struct StoredCodeMap {
    uint8_t relation[kConstraintStoredCodeCount];
};

// Inverts field 1; codes no row holds read as the unknown relation.
constexpr StoredCodeMap MakeStoredCodeMap() {
    // Stored codes and relation numbers are different sequences: stored code 16 sits in row 20, so
    // entry 16 becomes 20, while relation 16 itself is stored as 76.
    StoredCodeMap map{};
    // This has to come before the rows are entered. Without it a code that no row holds would keep
    // the value 0 and read as relation 0, a free point, instead of the unknown relation.
    for (uint32_t c = 0; c < kConstraintStoredCodeCount; ++c) map.relation[c] = kConstraintUnknown;
    // Stops at kConstraintCount rather than kConstraintTableRows. Rows 123 and 124 both hold code
    // 129, so they cannot both take part in a one-to-one mapping.
    for (uint32_t r = 0; r < kConstraintCount; ++r) {
        map.relation[ConstraintTypeTable[r].storedCode] = static_cast<uint8_t>(r);
    }
    return map;
}

// Proves what the inversion relies on: each code is a valid index into the map, and no two
// relations below kConstraintCount claim the same entry. With a duplicate, the later row would
// silently replace the earlier one.
constexpr bool StoredCodesAreDistinct() {
    bool seen[kConstraintStoredCodeCount] = {};
    for (uint32_t r = 0; r < kConstraintCount; ++r) {
        uint32_t code = ConstraintTypeTable[r].storedCode;
        // The range test comes first, so seen is not indexed with a code outside it.
        if (code >= kConstraintStoredCodeCount || seen[code]) return false;
        seen[code] = true;
    }
    return true;
}
// This also stops the build when a code is at or beyond kConstraintStoredCodeCount, not just when
// two rows share one. A new relation therefore needs an unused code below that limit.
static_assert(StoredCodesAreDistinct(), "two relations share a stored code");

// Evaluated at compile time, so the map can be read even while other static objects are still
// being initialised.
constexpr StoredCodeMap kRelationOfStoredCode = MakeStoredCodeMap();

// The procedures of one relation. A null slot means nothing has been registered, and the getters
// hand that null on to their callers. The parentGenus slot is filled only for the relations
// TakesParentGenusProc names.
struct RelationProcSlots {
    ConstraintComputeProc compute;
    ConstraintStreamProc stream;
    ConstraintParentGenusProc parentGenus;
};

// Filled at engine start on the main thread, read-only afterwards (worker
// clones read the compute slots).
RelationProcSlots gRelationProcs[kConstraintTableRows];

// The one gate for both registering and reading a parent genus procedure. Their rows carry
// template index 62, beyond the last listed template, so Construct_CheckParentGenera accepts any
// parents for them. Because it matches exact relation numbers, it also serves as the bounds check
// for gRelationProcs.
Bool TakesParentGenusProc(uint32_t relation) {
    return relation == kConstraintIterateMap || relation == kConstraintIterateMapByParametricDepth ||
           relation == kConstraintActionButton;
}

// A template code, reading the zero padding past the end.
uint32_t CodeAt(const ConstraintParentTemplate& t, uint32_t i) {
    // The index may run past the array, since an either code looks up to two codes ahead of the
    // current position. Such reads count as the end.
    return i < kParentTemplateCodes ? t.codes[i] : kTemplateEnd;
}

// Tells whether a template may stop here with no further parent. Accept-rest qualifies because the
// rest may be empty. A repeat marker does not qualify, so a repeated code needs at least one
// parent.
Bool IsAtEnd(const ConstraintParentTemplate& t, uint32_t i) {
    uint32_t code = CodeAt(t, i);
    return code == kTemplateEnd || code == kTemplateAcceptRest;
}

// Genera that any measurement may stand for.
Bool AcceptsAnyMeasurement(uint32_t genus) {
    // The argument is the genus the template asks for, not the parent's own. A template asking for
    // an angle measurement thus accepts a parent of another measurement genus, while genera
    // outside this list are matched strictly.
    switch (genus) {
        case kGenusDistanceMeasurement:
        case kGenusAngleMeasurement:
        case kGenusPlainMeasurement:
        case kGenusParameter:
        case kGenusDistanceParameter:
        case kGenusAngleParameter:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

// ---- Procedure slots -----------------------------------------------------------

Bool Construct_RegisterRelationProcs(uint32_t relation, ConstraintComputeProc compute, ConstraintStreamProc stream) {
    // Relations at or beyond kConstraintCount are refused and nothing is written, so the trailing
    // table rows never receive procedures this way.
    if (relation >= kConstraintCount) return 0;
    // Both slots are overwritten on each call, so passing null for one of them erases what was
    // registered there before. The parentGenus slot is left as it was.
    gRelationProcs[relation].compute = compute;
    gRelationProcs[relation].stream = stream;
    return 1;
}

// Separate from Construct_RegisterRelationProcs, and the two can be called in either order since
// they write different slots. Returns 0 and stores nothing for a relation that takes no such
// procedure.
Bool Construct_RegisterParentGenusProc(uint32_t relation, ConstraintParentGenusProc proc) {
    if (!TakesParentGenusProc(relation)) return 0;
    gRelationProcs[relation].parentGenus = proc;
    return 1;
}

// Empties all slots, including parentGenus, so every getter returns null until the procedures are
// registered again. The slots have no lock, so this must not overlap with worker clones reading
// them.
void Construct_ClearRelationProcs() {
    for (RelationProcSlots& slots : gRelationProcs) slots = RelationProcSlots{};
}

// Null means either that the relation is out of range or that nothing was registered for it. The
// caller cannot tell which and must test the result before calling it.
ConstraintComputeProc Construct_GetComputeProc(uint32_t relation) {
    return relation < kConstraintCount ? gRelationProcs[relation].compute : nullptr;
}

// Follows the same rule as Construct_GetComputeProc: null for an out-of-range relation as well as
// for an empty slot.
ConstraintStreamProc Construct_GetStreamProc(uint32_t relation) {
    return relation < kConstraintCount ? gRelationProcs[relation].stream : nullptr;
}

// No separate range test is needed: the gate passes only its three relations, and any other number
// returns null before the array is indexed.
ConstraintParentGenusProc Construct_GetParentGenusProcOfRelation(uint32_t relation) {
    return TakesParentGenusProc(relation) ? gRelationProcs[relation].parentGenus : nullptr;
}

// Looks the procedure up by the relation recorded in the object, and a null object gives null.
// Null also comes back for an object whose relation takes no such procedure.
ConstraintParentGenusProc Construct_GetParentGenusProc(GObjRef obj) {
    return obj ? Construct_GetParentGenusProcOfRelation(obj->d.relation) : nullptr;
}

// ---- Rows and fields -------------------------------------------------------------

const ConstraintTypeRow& Construct_Row(uint32_t relation) {
    // An out-of-range relation reads the unknown row, so the reference is valid for any argument
    // and callers need no check of their own. The limit is kConstraintTableRows, so the rows
    // behind the last real relation can be read as well.
    return ConstraintTypeTable[relation < kConstraintTableRows ? relation : kConstraintUnknown];
}

// All bits of flag must be set, not just one of them. Row 1 has flags 0x0400009: asking for 0x9
// gives 1, asking for 0x3 gives 0 because bit 0x2 is missing. A flag of 0 gives 1 for any
// relation.
Bool Construct_HasFlag(uint32_t relation, uint64_t flag) {
    return (Construct_Row(relation).flags & flag) == flag;
}

// This is a small number packed into the flags word rather than a yes-or-no bit. Masking before
// the shift keeps the neighbouring flags out of the result.
uint32_t Construct_DeleteCompanions(uint32_t relation) {
    return static_cast<uint32_t>((Construct_Row(relation).flags & kDeleteCompanionsMask) >> kDeleteCompanionsShift);
}

uint32_t Construct_RoleCode(uint32_t relation, uint32_t mode, uint32_t position) {
    // Only the mode can lead to kRoleNone here. An out-of-range relation falls through to the
    // unknown row, whose codes are all 7.
    if (mode >= kRoleModes) return kRoleNone;
    // The last position speaks for all later parents, which lets a fixed row describe a list of
    // any length. With five positions, parent 9 of relation 42 reads position 4 and gets 2.
    if (position >= kRolePositions) position = kRolePositions - 1;
    return Construct_Row(relation).roles.code[mode][position];
}

// Returns a pointer into the constant table, which the caller must not free, or null when the
// row's index names no template. Construct_CheckParentGenera takes null to mean that there is no
// rule.
const ConstraintParentTemplate* Construct_ParentTemplate(uint32_t relation) {
    uint32_t index = Construct_Row(relation).parentTemplate;
    return index < kParentTemplateCount ? &ConstraintParentTemplates[index] : nullptr;
}

// The reading never leaves the template: an end code (0) is not stepped
// over, so parents beyond the template are each checked against genus 0,
// which every base genus is of.
Bool Construct_CheckParentGenera(uint32_t relation, const uint32_t* genera, uint32_t count) {
    const ConstraintParentTemplate* tmpl = Construct_ParentTemplate(relation);
    // An empty template means no check at all, not that parents are forbidden. Relation 105 uses
    // template 9, whose first code is 0, so any number of parents of any genera passes.
    if (!tmpl || tmpl->codes[0] == kTemplateEnd) return 1;
    const ConstraintParentTemplate& t = *tmpl;

    // The position in the template, which moves separately from the parent index: a repeat marker
    // or an either group takes several codes for one parent, and a repeated code serves many
    // parents.
    uint32_t pos = 0;
    // A by-count template holds two alternatives. codes[1] is the parent count that selects the
    // first, starting at position 3, and codes[2] is the second one's offset from there. With 2
    // and 3 in those slots, two parents start at position 3 and any other number starts at 6.
    if (t.codes[0] == kTemplateByCount) pos = count == t.codes[1] ? 3 : t.codes[2] + 3;
    // Without parents the template fits only if it can stop right at its start. One that opens
    // with a repeat marker fails here, because a repeat stands for one or more parents.
    if (count == 0) return IsAtEnd(t, pos);

    // Once set, this stays set: the position is frozen on the code after the marker, and all
    // remaining parents are matched against it. Nothing placed after a repeated code is reached.
    Bool repeating = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The marker is stepped over only when a parent actually arrives at it. If the parents run
        // out just before it, the position still rests on the marker and the final test refuses
        // the list.
        if (!repeating && CodeAt(t, pos) == kTemplateRepeat) {
            repeating = 1;
            ++pos;
        }
        uint32_t code = CodeAt(t, pos);
        uint32_t width = 1;
        // The remaining parents are accepted unseen, but the ones before this point have already
        // been checked.
        if (code == kTemplateAcceptRest) return 1;
        uint32_t genus = genera[i];
        // For the any-object code the genus is not looked at, though the parent still uses up one
        // position.
        if (code != kTemplateAnyObject) {
            uint32_t expected = code;
            // The either group is three codes long: the marker and two alternative genera. The
            // second becomes the expected genus whenever the first does not match, so a parent
            // that fits neither is reported against the second. Inside a repeat the choice is made
            // afresh for each parent.
            if (code == kTemplateEither) {
                uint32_t first = CodeAt(t, pos + 1);
                expected = Genus_IsA(genus, first) ? first : CodeAt(t, pos + 2);
                width = 3;
            }
            // A parent fits if its genus is of the expected one. Failing that, it still fits if
            // the template asks for one of the interchangeable measurement genera and the parent
            // is some kind of measurement.
            if (!Genus_IsA(genus, expected) &&
                !(AcceptsAnyMeasurement(expected) && Genus_IsA(genus, kGenusMeasurement))) {
                // Reports the first mismatch only, as the function returns right after it. Parent
                // positions are printed from 1, hence i + 1. A list that is merely too short
                // returns 0 without a message.
                fprintf(stderr,
                        "Constrained GObj (constraint=%i) mismatches parent genera template. Template expected %i, "
                        "found %i, in (1-based) parent position %i.\n",
                        static_cast<int>(relation), static_cast<int>(expected), static_cast<int>(genus),
                        static_cast<int>(i + 1));
                return 0;
            }
        }
        // The position is held during a repeat so that the same code meets the next parent. It is
        // also held on an end code, because in a by-count template the codes behind the first end
        // belong to the other alternative.
        if (!repeating && code != kTemplateEnd) pos += width;
    }
    // Catches lists that are too short. With a template of two plain codes, a single matching
    // parent leaves the position on the second code, so the result is 0. A repeat that has begun
    // has met at least one parent and may stop anywhere.
    return repeating || IsAtEnd(t, pos);
}

// ---- Stored codes ----------------------------------------------------------------

uint32_t Construct_ConstraintFromStoredCode(uint32_t code) {
    // Codes beyond the map and codes no relation uses both come back as the unknown relation, so a
    // caller reading stored data has one value to test. Stored code 63 gives relation 71.
    return code < kConstraintStoredCodeCount ? kRelationOfStoredCode.relation[code] : static_cast<uint32_t>(kConstraintUnknown);
}

// The reverse of Construct_ConstraintFromStoredCode for relations below kConstraintCount: relation
// 71 gives 63 again. Anything else, such as the trailing rows, gives kConstraintStoredCodeNone
// rather than the code written in its row.
uint32_t Construct_ConstraintToStoredCode(uint32_t relation) {
    return relation < kConstraintCount ? ConstraintTypeTable[relation].storedCode : kConstraintStoredCodeNone;
}

// ---- Distinct parents -------------------------------------------------------------------

Bool Construct_ParentsDistinct(uint32_t relation, GObjRef const* parents, uint32_t count) {
    // The mask selects one of four rules: 0xFF compares the whole list, polygons have a rule of
    // their own, 0 asks for nothing, and any other value names groups of positions. Objects are
    // compared by reference, so two different points at the same place count as distinct.
    uint16_t mask = Construct_Row(relation).distinctMask;
    if (mask == 0xFF) {
        // Compares each pair over the full list, whatever its length, whereas the grouped rule
        // further down reaches only the first seven positions. Lists of zero or one parent pass.
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t j = i + 1; j < count; ++j)
                if (parents[i] == parents[j]) return 0;
        return 1;
    }
    // A polygon may repeat vertices but needs three different ones: A, B, A, C passes and A, B, A,
    // B does not. This must come before the general rule, because the row's mask 0x001 has only
    // bit 0 set, which the loops below never test, so they would accept any list.
    if (relation == kConstraintPolygonFromPoints) {
        // An empty list is refused before parents[0] is read.
        if (count < 1) return 0;
        // Remembering two objects is enough, since the search ends at the third. A null second
        // entry means that no object different from the first has been found yet.
        GObjRef seen[2] = {parents[0], nullptr};
        for (uint32_t i = 1; i < count; ++i) {
            GObjRef p = parents[i];
            if (p == seen[0] || p == seen[1]) continue;
            if (seen[1]) return 1;  // a third distinct object
            seen[1] = p;
        }
        return 0;
    }
    if (mask == 0) return 1;
    // Each byte of the mask is a group of its own, and parents are compared only within a group.
    // Mask 0x60c has 0x0c, positions 1 and 2, in its low byte and 0x06, positions 0 and 1, in its
    // high byte. The middle parent must differ from both neighbours, while parents 0 and 2 may be
    // the same object.
    for (uint32_t byte = 0; byte < 2; ++byte) {
        uint32_t bits = (mask >> (8 * byte)) & 0xFF;
        // Position p is held in bit p + 1 of the byte, which is why 2 is shifted instead of 1 and
        // why a byte covers seven positions. Bit 0 plays no part here.
        for (uint32_t p = 0; p < 7; ++p) {
            // Positions the list does not reach are skipped, so a short list passes as far as it
            // goes and is not read beyond its end. Whether there are enough parents is not decided
            // here.
            if (!(bits & (2u << p)) || p >= count) continue;
            for (uint32_t q = p + 1; q < 7; ++q)
                if ((bits & (2u << q)) && q < count && parents[p] == parents[q]) return 0;
        }
    }
    return 1;
}

// The list form of Construct_CheckParentGenera: it collects each parent's genus into an array and
// passes that on. The result is 0 for a mismatch, for a null entry and for a failed allocation
// alike.
Bool Construct_CheckParentTemplate(uint32_t relation, GObjListHandle parents) {
    // Templates read at most a handful of positions; longer lists are
    // checked a chunk of genera at a time through the repeat rule, so the
    // genera are gathered whole.
    uint32_t count = 0;
    // The items are only read here and are not released by this function.
    GObjRef* items = GObjList_GetItemsAndCount(parents, &count);
    // Up to 64 genera fit on the stack, so ordinary lists need no allocation. A list of 65 takes
    // the heap path with room for all 65.
    constexpr uint32_t kInline = 64;
    uint32_t inlineGenera[kInline];
    uint32_t* genera = inlineGenera;
    if (count > kInline) {
        genera = static_cast<uint32_t*>(Mem_Allocate(sizeof(uint32_t) * count, 0));
        // Nothing has been allocated at this point, so returning directly leaves nothing to free.
        if (!genera) return 0;
    }
    Bool fits = 1;
    for (uint32_t i = 0; i < count; ++i) {
        // A null entry decides the result, but the loop carries on, writing 0 in its place, so
        // that every element of the array is set.
        if (!items[i]) fits = 0;
        genera[i] = items[i] ? items[i]->d.genus : 0;
    }
    // Skipped once a null entry was seen, so the 0 written for it is never matched as if it were a
    // genus. The genera go over in one call because by-count templates depend on the total number
    // of parents.
    if (fits) fits = Construct_CheckParentGenera(relation, genera, count);
    // Only a heap array is freed, and comparing the pointers tells the two cases apart. Both a
    // match and a mismatch pass through here, so any new early return after the allocation would
    // have to free it too.
    if (genera != inlineGenera) Mem_Free(genera);
    return fits;
}
