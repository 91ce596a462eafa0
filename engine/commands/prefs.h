// Preferences.
//
// Every sketch carries its own SketchPrefStruct (text, colour and unit
// preferences); the application keeps one record whose first part is the
// SketchPrefStruct given to new sketches and whose rest holds the
// application-wide settings.  The record grows field by field as the modules
// that read it arrive; the preferences file and dialogs come with the
// commands layer.
#pragma once

#include "engine/base/color.h"
#include "engine/base/types.h"
#include "engine/base/units.h"
#include "engine/documents/stream.h"
#include "engine/mfs/mfs_style.h"

inline constexpr int kTextStyleCount = 6;

struct TextPrefStruct {
    uint8_t autoLabelMeasureParents;
    uint8_t autoLabelNewPoints;
    uint8_t autoShowTextStylePalette;
    uint8_t mathItalicization;
    uint8_t prefersYEqualsFunctionNotation;
    uint8_t insketchEditableParameters;
    uint8_t updateTextPrefsWhenApplyingTextStyles;
    MFS_Style textStyle[kTextStyleCount];
};

struct SketchPrefStruct {
    TextPrefStruct text;
    ColorPrefStruct colors;
    UnitPrefStruct units;
};

struct AppPrefsRecord {
    SketchPrefStruct sketch;       // the preferences of new sketches
    uint8_t adaptiveAnimationRate; // 20002: background sketches' idle jobs back off
    double desiredSpeed;           // 20003: motion speed, 90 x value pixels a second
    uint16_t screenResolution;     // 20004: pixels per inch
    int64_t numLocusSamples;       // 20006
    int64_t numFunctionSamples;    // 20007
    int64_t maxLocusSamples;       // 20008: at least 22
    int64_t maxIterationSamples;   // 20018
    uint32_t launchCount;          // 20009
    uint8_t exportArrowheads;      // 20014
    uint16_t exportFactor;         // 20016: 1, 2, 4 or 8
    uint8_t exportOption;          // 20028
    uint16_t selectionMagnetism;   // 20026: pick tolerance in pixels: 2, 5 or 9
    uint8_t doubleClickSelection;  // 20025
    int32_t legacyTextEncoding;    // 20021: an index of the text-encoding table
    uint8_t useLegacyTextEncoding; // 20022
    uint8_t frameNewInteriors;     // 20029
    uint8_t largeToolIcons;        // 20031
    int32_t newBalloonsDescription;  // 20030: 0..2
    int32_t markerInkStyle;        // 20034: 0..2
    int32_t markerInkWidth;        // 20035: 0 (4.0) or 1 (8.0)
    uint16_t buttonDefaults;       // 20032: bits 0 and 1
    char toolFolderPath[2048];     // 20036: terminated, at most 2047 bytes
    char auxText1[256];            // 20010
    char auxText2[256];            // 20011
    RGBColorStruct pictureKeyColor;  // 20023
    float newInteriorOpacity;      // 20033: opacity of new polygon interiors
    float readerOpacity;           // 20024: opacity the document readers give
    uint16_t useAcceleratedGraphics;  // 20027
    // Derived from the resolution by Prefs_Normalize.
    double derivedOne;
    double resolution;             // pixels per inch
    double resolutionPerCm;        // pixels per centimetre
    int32_t derivedSmall[3];
};

// The process-wide application preference record.
AppPrefsRecord& Prefs_App();

// The platform defaults set while the record is built: 72 pixels per inch
// and the distance unit 1 (centimetres).
void Prefs_SetScreenDefaults(AppPrefsRecord* prefs);

// Fills the record with its defaults (platform defaults included when
// asked).  The default text styles come with the font registry.
void Prefs_InitAppPrefs(AppPrefsRecord* prefs, Bool platformDefaults);

// Pixels per distance unit: 1 for pixels, the resolution / 2.54 for
// centimetres, the resolution for inches.
double Prefs_PixelsPerUnit(int32_t unit);

// The preferences file.  Until it is in, loading leaves the defaults and
// saving writes nothing.
void Prefs_Load();
void Prefs_Save();

// Sets the derived values from the resolution, raises maxLocusSamples to
// at least 22 and clamps both sample counts to 22..maxLocusSamples.
void Prefs_Normalize(AppPrefsRecord* prefs);

// ---- The sketch-preference chunks (tags 10001..19999) ---------------------------
//
// The preferences file and every page of a document store a
// SketchPrefStruct as these chunks, little-endian, in this order:
//
//   10002..10007  u16 each   the first six text flags
//   10020 (x15)   6 bytes    {u16 component 0..14, u8 r, u8 g, u8 b, u8 0}
//   10021         u16        fadeTracesSpeed (a negative one as 0)
//   10022, 10023  u16 each   the two colour flags
//   10008         u16        updateTextPrefsWhenApplyingTextStyles
//   10040 (x3)    u16        precision i in the low byte, i in the high one
//   10041, 10042  u16 each   lengthUnit, angleUnit
//   10044 (x6)    24 + n     {u32 style index, the 20-byte style record,
//                            the packed font-name record (n bytes, even)}
//
// A chunk of another length than its tag's is passed over (the setting
// keeps its value); so is a value out of range.

inline constexpr uint32_t kPrefsSketchTagFirst = 10001;
inline constexpr uint32_t kPrefsSketchTagLast = 19999;

// Writes every chunk of the table; answers the stream's first error.
TnqErr Prefs_WriteSketchPrefs(StreamID stream, const SketchPrefStruct* prefs);

// Reads the one chunk at the stream's position (its tag in the range
// above) into prefs.  Answers 0 for a chunk applied or passed over, or
// the stream's error.
TnqErr Prefs_ReadSketchPrefsChunk(StreamID stream, SketchPrefStruct* prefs);
