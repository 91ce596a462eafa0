// Measurements (object kind 7): text-bearing objects whose text shows a
// number computed from their parents, with its name and units:
//
//   "m AB = 3.00 cm"     name part (link slot 0)  " = " value (slot 2)
//                        number (slots 4-6)        unit choice (slot 1)
//
// One compute procedure serves every measurement relation: it runs the
// value calculator of the relation's measurement class (MeasureClassTable),
// then rebuilds the label tree "<H<%N><%1xC>>" when its link slots are gone
// or the sketch's units changed, and otherwise only refills the number.
// Calculations (kind 11, calc.h) share the fields and the procedure.
//
//   object record | TextObjData | MeasureData fields        (kind 7)
//                 | TextObjData | MeasureData fields | CalcData (kind 11)
//
// Values are kept in the sketch's units.  The label tree is never stored:
// the text record keeps the label mode, the precision and, in label mode 2,
// the custom label, and the tree is rebuilt after reading.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"
#include "engine/mfs/mfs_style.h"
#include "engine/objects/classdata.h"

struct CodecContext;
struct MFS_NodeStruct;
struct MFS_ParseContext;
struct Sketch;

// ---- Class data -------------------------------------------------------------------

// Label modes.
enum : uint32_t {
    kMeasureLabelFromTemplate = 0,  // the standard description
    kMeasureLabelValueOnly = 1,
    kMeasureLabelCustom = 2,        // the user's own name text
    kMeasureLabelFromName = 3,      // the object's name
};
inline constexpr uint32_t kMeasureMaxPrecision = 5;

// Link slots of value texts.
enum : uint32_t {
    kMeasureSlotName = 0,
    kMeasureSlotUnitChoice = 1,
    kMeasureSlotValueChoice = 2,
    kMeasureSlotNumber = 4,   // 4, 5 and 6: the number's nodes
    kMeasureSlotValueBox = 7,  // the framed value of an in-sketch editable parameter
    kMeasureSlotCount = 8,
};

struct MeasureData {
    TextObjData text;
    uint8_t valueDefined;
    uint32_t precision;        // 0..5
    uint32_t labelMode;        // 0..3
    MFS_NodeStruct* customLabel;  // label mode 2 only
    uint32_t shownLengthUnit;  // the sketch's units when the tree was built
    uint32_t shownAngleUnit;
    uint8_t piFractionsAllowed;
    uint8_t shownAsPiFraction;
    uint16_t templateIndex;    // string list 5, label mode 0
    double value;
    uint8_t busy;              // the label tree is being rebuilt
};

inline MeasureData* Measure_Data(GObjRef obj) { return GObj_ClassData<MeasureData>(obj); }

// Whether the object is a measurement or calculation whose record holds
// the measurement fields (a kind row another module replaced may not).
Bool Measure_HasData(GObjRef obj);

// The class argument of kinds 7 and 11: the text-bearing part (tree,
// style, position) and the measurement's format.
struct MeasureCreationData {
    MFS_NodeStruct* text;
    MFS_Style style;
    int32_t x;
    int32_t y;
    uint32_t precision;
    uint32_t labelMode;
    MFS_NodeStruct* customLabel;
};

// ---- The class table ----------------------------------------------------------------

inline constexpr uint32_t kMeasureClassCount = 22;
inline constexpr uint32_t kMeasureClassCalculation = 12;
inline constexpr uint32_t kMeasureClassFunction = 17;
inline constexpr uint32_t kMeasureClassFromCreation = 23;  // row of relation 0

// The precision entries of UnitPrefStruct.precision.
enum : uint32_t { kPrecisionDistance = 0, kPrecisionAngle = 1, kPrecisionOther = 2 };

using MeasureValueProc = void (*)(GObjRef obj, GObjRef const* parents);

struct MeasureClassRow {
    uint16_t lengthPower;
    uint16_t anglePower;
    uint16_t templateIndex;   // string list 5; 0xFFFF chosen by relation and parent count
    uint16_t precisionEntry;
    MeasureValueProc value;   // null: none (functions)
};
extern const MeasureClassRow MeasureClassTable[kMeasureClassCount];

// The measurement class of the object (class 23 resolved to 12 or 17).
uint32_t Measure_GetClass(GObjRef obj);

// ---- Kind procedures -------------------------------------------------------------------

// Word 9.  Without an object releases the creation data.
Bool Measure_InitClassData(GObjRef obj, void* creationData);
// Word 10.
void Measure_DisposeClassData(GObjRef obj);
// Word 13: a clone whose label is never built (mode 1, no custom label).
GObjRef Measure_CloneForWorker(GObjRef obj);
// Word 14 of kinds 7 and 11: existence, and when it exists the value.
void Calc_CopyBackFromClone(GObjRef clone, GObjRef obj);
// The text-type-2 layout: measures the label tree and sets the box.
void Measure_LayoutText(GObjRef obj);

// Fills creation data for a new measurement of the class: placement for
// kind 7, precision from the class's entry, label mode 0, no custom label,
// the default style of text type 2.
void Measure_InitFormat(MeasureCreationData* data, uint32_t measureClass);

// Releases what creation data holds (its text and custom label).
void Measure_ReleaseCreationData(MeasureCreationData* data);

// ---- Computing ------------------------------------------------------------------------

// The compute procedure of the measurement relations and of calculations.
void Measure_Compute(GObjRef obj, GObjRef const* parents, Bool full);

// The value and whether it is defined.
Bool Measure_GetValue(GObjRef obj, double* valueOut);

// The unit powers: the class row's, or the calculation's dimension.
void Measure_GetUnitPowers(GObjRef obj, int32_t* lengthPower, int32_t* anglePower, Bool* inconsistent);

// The sketch's precision for a value: the "other" entry when other is set
// or both or neither of distance and angle are, else that entry.
int32_t Units_GetPrecision(Bool distance, Bool angle, Bool other);

// The arc angle of a circle's two or three points (parents: circle, P1,
// P2, optional P3); false when undefined.
Bool Measure_ArcAngleFromPoints(GObjRef const* parents, uint32_t count, double* angleOut);

// Whether the axis has a coordinate-system child and every such child has
// a polar grid (form 0).
Bool Axis_HasPolarGrid(GObjRef axis);

// ---- Labels ------------------------------------------------------------------------------

uint32_t Measure_GetLabelMode(GObjRef obj);

// Sets the label mode: drops a custom label (old mode 2), and when the mode
// changes or is 2 stores it, clears the link slots, recomputes and redraws
// the object (unless it belongs to a script) and relabels its dependents.
void Measure_SetLabelMode(GObjRef obj, uint32_t mode);
void Measure_SetLabelModeToStandard(GObjRef obj);
void Measure_SetLabelModeToNone(GObjRef obj);
void Measure_SetLabelModeToName(GObjRef obj);

// Sets the custom label (label mode 2), taking the tree over.
void Measure_SetCustomLabel(GObjRef obj, MFS_NodeStruct* label);

// The name as a tree, appended to parent when given: in label mode 1 the
// plain label text, else "<%N>" expanded without recording link slots.
MFS_NodeStruct* Measure_NewNameMFS(GObjRef obj, MFS_NodeStruct* parent);

// The placeholder procedure of value texts (the context is a
// DescParseContext whose object is the measurement).
uint32_t Measure_ExpandPlaceholder(MFS_NodeStruct** out, const void* name, int32_t nameLength,
                                   MFS_NodeStruct* parent, MFS_ParseContext* context);

// Sets every link slot to 0 (the next compute rebuilds the tree).
void Measure_ResetLinks(GObjRef obj);

// Link slot i (null when empty or missing).
MFS_NodeStruct* Measure_GetLink(GObjRef obj, uint32_t slot);

// ---- Stored records ---------------------------------------------------------------------
//
// The text record of a measurement (little-endian):
//
//   tagged block 2300 {u32 tag, u32 total, u32 4, i16 left, i16 top,
//                      string record of the custom label or empty}
//   padding to 4 bytes
//   trailer {u16 6, u16 label mode, u16 precision}, padded to 4 bytes
//
// The oldest archive version has the trailer {u32 0, u16 1, u16 precision
// at most 4}.  Text formats 1 and 2 keep the label as plain text, later
// ones as template markup.

struct ValueRecordFormat {
    uint32_t archiveVersion;  // 1 the oldest; 3 and later keep custom labels
    uint32_t textFormat;      // 1 and 2 plain text, 3 and later markup
    int encoding;             // the archive's text encoding index
};

// The part version of the pages this version writes.
inline constexpr uint32_t kMeasureCurrentArchiveVersion = 4;
inline constexpr uint32_t kMeasureTextBlockTag = 2300;
inline constexpr uint32_t kMeasureTrailerBytes = 6;

// Writes the record (out null: only measures); answers its size, 0 when it
// does not fit the capacity.  *lossyOut (may be null) tells that characters
// had to be replaced.
size_t Measure_WriteRecord(GObjRef obj, const ValueRecordFormat* format, uint8_t* out, size_t capacity,
                           Bool* lossyOut);

// Reads a record into creation data (precision clamped to 5, label mode to
// 3; the custom label parsed in label mode 2, also in the two older layouts
// whose trailer holds the stored name text's length, a standard-label flag
// and the precision).  *usedOut gets the bytes the record takes.  39 for a
// damaged record, 100 without memory, nothing then left in the data.
TnqErr Measure_ReadRecord(const uint8_t* record, uint64_t length, const ValueRecordFormat* format,
                          MeasureCreationData* data, uint64_t* usedOut);

// The end of a stored record within length bytes (rounded up to 4); 39
// when the record or its trailer runs past them.
TnqErr Measure_SkipStoredRecord(const uint8_t* record, uint64_t length, uint32_t archiveVersion, uint64_t* endOut);

// Kind word 17 of measurements: the record above through a transfer from
// the live object into an archive (the archive's part version, text format
// by its format version, and encoding), from an archive into creation data
// (a MeasureCreationData; the size pass answers its size), or from one
// archive into another (the stored bytes as they are).  9 when characters
// of the custom label had to be replaced.
TnqErr Measure_TextRecordCodec(CodecContext* codec, GObjRef obj);

// ---- Engine start ----------------------------------------------------------------------

// Registers kind 7, the compute procedures of its relations and the
// text-type-2 layout.
void Measure_Register();
