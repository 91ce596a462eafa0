// Construction: the relation table, and what is built on it: the creation
// steps that make several objects as one undoable step (construct_creation.cpp),
// the construction analysis that decides what moves in a drag
// (construct_analyze.cpp), and the caches that objects computed from the
// same parents share (construct_shared.cpp).  The constructor itself,
// GObj_Construct, is the object record's (gobj.h); how a kind registers its
// relations' procedures is told in engine/core/kinds.h.
#pragma once

#include "engine/base/types.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"

struct CodecContext;
struct SharedConstraintStateNode;

// ======================================================================================
// The relation table (construct.cpp)
// ======================================================================================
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
// Reads, sizes or writes the relation's data thread in object records
// through a field-codec transfer whose live side is the object; answers 0,
// a notice, 12 (unknown relation), 13 (cannot be stored), 39 or 100.
using ConstraintStreamProc = TnqErr (*)(CodecContext* context);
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

// The same check for an object list of parents (GObjList of the current
// arena): the parents' genera in list order.  A null parent never fits.
Bool Construct_CheckParentTemplate(uint32_t relation, GObjListHandle parents);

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

// ======================================================================================
// Creation steps: several constructions made as one undoable step, and the
// restyling of new objects that coincide with existing ones (construct_creation.cpp)
// ======================================================================================
//
// A command that builds several objects keeps them in a creation list, an
// object list read as pairs:
//
//   item 2i      the object
//   item 2i + 1  its construction status (kConstructStatus...), as a word
//
// and either commits the list (one undo record for the whole step) or rolls
// it back.  Only what the step made is undone: a new object is disposed, a
// reused object that was shown again is hidden again, and a reused object
// that was already there is neither listed nor touched.
//
// Sketch_ConstructObjects is the general form behind the commit: it asks a
// creator for each object, selects and redraws the results and records one
// undo step; when anything fails it hands every object back to a destroyer.
//
// Everything here acts on the current sketch.

// ---- Creation lists ----------------------------------------------------------------

// An empty creation list (0).  GObjList_Count gives its item count: twice
// the number of pairs.
GObjListHandle Construct_NewCreatedList();

// Adds a construction.  A reuse of an object that was there unchanged
// (status 1 or 5) adds nothing and succeeds.  Otherwise the object and its
// status are appended and the object is recomputed, widening the sketch's
// dirty rectangle.  When the list cannot grow the object is rolled back,
// *obj cleared and the answer is false (the caller then rolls back the list).
Bool Construct_AddCreated(GObjListHandle* list, GObjRef* obj, uint16_t status);

// Forgets the pairs beyond the first `itemCount` items without rolling them
// back (an odd count keeps the pairs wholly inside it).  A list left empty
// is disposed.
void Construct_TruncateCreated(GObjListHandle* list, uint32_t itemCount);

// Rolls back the pairs beyond the first `keepCount` items, last first: a new
// object is invalidated and disposed with unlinking, a reused object shown
// again is hidden again without an undo record.  A list left empty is
// disposed.
void Construct_RollBackCreated(GObjListHandle* list, uint32_t keepCount);

// Records the list as one undo step named after the common genus of its
// objects (plural for two or more) and disposes it; an object listed twice
// is recorded once.  An empty list just succeeds.  When the step cannot be
// recorded every construction of the list is rolled back and the answer is
// false.
Bool Construct_CommitCreated(GObjListHandle* list);

// Pair `index` of the list: its object, and its status in *status.  Null
// (status 0) past the end.
GObjRef Construct_GetCreatedPair(int32_t index, GObjListHandle list, uint16_t* status);

// ---- Constructing several objects as one step ---------------------------------------

// creator (i, refcon, out status) makes or returns object i; null when it
// fails.  destroyer (i, refcon, obj, status) undoes one construction.
using ConstructCreatorProc = GObjRef (*)(int32_t index, void* refcon, uint16_t* status);
using ConstructDestroyerProc = void (*)(int32_t index, void* refcon, GObjRef obj, uint16_t status);

// undoName for a step that makes no undo record.
inline constexpr int32_t kConstructNoUndo = -999;

// Makes n objects through creator, as one step: with selectResults the
// shown, existing results are selected instead of what was selected; with
// hideFirstParents the shown first parent of each object is hidden (state
// 4) within the step.  Unless undoName is kConstructNoUndo, one undo record
// named by undoName (an entry of string list 0) holds the new objects, the
// reused ones shown again and the hidden parents, and the new objects that
// coincide with existing ones restyle them (GObj_MarkDuplicates).  Returns
// the last object; null when a creator fails or the record cannot be made,
// every construction then being handed to destroyer, last first.
GObjRef Sketch_ConstructObjects(Bool selectResults, Bool hideFirstParents, int32_t n, ConstructCreatorProc creator,
                                ConstructDestroyerProc destroyer, void* refcon, int32_t undoName);

// The default destroyer: a new object is disposed with unlinking, a reused
// one shown again is hidden again; any other reuse is left alone.
void Sketch_DefaultUnconstruct(int32_t index, void* refcon, GObjRef obj, uint16_t status);

// ---- Coinciding new objects ---------------------------------------------------------------

// For each shown, existing new object of the chain whose relation has a
// duplicate rule (a segment, ray or arc): an existing path of the rule's
// genera through the same parents is thinned (stroke 2 becomes 1), and a
// new object lying on an axis through its parents is widened by one (never
// to 4 or more).  Both are redrawn.
void GObj_MarkDuplicates(GObjRef chain);

// ======================================================================================
// Construction analysis and the ranked pick (construct_analyze.cpp)
// ======================================================================================
//
// Before a drag, a motion or a keyboard move, the construction analysis
// decides which objects move and how: which are carried rigidly by the
// drag's transformation, which drive themselves, which are recomputed from
// their parents, and which transformation group each rigid object belongs
// to.  It reads only the relation table's role codes (the role of each
// parent link in the drag mode) and the graph.
//
// While it runs, each object taking part has an analysis record reached
// through its bap; the records come from a paged array in zero-filled
// blocks of 512 and are all released, and every bap cleared, before
// Construct_AnalyzeRoles returns.  The analysis keeps all its state in a
// context of its own, so nothing it does is process-wide.
//
//   dragged objects --request 5--> work queue --> processed list
//        requests flow to parents (1, 2, 4) and children (3)
//   processed list --parents first--> analysed array --> movers array
//
// The ranked pick orders the eligible objects by nearest neighbour for the
// keyboard selection's cycling.

// ---- Construction analysis --------------------------------------------------------

// Analysis modes: the drag's kind of transformation.
enum : uint32_t {
    kAnalyzeTranslate = 0,
    kAnalyzeRotate = 1,
    kAnalyzeDilate = 2,
};

// Motion flags of an analysed object.
enum : uint16_t {
    kMotionPropagated = 1,    // reached by propagation, not one of the dragged objects
    kMotionRigid = 2,         // carried by the drag's transformation instead of recomputed
    kMotionWhole = 4,         // moves as a whole with its group
    kMotionDrivesSelf = 8,    // no other mover moves it
    kMotionUngrouped = 16,    // moves without a group
    kMotionFreeParents = 32,  // none of its path, centre or value parents stays fixed
    kMotionValue = 64,        // a value object, not moved geometrically
};
inline constexpr uint16_t kMotionMoverMask = kMotionRigid | kMotionWhole | kMotionDrivesSelf | kMotionValue;
// What every value object's motion becomes once the analysis is emitted.
inline constexpr uint16_t kMotionValueMover = kMotionValue | kMotionDrivesSelf | kMotionWhole;

// The analysed array: every object that takes part, parents first, ended
// by a null object.
struct ConstructAnalysedEntry {
    GObjRef obj;
    uint16_t motion;
};

// The movers array: the objects that move (motion 2, 4 or 8), children
// before the parents they move, ended by a null object.  `mover` is the
// index of the entry that moves this one (-1 when it drives itself),
// `followers` the number of entries whose mover it is.  The motion engine
// owns everything past these fields.
struct ConstructMoverEntry {
    GObjRef obj;
    int32_t mover;
    int32_t followers;
    uint16_t motion;
    Bool groupDiffers;  // its group differs from its mover's
};

// The dragged objects are `first` alone when list is kConstructSingleObject,
// the nextArg chain from `first` when list is 0, else the items of list.
inline constexpr GObjListHandle kConstructSingleObject = ~GObjListHandle{0};

// Decides what moves for a drag in `mode`.  On success *movers and
// *analysed are blocks from Mem_Allocate (the caller frees both).  On
// failure both are null and *errOut (when given) is 138 ("The selected
// objects cannot be dragged.": a mover that nothing moves) or 100 (memory).
Bool Construct_AnalyzeRoles(GObjRef first, GObjListHandle list, uint32_t mode, ConstructMoverEntry** movers,
                            ConstructAnalysedEntry** analysed, TnqErr* errOut = nullptr);

// The role of the link from parent to child in the translate mode (0..7):
// the role code of the first position where the child names the parent
// whose code is not 7; 7 when there is none.
uint32_t Construct_GetLinkRole(GObjRef parent, GObjRef child);
// The same in any analysis mode.
uint32_t Construct_GetLinkRoleInMode(GObjRef parent, GObjRef child, uint32_t mode);

// ---- Ranked pick ---------------------------------------------------------------------

// filter: is the object eligible?  score: the distance from previous (null
// for the first pick) to candidate, lowest wins.  tie: on equal scores,
// whether candidate beats best.
struct SketchPickProcs {
    Bool (*filter)(GObjRef obj, void* refcon);
    double (*score)(GObjRef previous, GObjRef candidate, void* refcon);
    Bool (*tie)(GObjRef previous, GObjRef candidate, GObjRef best, void* refcon);
};

// Pick modes.
enum : int32_t {
    kPickBest = 0,        // the best-scoring eligible object
    kPickNextCycling = 1, // the object after *obj in nearest-neighbour order; after the last, the best
    kPickNext = 2,        // the same, but null after the last
    kPickChainAll = 3,    // the whole order chained through nextArg; its first object
};

// Walks the current sketch's objects and stores the pick in *obj (read as
// the current object by modes 1 and 2); returns it.  Null when nothing is
// eligible.
GObjRef Sketch_PickBestObjects(const SketchPickProcs* procs, void* refcon, int32_t mode, GObjRef* obj);

// ======================================================================================
// Shared parent groups (construct_shared.cpp)
// ======================================================================================

// ---- Shared parent groups ---------------------------------------------------------
//
// A cache that several objects computing from the same ordered parents share
// (the two intersection points of one pair of curves).  Its owner supplies
// the procedures that create, reset and free it.

struct SharedCacheOwner {
    void* (*create)(GObjRef const* parents, int32_t count);
    void (*reset)(void* cache, GObjRef const* parents, int32_t count);
    void (*dispose)(void* cache);
};

// The parents and the owner of a cache.  The parents are copied when the
// group's state is made; a group is found again by the same parents in the
// same order.  Only slot 0 exists.
struct SharedParentsDesc {
    GObjRef const* parents;
    int32_t count;
    const SharedCacheOwner* owner;
};

// The group's cache, reset by its owner when any parent was recomputed
// since the last use; null when memory runs out (callers then compute
// without it), for a slot other than 0 or for no parents.
void* Construct_GetSharedCache(const SharedParentsDesc* desc, int32_t slot);
// The next use of each cache the object takes part in resets it.
void Construct_MarkSharedStale(GObjRef obj);
// Frees every group state the object takes part in, with its cache.
void GObj_ReleaseSharedStates(GObjRef obj);
