// Transformations: translated, rotated, dilated and reflected images
// (relations 20-41), the parametric colour image (89) which shares their
// machinery with an identity map, and the Transform commands with the
// model of their dialogs.
//
// An image's parents are its pre-image and then the sources of its
// parameters, in the order of the source-mask bits below; its data thread
// holds the values typed into the dialog (the stored record):
//
//   angle record     4 words  -sin a, cos a, a as typed, the angle unit
//   distance record  3 words  pixels, the length as typed, the distance unit
//   ratio record     1 word   the ratio
//
// Each relation names a row of XformParamTable through its
// transformation-type field (Construct_Row (r).transformType); the row's
// class selects the point map, its source mask the parents and stored
// records read into the parameter block.  Values that users type or measure
// are counter-clockwise positive with y upward: a typed angle a gives the
// screen rotation sin = -sin a, cos = cos a, and a typed vertical
// component is negated.  Three-point angles and angle markers are screen
// angles already.
//
// The files: xform.cpp (parameters, images, drags, equal images),
// xform_pointmap.cpp (the maps), xform_record.cpp (the stored record in
// documents), xform_command.cpp (the Transform commands and dialogs).
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"

struct CodecContext;
struct DialogDataRecord;

// ---- Point maps ---------------------------------------------------------------------
//
// n >= 1 maps n points, n = 0 one length, n < 0 one direction in radians
// (rotations and reflections wrap it into (-pi, pi]); the single value of
// a length or a direction is the x of the first point.  The destination
// may be the source.  The parameter block is filled anew for each use.

struct XformParams {
    double dx;
    double dy;
    double sin;
    double cos;
    double ratio;
    RealPoint centre;
    RealPoint mirror1;
    RealPoint mirror2;
};

TnqErr Xform_PointMapTranslate(RealPoint* source, RealPoint* destination, int32_t count, void* params);
TnqErr Xform_PointMapRotate(RealPoint* source, RealPoint* destination, int32_t count, void* params);
TnqErr Xform_PointMapDilate(RealPoint* source, RealPoint* destination, int32_t count, void* params);
TnqErr Xform_PointMapReflect(RealPoint* source, RealPoint* destination, int32_t count, void* params);
TnqErr Xform_PointMapIdentity(RealPoint* source, RealPoint* destination, int32_t count, void* params);

enum : uint32_t {
    kXformClassTranslate = 0,
    kXformClassRotate = 1,
    kXformClassDilate = 2,
    kXformClassReflect = 3,
    kXformClassIdentity = 4,
    kXformClassCount = 5,
};

using XformPointMap = TnqErr (*)(RealPoint*, RealPoint*, int32_t, void*);
extern const XformPointMap XformPointMapTable[kXformClassCount];

// ---- The parameter layouts ------------------------------------------------------------

// Sources of parameters, in the order their parents follow the pre-image.
enum : uint64_t {
    kXformSourceCentre = 0x1,
    kXformSourceMirror = 0x2,
    kXformSourceAngleMeasure = 0x4,
    kXformSourceAngleMarker = 0x20000,
    kXformSourceAnglePoints = 0x8,      // first point, vertex, last point
    kXformSourceRatioMeasure = 0x10,
    kXformSourceRatioPoints = 0x20,     // origin, unit point, target point
    kXformSourceRatioSegments = 0x40,   // numerator, denominator
    kXformSourceDistanceMeasure = 0x80,  // polar distance or horizontal component
    kXformSourceVerticalMeasure = 0x100,
    kXformSourceVector = 0x200,         // start, end
    // Stored records, in this order in the data thread.
    kXformStoredAngle = 0x400,
    kXformStoredFirstDistance = 0x1000,
    kXformStoredSecondDistance = 0x2000,
    kXformStoredRatio = 0x800,
    kXformPolar = 0x4000,
    kXformQuarterTurn = 0x8000,
};

struct XformParamRow {
    uint32_t transformClass;
    uint64_t sourceMask;
    uint16_t parentCount;   // the pre-image included
    uint16_t fullWords;     // 8-byte words in memory and in the full document form
    uint16_t compactWords;  // in the compact document form
};

inline constexpr uint32_t kXformParamRows = 27;
inline constexpr uint32_t kXformLayoutQuarterTurn = 25;
inline constexpr uint32_t kXformLayoutColorize = 26;
extern const XformParamRow XformParamTable[kXformParamRows];

// Words of the stored records.
inline constexpr uint32_t kXformAngleWords = 4;
inline constexpr uint32_t kXformDistanceWords = 3;
inline constexpr uint32_t kXformRatioWords = 1;

// The layout row of a relation (row 26, the identity, for 89; row 25 for
// the unit point of relation 62); false for every other relation.
Bool Xform_LayoutRow(uint32_t relation, uint32_t* rowOut);

// Whether the relation is one of 20-41.
Bool Xform_IsTransformation(uint32_t relation);

// ---- Images ----------------------------------------------------------------------------

// Registers the compute and record procedures of relations 20-41 and 89,
// and the duplicate tests of equal transformations.
void Xform_Register();

// Fills the block for the image's relation; false when a parameter does not
// exist.
Bool Xform_GetParams(GObjRef image, GObjRef const* parents, XformParams* params);

// The compute procedure of relations 20-41: the parameters, then the image
// kind's geometry map (kind word 15).  An image whose kind has no map (loci,
// grids, iterated images, markers) never exists.
void Xform_ComputeImage(GObjRef image, GObjRef const* parents, Bool full);

// The compute procedure of relation 89.
void Colorize_ComputeImage(GObjRef image, GObjRef const* parents, Bool full);

// Carries a drag of an image back onto its pre-image: the drag's
// displacement (dx, dy; mode 0), its signed orientation (sin; reflections
// negate it) and its position (centre; modes 0 to 2) through the inverse
// transformation.  An image whose parameters do not exist stops existing
// and nothing is mapped.
void Xform_MapDragToPreImage(uint32_t mode, GObjRef image, GObjRef const* parents, XformParams* drag);

// Two stored records of the same layout describe the same transformation:
// the same sine and cosine, ratio and pixel lengths (typed values and units
// are not compared).
Bool Xform_ParamsEqual(uint32_t layoutRow, GObjListHandle a, GObjListHandle b);

// ---- The stored record in documents (xform_record.cpp) ---------------------------------
//
//   full form (format version 2 and later)
//     u16 relation stored code | u16 0 | fields, in the declared length
//     4 + 8 x full words: angle {f64 -sin, f64 cos, f64 a, u32 unit} (28 bytes),
//     distance {f64 pixels, f64 typed, u32 unit} (20 bytes), ratio {f64}
//   compact form (format version 1)
//     u8 relation stored code | u8 record length 4 + 8 x compact words | u16 0 |
//     angle {f64 -sin, f64 cos}, distance {f64 length x D / R}, ratio {f64}
//
// R is the screen resolution, 72 pixels an inch at the normal setting, and
// D the document resolution (96 for these records).  The vertical
// component of a rectangular vector is stored negated in the compact form.
// A stored record is hostile: its length (the compact length byte and the
// bytes the archive holds) is checked against the layout row before any
// field is read.

inline constexpr double kXformScreenResolution = 72.0;
inline constexpr double kXformDocumentResolution = 96.0;

TnqErr Xform_StreamParams(CodecContext* codec, uint32_t layoutRow);

// One field converted in either direction; both cursors advance (the
// document one by the stored size, the memory one by 8 x the words).
// toDocument 1 writes memory into the document form.
void Xform_ConvertAngleRecord(uint8_t** document, double** memory, Bool toDocument);
void Xform_ConvertDistanceRecord(uint8_t** document, double** memory, Bool toDocument);
void Xform_ConvertCompactAngle(uint8_t** document, double** memory, Bool toDocument);
void Xform_ConvertCompactDistance(uint8_t** document, double** memory, Bool toDocument, double resolution,
                                  Bool negate);

// Relation 89's record: {u32 mode, f64 range start, f64 range end} in
// documents, three words in memory.
TnqErr Colorize_StreamParams(CodecContext* codec);

// ---- The Transform commands (xform_command.cpp) ------------------------------------------
//
// A sketch keeps the last values of every transformation dialog in its
// 14 transformControls records for its whole life:
//
//   0  transformation (0 translate, 1 rotate, 2 dilate)
//   1  translation mode: 0 polar, 1 rectangular, 2 marked vector (max 2 then)
//   2  the polar angle is the marked angle        3  polar angle
//   4  the first distance is marked               5  the vertical one is marked
//   6  polar distance or horizontal component     7  vertical component
//   8  the rotation angle is the marked angle     9  rotation angle
//   10 the ratio is the marked ratio              11, 12 ratio numerator, denominator
//   13 a transformation dialog is open
//
// Angles and distances are held in radians and pixels, in the sketch's
// units only while a dialog is open.

enum : uint32_t {
    kXformRecTransformation = 0,
    kXformRecTranslateMode = 1,
    kXformRecPolarAngleMarked = 2,
    kXformRecPolarAngle = 3,
    kXformRecFirstDistanceMarked = 4,
    kXformRecSecondDistanceMarked = 5,
    kXformRecFirstDistance = 6,
    kXformRecSecondDistance = 7,
    kXformRecRotationMarked = 8,
    kXformRecRotationAngle = 9,
    kXformRecRatioMarked = 10,
    kXformRecNumerator = 11,
    kXformRecDenominator = 12,
    kXformRecDialogOpen = 13,
};

enum : uint32_t {
    kXformTranslate = 0,
    kXformRotate = 1,
    kXformDilate = 2,
    kXformReflect = 3,
};

// One transformation command's working record.
struct XformRequest {
    GObjListHandle selection;
    GObjListHandle markParents;
    GObjListHandle stored;
    uint32_t relation;
    uint32_t parentCount;
    uint32_t storedWords;
    uint32_t quiet;  // 1: a preview, which shows no alert and marks its images
};

// The preview of a dialog while it is open.
struct XformPreview {
    uint8_t active;
    GObjListHandle savedSelection;
    uint32_t savedCount;
    void* undoPosition;  // the sketch's currentUndo when the preview was built
};

// Action slot 4: 0 Translate..., 1 Rotate..., 2 Dilate..., 3 Reflect.
void UIC_Transform_actionProc(uint32_t argument);

uint32_t Xform_RelationFromDialog(const DialogDataRecord* controls);
Bool Xform_BuildRequest(const DialogDataRecord* controls, XformRequest* request, Bool quiet);
Bool Xform_ConstructImages(XformRequest* request);
GObjRef Xform_CreateImage(int32_t index, void* request, uint16_t* status);
Bool Xform_UpdatePreview(DialogDataRecord* controls);

// The hover callbacks of back-clicks while a dialog waits.
Bool Xform_BackClickFilter(GObjRef obj, int32_t field, void* controls);
void Xform_HoverExit(GObjRef obj, void* controls);
Bool Xform_ObjectClick(GObjRef obj, GObjRef proxy, int32_t field, void* controls, int64_t* result);
int32_t Xform_HandleBackClick(DialogDataRecord* controls);

// The marked object of a value slot; sets *pending to code when none is
// pending and the slot is unset, or its object does not exist or has no
// finite value.
GObjRef Xform_GetMarkedValue(uint32_t slot, TnqErr code, TnqErr* pending);

// A marked-target slot or group head changed to state (3 set, anything
// else not set); the records that follow it switch between fixed and
// marked.  Answers the slot.
uint32_t Xform_NoteMarkChange(uint32_t slot, uint32_t state);

// The defaults of the 14 records (a new sketch's).
void Xform_InitDialogDefaults(DialogDataRecord* controls);

// Record 1's value, for the Mark command.
uint32_t Xform_GetTranslateMode();
void Xform_SetTranslateMode(uint32_t mode);

// Converts the dialog's angles and lengths of the transformation to the
// sketch's units (toSketch) or back to radians and pixels.
void Xform_ConvertDialogUnits(uint32_t transformation, DialogDataRecord* controls, Bool toSketch);

// Whether the object can be transformed: its kind maps its geometry.
Bool Xform_CanTransform(GObjRef obj);
