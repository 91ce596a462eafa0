/*
 * Holds the application's preference record, fills it with defaults, and turns a sketch's
 * preferences into tagged stream chunks and back. The record is built during static initialisation
 * and then registered, through two callbacks, as the source for unit conversions. Filling ends in
 * Prefs_Normalize, which works out the derived fields and limits the sample counts. The writer
 * emits a chunk per field or indexed element, while the reader takes one chunk per call and
 * changes just the setting it names, so the two must agree on tags and layouts.
 */
#include "engine/commands/prefs.h"

#include "engine/base/color.h"
#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "engine/documents/docfonts.h"
#include "platform/fontregistry.h"

namespace {

// The system's default encoding for documents of older versions: Windows
// Latin 1.
constexpr int32_t kLegacyEncodingDefault = 3;

// The braces give a defined value to fields that Prefs_InitAppPrefs does not set.
AppPrefsRecord MakeDefaults() {
    AppPrefsRecord prefs{};
    Prefs_InitAppPrefs(&prefs, 1);
    return prefs;
}

// Must stay above gUnitsSourceSet: variables in one file are initialised in order, so the record
// is filled before the callbacks that read it are registered.
AppPrefsRecord gAppPrefs = MakeDefaults();

// The preferences in force for the current sketch; the application defaults
// for new sketches while no sketch is current.
const UnitPrefStruct& CurrentUnits() {
    // The result refers into one of the two records and is not a copy, so it should not be held
    // across a change of sketch.
    const SketchPrefStruct* prefs = Sketch_GetPrefs();
    return prefs ? prefs->units : gAppPrefs.sketch.units;
}

// The unit conversions read the current units and the pixels per unit
// from here, from the start of the program on.
const bool gUnitsSourceSet = (Units_SetSource(&CurrentUnits, &Prefs_PixelsPerUnit), true);

}  // namespace

// This is the live record: after changing the resolution or a sample count through it, call
// Prefs_Normalize, or the derived fields keep their old values.
AppPrefsRecord& Prefs_App() { return gAppPrefs; }

void Prefs_Load() {}

void Prefs_Save() {}

void Prefs_SetScreenDefaults(AppPrefsRecord* prefs) {
    prefs->screenResolution = 72;
    prefs->sketch.units.lengthUnit = 1;
}

void Prefs_InitAppPrefs(AppPrefsRecord* prefs, Bool platformDefaults) {
    TextPrefStruct& text = prefs->sketch.text;
    text.autoLabelMeasureParents = 1;
    text.autoLabelNewPoints = 0;
    text.autoShowTextStylePalette = 1;
    text.mathItalicization = 1;
    text.prefersYEqualsFunctionNotation = 0;
    text.insketchEditableParameters = 1;
    text.updateTextPrefsWhenApplyingTextStyles = 1;
    // Before the GUI application exists the font registry knows no family
    // and every style gets font 1; the engine's start fills the record again.
    for (int k = 0; k < kTextStyleCount; ++k) FontRegistry_DefaultTextStyle(k, &text.textStyle[k]);

    ColorPrefStruct& colors = prefs->sketch.colors;
    // Components 9 and 11 are black; the colour defaults set the others.
    for (RGBColorStruct& c : colors.component) c = RGBColorStruct{0, 0, 0};
    Color_SetDefaultColorPrefs(colors.component);
    colors.fadeTracesSpeed = 0;
    colors.updateColorPrefsWhenApplyingNewObjectColors = 1;
    colors.randomInteriorColors = 1;

    UnitPrefStruct& units = prefs->sketch.units;
    units.precision[0] = 2;
    units.precision[1] = 2;
    units.precision[2] = 2;
    units.lengthUnit = 1;
    units.angleUnit = 1;

    prefs->screenResolution = 100;
    prefs->selectionMagnetism = 2;
    prefs->adaptiveAnimationRate = 1;
    prefs->numLocusSamples = 500;
    prefs->numFunctionSamples = 750;
    prefs->maxLocusSamples = 250000;
    prefs->maxIterationSamples = 100000;
    prefs->newInteriorOpacity = 0.5f;
    prefs->desiredSpeed = 1.0;
    prefs->launchCount = 0;
    prefs->exportArrowheads = 1;
    prefs->exportFactor = 1;
    prefs->exportOption = 0;
    prefs->doubleClickSelection = 0;
    prefs->legacyTextEncoding = kLegacyEncodingDefault;
    prefs->useLegacyTextEncoding = 0;
    prefs->frameNewInteriors = 0;
    prefs->largeToolIcons = 0;
    prefs->newBalloonsDescription = 0;
    prefs->markerInkStyle = 2;
    prefs->markerInkWidth = 1;
    prefs->buttonDefaults = 3;
    prefs->toolFolderPath[0] = 0;
    prefs->auxText1[0] = 0;
    prefs->auxText2[0] = 0;
    // Colour components are 16 bits wide, so this is full white.
    prefs->pictureKeyColor = RGBColorStruct{0xFFFF, 0xFFFF, 0xFFFF};
    prefs->readerOpacity = 0.75f;
    prefs->useAcceleratedGraphics = 1;
    // The screen defaults replace the resolution of 100 with 72, so they must come before
    // Prefs_Normalize, which computes resolution and resolutionPerCm from the final value.
    if (platformDefaults) Prefs_SetScreenDefaults(prefs);
    Prefs_Normalize(prefs);
}

// Reads screenResolution from the application record, even while a sketch is current. At 72, unit
// 1 gives 72 / 2.54, about 28.35 pixels, and unit 2 gives 72; other units count as one pixel.
double Prefs_PixelsPerUnit(int32_t unit) {
    double resolution = gAppPrefs.screenResolution;
    switch (unit) {
        case 1: return resolution / 2.54;
        case 2: return resolution;
        default: return 1.0;
    }
}

void Prefs_Normalize(AppPrefsRecord* prefs) {
    constexpr int64_t kFewestSamples = 22;
    prefs->derivedOne = 1.0;
    prefs->resolution = prefs->screenResolution;
    prefs->resolutionPerCm = prefs->screenResolution / 2.54;
    for (int32_t& v : prefs->derivedSmall) v = 2;
    // The ceiling is raised before the clamps, since clamp applies it last and a lower ceiling
    // would push the counts under 22. A ceiling of 10 becomes 22, and both counts then end at 22.
    if (prefs->maxLocusSamples < kFewestSamples) prefs->maxLocusSamples = kFewestSamples;
    auto clamp = [&](int64_t* v) {
        if (*v < kFewestSamples) *v = kFewestSamples;
        if (*v > prefs->maxLocusSamples) *v = prefs->maxLocusSamples;
    };
    clamp(&prefs->numLocusSamples);
    clamp(&prefs->numFunctionSamples);
}

// ---- The sketch-preference chunks -------------------------------------------------

namespace {

// These numbers identify chunks in stored streams, so changing one makes the reader miss settings
// already written.
enum : uint32_t {
    kTagTextFlagFirst = 10002,  // ..10007
    kTagTextStylesFlag = 10008,
    kTagColor = 10020,
    kTagFadeSpeed = 10021,
    kTagUpdateColors = 10022,
    kTagRandomInteriors = 10023,
    kTagPrecision = 10040,
    kTagLengthUnit = 10041,
    kTagAngleUnit = 10042,
    kTagTextStyle = 10044,
};

constexpr int32_t kFadeSpeedReadMax = 16;
constexpr uint32_t kStyleChunkHead = 4 + kDocStyleRecordBytes;  // index and style record
constexpr uint32_t kLongestPackedName = 248;

// The array order is part of the stream format: flag i travels under tag 10002 + i, for the writer
// and the reader alike.
uint8_t* TextFlag(TextPrefStruct* text, uint32_t i) {
    uint8_t* flags[] = {&text->autoLabelMeasureParents,        &text->autoLabelNewPoints,
                        &text->autoShowTextStylePalette,       &text->mathItalicization,
                        &text->prefersYEqualsFunctionNotation, &text->insketchEditableParameters};
    return i < 6 ? flags[i] : nullptr;
}

// Only the low 16 bits of the value are kept.
TnqErr PutU16(StreamID stream, uint32_t tag, uint32_t value) {
    uint8_t b[2];
    Mem_Store<uint16_t>(b, static_cast<uint16_t>(value));
    return Stream_WriteChunk(stream, 2, tag, b);
}

}  // namespace

TnqErr Prefs_WriteSketchPrefs(StreamID stream, const SketchPrefStruct* prefs) {
    // A failed chunk does not stop the ones after it; errors are gathered here and returned at the
    // end.
    TnqErr err = 0;
    // TextFlag hands out writable pointers, and prefs is const, so the flags are read through a
    // copy.
    TextPrefStruct text = prefs->text;
    for (uint32_t i = 0; i < 6; ++i) TnqErr_Note(&err, PutU16(stream, kTagTextFlagFirst + i, *TextFlag(&text, i)));
    const ColorPrefStruct& colors = prefs->colors;
    for (uint32_t i = 0; i < kColorComponentCount; ++i) {
        const RGBColorStruct& c = colors.component[i];
        // The zero after the index is the high byte of the 16-bit index the reader expects, and
        // the last byte is filler. Each colour component keeps only its top 8 bits.
        uint8_t b[6] = {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(c.red >> 8),
                        static_cast<uint8_t>(c.green >> 8), static_cast<uint8_t>(c.blue >> 8), 0};
        TnqErr_Note(&err, Stream_WriteChunk(stream, 6, kTagColor, b));
    }
    TnqErr_Note(&err, PutU16(stream, kTagFadeSpeed, colors.fadeTracesSpeed < 0 ? 0 : colors.fadeTracesSpeed));
    TnqErr_Note(&err, PutU16(stream, kTagUpdateColors, colors.updateColorPrefsWhenApplyingNewObjectColors));
    TnqErr_Note(&err, PutU16(stream, kTagRandomInteriors, colors.randomInteriorColors));
    TnqErr_Note(&err, PutU16(stream, kTagTextStylesFlag, text.updateTextPrefsWhenApplyingTextStyles));
    for (uint32_t i = 0; i < 3; ++i)
        TnqErr_Note(&err, PutU16(stream, kTagPrecision, (prefs->units.precision[i] & 0xFF) | i << 8));
    TnqErr_Note(&err, PutU16(stream, kTagLengthUnit, static_cast<uint32_t>(prefs->units.lengthUnit)));
    TnqErr_Note(&err, PutU16(stream, kTagAngleUnit, static_cast<uint32_t>(prefs->units.angleUnit)));
    for (uint32_t k = 0; k < kTextStyleCount; ++k) {
        const MFS_Style& style = prefs->text.textStyle[k];
        // Called without a buffer to learn the length; the call below with the same font fills the
        // record.
        const size_t nameBytes = FontRegistry_PackFontNameRecord(nullptr, 0, style.attr[kMFSStyleFont], 0);
        // A style whose name record reaches 248 bytes is left out, so a reader keeps its own style
        // for that index.
        if (nameBytes >= kLongestPackedName) continue;
        uint8_t record[kStyleChunkHead + kLongestPackedName] = {};
        Mem_Store<uint32_t>(record, k);
        // The style record holds the document's font number, not the platform's, and the packed
        // name follows it so that the font can be found by name on reading.
        DocFonts_PutStyleRecord(&style, DocFonts_DocFontForPlatformFont(style.attr[kMFSStyleFont]), record + 4);
        FontRegistry_PackFontNameRecord(record + kStyleChunkHead, kLongestPackedName, style.attr[kMFSStyleFont], 0);
        TnqErr_Note(&err, Stream_WriteChunk(stream, static_cast<uint32_t>(kStyleChunkHead + nameBytes),
                                            kTagTextStyle, record));
    }
    return err;
}

TnqErr Prefs_ReadSketchPrefsChunk(StreamID stream, SketchPrefStruct* prefs) {
    uint32_t tag = 0, length = 0;
    void* data = nullptr;
    // Only a failure to read the chunk is returned. A chunk with a bad length, index or value is
    // passed over with 0 and leaves the preferences as they were.
    const TnqErr err = Stream_ReadChunk(stream, &tag, &length, &data);
    if (err) return err;
    CodecReader r;
    Codec_ReaderInit(&r, data, length);
    uint16_t v = 0;
    // The length is tested first, so for any other length nothing is consumed and the colour and
    // style cases below still decode from the first byte.
    const bool word = length == 2 && Codec_ReadU16(&r, &v);
    if (tag >= kTagTextFlagFirst && tag < kTagTextFlagFirst + 6) {
        if (word) *TextFlag(&prefs->text, tag - kTagTextFlagFirst) = v ? 1 : 0;
        return 0;
    }
    switch (tag) {
        case kTagTextStylesFlag:
            if (word) prefs->text.updateTextPrefsWhenApplyingTextStyles = v ? 1 : 0;
            break;
        case kTagColor: {
            uint16_t index = 0;
            uint8_t rgb[3] = {};
            if (length != 6 || !Codec_ReadU16(&r, &index) || !Codec_ReadBytes(&r, rgb, 3)) break;
            if (index >= kColorComponentCount) break;
            // Multiplying by 257 repeats the byte in both halves: 0x80 becomes 0x8080 and 0xFF
            // becomes 0xFFFF. A component stored from 0x80FF therefore returns as 0x8080, while
            // white survives exactly.
            prefs->colors.component[index] = RGBColorStruct{static_cast<uint16_t>(rgb[0] * 257),
                                                            static_cast<uint16_t>(rgb[1] * 257),
                                                            static_cast<uint16_t>(rgb[2] * 257)};
            break;
        }
        case kTagFadeSpeed:
            // Larger speeds are cut, not refused: 40 is stored as 16.
            if (word) prefs->colors.fadeTracesSpeed = v > kFadeSpeedReadMax ? kFadeSpeedReadMax : v;
            break;
        case kTagUpdateColors:
            if (word) prefs->colors.updateColorPrefsWhenApplyingNewObjectColors = v ? 1 : 0;
            break;
        case kTagRandomInteriors:
            if (word) prefs->colors.randomInteriorColors = v ? 1 : 0;
            break;
        // Undoes the writer's packing: precision 2 for index 1 travels as 0x0102.
        case kTagPrecision:
            // The index in the high byte; a value of 768 or more names none.
            if (word && v < 0x300) prefs->units.precision[v >> 8] = v & 0xFF;
            break;
        case kTagLengthUnit:
            // A unit of 3 or more leaves the present one in force.
            if (word && v < 3) prefs->units.lengthUnit = v;
            break;
        case kTagAngleUnit:
            if (word && v < 3) prefs->units.angleUnit = v;
            break;
        case kTagTextStyle: {
            uint32_t index = 0;
            const uint8_t* record = nullptr;
            if (!Codec_ReadU32(&r, &index) || !(record = Codec_ReadSpan(&r, kDocStyleRecordBytes))) break;
            if (index >= kTextStyleCount) break;
            // Starts from the present style, so attributes the record does not set are kept.
            MFS_Style style = prefs->text.textStyle[index];
            int16_t fontNumber = 0;
            DocFonts_GetStyleRecord(record, &style, &fontNumber);
            int16_t font = 0;
            const uint64_t rest = Codec_ReaderRemaining(&r);
            // Whatever follows the style record is the packed name. The font it yields replaces
            // the style's font attribute, and the document font number read above is not used.
            FontRegistry_UnpackFontNameRecord(&font, rest ? Codec_ReaderCursor(&r) : nullptr,
                                                     static_cast<size_t>(rest));
            style.attr[kMFSStyleFont] = font;
            prefs->text.textStyle[index] = style;
            break;
        }
        // Unknown tags count as success, so a caller can read on past chunks meant for others.
        default:
            break;
    }
    return 0;
}
