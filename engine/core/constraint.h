// The relation table: one row per construction relation.
//
// Every object that is built from others names its relation (the
// object's `relation`, a ConstraintTypeTag) and so a row of
// ConstraintTypeTable: what kind and genus of object the relation makes,
// which parents it takes, how an equal object is found, how the object is
// described, deleted, merged and moved.  The object core computes an object
// only through its relation's compute procedure.
//
// The rows are constants.  The three procedure words that belong to the
// modules of the result kinds (the compute procedure, the stream procedure
// of the relation's data thread, and the parent-genus procedure of the
// variable-parent relations 16, 17 and 70) are kept beside the rows, one
// slot set per relation, filled once at engine start by each kind module
// through Construct_RegisterRelationProcs and
// Construct_RegisterParentGenusProc.  A slot never filled stays null; the
// object core treats a relation without a compute procedure as one whose
// objects do not exist.
//
//   ConstraintTypeTable[r]     constants, fields 1..10 and 13..19
//   relation procedure slot r  compute (11), stream (12), parent genus
//
// Documents hold a relation as its stored code (field 1): codes 0..127
// except 103..107.  Rows 123 and 124 are sentinels: a stored code this
// version does not know reads back as relation 124, the unknown relation,
// whose row asks for nothing (no template, no procedures, no text) and
// whose stored code 129 marks a relation that cannot be stored.
//
// Parent templates are arrays of 32-bit codes read in order against the
// parents:
//   g            the parent must be of genus g (Genus_IsA)
//   97           any object
//   100, a, b    of genus a or of genus b
//   96, c        code c applies to this parent and all remaining ones
//   98, n, k     (at the start) exactly n parents: go on at the fourth
//                code, otherwise at code k + 3
//   0, 101       end; 101 accepts whatever parents follow.  A template
//                that starts with 0 accepts any parents.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/genus.h"

struct RelationRecordContext;

enum ConstraintTypeTag : uint32_t {
    kConstraintFree = 0,
    kConstraintPictureFree = 0,
    kConstraintMidpoint = 1,
    kConstraintSegment = 2,
    kConstraintCircleFromTwoPoints = 3,
    kConstraintCircleByRadius = 4,
    kConstraintPerpendicular = 5,
    kConstraintParallel = 6,
    kConstraintAngleBisector = 7,
    kConstraintPolygonFromPoints = 8,
    kConstraintIntersection = 9,
    kConstraintCircleInterior = 10,
    kConstraintIntersection1 = 11,
    kConstraintIntersection2 = 12,
    kConstraintIntersection1OfCurves = 13,
    kConstraintIntersection2OfCurves = 14,
    kConstraintPointOnPath = 15,
    kConstraintIterateMap = 16,
    kConstraintIterateMapByParametricDepth = 17,
    kConstraintIterateImage = 18,
    kConstraintPointTerminalIteration = 19,
    kConstraintTranslateVector = 20,
    kConstraintTranslateFixXFixY = 21,
    kConstraintTranslateFixXMeasureY = 22,
    kConstraintTranslateMeasureXFixY = 23,
    kConstraintTranslateMeasureXMeasureY = 24,
    kConstraintTranslateFixDistFixAngle = 25,
    kConstraintTranslateFixDist3PtAngle = 26,
    kConstraintTranslateFixDistMeasureAngle = 27,
    kConstraintTranslateFixDistAngleMarker = 28,
    kConstraintTranslateMeasureDistFixAngle = 29,
    kConstraintTranslateMeasureDist3PtAngle = 30,
    kConstraintTranslateMeasureDistMeasureAngle = 31,
    kConstraintTranslateMeasureDistAngleMarker = 32,
    kConstraintRotate = 33,
    kConstraintRotate3 = 34,
    kConstraintRotateMeasureAngle = 35,
    kConstraintRotateAngleMarker = 36,
    kConstraintDilateFixFactor = 37,
    kConstraintDilate2SegRatio = 38,
    kConstraintDilate3PtRatio = 39,
    kConstraintDilateMeasureFactor = 40,
    kConstraintReflect = 41,
    kConstraintGeomLocus = 42,
    kConstraintMeasurementLength = 43,
    kConstraintMeasurementDistance = 44,
    kConstraintMeasurementDistanceToStraight = 45,
    kConstraintMeasurementPerimeter = 46,
    kConstraintMeasurementCircumference = 47,
    kConstraintMeasurementAngle = 48,
    kConstraintMeasurementAngleMarker = 49,
    kConstraintMeasurementArea = 50,
    kConstraintMeasurementArcAngle = 51,
    kConstraintMeasurementArcOnCircleAngle = 51,
    kConstraintMeasurementArcLength = 52,
    kConstraintMeasurementArcOnCircleLength = 52,
    kConstraintGeometricSlope = 53,
    kConstraintMeasurementRadius = 54,
    kConstraintMeasurementRatio = 55,
    kConstraintCalculation = 56,
    kConstraintMeasurementRectCoordinates = 57,
    kConstraintLinearEquation = 58,
    kConstraintQuadraticEquation = 59,
    kConstraintHorizontalUnitPoint = 60,
    kConstraintVerticalUnitPoint = 61,
    kConstraintUnitPointInternalSquare = 62,
    kConstraintUnitPointInternalRectangle = 63,
    kConstraintUnitPointExternalSquare = 64,
    kConstraintUnitPointExternalRectangle = 65,
    kConstraintAxisInternalDist = 66,
    kConstraintAxisExternalDist = 67,
    kConstraintAxisUnitCircle = 68,
    kConstraintCoordSys = 69,
    kConstraintActionButton = 70,
    kConstraintLine = 71,
    kConstraintRay = 72,
    kConstraintMeasurementAbscissa = 73,
    kConstraintMeasurementOrdinate = 74,
    kConstraintMeasurementPolarDistance = 75,
    kConstraintMeasurementPolarDirection = 76,
    kConstraintPlotFixedXFixedY = 77,
    kConstraintPlotFixedXMarkedY = 78,
    kConstraintPlotMarkedXFixedY = 79,
    kConstraintPlotMarkedXMarkedY = 80,
    kConstraintPlotFixedRhoFixedTheta = 81,
    kConstraintPlotFixedRhoMarkedTheta = 82,
    kConstraintPlotMarkedRhoFixedTheta = 83,
    kConstraintPlotMarkedRhoMarkedTheta = 84,
    kConstraintFunction = 85,
    kConstraintFunctionPlot = 86,
    kConstraintCompositeText = 87,
    kConstraintMeasurementPolarCoordinates = 88,
    kConstraintColorizeUnivariate = 89,
    kConstraintColorizeTrivariate = 89,
    kConstraintDerivative_C = 90,
    kConstraintArcOnCircle = 91,
    kConstraintArcAroundPoint = 92,
    kConstraintArc3Points = 93,
    kConstraintArcSector = 94,
    kConstraintArcSegment = 95,
    kConstraintPictureHungOnOnePoint = 96,
    kConstraintPictureCenteredOnOnePoint = 97,
    kConstraintPictureBetweenTwoPoints = 98,
    kConstraintPictureAcrossThreePoints = 99,
    kConstraintPictureCroppedByInterior = 100,
    kConstraintPictureFunction_C = 101,
    kConstraintMeasurementCoordinateDistance = 102,
    kConstraintMeasurementAnalyticSlope = 103,
    kConstraintPegged = 104,
    kConstraintUserTabulation = 105,
    kConstraintIteratedValuesTable = 106,
    kConstraintInterRayPolgon_C = 107,
    kConstraintParametricLocus = 108,
    kConstraintMeasurementValueOfPointOnPath = 109,
    kConstraintPlotValueOnPath = 110,
    kConstraintPlotFixedValueOnPath = 111,
    kConstraintInterApproxPathStitchedPath_C = 112,
    kConstraintCustomTransformedPicture_C = 113,
    kConstraintCustomTransformedPoint = 114,
    kConstraintCustomTransformedPath = 115,
    kConstraintAngleMarker_Simple = 116,
    kConstraintAngleMarker_Reflex = 117,
    kConstraintAngleMarker_CCW = 118,
    kConstraintAngleMarker_CW = 119,
    kConstraintPathMarker = 120,
    kConstraintParametricCartesianCurvePlot = 121,
    kConstraintParametricPolarCurvePlot = 122,
    kConstraintCount = 123,     // the real relations 0..122
    kConstraintUnknown = 124,   // a stored relation code this version does not know
};

inline constexpr uint32_t kConstraintTableRows = 125;        // 0..122, and the sentinels 123 and 124
inline constexpr uint32_t kConstraintStoredCodeCount = 128;  // stored codes 0..127
inline constexpr uint32_t kConstraintStoredCodeNone = 129;   // the relation cannot be stored

// Field 6 when the parents are not checked.  Relations 16, 17 and 70 take
// their parent genera from a procedure (Construct_GetParentGenusProc).
inline constexpr uint16_t kParentTemplateNone = 62;
inline constexpr uint32_t kParentTemplateCount = 58;  // templates 0..57
inline constexpr uint32_t kParentTemplateCodes = 9;   // codes per template, the last always 0

// Parent template codes.
enum : uint32_t {
    kTemplateEnd = 0,
    kTemplateRepeat = 96,
    kTemplateAnyObject = 97,
    kTemplateByCount = 98,
    kTemplateEither = 100,
    kTemplateAcceptRest = 101,
};

// Fields 7, 8, 14 and 15 when they do not apply.
inline constexpr uint16_t kTransformTypeNone = 27;
inline constexpr uint16_t kMeasurementKindNone = 22;
inline constexpr uint16_t kMergeParentNone = 65535;
inline constexpr uint16_t kLinkSlotsCounted = 65534;  // counted from the text (rows 0 and 87)
inline constexpr uint16_t kLinkSlotsNoText = 65535;
// Field 16: the point kind supplies the explanation.
inline constexpr uint16_t kExplanationFromPointKind = 21;
// Field 18: rows of the duplicate-rule table from 4 on are empty.
inline constexpr uint32_t kDuplicateRuleNone = 4;

// Flags (field 13).
enum : uint64_t {
    kConstraintFlagNeedsAllParents = 0x1,         // exists only when all its parents exist
    kConstraintFlagNotConstruction = 0x2,         // free objects: not part of a construction
    kConstraintFlagPointsLast = 0x4,              // kept at the end of the points layer; unit-point constraint
    kConstraintFlagSplittable = 0x8,              // the point may be split from its definition
    kConstraintFlagRecomputeWhenMoved = 0x10,     // recomputed from its parents when moved
    kConstraintFlagTiesParents = 0x20,            // ties its parents together (split groups)
    kConstraintFlagValueParent = 0x40,            // read by the calculation objects
    kConstraintFlagNeedsParentsWhenShown = 0x80,  // parents needed only while shown or needed
    kConstraintFlagStyleFromParent0 = 0x100,      // a new object inherits parent 0's appearance
    kConstraintFlagFunction = 0x200,              // function rows
    kConstraintFlagLabelSkipsParent0 = 0x2000,    // the first parent takes no part in a composed label
    kConstraintFlagLabelFromParents = 0x4000,     // the label is composed from the parents' labels
    kConstraintFlagIterationRule = 0x40000,
    kConstraintFlagReadsNestedCurve = 0x80000,    // read by the chain recompute and the loci
    kConstraintFlagAlwaysNeedsParents = 0x100000,
    kConstraintFlagStyleFromParent1 = 0x200000,   // without 0x100: inherits parent 1's appearance
    kConstraintFlagCloneComputable = 0x400000,    // may be computed on a worker clone
    kConstraintFlagPeggedText = 0x800000,         // skipped by the placement of new text
    kConstraintFlagLabelFromParent1 = 0x1000000,  // custom-transform images: labelled from parent 1
};

// Deletion companions: a 3-bit field at bit 15 of the flags.
inline constexpr uint32_t kDeleteCompanionsShift = 15;
inline constexpr uint64_t kDeleteCompanionsMask = 0x38000;
enum : uint32_t {
    kDeleteCompanionsNone = 0,
    kDeleteCompanionsAllParents = 1,  // every linked parent goes with the object
    kDeleteCompanionsParent0 = 2,     // each of these only when it has no other children
    kDeleteCompanionsParent1 = 3,
    kDeleteCompanionsParents01 = 4,
};

// Role codes of a parent link (field 19), by analysis mode (0 translate,
// 1 rotate, 2 dilate) and parent position (positions from 4 on use 4).
inline constexpr uint32_t kRoleModes = 3;
inline constexpr uint32_t kRolePositions = 5;
enum : uint32_t {
    kRoleDefining = 0,          // a point that defines the object
    kRolePreImage = 1,
    kRolePath = 2,              // a path or line the object is bound to
    kRoleCentre = 3,            // a transformation centre or mirror
    kRoleValue = 4,             // a measurement that sets a distance, angle or coordinate
    kRoleValueObjectParent = 5,  // a parent of a measurement or calculation
    kRoleColorizing = 6,
    kRoleNone = 7,
};

struct ConstraintRoleCodes {
    uint32_t code[kRoleModes][kRolePositions];
};

// One row, the fields in their order.  The procedure fields 11 and 12 are
// held in the relation's procedure slots.
struct ConstraintTypeRow {
    uint32_t storedCode;         // 1  written to documents
    uint32_t resultKind;         // 2  GObjKindTag; 22 the image kind of the first parent
    uint32_t resultGenus;        // 3  GenusTag, or the pseudo-genus 92, 93 or 94
    int32_t duplicateCategory;   // 4  0..15, how an equal object is found; 0 never reuse
    uint16_t distinctMask;       // 5  parents that must be pairwise distinct
    uint16_t parentTemplate;     // 6  row of ConstraintParentTemplates; 62 none
    uint16_t transformType;      // 7  0..26, 27 none
    uint16_t measurementKind;    // 8  0..21, 22 none (23 in row 0)
    uint16_t descTemplate;       // 9  entry of string lists 10 and 12; 151..161 chosen per object
    uint16_t coordSysParent;     // 10 1-based position of the coordinate-system parent, 0 none
    uint64_t flags;              // 13 kConstraintFlag...
    uint16_t mergeParent;        // 14 0 or 1; 65535 none
    uint16_t linkSlots;          // 15 link slots of a new text; 65534 counted, 65535 no text
    uint16_t explanation;        // 16 entry of string list 11; 21 from the point kind
    uint16_t incidenceMask;      // 17 bit i: lies on parent i; bit 4 + i: passes through parent point i
    uint32_t duplicateRule;      // 18 row of the duplicate-rule table; 4 and above empty
    ConstraintRoleCodes roles;   // 19
};

struct ConstraintParentTemplate {
    uint32_t codes[kParentTemplateCodes];
};

extern const ConstraintTypeRow ConstraintTypeTable[kConstraintTableRows];
extern const ConstraintParentTemplate ConstraintParentTemplates[kParentTemplateCount];

// ---- Procedure slots -----------------------------------------------------------

// Computes the object's class data and bounds from its parents (the items
// of its parent list); `full` asks for everything a redraw needs.
using ConstraintComputeProc = void (*)(GObjRef obj, GObjRef const* parents, Bool full);
// Reads, sizes or writes the relation's data thread in object records;
// answers 0, 12 (unknown relation) or 100 (memory).
using ConstraintStreamProc = TnqErr (*)(RelationRecordContext* context);
// The genus expected of the object's parent at a 0-based position.
using ConstraintParentGenusProc = uint32_t (*)(GObjRef obj, uint32_t position);

// Fills a real relation's compute and stream procedures (either may be
// null); false, and nothing stored, for a sentinel or out-of-range relation.
Bool Construct_RegisterRelationProcs(uint32_t relation, ConstraintComputeProc compute, ConstraintStreamProc stream);

// Fills the parent-genus procedure of relation 16, 17 or 70; false, and
// nothing stored, for any other relation.
Bool Construct_RegisterParentGenusProc(uint32_t relation, ConstraintParentGenusProc proc);

// Empties every procedure slot (engine shutdown and tests).
void Construct_ClearRelationProcs();

// The registered procedures; null for a relation without one, and for any
// relation number out of range.
ConstraintComputeProc Construct_GetComputeProc(uint32_t relation);
ConstraintStreamProc Construct_GetStreamProc(uint32_t relation);

// The procedure that gives the expected genus of each parent of the
// object's relation: for relations 16, 17 (iteration rules) and 70 (action
// buttons) what their modules registered; null for all others.
ConstraintParentGenusProc Construct_GetParentGenusProc(GObjRef obj);
ConstraintParentGenusProc Construct_GetParentGenusProcOfRelation(uint32_t relation);

// ---- Rows and fields -------------------------------------------------------------

// The row of a relation; numbers out of range give the unknown row 124.
const ConstraintTypeRow& Construct_Row(uint32_t relation);

// Whether the relation's flags include all of `flag`.
Bool Construct_HasFlag(uint32_t relation, uint64_t flag);

// The deletion-companion field of the flags, kDeleteCompanions...
uint32_t Construct_DeleteCompanions(uint32_t relation);

// The role code of a parent position in an analysis mode; positions from
// 4 on use position 4; a mode out of range gives kRoleNone.
uint32_t Construct_RoleCode(uint32_t relation, uint32_t mode, uint32_t position);

// The relation's parent template, or null when its parents are not checked.
const ConstraintParentTemplate* Construct_ParentTemplate(uint32_t relation);

// Checks the genera of a parent list, in order, against the relation's
// parent template.  Any measurement (genus 28) stands for an expected 43,
// 44, 46, 64, 65 or 66.  On a mismatch the relation, the expected and the
// found genus and the 1-based position are printed to the standard error
// stream and the answer is false.
Bool Construct_CheckParentGenera(uint32_t relation, const uint32_t* genera, uint32_t count);

// ---- Distinct parents ---------------------------------------------------------------

// Whether the parents the relation's distinctness mask names are pairwise
// distinct.  Mask 255: all of them; relation 8 (a polygon): at least three
// distinct objects; mask 0: no condition; any other mask: a byte sequence,
// low byte first, in which bit p + 1 names parent p and each byte's parents
// must differ pairwise (a byte is looked at only while all before held).
Bool Construct_ParentsDistinct(uint32_t relation, GObjRef const* parents, uint32_t count);

// ---- Stored codes ----------------------------------------------------------------

// The relation of a stored code; retired codes and codes above 127 give 124.
uint32_t Construct_ConstraintFromStoredCode(uint32_t code);

// The stored code of a relation (field 1); 129 for one that cannot be stored.
uint32_t Construct_ConstraintToStoredCode(uint32_t relation);
