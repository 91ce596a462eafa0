// Sketch records (see sketchrec.h): the writer and the reader of one sketch.
//
// Process-wide while a sketch is read: the index table (object numbers to
// the objects made so far) and the archive's version.  Only one sketch is
// read or written at a time.
#include "engine/documents/sketchrec.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/documents/docfonts.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/path.h"
#include "platform/os.h"
#include "platform/textenc.h"

namespace {

// ---- Constants ------------------------------------------------------------------

constexpr uint32_t kMarkedTargetSlot = 24;
constexpr uint32_t kMarkedTargetState = 3;
// Objects whose label state is this or higher get a label chunk when written.
constexpr uint32_t kLabelledState = 3;
constexpr uint32_t kLabelPoolKinds = 20;  // entries 0..19 by kind; entry 20 under 2399
// A relation above this, after conversion from its stored code, makes the sketch damaged rather
// than just the object unknown.
constexpr uint32_t kLastRelationRead = 123;
// Writer and reader both refuse a parents record of this many bytes or more. With 4 bytes for the
// count and 4 for each parent, the longest list has 65534 parents (262140 bytes).
constexpr uint32_t kLongestListRecord = 262144;
constexpr uint32_t kObjectHeaderMin = 12;
constexpr uint32_t kObjectHeaderMax = 28;
// The smallest object on file: a 2000 chunk with the shortest header.
constexpr uint64_t kSmallestStoredObject = kStreamChunkHeaderBytes + kObjectHeaderMin;
// Text categories from 1 to this one store a style whether or not the object has a label; category
// 0 does so only with one.
constexpr uint32_t kNewestTextCategoryWithStyle = 5;
constexpr uint32_t kPageIDBit = 0x8000;
constexpr uint32_t kMaxVisibility = 5;
// The render word packs three fields of 4 bits, so a value of 4096 or more has bits set that no
// field owns.
constexpr uint32_t kRenderWordLimit = 4096;
constexpr double kOpacityScale = 65535.0;
constexpr TnqErr kLossy = 9;
constexpr TnqErr kNoRecord = 101;
constexpr uint32_t kStoredGenusCannot = 102;
constexpr uint32_t kStoredKindUnknown = 21;

// ---- The families of genera that only one built kind may claim ------------------
//
// Compute, path and drawing procedures read an object's class data by its
// genus or kind; an object read from a file whose genus says "circle"
// while its record is a point's would have them read past the record.  An
// object whose genus lies in one of these families must be of the kind
// beside it, and an object of one of these kinds must have a genus of its
// family.
struct KindFamily {
    uint32_t genus;
    uint32_t kind;
};
constexpr KindFamily kKindFamilies[] = {
    {kGenusPoint, kKindPoint},
    {kGenusStraight, kKindStraight},
    {kGenusCircle, kKindCircle},
    {kGenusPolygon, kKindPolygon},
    {kGenusCircleInterior, kKindCircleInterior},
    {kGenusArc, kKindArc},
    {kGenusArcInterior, kKindArcInterior},
};

// Kinds whose class data the built modules read (coordinate systems, axes,
// iteration, sampled curves as paths): an object of one of them is left
// out while its kind is not built, for its record would hold no class data.
constexpr uint32_t kKindsReadByOthers[] = {kKindSampledCurve, kKindGrid, kKindAxis, kKindIterationRule,
                                          kKindIteratedImage};

// A listed kind counts as built when its row's instance is larger than the bare object, that is,
// when it has class data behind the common part. Kinds not on the list pass without a look at
// their row.
bool KindIsBuilt(uint32_t kind) {
    for (uint32_t k : kKindsReadByOthers)
        if (k == kind) return GObj_KindRow(kind).instanceSize > sizeof(GObjectStruct);
    return true;
}

// The test works both ways. Genus circle with kind point fails at the first check, and kind circle
// with a genus outside the circle family fails at the second. A pair that touches no family
// passes, so the loop must run through the whole table before it may answer true.
bool KindFitsGenus(uint32_t kind, uint32_t genus) {
    for (const KindFamily& f : kKindFamilies) {
        const bool inFamily = Genus_IsA(genus, f.genus);
        if (inFamily && kind != f.kind) return false;
        if (kind == f.kind && !inFamily) return false;
    }
    return true;
}

// ---- Parents the compute procedures read by position ----------------------------
//
// Parent templates say of what genus each parent is, and for several
// relations "any number of points"; the compute procedures read their first
// few parents by position.  A stored object of such a relation needs at
// least this many parents.
struct ParentCount {
    uint32_t relation;
    uint32_t minimum;
};
constexpr ParentCount kMinimumParents[] = {
    {kConstraintMidpoint, 1},          {kConstraintSegment, 2},
    {kConstraintCircleFromTwoPoints, 2}, {kConstraintCircleByRadius, 2},
    {kConstraintPerpendicular, 2},     {kConstraintParallel, 2},
    {kConstraintAngleBisector, 3},     {kConstraintPolygonFromPoints, 1},
    {kConstraintIntersection, 2},      {kConstraintCircleInterior, 1},
    {kConstraintIntersection1, 2},     {kConstraintIntersection2, 2},
    {kConstraintIntersection1OfCurves, 2}, {kConstraintIntersection2OfCurves, 2},
    {kConstraintPointOnPath, 1},       {kConstraintPointTerminalIteration, 1},
    {kConstraintHorizontalUnitPoint, 1}, {kConstraintVerticalUnitPoint, 1},
    {kConstraintUnitPointInternalSquare, 1}, {kConstraintUnitPointInternalRectangle, 1},
    {kConstraintUnitPointExternalSquare, 1}, {kConstraintUnitPointExternalRectangle, 1},
    {kConstraintLine, 2},              {kConstraintRay, 2},
    {kConstraintArcOnCircle, 3},       {kConstraintArcAroundPoint, 3},
    {kConstraintArc3Points, 3},        {kConstraintArcSector, 1},
    {kConstraintArcSegment, 1},        {kConstraintInterRayPolgon_C, 2},
    {kConstraintPlotValueOnPath, 1},   {kConstraintPlotFixedValueOnPath, 1},
};

// A relation missing from the table needs one parent, and a free object none. When a compute
// procedure comes to read more parents by position, its relation needs a row here, or short lists
// from a file will reach it.
uint32_t MinimumParents(uint32_t relation) {
    for (const ParentCount& p : kMinimumParents)
        if (p.relation == relation) return p.minimum;
    return relation == kConstraintFree ? 0 : 1;
}

// ---- Read state -------------------------------------------------------------------

struct ReadState {
    // Slot n holds the object stored as number n. A slot stays null when its object was left out
    // or has not been read yet, and ReadSketchLevel and ReadParents rely on that to tell a missing
    // object from a number that is out of range.
    GObjRef* table = nullptr;  // 1..numGObjs; 0 unused
    uint64_t size = 0;
    ArchiveVersionInfo version{};
};
ReadState gRead;

// Setting size to 0 along with the pointer makes later lookups answer null instead of reading the
// freed table.
void FreeIndexTable() {
    Mem_Free(gRead.table);
    gRead.table = nullptr;
    gRead.size = 0;
}

// ---- Small helpers ------------------------------------------------------------------

int Encoding(const ArchiveVersionInfo& v) { return static_cast<int>(v.textEncoding); }

// Format 5 and later give 28 bytes, formats 2 to 4 give 16 and format 1 gives 12. The extra bytes
// hold the colour from offset 12, then opacity, layer and flags from offset 16.
uint32_t ObjectHeaderBytes(uint32_t formatVersion) {
    return formatVersion >= 5 ? 28 : formatVersion >= 2 ? 16 : 12;
}

// The read loops take tag 0 to mean that there is no further chunk, and end on it.
uint32_t PeekTag(StreamID stream) { return Stream_PeekChunkTag(stream); }

bool AtEnd(StreamID stream) {
    uint32_t size = 0, position = 0;
    Stream_GetSize(stream, &size);
    Stream_GetPosition(stream, &position);
    return position >= size;
}

// Skips the next chunk whole.
TnqErr SkipChunk(StreamID stream) {
    // The padded length is skipped, not the stated one, so that the position lands on the next
    // chunk header after a body of odd length.
    uint32_t padded = 0;
    TnqErr err = Stream_ReadChunkHeader(stream, nullptr, nullptr, &padded);
    if (!err) err = Stream_Skip(stream, padded);
    return err;
}

// Reads the next chunk into the stream's scratch buffer.
TnqErr NextChunk(StreamID stream, uint32_t* tag, uint32_t* length, const uint8_t** data) {
    // The data lies in a buffer the stream reuses, so callers finish with it, or copy it, before
    // they read another chunk.
    void* p = nullptr;
    const TnqErr err = Stream_ReadChunk(stream, tag, length, &p);
    *data = static_cast<const uint8_t*>(p);
    return err;
}

// A procedure of the codec's shape for one record: the live record is the
// transfer's live side, obj the object it belongs to (or null).
using RecordProc = TnqErr (*)(CodecTransfer* transfer, GObjRef obj);

// The procedure is looked up by the relation of obj, so a caller without a real object must pass
// one that has at least d.relation filled in, as ReadDataThread does.
TnqErr RelationDataProc(CodecTransfer* transfer, GObjRef obj) {
    const ConstraintStreamProc proc = Construct_GetStreamProc(obj->d.relation);
    return proc ? proc(transfer) : kNoRecord;
}
// These three give the label codec's procedures the shape WriteRecord and ReadRecord expect; what
// they work on is the transfer's live side, so obj is ignored.
TnqErr LabelProc(CodecTransfer* transfer, GObjRef) { return Label_TranscodeRecord(transfer); }
TnqErr PoolEntryProc(CodecTransfer* transfer, GObjRef) { return Label_CodecPoolEntry(transfer); }
TnqErr PoolRecordProc(CodecTransfer* transfer, GObjRef) { return Label_CodecPoolRecord(transfer); }

// Runs proc in a size pass into an archive, then into a buffer of that
// size, and writes the buffer as a chunk.
TnqErr WriteRecord(RecordProc proc, GObjRef obj, void* live, StreamID stream, uint32_t tag,
                   const ArchiveVersionInfo* version) {
    // The first pass has no archive buffer and only finds the size; the second does the
    // conversion. proc therefore runs twice over the same live record and has to ask for the same
    // size both times.
    CodecTransfer transfer;
    Codec_InitTransfer(&transfer, kCodecSize, 1, Codec_LiveSide(live), Codec_UnsizedSide(kCodecArchive, version));
    TnqErr err = proc(&transfer, obj);
    if (TnqErr_IsFatal(err)) return err;
    const uint32_t size = transfer.destination.size;
    // A procedure that did not settle its size has nothing that could be written.
    if (size == kCodecSizeUnknown) return kNoRecord;
    // Records up to 1024 bytes use the stack and longer ones the heap. Both are zeroed first, so
    // bytes that proc leaves alone reach the file as 0 and not as leftovers from memory.
    alignas(8) uint8_t local[1024];
    uint8_t* buffer = local;
    if (size > sizeof local) {
        buffer = static_cast<uint8_t*>(Mem_Allocate(size, kMemZeroFill));
        if (!buffer) return kStreamErrOutOfMemory;
    } else {
        std::memset(local, 0, size);
    }
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(live),
                       Codec_BufferSide(kCodecArchive, buffer, size, version));
    err = proc(&transfer, obj);
    // A notice from proc does not hold the chunk back: it is written, and the notice is merged
    // with the code of the write.
    if (!TnqErr_IsFatal(err)) TnqErr_Note(&err, Stream_WriteChunk(stream, size, tag, buffer));
    if (buffer != local) Mem_Free(buffer);
    return err;
}

// Runs proc from a chunk's data (an archive source) into the live record.
TnqErr RunFromRecord(RecordProc proc, GObjRef obj, void* live, const uint8_t* data, uint32_t length) {
    // The codec's sides want a writable pointer; the source is only read.
    CodecTransfer transfer;
    Codec_InitTransfer(&transfer, kCodecTransfer, 1,
                       Codec_BufferSide(kCodecArchive, const_cast<uint8_t*>(data), length, &gRead.version),
                       Codec_LiveSide(live));
    return proc(&transfer, obj);
}

// Reads the next chunk, whose tag must be `tag` (else 39), through proc.
TnqErr ReadRecord(RecordProc proc, GObjRef obj, void* live, StreamID stream, uint32_t tag) {
    uint32_t got = 0, length = 0;
    const uint8_t* data = nullptr;
    if (TnqErr err = NextChunk(stream, &got, &length, &data)) return err;
    // The tag is compared before proc runs, so the live record stays untouched when another chunk
    // stands here.
    if (got != tag) return kStreamErrDamaged;
    return RunFromRecord(proc, obj, live, data, length);
}

// The creation data of an object being read, filled by its kind's text
// record (word 17) and handed to the kind when the object is built; what
// it still holds otherwise is released through the kind (its initialiser
// without an object).
class CreationData {
public:
    explicit CreationData(uint32_t kind) : kind_(kind) {}
    ~CreationData() { Release(); }
    // Copies are forbidden because two owners would release the same block.
    CreationData(const CreationData&) = delete;
    CreationData& operator=(const CreationData&) = delete;

    // Reads the chunk's data through the kind's procedure.
    TnqErr Read(GObjTextRecordProc proc, const uint8_t* data, uint32_t length) {
        // Works in two passes like WriteRecord, but from archive to live: the size pass has no
        // live record and tells how large the creation data must be, then the real pass fills a
        // zeroed block of that size.
        CodecTransfer transfer;
        Codec_InitTransfer(&transfer, kCodecSize, 1,
                           Codec_BufferSide(kCodecArchive, const_cast<uint8_t*>(data), length, &gRead.version),
                           Codec_LiveSide(nullptr));
        TnqErr err = proc(&transfer, nullptr);
        if (TnqErr_IsFatal(err)) return err;
        const uint32_t size = transfer.destination.size;
        // With no size there is no block to hand to the kind, so the record counts as damaged.
        if (size == 0 || size == kCodecSizeUnknown) return kStreamErrDamaged;
        void* block = Mem_Allocate(size, kMemZeroFill);
        if (!block) return kStreamErrOutOfMemory;
        err = RunFromRecord(proc, nullptr, block, data, length);
        if (TnqErr_IsFatal(err) || err == kSketchNoticeUnknown) {
            // The procedure keeps nothing in the data when it fails.
            Mem_Free(block);
            return err;
        }
        data_ = block;
        return err;
    }
    void* Data() const { return data_; }
    // The kind took the contents over; the block itself is freed.
    void HandedOver() {
        Mem_Free(data_);
        data_ = nullptr;
    }
    // A second call finds data_ null and does nothing, so an early release and the destructor may
    // both run. After HandedOver the contents belong to the built object and the kind's
    // initialiser is not called for them again.
    void Release() {
        if (!data_) return;
        if (const GObjInitProc init = GObj_KindRow(kind_).initClassData) init(nullptr, data_);
        HandedOver();
    }

private:
    uint32_t kind_;
    void* data_ = nullptr;
};

// ---- The object header --------------------------------------------------------------

uint16_t OlderRenderWord(const GObjRenderStyle& r) {
    // Older formats know three line looks: 0 for a thin line, 1 for a thin line with stroke 2, and
    // 2 for width 2 or more. Other values are folded into these: width 3 with stroke 1 is stored
    // as 2 and comes back as width 2 with stroke 2.
    if (r.line.width >= 2) return 2;
    return r.line.stroke == 2 ? 1 : 0;
}

// Converts the header one way or the other: direction 0 fills the archive record from the object,
// and otherwise the object is filled from the record. Both halves share one layout of 16-bit
// words: relation at 0, hidden at 2, traced at 4, kind at 6, genus at 8 and render at 10. Colour
// follows at 12, opacity at 16, layer at 20 and flags at 24. A change to an offset has to be made
// in both halves.
TnqErr SketchRec_ConvertObjectHeader(void* destination, const void* source, uint32_t direction, const CodecSide* archive,
                           uint32_t archiveSize) {
    const ArchiveVersionInfo& v = archive->version;
    if (direction == 0) {
        const auto* d = static_cast<const GObjPersistent_InternalStruct*>(source);
        auto* out = static_cast<uint8_t*>(destination);
        TnqErr result = 0;
        uint32_t relation = Construct_ConstraintToStoredCode(d->relation);
        uint32_t genus = Genus_ToStoredCode(d->genus);
        // A kind outside the table becomes the stored code for unknown, which the next test
        // refuses, so it does not reach the file.
        const uint32_t kind = d->kind < kKindCount ? d->kind : kStoredKindUnknown;
        if (relation == kConstraintStoredCodeNone || genus == kStoredGenusCannot || kind == kStoredKindUnknown)
            return kSketchNoticeCannotStore;
        uint32_t hidden = d->hidden;
        uint16_t render = 0;
        if (v.formatVersion >= 5) {
            // Width takes bits 0 to 3, stroke bits 4 to 7 and point style bits 8 to 11. Width 2,
            // stroke 1 and style 3 give 0x312.
            render = static_cast<uint16_t>((d->render.line.width & 0xF) | (d->render.line.stroke & 0xF) << 4 |
                                           (d->render.point.style & 0xF) << 8);
        } else if (v.formatVersion >= 2) {
            // Genera that older formats lack are replaced by one they have before the limits are
            // tested; the other order would refuse the object. Going from 98 to 78 loses something
            // and is reported as partial, going from 92 to 63 is not.
            if (genus == 92) genus = 63;
            if (genus == 98) {
                genus = 78;
                result = kSketchNoticePartial;
            }
            if (relation > 92 || genus > 84 || kind > 17) return kSketchNoticeCannotStore;
            render = OlderRenderWord(d->render);
        } else {
            if (genus == 92) genus = 63;
            // Format 1 has tighter limits on all three codes than formats 2 to 4. An object beyond
            // them is left out by the caller.
            if (relation > 74 || genus > 63 || kind > 11) return kSketchNoticeCannotStore;
            render = OlderRenderWord(d->render);
            // In format 1 a visibility of 5 or more is stored as 1, and the caller learns of it
            // through the partial notice.
            if (hidden >= kMaxVisibility) {
                hidden = 1;
                result = kSketchNoticePartial;
            }
        }
        // Clearing the record first gives the bytes that are not assigned below, such as 18 and
        // 19, a fixed value of 0.
        std::memset(out, 0, archiveSize);
        Mem_Store<uint16_t>(out, static_cast<uint16_t>(relation));
        Mem_Store<uint16_t>(out + 2, static_cast<uint16_t>(hidden));
        Mem_Store<uint16_t>(out + 4, d->isTraced);
        Mem_Store<uint16_t>(out + 6, static_cast<uint16_t>(kind));
        Mem_Store<uint16_t>(out + 8, static_cast<uint16_t>(genus));
        Mem_Store<uint16_t>(out + 10, render);
        if (v.partVersion >= 2 && archiveSize >= 16) {
            uint8_t* cursor = out + 12;
            uint32_t room = 4;
            Codec_PutRGB(&d->color, &cursor, &room);
        }
        if (v.formatVersion >= 5 && archiveSize >= 28) {
            // Clamping comes before the scaling, or a value outside 0 to 1 would not fit the
            // 16-bit word. An opacity of 0.5 is stored as 32767, the fraction being cut off.
            const double alpha = d->alpha < 0 ? 0.0 : d->alpha > 1 ? 1.0 : d->alpha;
            Mem_Store<uint16_t>(out + 16, static_cast<uint16_t>(alpha * kOpacityScale));
            Mem_Store<uint32_t>(out + 20, static_cast<uint32_t>(d->layerOrder));
            Mem_Store<uint32_t>(out + 24, d->miscFormatFlags);
        }
        return result;
    }

    // Reading: source holds archiveSize bytes, zero past the stored record.
    const auto* in = static_cast<const uint8_t*>(source);
    auto* d = static_cast<GObjPersistent_InternalStruct*>(destination);
    // This is the length the file gave the record, which can be less than archiveSize. It decides
    // which of the later fields were really stored.
    const uint32_t stored = archive->size;
    TnqErr result = 0;
    if (stored < kObjectHeaderMin) return kStreamErrDamaged;
    if (stored > kObjectHeaderMax) result = kCodecNoticeLonger;
    d->relation = Construct_ConstraintFromStoredCode(Mem_Load<uint16_t>(in));
    d->genus = Genus_FromStoredCode(Mem_Load<uint16_t>(in + 8));
    d->kind = GObj_KindFromStoredCode(Mem_Load<uint16_t>(in + 6));
    // A genus code that is not recognised is replaced by the genus the relation produces, as long
    // as that is below 77. The object can then still be read, provided its kind is known.
    if (d->genus == kGenusUnknown && d->relation != kConstraintUnknown) {
        const uint32_t g = Construct_Row(d->relation).resultGenus;
        if (g < 77) d->genus = g;
    }
    const bool known = d->relation != kConstraintUnknown && d->genus != kGenusUnknown && d->kind != kKindUnknown;
    // Flags and render are decoded for known objects only. An unknown one still gets colour and
    // defaults, and the answer at the end makes ReadObject pass over its records.
    if (known) {
        const uint32_t hidden = Mem_Load<uint16_t>(in + 2);
        d->hidden = hidden >= kMaxVisibility ? 1 : hidden;
        d->isTraced = in[4] ? 1 : 0;
        const uint32_t render = Mem_Load<uint16_t>(in + 10);
        bool outOfRange = hidden >= kMaxVisibility;
        if (v.formatVersion >= 5) {
            int32_t width = render & 0xF, stroke = (render >> 4) & 0xF, style = (render >> 8) & 0xF;
            // A value out of range is replaced by a usable one and noted, not refused: a render
            // word of 0x0007 gives width 1 in place of 7. The reader thus accepts files with looks
            // it does not know.
            if (width >= 4) width = 1, outOfRange = true;
            if (stroke > 2) stroke = 2, outOfRange = true;
            if (style >= 4) style = 2, outOfRange = true;
            if (render >= kRenderWordLimit) outOfRange = true;
            d->render.line.width = width;
            d->render.line.stroke = stroke;
            d->render.point.style = style;
        } else {
            // Width and stroke for the words 0, 1 and 2, the reverse of OlderRenderWord. A higher
            // word is read as 0 and noted.
            static constexpr int32_t kOlder[3][2] = {{1, 1}, {1, 2}, {2, 2}};
            const uint32_t w = render < 3 ? render : 0;
            if (render >= 3) outOfRange = true;
            d->render.line.width = kOlder[w][0];
            d->render.line.stroke = kOlder[w][1];
            d->render.point.style = 1;
        }
        if (outOfRange && result < kCodecNoticeLonger) result = kCodecNoticeLonger;
    }
    // Parts of version 1 store no colour, so it comes from the current sketch's preferences, by
    // the colour category of the kind. A kind without a category, or a sketch without preferences,
    // gives a zeroed colour.
    if (v.partVersion <= 1) {
        const GObjKindRow& row = GObj_KindRow(d->kind);
        const uint32_t category = row.colorCategory ? row.colorCategory(nullptr, row.textCategory) : 15;
        const SketchPrefStruct* prefs = Sketch_GetPrefs();
        d->color = category < kColorComponentCount && prefs ? prefs->colors.component[category] : RGBColorStruct{};
    } else {
        const uint8_t* cursor = in + 12;
        uint32_t room = 4;
        Codec_GetRGB(&d->color, &cursor, &room);
    }
    // These defaults stand for shorter records: a header of 12 or 16 bytes leaves the object
    // opaque, without an assigned layer and with no format flags.
    d->alpha = 1.0f;
    d->layerOrder = kLayerOrderUnassigned;
    d->miscFormatFlags = 0;
    // The tests go by the stored length. A record cut off between 17 and 24 bytes still reads its
    // layer, the missing bytes being 0; the flags need at least 25 bytes.
    if (stored >= 17) {
        const double a = Mem_Load<uint16_t>(in + 16) / kOpacityScale;
        d->alpha = static_cast<float>(a > 1.0 ? 1.0 : a);
        d->layerOrder = static_cast<int32_t>(Mem_Load<uint32_t>(in + 20));
        if (stored >= 25) d->miscFormatFlags = Mem_Load<uint32_t>(in + 24);
    }
    if (!known) return kSketchNoticeUnknown;
    return result;
}

TnqErr SketchRec_ObjectHeaderProc(CodecTransfer* transfer, GObjRef) {
    TnqErr err = 0;
    if (Codec_CheckVersion(transfer, &err, kObjectHeaderMin, kObjectHeaderMax)) return err;
    // The archive is the source when reading and the destination when writing. Its format version
    // then sets the record size, so one procedure serves both ways and the size pass.
    const CodecSide& archive = transfer->source.kind == kCodecArchive ? transfer->source : transfer->destination;
    const uint32_t size = ObjectHeaderBytes(archive.version.formatVersion);
    TnqErr_Note(&err, Codec_RunField(transfer, nullptr, 0, sizeof(GObjPersistent_InternalStruct), size,
                                     SketchRec_ConvertObjectHeader));
    return err;
}

// ---- Texts ----------------------------------------------------------------------------

TnqErr WriteBytesText(const uint8_t* bytes, size_t n, StreamID stream, uint32_t tag) {
    // Adds one or two zero bytes so that the text is terminated and the length even: 5 bytes of
    // text give 6, 4 bytes give 6, and an empty text gives 2.
    const size_t size = (n + 2) & ~size_t{1};
    if (size > 0xFFFFFFF0u) return kStreamErrDamaged;
    auto* block = static_cast<uint8_t*>(Mem_Allocate(size, kMemZeroFill));
    if (!block) return kStreamErrOutOfMemory;
    if (n) std::memcpy(block, bytes, n);
    const TnqErr err = Stream_WriteChunk(stream, static_cast<uint32_t>(size), tag, block);
    Mem_Free(block);
    return err;
}

}  // namespace

// A null text is written like an empty one, as a chunk holding just the terminator. When
// characters were lost in the encoding, the chunk is still written and the loss is reported as 9
// afterwards; a failed write takes precedence.
TnqErr SketchRec_WriteText(const UniChar* text, StreamID stream, uint32_t tag, const ArchiveVersionInfo* version) {
    size_t units = 0;
    while (text && text[units]) ++units;
    Bool lossy = 0;
    uint8_t* bytes = nullptr;
    const size_t n = units ? TextEnc_FromUTF16(text, units, &bytes, 0, Encoding(*version), &lossy) : 0;
    if (units && !bytes) return kStreamErrOutOfMemory;
    TnqErr err = WriteBytesText(bytes, n, stream, tag);
    Mem_Free(bytes);
    if (!err && lossy) err = kLossy;
    return err;
}

// Stops at the first zero byte or at the end of the record, whichever comes first, so the record
// needs no terminator. On success *textOut is a block the caller must free with Mem_Free.
TnqErr SketchRec_DecodeText(const void* record, uint32_t length, int encoding, UniChar** textOut, Bool* lossyOut) {
    *textOut = nullptr;
    *lossyOut = 0;
    const auto* bytes = static_cast<const uint8_t*>(record);
    uint32_t n = 0;
    while (n < length && bytes[n]) ++n;  // never past the record
    UniChar* text = nullptr;
    TextEnc_ToUTF16(bytes, n, &text, 0, encoding, lossyOut);
    // When the conversion gives no text, as an empty record may, one zero unit is allocated
    // instead, so success means a text that is not null.
    if (!text) {
        text = static_cast<UniChar*>(Mem_Allocate(sizeof(UniChar), kMemZeroFill));
        if (!text) return kStreamErrOutOfMemory;
    }
    *textOut = text;
    return 0;
}

// ---- Relation data --------------------------------------------------------------------

void SketchRec_RegisterRelationData() {
    struct DataRow {
        uint32_t storedCode;
        ConstraintStreamProc proc;
    };
    // The images under transformations (stored codes 17..30) keep their
    // parameters through the transformation module and are not listed.
    static constexpr DataRow kRows[] = {
        {52, Codec_DataThreadDoubles8},   {53, Codec_DataThreadDoubles8},  {54, Codec_DataThreadDoubles8},
        {55, Codec_DataThreadDoubles8},   {56, Codec_DataThreadDoubles8},  {57, Codec_DataThreadDoubles8},
        {109, Codec_DataThreadDoubles8},  {110, Codec_DataThreadDoubles8}, {111, Codec_DataThreadDoubles8},
        {112, Codec_DataThreadDoubles8},  {123, Codec_DataThreadDoubles8}, {96, Codec_DataThreadDoubles8},
        {67, Codec_DataThreadDoubles16},  {68, Codec_DataThreadDoubles16}, {99, Codec_DataThreadDoubles24},
        {122, Codec_DataThreadBytes24},   {98, Codec_DataThreadBytes8},
    };
    // The rows name relations by their codes on file. A code this build does not map to a relation
    // is passed over. Registration takes the compute and the stream procedure together, so the
    // compute procedure already there is handed back in to keep it.
    for (const DataRow& row : kRows) {
        const uint32_t relation = Construct_ConstraintFromStoredCode(row.storedCode);
        if (relation >= kConstraintCount) continue;
        Construct_RegisterRelationProcs(relation, Construct_GetComputeProc(relation), row.proc);
    }
}

// ---- Writing ------------------------------------------------------------------------------

TnqErr SketchRec_WriteHeaderRecord(Sketch* sketch, StreamID stream, uint32_t tag, const ArchiveVersionInfo* version) {
    // Offsets that are not set here (0 to 3, 12 to 15, 22 and 23) stay 0, and SketchRec_ReadSketch
    // skips the same places. The length does not depend on the sketch, which lets WriteSketch
    // overwrite the record in place later.
    uint8_t r[kSketchHeaderBytes] = {};
    const SketchPersistent_InternalStruct& d = sketch->d;
    Mem_Store<int16_t>(r + 4, d.sketchRect.left);
    Mem_Store<int16_t>(r + 6, d.sketchRect.top);
    TnqErr result = 0;
    // The words at 8 and 10 change meaning with the part version: right and bottom edge in version
    // 1, page number and grid switch from version 2 on. With left 10 and a window 300 wide, the
    // older word is 310.
    if (version->partVersion <= 1) {
        const BookRecord* book = sketch->sketchbook;
        const int16_t w = book ? book->windowSize.x : 0, h = book ? book->windowSize.y : 0;
        Mem_Store<uint16_t>(r + 8, static_cast<uint16_t>(d.sketchRect.left + w));
        Mem_Store<uint16_t>(r + 10, static_cast<uint16_t>(d.sketchRect.top + h));
    } else {
        Mem_Store<uint16_t>(r + 8, static_cast<uint16_t>(d.sketchTargetIndex));
        Mem_Store<uint16_t>(r + 10, d.snapToGrid & 1);
    }
    const int32_t angle = d.pref.units.angleUnit, length = d.pref.units.lengthUnit;
    // Units beyond the three that can be stored fall back to 0 for angles and 1 for lengths. The
    // partial notice is returned only if the chunk itself was written.
    if (angle >= 3 || length >= 3) result = kSketchNoticePartial;
    Mem_Store<uint16_t>(r + 16, static_cast<uint16_t>(angle > 2 || angle < 0 ? 0 : angle));
    Mem_Store<uint16_t>(r + 18, static_cast<uint16_t>(length >= 3 || length < 0 ? 1 : length));
    const int32_t fade = d.pref.colors.fadeTracesSpeed;
    // Only negative speeds are stored. The reader takes 0 to mean that nothing was stored and
    // keeps its own setting.
    Mem_Store<int16_t>(r + 20, static_cast<int16_t>(fade < 0 ? fade : 0));
    Mem_Store<uint32_t>(r + 24, static_cast<uint32_t>(d.numGObjs));
    TnqErr err = Stream_WriteChunk(stream, kSketchHeaderBytes, tag, r);
    return err ? err : result;
}

TnqErr SketchRec_WritePage(StreamID stream, Sketch* page, Bool markSaved, void* progress, uint32_t format) {
    return SketchRec_WriteSketch(stream, page, 1, markSaved, format, progress);
}

// A tool passes 0 for markSaved, so writing one does not move its saved point.
TnqErr SketchRec_WriteToolSketch(StreamID stream, Sketch* tool, void* progress, uint32_t format) {
    return SketchRec_WriteSketch(stream, tool, 0, 0, format, progress);
}

namespace {

// Writes one object's records; its number is already in SObjIndex.
TnqErr WriteObject(StreamID stream, GObjRef obj, int32_t styleIndex, const ArchiveVersionInfo& v) {
    // The records go out in a fixed order: header, parents, relation data, text, label, style,
    // class data, flag and end. ReadObject expects this order. Leaving early with
    // kSketchNoticeCannotStore can leave half an object behind; WriteSketch then seeks back to
    // where it began.
    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    TnqErr err = 0;
    // Notes the code; false when the object's records end here.
    auto note = [&](TnqErr code) {
        TnqErr_Note(&err, code);
        return !TnqErr_IsFatal(err) && err != kSketchNoticeCannotStore;
    };

    if (!note(WriteRecord(SketchRec_ObjectHeaderProc, obj, obj, stream, kTagObjectHeader, &v))) return err;
    uint32_t count = 0;
    GObjRef* parents = GObjList_GetItemsAndCount(obj->parents, &count);
    if (count) {
        const uint64_t bytes = 4 + uint64_t{4} * count;
        if (bytes >= kLongestListRecord) return kSketchNoticeCannotStore;
        uint8_t* record = static_cast<uint8_t*>(Mem_Allocate(bytes, 0));
        if (!record) return kStreamErrOutOfMemory;
        Mem_Store<uint32_t>(record, count);
        bool dropped = false;
        for (uint32_t i = 0; i < count; ++i) {
            // A parent that was taken back out has number 0. Its children cannot be stored without
            // it, so they are left out as well, and their own children after them.
            const int32_t n = parents[i] ? parents[i]->SObjIndex : 0;
            if (n <= 0) dropped = true;
            Mem_Store<uint32_t>(record + 4 + 4 * i, static_cast<uint32_t>(n > 0 ? n : 0));
        }
        if (!dropped) TnqErr_Note(&err, Stream_WriteChunk(stream, static_cast<uint32_t>(bytes), kTagParents, record));
        Mem_Free(record);
        if (dropped) return kSketchNoticeCannotStore;
        if (TnqErr_IsFatal(err)) return err;
    }
    if (obj->dataThread) {
        // A relation whose data no procedure can store cannot be stored.
        if (!Construct_GetStreamProc(obj->d.relation)) return kSketchNoticeCannotStore;
        // The chunk is written from the object's data thread by the procedure registered for its
        // relation; SketchRec_RegisterRelationData must have run for the relations it lists.
        if (!note(WriteRecord(RelationDataProc, obj, obj, stream, kTagDataThread, &v))) return err;
    }
    // The kind's own text record (word 17).
    if (row.textRecord && !note(WriteRecord(row.textRecord, obj, obj, stream, kTagTextBase + obj->d.kind, &v)))
        return err;
    if (obj->l.state >= kLabelledState && !note(WriteRecord(LabelProc, obj, obj, stream, kTagLabel, &v)))
        return err;
    const uint32_t category = row.textCategory;
    // Category 0 needs a style only while a label shows its text; categories 1 to 5 need one in
    // any case; higher categories get none.
    if ((category >= 1 && category <= kNewestTextCategoryWithStyle) || (category == 0 && obj->l.state >= kLabelledState)) {
        // Newer parts refer to the shared style table by the index DocFonts_Collect gave. Without
        // an index, or in an older part, the face is written out in full with the object.
        if (v.partVersion > 2 && styleIndex >= 0)
            TnqErr_Note(&err, DocFonts_WriteStyleRef(stream, styleIndex));
        else
            TnqErr_Note(&err, DocFonts_WriteFaceRecord(stream, &obj->r.style));
        if (TnqErr_IsFatal(err)) return err;
    }
    // Class data is stored for free objects alone, and the reader looks for it only with them.
    if (obj->d.relation == kConstraintFree && row.classRecord) {
        const uint32_t tag = kTagClassDataBase + obj->d.kind;
        GObjClassRecordProc proc = row.classRecord;
        if (!note(WriteRecord(reinterpret_cast<RecordProc>(proc), obj, obj, stream, tag, &v))) return err;
    }
    if (v.partVersion >= 2 && !obj->arrowSelectable)
        TnqErr_Note(&err, Stream_WriteChunk(stream, 0, kTagNotArrowSelectable, nullptr));
    // Parts of version 1 have no end mark; their reader finds the end of an object by the tag of
    // whatever follows.
    if (v.partVersion >= 2) TnqErr_Note(&err, Stream_WriteChunk(stream, 0, kTagObjectEnd, nullptr));
    return err;
}

}  // namespace

// Writes one page or tool: number and collect, header and shared records, objects, trailers, end
// mark. Objects the format cannot hold are removed on the way, so the header is written a second
// time when the count turns out smaller. The stream must allow seeking back and cutting at the
// position.
TnqErr SketchRec_WriteSketch(StreamID stream, Sketch* sketch, Bool isPage, Bool markSaved, uint32_t format,
                             void*) {
    SketchCurrentGuard current(sketch);
    TnqErr err = 0;

    // 1. Number the objects, and collect their fonts and styles.
    uint32_t n = 0;
    // This first numbering counts the objects and gives each one a number above 0. The numbers
    // that reach the file are handed out again below, once it is known which objects could be
    // stored.
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) obj->SObjIndex = static_cast<int32_t>(++n);
    sketch->d.numGObjs = n;
    // One more element than needed keeps the request above zero bytes for an empty sketch. The
    // arrays run in parallel: styles[i] belongs to objects[i].
    auto* objects = static_cast<GObjRef*>(Mem_Allocate(sizeof(GObjRef) * (n + 1), kMemZeroFill));
    auto* styles = static_cast<int32_t*>(Mem_Allocate(sizeof(int32_t) * (n + 1), kMemZeroFill));
    if (!objects || !styles) {
        Mem_Free(objects);
        Mem_Free(styles);
        return kStreamErrOutOfMemory;
    }
    {
        uint32_t i = 0;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) objects[i++] = obj;
    }
    // Nothing has been written yet, so a code other than 0 can end the whole write here without
    // anything to undo.
    err = DocFonts_Collect(stream, objects, n, styles);
    if (err) {
        Mem_Free(objects);
        Mem_Free(styles);
        return err;
    }

    // 2. The archive's version for this section.
    ArchiveVersionInfo v{};
    BookFile_InitVersionInfo(&v, format);
    v.part = isPage ? kPartPage : kPartTool;
    v.partVersion = BookFile_GetVersion(format, v.part, 1);
    OS_UpdateSketchRect(sketch);
    uint32_t start = 0;
    // The header's position is kept for the rewrite at the end.
    Stream_GetPosition(stream, &start);

    // 3..5. Header, name, label pools, stamp, fonts, preferences.
    const uint32_t headerTag = isPage ? kTagPageHeader : kTagToolHeader;
    TnqErr_Note(&err, SketchRec_WriteHeaderRecord(sketch, stream, headerTag, &v));
    if (sketch->sketchName && !TnqErr_IsFatal(err))
        TnqErr_Note(&err, SketchRec_WriteText(sketch->sketchName, stream, kTagSketchName, &v));
    if (isPage && !TnqErr_IsFatal(err)) {
        if (v.partVersion >= 2) {
            // From part version 2 on a page writes one record for each pool entry. An older page
            // packs them into one record of its own.
            for (uint32_t k = 0; k <= kLabelPoolKinds && !TnqErr_IsFatal(err); ++k) {
                const uint32_t tag = k < kLabelPoolKinds ? kTagLabelPoolBase + k : kTagLabelPoolLast;
                TnqErr_Note(&err, WriteRecord(PoolEntryProc, nullptr, &sketch->labelPool[k], stream, tag, &v));
            }
        } else {
            TnqErr_Note(&err, WriteRecord(PoolRecordProc, nullptr, sketch, stream, kTagLabelPoolOlder, &v));
        }
        // The terminator is left out of the count because WriteBytesText adds its own.
        // SketchRec_FindBuildStamp later searches this chunk for the mark that tells the text
        // encoding.
        TnqErr_Note(&err, WriteBytesText(reinterpret_cast<const uint8_t*>(kSketchBuildStamp),
                                         sizeof kSketchBuildStamp - 1, stream, kTagBuildStamp));
        uint8_t resolution[4];
        Mem_Store<uint32_t>(resolution, Prefs_App().screenResolution);
        TnqErr_Note(&err, Stream_WriteChunk(stream, 4, kTagResolution, resolution));
    }
    if (!TnqErr_IsFatal(err)) TnqErr_Note(&err, DocFonts_Write(stream, &v));
    if (isPage && v.formatVersion >= 2 && !TnqErr_IsFatal(err))
        TnqErr_Note(&err, Prefs_WriteSketchPrefs(stream, &sketch->d.pref));

    // 6. The objects; one the format cannot hold is taken back out.
    int32_t next = 1;
    int64_t written = 0;
    for (uint32_t i = 0; i < n && !TnqErr_IsFatal(err); ++i) {
        GObjRef obj = objects[i];
        const GObjKindRow& row = GObj_KindRow(obj->d.kind);
        void* hookState = nullptr;
        // The number is set before the object is written, and list order puts it there before
        // later objects look it up as a parent.
        obj->SObjIndex = next;
        uint32_t objectStart = 0;
        Stream_GetPosition(stream, &objectStart);
        TnqErr code = 0;
        // The hook is called with 0 before the object and afterwards with 1 when it was stored or
        // 2 when it was not. hookState carries its data between the two calls. A hook may refuse
        // the object, and then WriteObject does not run.
        if (row.writeHook) code = row.writeHook(obj, static_cast<int16_t>(stream), &v, 0, &hookState);
        if (code != kSketchNoticeCannotStore && !TnqErr_IsFatal(code)) TnqErr_Note(&code, WriteObject(stream, obj, styles[i], v));
        // The closing call is made whatever the outcome, so that a hook can finish what it began
        // in the first call.
        if (row.writeHook) row.writeHook(obj, static_cast<int16_t>(stream), &v, code == kSketchNoticeCannotStore || TnqErr_IsFatal(code) ? 2 : 1, &hookState);
        if (code == kSketchNoticeCannotStore) {
            // The next object overwrites the partial records from here. Number 0 marks the object
            // as not stored, and its children, the selection, the marked object and the givens all
            // test for that.
            Stream_Seek(stream, objectStart, 0);
            obj->SObjIndex = 0;
            --sketch->d.numGObjs;
        } else {
            ++next;
            ++written;
        }
        // The notice of a left-out object stays in err, so the caller learns that the file does
        // not hold the whole sketch.
        TnqErr_Note(&err, code);
    }

    // 7. Page trailers.
    if (isPage && !TnqErr_IsFatal(err)) {
        // Counts the selected objects that were stored, to size the record exactly.
        uint32_t selected = 0;
        for (GObjRef s = sketch->firstSelGObj; s; s = s->nextSelGObj)
            if (s->SObjIndex > 0) ++selected;
        if (selected) {
            auto* record = static_cast<uint8_t*>(Mem_Allocate(size_t{4} * selected, 0));
            if (!record) {
                TnqErr_Note(&err, kStreamErrOutOfMemory);
            } else {
                // Reverse order of the selection list: reading selects them
                // one by one and so rebuilds the list as it was.
                uint32_t k = selected;
                // Filled from the back: a selection list with the numbers 4, 2, 7 is stored as 7,
                // 2, 4.
                for (GObjRef s = sketch->firstSelGObj; s; s = s->nextSelGObj)
                    if (s->SObjIndex > 0) Mem_Store<uint32_t>(record + 4 * --k, static_cast<uint32_t>(s->SObjIndex));
                TnqErr_Note(&err, Stream_WriteChunk(stream, 4 * selected, kTagSelection, record));
                Mem_Free(record);
            }
        }
        if (v.formatVersion == 1 && sketch->d.sketchTargetIndex) {
            uint8_t id[2];
            Mem_Store<uint16_t>(id, static_cast<uint16_t>(sketch->d.sketchTargetIndex));
            TnqErr_Note(&err, Stream_WriteChunk(stream, 2, kTagPageID, id));
        }
        // The marked target is stored by number, and left out when its object is not in the file.
        const Role_Data& marked = sketch->MarkedObject[kMarkedTargetSlot];
        if (marked.theState == kMarkedTargetState && marked.theGObj && marked.theGObj->SObjIndex > 0) {
            uint8_t number[4];
            Mem_Store<uint32_t>(number, static_cast<uint32_t>(marked.theGObj->SObjIndex));
            TnqErr_Note(&err, Stream_WriteChunk(stream, 4, kTagMarkedObject, number));
        }
    }
    // 8. Tool trailers.
    if (!isPage && !TnqErr_IsFatal(err)) {
        // A tool without its array of givens writes a count of 0; the chunk itself is still
        // needed, for the reader demands it.
        const int32_t givens = sketch->GivensInfo ? sketch->numGivens : 0;
        auto* record = static_cast<uint8_t*>(Mem_Allocate(4 + size_t{4} * static_cast<size_t>(givens), 0));
        if (!record) {
            TnqErr_Note(&err, kStreamErrOutOfMemory);
        } else {
            uint32_t k = 0;
            for (int32_t g = 0; g < givens; ++g) {
                GObjRef given = sketch->GivensInfo[g].obj;
                // k counts the givens really stored and may end below givens. That is why the
                // count goes in after the loop and the chunk length is worked out from k.
                if (given && given->SObjIndex > 0) Mem_Store<uint32_t>(record + 4 + 4 * k++, static_cast<uint32_t>(given->SObjIndex));
            }
            Mem_Store<uint32_t>(record, k);
            TnqErr_Note(&err, Stream_WriteChunk(stream, 4 + 4 * k, kTagGivens, record));
            Mem_Free(record);
        }
        if (sketch->unicodeScriptComment && !TnqErr_IsFatal(err))
            TnqErr_Note(&err, SketchRec_WriteText(sketch->unicodeScriptComment, stream, kTagComment, &v));
    }
    // 9. The end; the header again when objects were left out.
    if (!TnqErr_IsFatal(err)) TnqErr_Note(&err, Stream_WriteChunk(stream, 0, isPage ? kTagPageEnd : kTagToolEnd, nullptr));
    // The first header stated n objects, too many now. The new one has the same length and
    // replaces it exactly, after which the position returns to the end for the truncation below.
    if (!TnqErr_IsFatal(err) && written != static_cast<int64_t>(n)) {
        uint32_t end = 0;
        Stream_GetPosition(stream, &end);
        Stream_Seek(stream, start, 0);
        TnqErr_Note(&err, SketchRec_WriteHeaderRecord(sketch, stream, headerTag, &v));
        Stream_Seek(stream, end, 0);
    }
    // What was written after a left-out object may be shorter than what it
    // replaced: the stream ends here.
    if (!TnqErr_IsFatal(err)) Stream_TruncateAtPosition(stream);

    // 10.
    sketch->maxAffectValue = static_cast<uint32_t>(written + 1);
    DocFonts_End();
    Mem_Free(objects);
    Mem_Free(styles);
    // Even a notice keeps the sketch marked as changed, because part of it may be missing from the
    // file.
    if (markSaved && err == 0) sketch->lastSavedUndo = sketch->currentUndo;
    return err;
}

// ---- Reading ------------------------------------------------------------------------------

TnqErr SketchRec_FindBuildStamp(StreamID stream, uint32_t* encodingOut) {
    *encodingOut = 0;
    // Looks ahead for the stamp and puts the position back on every way out of the loop, so the
    // real reading starts where it would have started. Chunks before the stamp are read and
    // dropped.
    uint32_t start = 0;
    Stream_GetPosition(stream, &start);
    TnqErr err = 0;
    for (;;) {
        uint32_t tag = 0, length = 0;
        const uint8_t* data = nullptr;
        if ((err = NextChunk(stream, &tag, &length, &data))) break;
        if (tag != kTagBuildStamp) continue;
        // Searches the chunk's bytes for a mark of three characters. The bound i + 3 <= length
        // keeps the comparison inside the chunk and makes a chunk shorter than three bytes answer
        // false.
        auto has = [&](const char* what) {
            for (uint32_t i = 0; i + 3 <= length; ++i)
                if (std::memcmp(data + i, what, 3) == 0) return true;
            return false;
        };
        // The first mark found decides; a stamp with neither leaves the encoding at 0.
        if (has("_M_")) *encodingOut = 2;
        else if (has("_W_")) *encodingOut = 3;
        break;
    }
    Stream_Seek(stream, start, 0);
    // Running out of chunks means that there is no stamp, which is not an error; the encoding then
    // stays 0.
    return err == kStreamErrEnd ? 0 : err;
}

namespace {

// Says where the level reader stands. Fonts and styles are taken only before the objects, and the
// selection only after them; elsewhere those chunks are passed over with a notice.
enum : uint32_t { kStageBefore = 0, kStageBetween = 1, kStageAfter = 2 };

// Null stands both for a number outside the table and for an object that was left out. Callers
// that treat the first as damage compare with gRead.size themselves.
GObjRef SketchRec_LookupObject(uint32_t number) { return number < gRead.size ? gRead.table[number] : nullptr; }

// The records between the header and the objects, between two objects and
// after them.
TnqErr SketchRec_ReadSketchLevel(StreamID stream, Bool isPage, Sketch* sketch, uint32_t stage) {
    // Handles chunk after chunk by its tag until it meets one that belongs to the caller, such as
    // an object header or an end mark, which it leaves unread. Particular tags are tested before
    // the ranges that would swallow them. Notices pile up in result; a fatal code returns at once.
    TnqErr result = 0;
    const ArchiveVersionInfo& v = gRead.version;
    for (;;) {
        const uint32_t tag = PeekTag(stream);
        if (tag == 0) return result;
        auto skip = [&](TnqErr notice) {
            TnqErr_Note(&result, notice);
            return SkipChunk(stream);
        };
        TnqErr err = 0;
        if (tag == kTagSketchName) {
            uint32_t t = 0, length = 0;
            const uint8_t* data = nullptr;
            if ((err = NextChunk(stream, &t, &length, &data))) return err;
            UniChar* name = nullptr;
            Bool lossy = 0;
            if ((err = SketchRec_DecodeText(data, length, Encoding(v), &name, &lossy))) return err;
            err = Sketch_SetPageName(sketch, name);
            Mem_Free(name);
            if (lossy) TnqErr_Note(&result, kLossy);
        } else if (tag == kTagSketchNameOlder || tag == 9002 || tag == kTagBuildStamp ||
                   tag == kTagNotArrowSelectable || tag == kTagResolution) {
            err = SkipChunk(stream);
        } else if (tag == kTagPageID && isPage) {
            uint32_t t = 0, length = 0;
            uint8_t id[2] = {};
            err = Stream_ReadChunkInto(stream, &t, &length, id, sizeof id);
            if (TnqErr_IsFatal(err)) return err;
            // A record of the wrong length is accepted without a notice; bytes it lacks count as
            // 0.
            err = 0;
            sketch->d.sketchTargetIndex = static_cast<int16_t>(Mem_Load<uint16_t>(id) | kPageIDBit);
        } else if (tag == 9003) {
            uint32_t t = 0, length = 0;
            uint8_t rec[6] = {};
            err = Stream_ReadChunkInto(stream, &t, &length, rec, sizeof rec);
            if (TnqErr_IsFatal(err)) return err;
            err = 0;
            const uint16_t slot = Mem_Load<uint16_t>(rec);
            // A slot beyond the colour table is ignored. Each byte is multiplied by 257 to spread
            // it over 16 bits: 255 becomes 65535 and 128 becomes 32896.
            if (slot < 9)
                sketch->d.pref.colors.component[slot] = RGBColorStruct{static_cast<uint16_t>(rec[2] * 257),
                                                                       static_cast<uint16_t>(rec[3] * 257),
                                                                       static_cast<uint16_t>(rec[4] * 257)};
        } else if (tag == kTagMarkedObject && isPage) {
            uint32_t t = 0, length = 0;
            const uint8_t* data = nullptr;
            if ((err = NextChunk(stream, &t, &length, &data))) return err;
            if (length != 4) return kStreamErrDamaged;
            const uint32_t number = Mem_Load<uint32_t>(data);
            // Before the objects are read the table is empty, so a mark that early counts as
            // damage. A number inside the table whose object was left out is ignored.
            if (number == 0 || number >= gRead.size) return kStreamErrDamaged;
            if (GObjRef obj = SketchRec_LookupObject(number)) Role_SetMarkedObject(kMarkedTargetSlot, obj, nullptr, 0);
        } else if (tag == kTagSelection && isPage) {
            // The numbers mean nothing until the objects exist, so a selection found earlier is
            // not applied.
            if (stage != kStageAfter) {
                err = skip(kCodecNoticeLonger);
            } else {
                uint32_t t = 0, length = 0;
                const uint8_t* data = nullptr;
                if ((err = NextChunk(stream, &t, &length, &data))) return err;
                // One to three bytes left at the end are ignored. Unknown numbers are passed over,
                // and the test for an existing selection keeps a repeated number from selecting
                // twice.
                for (uint32_t at = 0; at + 4 <= length; at += 4)
                    if (GObjRef obj = SketchRec_LookupObject(Mem_Load<uint32_t>(data + at)))
                        if (!Sel_IsSelected(obj)) Sel_SelectObject(obj);
            }
        } else if (tag == kTagComment && !isPage) {
            uint32_t t = 0, length = 0;
            const uint8_t* data = nullptr;
            if ((err = NextChunk(stream, &t, &length, &data))) return err;
            UniChar* text = nullptr;
            Bool lossy = 0;
            if ((err = SketchRec_DecodeText(data, length, Encoding(v), &text, &lossy))) return err;
            UniChar* crText = TextEnc_LineEndsToCR(text);
            Mem_Free(text);
            if (!crText) return kStreamErrOutOfMemory;
            // A second comment chunk replaces the first, whose block has to be freed.
            Mem_Free(sketch->unicodeScriptComment);
            sketch->unicodeScriptComment = crText;
            if (lossy) TnqErr_Note(&result, kLossy);
        } else if (tag == kTagLabelPoolOlder || (tag == kTagComment && isPage)) {
            // On a page the comment's tag carries the old pool record instead. It belongs to part
            // version 1; in other versions it counts as damage.
            if (v.partVersion != 1) return kStreamErrDamaged;
            err = ReadRecord(PoolRecordProc, nullptr, sketch, stream, tag);
        } else if (tag == kTagDocFontName || tag == kTagDocStyle) {
            if (stage != kStageBefore) err = skip(kCodecNoticeLonger);
            else if (tag == kTagDocFontName) err = DocFonts_ReadFontNames(stream, &v);
            else err = DocFonts_ReadStyles(stream, &v);
        } else if (tag == kTagLabelPoolLast || (tag >= kTagLabelPoolBase && tag <= kTagLabelPoolBase + 90)) {
            const uint32_t k = tag == kTagLabelPoolLast ? kLabelPoolKinds : tag - kTagLabelPoolBase;
            // Tags up to 90 above the base are claimed here so that they are not taken for
            // something else, but only 0 to 19 name an entry; base + 25, for one, is passed over.
            if (k > kLabelPoolKinds || (tag != kTagLabelPoolLast && k >= kLabelPoolKinds)) err = SkipChunk(stream);
            else err = ReadRecord(PoolEntryProc, nullptr, &sketch->labelPool[k], stream, tag);
        } else if (tag >= kPrefsSketchTagFirst && tag <= kPrefsSketchTagLast) {
            err = Prefs_ReadSketchPrefsChunk(stream, &sketch->d.pref);
        } else if (tag < 8000) {
            // Whatever is left below 8000 is for the caller, which decides whether it may stand
            // here.
            return result;
        } else if (tag < 9000) {
            // Unknown chunks from 8000 to 8999 are reported as something this reader does not
            // know; those from 9000 on are dropped without a word.
            err = skip(kCodecNoticeLonger);
        } else {
            err = SkipChunk(stream);
        }
        if (err) {
            if (!TnqErr_IsFatal(err)) TnqErr_Note(&result, err);
            else return err;
        }
    }
}

// Skips the rest of an object's records.
TnqErr SketchRec_SkipObject(StreamID stream) {
    // Call this with the object's header already read. From part version 2 on it reads up to and
    // including the end mark. Older parts have no such mark, so it stops before a tag that cannot
    // belong to the object.
    const uint32_t partVersion = gRead.version.partVersion;
    for (;;) {
        const uint32_t tag = PeekTag(stream);
        // Running out of chunks inside an object is reported as the end of the data, so that a
        // page can keep the objects before it.
        if (tag == 0) return kStreamErrEnd;
        if (partVersion <= 1 && (tag >= 8000 || tag == kTagPageEnd || tag == kTagToolEnd || tag == kTagObjectHeader))
            return 0;
        if (TnqErr err = SkipChunk(stream)) return err;
        // The end mark is skipped along with the rest, leaving the stream at the next object.
        if (tag == kTagObjectEnd && partVersion >= 2) return 0;
    }
}

// Records of tag 8000 and more of one object.
TnqErr SketchRec_ReadObjectTrailer(StreamID stream, GObjRef obj) {
    // ReadObject calls this at three places, since these records may stand before or after the
    // style and after the class data. It stops at the first tag below 8000, which includes the 0
    // for no more chunks.
    TnqErr result = 0;
    if (gRead.version.partVersion < 2) return 0;
    for (;;) {
        const uint32_t tag = PeekTag(stream);
        if (tag < 8000) return result;
        TnqErr err = 0;
        if (tag == kTagNotArrowSelectable) {
            obj->arrowSelectable = 0;
            err = SkipChunk(stream);
        } else if (tag == kTagPointFlag) {
            // The point class keeps no flag after its coordinates yet.
            err = SkipChunk(stream);
        } else {
            // Picture records belong to the picture class, which reads none
            // yet; any other record is unknown here.
            TnqErr_Note(&result, tag < 9000 ? kCodecNoticeLonger : 0);
            err = SkipChunk(stream);
        }
        if (err) return err;
    }
}

// Chunk 2002: the parents' numbers through the index table.
TnqErr SketchRec_ReadParents(const uint8_t* data, uint32_t length, GObjListHandle* listOut) {
    *listOut = 0;
    // The bounds match those of the writer, so a list it accepted can be read back.
    if (length < 4 || length % 4 || length >= kLongestListRecord) return kStreamErrDamaged;
    CodecReader r;
    Codec_ReaderInit(&r, data, length);
    uint32_t count = 0;
    Codec_ReadU32(&r, &count);
    // The count is checked against the bytes really present before a list of that size is
    // allocated; a record of 12 bytes cannot claim a thousand parents.
    if (count == 0 || !Codec_ReaderCheckCount(&r, count, 4)) return kStreamErrDamaged;
    TnqErr result = 0;
    GObjListHandle list = 0;
    if (!GObjList_New(count, count, &list)) return kStreamErrOutOfMemory;
    GObjRef* items = GObjList_Items(list);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t number = 0;
        Codec_ReadU32(&r, &number);
        // A number outside the table is damage. A number inside it whose slot is null means a
        // parent that was left out or comes later in the file; the object then cannot be built.
        // The loop goes on regardless, so damage further along is still found.
        if (number == 0 || number >= gRead.size) {
            GObjList_Dispose(&list);
            return kStreamErrDamaged;
        }
        items[i] = gRead.table[number];
        if (!items[i]) result = kSketchNoticeUnknown;
    }
    // A list with gaps is not handed out: the caller gets 0 and the notice.
    if (result) GObjList_Dispose(&list);
    *listOut = list;
    return result;
}

// Chunk 2003 into a new data thread, the relation taken from the record.
TnqErr ReadDataThread(const uint8_t* data, uint32_t length, uint32_t objectRelation, GObjListHandle* threadOut) {
    *threadOut = 0;
    if (length < kCodecDataThreadHeaderBytes) return kStreamErrDamaged;
    // Format 1 keeps the relation in a single byte; later formats use 16 bits.
    const uint32_t code = gRead.version.formatVersion == 1 ? data[0] : Mem_Load<uint16_t>(data);
    const uint32_t relation = Construct_ConstraintFromStoredCode(code);
    // The relation inside the record must agree with the object's header, or data of one shape
    // would be attached to a relation that expects another.
    if (relation == kConstraintUnknown || relation != objectRelation || !Construct_GetStreamProc(relation))
        return kSketchNoticeUnknown;
    // The relation's procedure stores what it reads in an object, and the real one does not exist
    // yet. This temporary object receives the thread, which then passes to the caller.
    GObjectStruct holder{};
    holder.d.relation = relation;
    TnqErr err = RunFromRecord(RelationDataProc, &holder, &holder, data, length);
    if (TnqErr_IsFatal(err) || err == kSketchNoticeUnknown || err == kSketchNoticeCannotStore) {
        GObjList_Dispose(&holder.dataThread);
        // Seen from the reader, data that cannot be handled makes just this object unknown, so the
        // caller leaves it out and goes on.
        return err == kSketchNoticeCannotStore ? kSketchNoticeUnknown : err;
    }
    *threadOut = holder.dataThread;
    return err;
}

// Whether the header's relation may build an object of its kind and genus
// from these parents.
bool ObjectIsConsistent(const GObjPersistent_InternalStruct& h, GObjListHandle parents) {
    // The kind is checked against the table's size first, because the tests after it use it to
    // find a row. What a file claims must pass here before ReadObject builds from it.
    if (h.kind >= kKindCount || !KindIsBuilt(h.kind)) return false;
    if (!KindFitsGenus(h.kind, h.genus)) return false;
    if (h.relation == kConstraintFree) return true;
    uint32_t kind = Construct_Row(h.relation).resultKind;
    // For images the relation does not fix the kind; it follows from the kind of the first parent,
    // whose row says what its image is.
    if (kind == kKindOfImage) {
        GObjRef first = GObjList_GetItem(parents, 0);
        kind = first ? GObj_KindRow(first->d.kind).imageKind : kKindUnknown;
    }
    if (kind != h.kind) return false;
    // The template accepts lists that are too short for procedures reading parents by position, so
    // the count is tested separately. A segment with one parent fails here.
    if (GObjList_Count(parents) < MinimumParents(h.relation)) return false;
    return Construct_CheckParentTemplate(h.relation, parents);
}

void SketchRec_ApplyStyle(GObjRef obj, const MFS_Style& style) { obj->r.style = style; }

// One object, number i; the code of the object (12: left out).
TnqErr ReadObject(StreamID stream, Sketch* sketch, uint32_t number) {
    const ArchiveVersionInfo& v = gRead.version;
    // No header at the end of the stream means that the data was cut short; anything else in its
    // place is damage. ReadSketch treats the two differently for a page.
    if (PeekTag(stream) != kTagObjectHeader) return AtEnd(stream) ? kStreamErrEnd : kStreamErrDamaged;
    GObjPersistent_InternalStruct h{};
    TnqErr code = ReadRecord(SketchRec_ObjectHeaderProc, nullptr, &h, stream, kTagObjectHeader);
    // Headers of older formats are shorter by design, so that notice says nothing about the file
    // and is dropped.
    if (code == kCodecNoticeShorter && v.formatVersion < 5) code = 0;
    if (TnqErr_IsFatal(code)) return code;
    // The object cannot be built, but its length can still be followed: its records are skipped
    // and its slot stays null. An error while skipping outranks the notice.
    if (code == kSketchNoticeUnknown) {
        TnqErr err = SketchRec_SkipObject(stream);
        return err ? err : code;
    }
    if (h.relation > kLastRelationRead) return kStreamErrDamaged;

    GObjListHandle parents = 0, thread = 0;
    // The label codec moves a label into an object's record: the label is
    // read into a holder until the object exists.
    GObjectStruct labelled{};
    bool haveLabel = false;
    // The kind's text record is read into creation data, which the kind
    // takes over when the object is built (or releases).
    CreationData creation(h.kind);
    // Frees whatever has not been handed over yet. What it frees it also clears, so it can run
    // again before or after the object is built.
    auto release = [&]() {
        GObjList_Dispose(&parents);
        GObjList_Dispose(&thread);
        if (haveLabel) Label_FreeLabelData(&labelled.l);
        haveLabel = false;
        creation.Release();
    };
    // Use this while the stream is still inside the object's records, for it skips the rest of
    // them. After the end mark it would swallow the next object.
    auto leaveOut = [&](TnqErr why) {
        release();
        TnqErr err = SketchRec_SkipObject(stream);
        return err ? err : why;
    };

    // A free object has neither parents nor relation data. For the others the parents must follow
    // the header directly; the relation data is optional.
    if (h.relation != kConstraintFree) {
        uint32_t tag = 0, length = 0;
        const uint8_t* data = nullptr;
        // Nothing has been acquired up to here, so these early returns need no release.
        if (TnqErr err = NextChunk(stream, &tag, &length, &data)) return err;
        if (tag != kTagParents) return kStreamErrDamaged;
        TnqErr err = SketchRec_ReadParents(data, length, &parents);
        if (TnqErr_IsFatal(err)) return err;
        if (err == kSketchNoticeUnknown) return leaveOut(err);
        if (PeekTag(stream) == kTagDataThread) {
            if ((err = NextChunk(stream, &tag, &length, &data))) {
                release();
                return err;
            }
            err = ReadDataThread(data, length, h.relation, &thread);
            if (TnqErr_IsFatal(err)) {
                release();
                return err;
            }
            if (err == kSketchNoticeUnknown) return leaveOut(err);
            TnqErr_Note(&code, err);
        }
    }
    // Checked before the text and label records, because those are read by procedures chosen by
    // the kind.
    if (!ObjectIsConsistent(h, parents)) return leaveOut(kSketchNoticeUnknown);

    // The text record of the object's kind goes into creation data; one of
    // another kind is not recognised, and those of kinds that keep none here
    // are passed over by length.
    while (PeekTag(stream) >= kTagTextBase && PeekTag(stream) < kTagLabelPoolLast) {
        const uint32_t tag = PeekTag(stream);
        if (tag != kTagTextBase + h.kind) return leaveOut(kSketchNoticeUnknown);
        const GObjTextRecordProc proc = GObj_KindRow(h.kind).textRecord;
        // A second text record, or one for a kind without a procedure, is passed over; the first
        // one read stays in use.
        if (!proc || creation.Data()) {
            if (TnqErr err = SkipChunk(stream)) {
                release();
                return err;
            }
            continue;
        }
        uint32_t got = 0, length = 0;
        const uint8_t* data = nullptr;
        TnqErr err = NextChunk(stream, &got, &length, &data);
        if (!err) err = creation.Read(proc, data, length);
        if (TnqErr_IsFatal(err)) {
            release();
            return err;
        }
        if (err == kSketchNoticeUnknown) return leaveOut(err);
        TnqErr_Note(&code, err);
    }
    if (PeekTag(stream) == kTagLabel) {
        // Set before the read, so that a label that fails halfway is freed by release.
        haveLabel = true;
        TnqErr err = ReadRecord(LabelProc, &labelled, &labelled, stream, kTagLabel);
        if (TnqErr_IsFatal(err)) {
            release();
            return err;
        }
        if (err == kSketchNoticeUnknown) return leaveOut(err);
        TnqErr_Note(&code, err);
    }

    GObjRef obj = nullptr;
    // Only success and the notices for short, long or lossy records let the object be built. With
    // another code obj stays null and the object is left out below.
    if (code == 0 || code == 3 || code == 4 || code == kLossy) {
        uint16_t status = 0;
        GObjListHandle p = parents, t = thread;
        // Parents, thread and label count as handed over from here on, whether or not the call
        // succeeds. Clearing the local names keeps release from freeing them a second time.
        parents = thread = 0;
        PrivateLabelData* l = haveLabel ? &labelled.l : nullptr;
        haveLabel = false;
        obj = GObj_ConstructFromTemplate(&h, creation.Data(), p, t, l, &status, 0);
        creation.HandedOver();
        if (!obj) {
            // The kind refused what the file gave it, or memory ran out.
            const uint32_t size = GObj_KindRow(h.kind).instanceSize;
            // A null object does not say why. If a block of the same size can be had now, the kind
            // is taken to have refused the data and just this object is left out; otherwise memory
            // is short and the read ends.
            void* probe = Mem_Allocate(size ? size : sizeof(GObjectStruct), kMemNoReserve);
            if (!probe) return kStreamErrOutOfMemory;
            Mem_Free(probe);
            TnqErr err = SketchRec_SkipObject(stream);
            return err ? err : kSketchNoticeUnknown;
        }
        // Set again after building, so the object ends with the colour from its header.
        obj->d.color = h.color;
        // Items stored for another kind of path than the parent's are too
        // few for it: the rest reads as zero.
        if (obj->d.relation == kConstraintPointOnPath) {
            const TnqErr fit = Path_FitPointItems(obj);
            if (TnqErr_IsFatal(fit)) {
                GObj_Dispose(obj, 1, 1);
                return fit;
            }
            TnqErr_Note(&code, fit);
        }
    }
    release();
    // release has already run, so leaveOut only has the remaining records to skip.
    if (!obj) return leaveOut(code);

    // From here on the object owns what was read, so a failure disposes of it as a whole.
    auto fail = [&](TnqErr err) {
        GObj_Dispose(obj, 1, 1);
        return err;
    };
    TnqErr err = SketchRec_ReadObjectTrailer(stream, obj);
    if (TnqErr_IsFatal(err)) return fail(err);
    TnqErr_Note(&code, err);
    // Starts from the style the object already has, and is put back only if a style chunk was
    // really applied.
    MFS_Style style = obj->r.style;
    Bool styled = 0;
    if (PeekTag(stream) == kTagFaceRecord) err = DocFonts_ReadFaceRecord(stream, &style, &styled);
    else if (PeekTag(stream) == kTagStyleRef) err = DocFonts_ReadStyleRef(stream, &style, &styled);
    if (TnqErr_IsFatal(err)) return fail(err);
    if (styled) SketchRec_ApplyStyle(obj, style);
    if ((err = SketchRec_ReadObjectTrailer(stream, obj)) && TnqErr_IsFatal(err)) return fail(err);
    TnqErr_Note(&code, err);

    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    if (obj->d.relation == kConstraintFree) {
        const uint32_t tag = PeekTag(stream);
        // A free object has no parents to be computed from, so its geometry comes from this record
        // and is marked as existing. Both the kind's own tag and the common older tag are
        // accepted.
        if (row.classRecord && (tag == kTagClassDataBase + h.kind || tag == kTagClassDataOlder)) {
            err = ReadRecord(reinterpret_cast<RecordProc>(row.classRecord), obj, obj, stream, tag);
            if (TnqErr_IsFatal(err)) return fail(err);
            TnqErr_Note(&code, err);
            obj->geomExists = 1;
        }
    }
    // Class records of kinds that read none are passed over by length.
    while (PeekTag(stream) >= kTagClassDataOlder && PeekTag(stream) < kTagTextBase)
        if ((err = SkipChunk(stream))) return fail(err);
    if ((err = SketchRec_ReadObjectTrailer(stream, obj)) && TnqErr_IsFatal(err)) return fail(err);
    TnqErr_Note(&code, err);

    // A kind that cannot place a label by its geometry must not show one, whatever the file says.
    if (obj->l.isShowing && row.labelFollowsGeometry == nullptr) obj->l.isShowing = 0;
    if (v.partVersion >= 2) {
        uint32_t tag = 0, length = 0;
        const uint8_t* data = nullptr;
        // The end mark is required here, so records that none of the steps above consumed show up
        // as damage instead of being taken for the next object.
        if ((err = NextChunk(stream, &tag, &length, &data))) return fail(err);
        if (tag != kTagObjectEnd) return fail(kStreamErrDamaged);
    }
    // Headers before format 5 hold no opacity. Black objects in ordered layers become opaque,
    // others take the reader's preference, and pictures are left alone.
    if (v.formatVersion < 5 && obj->d.kind != kKindPicture && GObj_LayerIsOrdered(obj)) {
        const bool black = obj->d.color.red == 0 && obj->d.color.green == 0 && obj->d.color.blue == 0;
        GObj_SetAlpha(obj, black ? 1.0f : Prefs_App().readerOpacity);
    }
    // The object's records have been read to the end, so nothing is left to skip.
    if (code == kSketchNoticeUnknown || TnqErr_IsFatal(code)) return fail(code);
    // The object enters the table last. One that failed on the way cannot be found by number, and
    // children that name it are left out in turn.
    gRead.table[number] = obj;
    (void)sketch;
    return code;
}

}  // namespace

TnqErr SketchRec_ReadSketch(StreamID stream, Sketch** sketchOut, BookRecord* book, void* platformRef,
                            Bool olderFormat, const ArchiveVersionInfo* version, void*) {
    *sketchOut = nullptr;
    if (olderFormat) return kBookErrNewerVersion;  // the older-format reader is not in this version
    Sketch* sketch = Sketch_New(0, book);
    if (!sketch) return kStreamErrOutOfMemory;
    // Set before the preference chunks are read.
    if (version->formatVersion < 5) sketch->d.pref.text.mathItalicization = 0;
    sketch->SketchOS_ptr = platformRef;
    const Bool isPage = version->part != kPartTool;
    Sketch* previous = nullptr;
    // The level records and building procedures work on the current sketch, so the new one takes
    // that place until finish puts the previous one back.
    Sketch_SetCurrent(sketch, &previous);
    // The mark tells that new objects come from a file while the reading lasts; finish restores
    // the old value.
    const uint32_t savedSource = sketch->newGObjSource;
    sketch->newGObjSource = isPage ? kNewGObjReading : kNewGObjReadingOld;
    gRead.version = *version;

    TnqErr err = 0;
    // Each return from here on goes through finish. It drops the font and index tables and
    // restores the current sketch. After a fatal code it also disposes of the new sketch, leaving
    // *sketchOut null; a notice still delivers the sketch.
    auto finish = [&](TnqErr code) {
        DocFonts_End();
        FreeIndexTable();
        sketch->newGObjSource = savedSource;
        if (TnqErr_IsFatal(code)) {
            Sketch_Dispose(sketch);
            // If the new sketch was its own predecessor, no sketch is made current, rather than
            // one just disposed of.
            Sketch_SetCurrent(previous == sketch ? nullptr : previous, nullptr);
            return code;
        }
        // What has just been read counts as saved, so the undo position becomes the saved point.
        sketch->lastSavedUndo = sketch->currentUndo;
        Sketch_SetCurrent(previous, nullptr);
        *sketchOut = sketch;
        return code;
    };

    // 3. The header.
    uint32_t tag = 0, length = 0;
    const uint8_t* data = nullptr;
    // Without even a header there is nothing to keep, so an early end is plain damage here.
    if ((err = NextChunk(stream, &tag, &length, &data))) return finish(err == kStreamErrEnd ? kStreamErrDamaged : err);
    if (tag != (isPage ? kTagPageHeader : kTagToolHeader) || length < kSketchHeaderBytes) return finish(kStreamErrDamaged);
    if (length > kSketchHeaderBytes) TnqErr_Note(&err, kCodecNoticeLonger);
    {
        CodecReader r;
        Codec_ReaderInit(&r, data, length);
        int16_t left = 0, top = 0;
        uint16_t id = 0, snap = 0, angle = 0, lengthUnit = 0;
        int16_t fade = 0;
        uint32_t count = 0;
        // The skips and reads follow the offsets of SketchRec_WriteHeaderRecord, and the two have
        // to change together.
        Codec_ReaderSkip(&r, 4);
        Codec_ReadI16(&r, &left);
        Codec_ReadI16(&r, &top);
        Codec_ReadU16(&r, &id);
        Codec_ReadU16(&r, &snap);
        Codec_ReaderSkip(&r, 4);
        Codec_ReadU16(&r, &angle);
        Codec_ReadU16(&r, &lengthUnit);
        Codec_ReadI16(&r, &fade);
        Codec_ReaderSkip(&r, 2);
        Codec_ReadU32(&r, &count);
        SketchPersistent_InternalStruct& d = sketch->d;
        const INT_Point window = book ? book->windowSize : INT_Point{0, 0};
        d.sketchRect.left = left;
        d.sketchRect.top = top;
        // Newer parts store only the top left corner, and the other one comes from the book's
        // window. With left 10 and a window 300 wide, right is 310. Older parts hold right and
        // bottom in the two words that later carry page number and grid switch.
        if (version->partVersion >= 2) {
            d.sketchRect.right = static_cast<INT_Coord>(left + window.x);
            d.sketchRect.bottom = static_cast<INT_Coord>(top + window.y);
            d.sketchTargetIndex = static_cast<int16_t>(id);
            d.snapToGrid = snap & 1;
        } else {
            d.sketchRect.right = static_cast<INT_Coord>(id);
            d.sketchRect.bottom = static_cast<INT_Coord>(snap);
            if (book && book->windowSize.x == 0)
                book->windowSize = INT_Point{static_cast<INT_Coord>(snap - top), static_cast<INT_Coord>(id - left)};
        }
        // Unit codes above 2 are unknown and become 1.
        d.pref.units.angleUnit = angle > 2 ? 1 : angle;
        d.pref.units.lengthUnit = lengthUnit > 2 ? 1 : lengthUnit;
        if (fade < 0) d.pref.colors.fadeTracesSpeed = fade;
        d.numGObjs = count;
    }
    // The font tables must be ready before the level reader meets font and style chunks, which
    // stand before the objects.
    if (TnqErr e = DocFonts_BeginRead(version)) return finish(e);
    TnqErr_Note(&err, SketchRec_ReadSketchLevel(stream, isPage, sketch, kStageBefore));
    if (TnqErr_IsFatal(err)) return finish(err);
    // Every object takes at least its header chunk: the index table is
    // never larger than the rest of the stream can fill, and a count beyond
    // it means the data ends first.
    const uint64_t stated = static_cast<uint64_t>(sketch->d.numGObjs);
    uint32_t size = 0, position = 0;
    Stream_GetSize(stream, &size);
    Stream_GetPosition(stream, &position);
    // A stated count of four billion in a stream with room for ten objects gives a table of eleven
    // slots, not a huge allocation.
    const uint64_t fits = (size > position ? size - position : 0) / kSmallestStoredObject;
    const uint64_t count = stated < fits ? stated : fits;
    gRead.table = static_cast<GObjRef*>(Mem_Allocate(sizeof(GObjRef) * (count + 1), kMemZeroFill));
    if (!gRead.table) return finish(kStreamErrOutOfMemory);
    // The extra slot is number 0, which names no object, so valid numbers run from 1 to size - 1.
    gRead.size = count + 1;

    // 4. The objects.
    int64_t created = 0;
    for (uint64_t i = 1; i <= count; ++i) {
        // A left-out object returns a notice, its slot stays null and the loop goes on; the number
        // i still advances, which keeps later numbers in step with the file.
        const TnqErr code = ReadObject(stream, sketch, static_cast<uint32_t>(i));
        TnqErr_Note(&err, code);
        if (TnqErr_IsFatal(err)) break;
        if (gRead.table[i]) ++created;
        // After the last object the level records are read as the after stage instead, where the
        // selection is allowed.
        if (i < count) {
            TnqErr_Note(&err, SketchRec_ReadSketchLevel(stream, isPage, sketch, kStageBetween));
            if (TnqErr_IsFatal(err)) break;
        }
    }
    // More objects were stated than the rest of the stream could hold, so the data ended early.
    if (!TnqErr_IsFatal(err) && stated > count) TnqErr_Note(&err, kStreamErrEnd);
    if (!TnqErr_IsFatal(err)) TnqErr_Note(&err, SketchRec_ReadSketchLevel(stream, isPage, sketch, kStageAfter));

    // 6, 7. Trailers and the end.
    if (!TnqErr_IsFatal(err) && !isPage) {
        uint32_t t = 0, n = 0;
        const uint8_t* givens = nullptr;
        TnqErr e = NextChunk(stream, &t, &n, &givens);
        if (e) TnqErr_Note(&err, e == kStreamErrEnd ? kStreamErrDamaged : e);
        else if (t != kTagGivens || n < 4) TnqErr_Note(&err, kStreamErrDamaged);
        else {
            // A tool's givens must match its free objects in number. The stored count may be
            // higher, as zeros and left-out objects are passed over, but not lower.
            int32_t freeObjects = 0;
            for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj)
                if (obj->d.relation == kConstraintFree) ++freeObjects;
            CodecReader r;
            Codec_ReaderInit(&r, givens, n);
            uint32_t stored = 0;
            Codec_ReadU32(&r, &stored);
            // The second test makes sure the chunk really holds as many numbers as it states,
            // before the loop reads them.
            if (stored < static_cast<uint32_t>(freeObjects) || !Codec_ReaderCheckCount(&r, stored, 4)) {
                TnqErr_Note(&err, kStreamErrDamaged);
            } else {
                auto* info = static_cast<SketchGivenInfo*>(
                    Mem_Allocate(sizeof(SketchGivenInfo) * static_cast<size_t>(freeObjects ? freeObjects : 1), kMemZeroFill));
                if (!info) {
                    TnqErr_Note(&err, kStreamErrOutOfMemory);
                } else {
                    int32_t k = 0;
                    for (uint32_t g = 0; g < stored && !TnqErr_IsFatal(err); ++g) {
                        uint32_t number = 0;
                        Codec_ReadU32(&r, &number);
                        if (number == 0) continue;
                        // A number beyond the table is damage. A null slot is ignored here, and
                        // the final comparison of k decides.
                        if (number >= gRead.size) TnqErr_Note(&err, kStreamErrDamaged);
                        else if (GObjRef obj = gRead.table[number]) {
                            // The array has room for freeObjects entries, so one more is refused
                            // before it would be written past the end.
                            if (k >= freeObjects) TnqErr_Note(&err, kStreamErrDamaged);
                            else info[k++] = SketchGivenInfo{obj, obj->d.genus};
                        }
                    }
                    if (k != freeObjects) TnqErr_Note(&err, kStreamErrDamaged);
                    // The sketch receives the array even after damage was found, so that it has an
                    // owner when finish disposes of the sketch. An earlier array is freed first.
                    Mem_Free(sketch->GivensInfo);
                    sketch->GivensInfo = info;
                    sketch->numGivens = k;
                }
            }
        }
        if (!TnqErr_IsFatal(err)) TnqErr_Note(&err, SketchRec_ReadSketchLevel(stream, isPage, sketch, kStageAfter));
    }
    if (!TnqErr_IsFatal(err)) {
        uint32_t t = 0, n = 0;
        const uint8_t* end = nullptr;
        TnqErr e = NextChunk(stream, &t, &n, &end);
        // The end of the data is kept apart from damage, for the step below turns it into a notice
        // for a page: one with at least one object keeps it, and one without is reported as
        // skipped. A tool cut short counts as damaged.
        if (e == kStreamErrEnd) TnqErr_Note(&err, kStreamErrEnd);
        else if (e) TnqErr_Note(&err, e);
        else if (t != (isPage ? kTagPageEnd : kTagToolEnd)) TnqErr_Note(&err, kStreamErrDamaged);
    }
    // 8. A page cut short keeps what was read.
    if (err == kStreamErrEnd) err = isPage ? (created ? kSketchNoticeUnknown : kBookNoticeSkipped) : kStreamErrDamaged;
    // 9.
    if (!TnqErr_IsFatal(err) && isPage) Sketch_RecomputeAll(0);
    // finish comes after the recompute, which takes no sketch and so needs the new one to be still
    // current.
    return finish(err);
}
