// Document fonts and styles (see docfonts.h).  The two tables are plain
// growable arrays of the engine allocator; they live for one sketch.
#include "engine/documents/docfonts.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "platform/fontregistry.h"

namespace {

// The font is held twice: style carries the platform font id, ready for use by objects, while
// fontNumber is the position in the font table that goes into the stored record.
struct DocStyleEntry {
    MFS_Style style;
    int16_t fontNumber;
};

// Both arrays are owned here and freed only by DocFonts_End. Entries are appended and never moved
// or removed, because their positions are the numbers that stored records refer to.
struct DocTables {
    int16_t* fonts = nullptr;
    int32_t fontCount = 0;
    int32_t fontCapacity = 0;
    DocStyleEntry* styles = nullptr;
    int32_t styleCount = 0;
    int32_t styleCapacity = 0;
    // Tells tables that are empty from no tables at all.
    bool exists = false;
};

DocTables gTables;

constexpr uint32_t kHighestTextCategory = 5;
constexpr uint32_t kFaceRecordBytes = 6;
constexpr uint16_t kFaceDefaultSize = 12;
// Number 1 is the first stored font, since DocFonts_BeginRead puts the default font at 0 for the
// part versions that use face records.
constexpr uint16_t kFaceDefaultFont = 1;
// A platform font id, not a document font number: used when a face record names a font outside the
// table.
constexpr int32_t kPlatformFontFallback = 1;
// A font-name record is small; a longer chunk 1201 is damaged.
constexpr uint32_t kLongestFontChunk = 1024;

// Grows an array so that one more entry fits.
template <typename T>
bool Reserve(T** items, int32_t count, int32_t* capacity) {
    // Capacity goes 8, 16, 32 and so on. The caller's pointer and capacity change only after the
    // memory was obtained, so a failure leaves both as they were.
    if (count < *capacity) return true;
    const int32_t grown = *capacity < 8 ? 8 : *capacity * 2;
    void* block = *items;
    if (!block) {
        block = Mem_Allocate(sizeof(T) * static_cast<size_t>(grown), 0);
        if (!block) return false;
    } else if (!Mem_Resize(&block, sizeof(T) * static_cast<size_t>(grown), 0)) {
        return false;
    }
    *items = static_cast<T*>(block);
    *capacity = grown;
    return true;
}

void Create() {
    // Tables left over from an earlier sketch are freed first, so numbering starts again at 0.
    DocFonts_End();
    gTables.exists = true;
}

uint16_t GetU16(const uint8_t* p) { return Mem_Load<uint16_t>(p); }

// The style of an object that carries text.
const MFS_Style* ObjectStyle(GObjRef obj) { return &obj->r.style; }

}  // namespace

// ---- Style records ----------------------------------------------------------------

void DocFonts_CopyStyleRecord(uint8_t* destination, const uint8_t* source) {
    // memmove, so the two records may overlap.
    std::memmove(destination, source, kDocStyleRecordBytes);
}

void DocFonts_PutStyleRecord(const MFS_Style* style, int32_t fontNumber, uint8_t* out) {
    for (uint32_t a = 0; a < 10; ++a) {
        // The font attribute is replaced by the document number, because a platform font id means
        // nothing to another machine's reader.
        const int16_t v = a == kMFSStyleFont ? static_cast<int16_t>(fontNumber) : style->attr[a];
        Mem_Store<int16_t>(out + 2 * a, v);
    }
}

void DocFonts_GetStyleRecord(const uint8_t* record, MFS_Style* style, int16_t* fontNumberOut) {
    *fontNumberOut = Mem_Load<int16_t>(record);
    // Starts at 1: the font attribute of *style stays untouched, and the caller must set it from
    // the stored number, as DocFonts_ReadStyles does.
    for (uint32_t a = 1; a < 10; ++a) style->attr[a] = Mem_Load<int16_t>(record + 2 * a);
    // The reduction is not part of the 20 bytes, so it gets a fixed value here.
    style->attr[kMFSStyleReduction] = 0;
}

// ---- Tables -----------------------------------------------------------------------

void DocFonts_End() {
    Mem_Free(gTables.fonts);
    Mem_Free(gTables.styles);
    // Clears the pointers and counts along with exists, so that no lookup or second call can reach
    // the freed arrays.
    gTables = DocTables{};
}

int32_t DocFonts_Count() { return gTables.fontCount; }
int32_t DocFonts_StyleCount() { return gTables.styleCount; }

int32_t DocFonts_GetFont(int32_t n) {
    return n >= 0 && n < gTables.fontCount ? gTables.fonts[n] : 0;
}

int32_t DocFonts_FindFont(int32_t platformFont) {
    // The lowest number wins when a font is listed twice, which can happen after reading.
    for (int32_t i = 0; i < gTables.fontCount; ++i)
        if (gTables.fonts[i] == platformFont) return i;
    return -1;
}

TnqErr DocFonts_AddFont(int32_t platformFont, int32_t* indexOut) {
    const int32_t found = DocFonts_FindFont(platformFont);
    if (found >= 0) {
        if (indexOut) *indexOut = found;
        return 0;
    }
    // The limit keeps each number within the int16_t of a style record and, with 1 added, within
    // the uint16_t of a face record.
    if (gTables.fontCount >= kDocFontsMax) return kStreamErrOutOfMemory;
    if (!Reserve(&gTables.fonts, gTables.fontCount, &gTables.fontCapacity)) return kStreamErrOutOfMemory;
    gTables.fonts[gTables.fontCount] = static_cast<int16_t>(platformFont);
    // The count before the increment is the new font's number.
    if (indexOut) *indexOut = gTables.fontCount;
    ++gTables.fontCount;
    return 0;
}

TnqErr DocFonts_AddFontCallback(void*, int32_t platformFont) { return DocFonts_AddFont(platformFont, nullptr); }

int32_t DocFonts_DocFontForPlatformFont(int32_t platformFont) {
    if (!gTables.exists) return platformFont;
    const int32_t n = DocFonts_FindFont(platformFont);
    // A result can therefore be either a table position or a platform id; the caller can't tell
    // which from the value alone.
    return n >= 0 ? n : platformFont;
}

int32_t DocFonts_PlatformFontForDocFont(int32_t number) {
    return number >= 0 && number < gTables.fontCount ? gTables.fonts[number] : number;
}

// Must run before DocFonts_Write and before the style references are written, as it gives out the
// numbers both use. On success the tables stay until DocFonts_End. Three objects of which the
// first and last share a style and the second carries no text give the indexes 0, -1, 0.
TnqErr DocFonts_Collect(StreamID, GObjRef const* objects, uint32_t count, int32_t* styleIndexes) {
    Create();
    for (uint32_t i = 0; i < count; ++i) {
        // Set before the test below, so that null entries and objects without text keep -1.
        styleIndexes[i] = -1;
        GObjRef obj = objects[i];
        if (!obj || GObj_KindRow(obj->d.kind).textCategory > kHighestTextCategory) continue;
        const MFS_Style* style = ObjectStyle(obj);
        int32_t k = 0;
        while (k < gTables.styleCount && !MFS_Style_Equal(&gTables.styles[k].style, style)) ++k;
        // The search ran to the end, so this style is new and k is already the index it will get.
        if (k == gTables.styleCount) {
            int32_t font = 0;
            TnqErr err = DocFonts_AddFont(style->attr[kMFSStyleFont], &font);
            if (!err && !Reserve(&gTables.styles, gTables.styleCount, &gTables.styleCapacity))
                err = kStreamErrOutOfMemory;
            if (err) {
                // Frees everything, so a failed collection leaves no partial numbering behind. The
                // indexes given out so far are then void.
                DocFonts_End();
                return err;
            }
            gTables.styles[k] = DocStyleEntry{*style, static_cast<int16_t>(font)};
            ++gTables.styleCount;
        }
        styleIndexes[i] = k;
    }
    return 0;
}

TnqErr DocFonts_Write(StreamID stream, const ArchiveVersionInfo* version) {
    TnqErr err = 0;
    // The loop stops only at a fatal code; lesser ones are noted and writing goes on.
    for (int32_t i = 0; i < gTables.fontCount && !TnqErr_IsFatal(err); ++i) {
        uint8_t record[kLongestFontChunk];
        const size_t n = FontRegistry_PackFontNameRecord(record, sizeof record, gTables.fonts[i], 0);
        if (n > sizeof record) {
            // A family name too long to store: the registry's empty record.
            Mem_Store<uint32_t>(record, 0);
            TnqErr_Note(&err, Stream_WriteChunk(stream, 4, kTagDocFontName, record));
            // The chunk is written even without a name: leaving it out would shift the number of
            // each later font.
            continue;
        }
        TnqErr_Note(&err, Stream_WriteChunk(stream, static_cast<uint32_t>(n), kTagDocFontName, record));
    }
    if (version->formatVersion < 4) return err;
    for (int32_t k = 0; k < gTables.styleCount && !TnqErr_IsFatal(err); ++k) {
        uint8_t record[kDocStyleRecordBytes];
        // Fonts are written before this point, so a reader has its font table when it meets the
        // numbers in these records.
        DocFonts_PutStyleRecord(&gTables.styles[k].style, gTables.styles[k].fontNumber, record);
        TnqErr_Note(&err, Stream_WriteChunk(stream, kDocStyleRecordBytes, kTagDocStyle, record));
    }
    return err;
}

// Expects an index of 0 or more from DocFonts_Collect; the cast would turn -1 into 65535.
TnqErr DocFonts_WriteStyleRef(StreamID stream, int32_t styleIndex) {
    uint8_t record[2];
    Mem_Store<uint16_t>(record, static_cast<uint16_t>(styleIndex));
    return Stream_WriteChunk(stream, 2, kTagStyleRef, record);
}

TnqErr DocFonts_WriteFaceRecord(StreamID stream, const MFS_Style* style) {
    MFS_FaceRecord face{};
    MFS_Style_ToFaceFlags(style, &face);
    uint8_t record[kFaceRecordBytes];
    Mem_Store<uint16_t>(record, face.flags);
    Mem_Store<uint16_t>(record + 2, face.size);
    // Font 0 is stored as 1. DocFonts_ReadFaceRecord doesn't subtract it again: the reader's table
    // has the default font at 0, so the first stored font sits at 1 there.
    Mem_Store<uint16_t>(record + 4, static_cast<uint16_t>(DocFonts_DocFontForPlatformFont(style->attr[kMFSStyleFont]) + 1));
    return Stream_WriteChunk(stream, kFaceRecordBytes, kTagFaceRecord, record);
}

// ---- Reading --------------------------------------------------------------------------

TnqErr DocFonts_BeginRead(const ArchiveVersionInfo* version) {
    Create();
    // Has to come before DocFonts_ReadFontNames, which appends behind this entry.
    if (version->partVersion <= 2) return DocFonts_AddFont(FontRegistry_DefaultPlatformFontID(), nullptr);
    return 0;
}

TnqErr DocFonts_ReadFontNames(StreamID stream, const ArchiveVersionInfo*) {
    TnqErr result = 0;
    // The first chunk is read without a look at its tag, so the caller must have seen a font name
    // at the position; the tag test below catches anything else.
    do {
        uint32_t tag = 0, length = 0;
        void* data = nullptr;
        TnqErr err = Stream_ReadChunk(stream, &tag, &length, &data);
        if (err) return err;
        if (tag != kTagDocFontName || length > kLongestFontChunk) return kStreamErrDamaged;
        int16_t font = 0;
        FontRegistry_UnpackFontNameRecord(&font, static_cast<const uint8_t*>(data), length);
        // A second font of one name keeps its own number: numbers are positions.
        if (gTables.fontCount >= kDocFontsMax ||
            !Reserve(&gTables.fonts, gTables.fontCount, &gTables.fontCapacity))
            return kStreamErrOutOfMemory;
        // Appended directly, not through DocFonts_AddFont, which would merge equal fonts and shift
        // the numbers after them.
        gTables.fonts[gTables.fontCount++] = font;
    } while (Stream_PeekChunkTag(stream) == kTagDocFontName);
    return result;
}

// Needs the font table filled first, since each stored font number is turned into a platform font
// here.
TnqErr DocFonts_ReadStyles(StreamID stream, const ArchiveVersionInfo*) {
    TnqErr result = 0;
    while (Stream_PeekChunkTag(stream) == kTagDocStyle) {
        uint32_t tag = 0, length = 0;
        void* data = nullptr;
        TnqErr err = Stream_ReadChunk(stream, &tag, &length, &data);
        if (err) return err;
        uint8_t record[kDocStyleRecordBytes] = {};
        // A short chunk leaves the missing attributes 0: with 16 bytes, attributes 8 and 9. Extra
        // bytes of a long one are ignored. Both only add a notice, and the style is still listed.
        if (length) std::memcpy(record, data, length < sizeof record ? length : sizeof record);
        if (length < kDocStyleRecordBytes) TnqErr_Note(&result, kCodecNoticeShorter);
        if (length > kDocStyleRecordBytes) TnqErr_Note(&result, kCodecNoticeLonger);
        DocStyleEntry entry{};
        MFS_Style_Fill(&entry.style, 1);
        DocFonts_GetStyleRecord(record, &entry.style, &entry.fontNumber);
        // A number outside the table falls back to font 0, and with an empty table the platform's
        // default font is taken. Only the style's font changes; entry.fontNumber keeps the stored
        // value.
        const int32_t number = entry.fontNumber >= 0 && entry.fontNumber < gTables.fontCount ? entry.fontNumber : 0;
        entry.style.attr[kMFSStyleFont] = static_cast<int16_t>(
            gTables.fontCount ? gTables.fonts[number] : FontRegistry_DefaultPlatformFontID());
        if (!Reserve(&gTables.styles, gTables.styleCount, &gTables.styleCapacity)) return kStreamErrOutOfMemory;
        // Equal styles are not merged, as style references count positions.
        gTables.styles[gTables.styleCount++] = entry;
    }
    return result;
}

TnqErr DocFonts_ReadStyleRef(StreamID stream, MFS_Style* styleOut, Bool* readOut) {
    *readOut = 0;
    if (Stream_PeekChunkTag(stream) != kTagStyleRef) return 0;
    uint32_t tag = 0, length = 0;
    void* data = nullptr;
    const TnqErr err = Stream_ReadChunk(stream, &tag, &length, &data);
    if (err) return err;
    // The chunk has been consumed by now, though *readOut stays 0 and *styleOut is untouched.
    if (length < 2) return 0;
    const uint16_t index = GetU16(static_cast<const uint8_t*>(data));
    // Zero styles make any index fail here.
    if (index >= gTables.styleCount) return kStreamErrDamaged;
    *styleOut = gTables.styles[index].style;
    *readOut = 1;
    return 0;
}

TnqErr DocFonts_ReadFaceRecord(StreamID stream, MFS_Style* styleOut, Bool* readOut) {
    *readOut = 0;
    if (Stream_PeekChunkTag(stream) != kTagFaceRecord) return 0;
    uint32_t tag = 0, length = 0;
    void* data = nullptr;
    const TnqErr err = Stream_ReadChunk(stream, &tag, &length, &data);
    if (err) return err;
    uint8_t record[kFaceRecordBytes] = {};
    // Defaults go in before the copy, so stored bytes replace just the fields they reach: a 4-byte
    // chunk gives flags and size but leaves font number 1.
    Mem_Store<uint16_t>(record + 2, kFaceDefaultSize);
    Mem_Store<uint16_t>(record + 4, kFaceDefaultFont);
    if (length) std::memcpy(record, data, length < sizeof record ? length : sizeof record);
    const MFS_FaceRecord face{GetU16(record), GetU16(record + 2)};
    const uint16_t number = GetU16(record + 4);
    // The number is used as it is, without taking off the 1 the writer added.
    styleOut->attr[kMFSStyleFont] =
        static_cast<int16_t>(number < gTables.fontCount ? gTables.fonts[number] : kPlatformFontFallback);
    MFS_Style_FromFaceFlags(&face, styleOut);
    *readOut = 1;
    return 0;
}
