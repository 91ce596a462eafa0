// The genus table: the type lattice behind every "is this a point, a path,
// a measurement" question.
//
// A genus is a row of GenusTable.  Genera 0..76 are base genera and form a
// tree: each names a parent with a smaller number (genus 0 is the root and
// its own parent).  Genera 77..90 are unions of two members, each member a
// base genus or an earlier union.  Generic code asks Genus_IsA and never
// compares genus numbers itself.
//
//      0 ── 1 Object ─┬─ 2 ─┬─ 3 ── 4 Point ── 10, 11, 35, 36, 40, 53, 70
//                     │     └─ 5 Path ── 6 ─┬─ 7 Straight ── 12 Line, 13 Ray, 14 Segment
//                     │                     ├─ 8 Curve ── 22 Circle, 23 Arc ...
//                     │                     └─ 9 Interior ── 15 Polygon, 16 Circle Interior
//                     └─ 17 Text ── 18 ── 28 Measurement ── 43, 44, 45, 46 ...
//      77 Distance = 14 Segment | 43 Distance Measurement, ... 90 Point or Path = 4 | 5
//
// Documents hold a genus as its stored code (word 0), a number of its own
// so that rows may move without breaking files.  Codes 0..100 are in use
// except the retired 20, 21, 22, 24, 25, 26 and 29..32.  A code this version
// does not know reads back as genus 92, the unknown genus, which has a row
// of its own (as has the unused 91) so that a genus taken from a document
// can be looked up without a range check; its stored code 102 marks a genus
// that cannot be stored.
//
// In relation rows the numbers 92, 93 and 94 are pseudo-genera that the
// constructor resolves (the template's genus, the pre-image's genus, a
// locus's genus).  93 and 94 are no rows; Genus_Row gives the unknown row
// for them, and Genus_IsA answers false.
#pragma once

#include "engine/base/types.h"

enum GenusTag : uint32_t {
    kGenusNone = 0,
    kGenusObject = 1,
    kGenusGeometric = 2,
    kGenusPointLike = 3,
    kGenusPoint = 4,
    kGenusPath = 5,
    kGenusPathFigure = 6,
    kGenusStraight = 7,
    kGenusCurve = 8,
    kGenusInterior = 9,
    kGenusPointOnPath = 10,
    kGenusMidpoint = 11,
    kGenusLine = 12,
    kGenusRay = 13,
    kGenusSegment = 14,
    kGenusPolygon = 15,
    kGenusCircleInterior = 16,
    kGenusText = 17,
    kGenusValueText = 18,
    kGenusCaption = 19,
    kGenusActionButton = 20,
    kGenusAnalyticMeasure = 21,
    kGenusCircle = 22,
    kGenusArcFamily = 23,
    kGenusArc = 24,
    kGenusArcInterior = 25,
    kGenusArcSector = 26,
    kGenusArcSegment = 27,
    kGenusMeasurement = 28,
    kGenusCoordinates = 29,
    kGenusEquation = 30,
    kGenusLinearEquation = 31,
    kGenusQuadraticEquation = 32,
    kGenusAxis = 33,
    kGenusCoordinateSystem = 34,
    kGenusUnitPoint = 35,
    kGenusOriginPoint = 36,
    kGenusLocus = 37,
    kGenusLocusOfObjects = 38,
    kGenusBisector = 39,
    kGenusIntersection = 40,
    kGenusParallelLine = 41,
    kGenusPerpendicularLine = 42,
    kGenusDistanceMeasurement = 43,
    kGenusAngleMeasurement = 44,
    kGenusAreaMeasurement = 45,
    kGenusPlainMeasurement = 46,
    kGenusTriangle = 47,
    kGenusQuadrilateral = 48,
    kGenusPentagon = 49,
    kGenusHexagon = 50,
    kGenusIterationRule = 51,
    kGenusIteratedImage = 52,
    kGenusPlottedPoint = 53,
    kGenusFunction = 54,
    kGenusFunctionPlot = 55,
    kGenusCaptionText = 56,
    kGenusDerivativeFamily = 57,
    kGenusDerivative = 58,
    kGenusApproximateDerivative = 59,
    kGenusDataDefinedFunction = 60,
    kGenusImportedObject = 61,
    kGenusPicture = 62,
    kGenusDrawing = 63,
    kGenusParameter = 64,
    kGenusDistanceParameter = 65,
    kGenusAngleParameter = 66,
    kGenusTableFamily = 67,
    kGenusUserTable = 68,
    kGenusIteratedValuesTable = 69,
    kGenusTransformedPoint = 70,
    kGenusTransformedPath = 71,
    kGenusTransformedPicture = 72,
    kGenusMarker = 73,
    kGenusAngleMarker = 74,
    kGenusTickMark = 75,
    kGenusParametricPlot = 76,
    kGenusDistance = 77,
    kGenusCircleOrInterior = 78,
    kGenusArea = 79,
    kGenusFigurePreImage = 80,
    kGenusRoundCurve = 81,
    kGenusAnyArea = 82,
    kGenusPerimeteredInterior = 83,
    kGenusPlottedPath = 84,
    kGenusCircleOrSimplePath = 85,
    kGenusSimplePath = 86,
    kGenusAnySimplePath = 87,
    kGenusPreImage = 88,
    kGenusRayOrSegment = 89,
    kGenusPointOrPath = 90,
    kGenusCount = 91,     // the real genera 0..90
    kGenusUnknown = 92,   // a stored genus code this version does not know
    // Pseudo-genera of the result-genus field of relation rows.
    kGenusOfTemplate = 92,  // the genus of the constructor's template
    kGenusOfPreImage = 93,  // the pre-image's genus, climbed over flagged genera
    kGenusOfLocus = 94,     // 37 for a locus of a path, else 38
};

inline constexpr uint32_t kGenusFirstUnion = 77;
inline constexpr uint32_t kGenusTableRows = 93;        // 0..90, and the sentinels 91 and 92
inline constexpr uint32_t kGenusStoredCodeCount = 101;  // stored codes 0..100
inline constexpr uint32_t kGenusStoredCodeNone = 102;   // the genus cannot be stored

// Path classes (word 3): rows of PathClassTable.
enum : uint32_t {
    kPathClassSegment = 0,
    kPathClassRay = 1,
    kPathClassLine = 2,
    kPathClassAxis = 3,
    kPathClassPolygon = 4,
    kPathClassCircle = 5,
    kPathClassSampledCurve = 6,
    kPathClassArc = 7,
    kPathClassNone = 9,  // the genus is not a path
};

// Sub-types (word 4), which the custom-tool recipes match givens by.
enum : uint32_t {
    kGenusSubTypeSegment = 0,
    kGenusSubTypeRay = 1,
    kGenusSubTypeLine = 2,
    kGenusSubTypeCircle = 3,
    kGenusSubTypePolygon = 4,
    kGenusSubTypeNone = 6,
};

// One row, six words.  Base genera: word 1 is the parent and word 2 the
// shape genus (the base genus whose geometry this genus has: a midpoint is
// a point, a parallel line a line).  Union genera: words 1 and 2 are the
// two members.
struct GenusRow {
    uint32_t storedCode;     // 0
    uint32_t parentOrFirst;  // 1
    uint32_t shapeOrSecond;  // 2
    uint32_t pathClass;      // 3  kPathClass..., 9 = not a path
    uint32_t subType;        // 4  kGenusSubType...
    uint32_t imageClimbs;    // 5  1: an image of this genus takes the nearest ancestor without the flag
};

extern const GenusRow GenusTable[kGenusTableRows];

// ---- Rows --------------------------------------------------------------------

// The row of a genus; numbers above 90 (unknown, pseudo-genera, anything
// read from outside) give the unknown row.
const GenusRow& Genus_Row(uint32_t genus);

// True for 0..90.
Bool Genus_IsKnown(uint32_t genus);

// True for the union genera 77..90.
Bool Genus_IsUnion(uint32_t genus);

// ---- The lattice -------------------------------------------------------------

// Whether genus a is of genus b.  For a union b: a is one of its members,
// or of one of them.  For a base b: a must be a base genus from which b is
// reached by following parents; a union a is never of a base genus.  Every
// genus is of itself.  An unknown genus is of nothing and nothing is of it.
Bool Genus_IsA(uint32_t a, uint32_t b);

// The nearest genus both are of: a when equal; 1 (Object) when either is a
// union or unknown; a when b is 0 (the starting value of an accumulation);
// otherwise the first common ancestor.
uint32_t Genus_CommonSuper(uint32_t a, uint32_t b);

// The genus an image of an object of this genus gets: the genus itself, or
// its nearest ancestor without the image-climb flag (word 5).  Unknown and
// union genera are given back as they are.
uint32_t Genus_ImageGenus(uint32_t genus);

// ---- Stored codes ------------------------------------------------------------

// The genus of a stored code; retired codes and codes above 100 give 92.
uint32_t Genus_FromStoredCode(uint32_t code);

// The stored code of a genus (word 0); 102 for a genus that cannot be stored.
uint32_t Genus_ToStoredCode(uint32_t genus);
