// The stored forms of labels and of the sketch's label counters, moved
// through the field codec in its transfer, size and exchange passes.
//
// An object's label has three forms: the live one (the object's l), the
// snapshot (the label fields at their memory sizes, then the UTF-16 text and
// a terminator) and the stored record (little-endian, the text in the
// document's encoding).  Every pass goes through one neutral image of the
// label, so each pair of forms is served by one reader and one writer.
#include <cstddef>
#include <cstring>
#include <utility>

#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/gobj.h"
#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "engine/mfs/label.h"
#include "engine/mfs/label_private.h"
#include "engine/mfs/mfs_kinds.h"

namespace {

// The snapshot's fields, at their memory sizes.
struct LabelSnapshotHead {
    // Reader and writer copy this struct whole with memcpy, so the order and types of its fields
    // are the snapshot's layout, and the initializer in ToSnapshot follows the same order.
    uint32_t state;
    uint8_t isShowing;
    uint8_t useInTools;
    // Leaves out the terminator. Being signed 16-bit, it limits a snapshot's text to 32767 units,
    // and a negative value is read as damage.
    int16_t length;  // units of the text that follows
    double pathParam;
    INT_Point offset;
};
// Taken by sizeof, so padding counts too; the text begins exactly this many bytes after the
// cursor.
constexpr uint32_t kSnapshotHeadBytes = sizeof(LabelSnapshotHead);

// The label of a pass, whatever form it came from.  text is the label's
// own when borrowed, else a block of the image's.
struct LabelImage {
    uint32_t state = 0;
    Bool isShowing = 0;
    Bool useInTools = 0;
    INT_Point offset{};
    double pathParam = 0;
    const UniChar* text = nullptr;
    size_t length = 0;
    // Stays null while text is borrowed. The destructor frees it, so an image must be handed on by
    // pointer or reference; a plain copy would free the block twice.
    UniChar* owned = nullptr;

    ~LabelImage() { Mem_Free(owned); }
};

// Keeps the higher of two codes, so a notice from reading survives a write that returns 0.
void RaiseTo(TnqErr* result, TnqErr code) {
    if (code > *result) *result = code;
}

// Works byte by byte, so neither alignment nor host byte order matters: bytes 34 12 (hex) give
// 0x1234.
uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Pins a count to what a 16-bit word can hold: -5 becomes 0 and 70000 becomes 65535.
uint16_t Saturate16(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }

// ---- Images from each form -------------------------------------------------------------

void FromLive(GObjRef obj, LabelImage* image) {
    // Busy is a passing state and is not carried into another form; it leaves the object as None.
    image->state = obj->l.state == kLabelStateBusy ? kLabelStateNone : obj->l.state;
    image->isShowing = obj->l.isShowing;
    image->useInTools = obj->l.useInTools;
    image->offset = obj->l.offset;
    image->pathParam = obj->l.pathParam;
    // Borrows the text without copying, so this image is good only while the object's own text
    // stays unchanged.
    image->text = Label_GetTextPtr(obj, 0, &image->length);
}

TnqErr FromSnapshot(const CodecSide& side, LabelImage* image, uint64_t* consumed) {
    const uint64_t room = Codec_SideRemaining(&side);
    // The stated size counts only when it is known and smaller than the bytes left; otherwise the
    // bytes left are the limit.
    const uint64_t stated = side.size != kCodecSizeUnknown && side.size < room ? side.size : room;
    if (stated < kSnapshotHeadBytes) return kCodecErrDamaged;
    LabelSnapshotHead head;
    // Copied into a local because the cursor need not be aligned for the struct.
    std::memcpy(&head, side.cursor, sizeof head);
    // The sign is tested first, since a negative length would turn huge as uint64_t. A length of 3
    // needs the head plus 4 units, 8 bytes, within the limit.
    if (head.length < 0 || kSnapshotHeadBytes + (uint64_t(head.length) + 1) * sizeof(UniChar) > stated)
        return kCodecErrDamaged;
    image->state = head.state;
    image->isShowing = head.isShowing ? 1 : 0;
    image->useInTools = head.useInTools ? 1 : 0;
    image->offset = head.offset;
    image->pathParam = head.pathParam;
    image->length = static_cast<size_t>(head.length);
    image->owned = static_cast<UniChar*>(Mem_Allocate((image->length + 1) * sizeof(UniChar), 0));
    if (!image->owned) return tnq::kErrOutOfMemory;
    std::memcpy(image->owned, side.cursor + kSnapshotHeadBytes, image->length * sizeof(UniChar));
    // The terminator is set here rather than copied, so the text ends properly whatever the
    // snapshot holds in that place.
    image->owned[image->length] = 0;
    image->text = image->owned;
    *consumed = kSnapshotHeadBytes + (image->length + 1) * sizeof(UniChar);
    return 0;
}

// The stored record: the head, then the string record, all within the
// record's stated size (the string's length and its terminator are
// checked against it).
TnqErr FromArchive(const CodecSide& side, LabelImage* image, uint64_t* consumed) {
    const uint64_t room = Codec_SideRemaining(&side);
    const uint64_t stated = side.size != kCodecSizeUnknown && side.size < room ? side.size : room;
    // Stricter than the snapshot reader: a stated size larger than the bytes left means a cut-off
    // record and is refused, not shortened.
    if (side.size != kCodecSizeUnknown && side.size > room) return kCodecErrDamaged;
    // The smallest acceptable record has both heads and one byte of string data; past this check
    // the fixed offsets below can be read without further tests.
    if (stated < kLabelRecordHeadBytes + kStringRecordHeadBytes + 1) return kCodecErrDamaged;
    const uint8_t* p = side.cursor;
    const uint16_t state = GetLE16(p);
    if (state > kLabelStateBusy) return kLabelErrUnknownState;
    image->state = state == kLabelStateBusy ? uint32_t{kLabelStateNone} : uint32_t{state};
    image->isShowing = GetLE16(p + 2) ? 1 : 0;
    image->useInTools = GetLE16(p + 4) ? 1 : 0;
    // The cast through int16_t brings the sign back: a stored 0xFFF6 is an offset of -10, not
    // 65526.
    image->offset.x = static_cast<int16_t>(GetLE16(p + 6));
    image->offset.y = static_cast<int16_t>(GetLE16(p + 8));
    // Bytes 10 to 13 are skipped. The double is copied bytewise because offset 14 is not a
    // multiple of 8.
    std::memcpy(&image->pathParam, p + 14, sizeof image->pathParam);
    const uint8_t* record = p + kLabelRecordHeadBytes;
    const uint8_t* end = p + stated;
    Bool lossy = 0;
    size_t units = 0;
    const int encoding = static_cast<int>(side.version.textEncoding);
    // The first call has no buffer and only finds how many units the text needs; the second, with
    // the same arguments, fills a block of that size.
    TnqErr err = Codec_GetStringRecord(nullptr, 0, record, end, encoding, &lossy, &units);
    if (err) return err;
    image->owned = static_cast<UniChar*>(Mem_Allocate((units ? units : 1) * sizeof(UniChar), 0));
    if (!image->owned) return tnq::kErrOutOfMemory;
    const size_t capacity = units ? units : 1;
    err = Codec_GetStringRecord(image->owned, capacity, record, end, encoding, &lossy, &units);
    if (err) return err;
    image->text = image->owned;
    // The length is counted up to the first zero and never includes the last unit. With a capacity
    // of 4 holding A, B, 0, 0 it is 2; a full buffer would give 3.
    image->length = 0;
    while (image->length + 1 < capacity && image->owned[image->length]) ++image->length;
    *consumed = stated;
    // Lost characters are only a notice: the image is complete and the caller goes on with it.
    return lossy ? tnq::kErrTextNotKept : 0;
}

// ---- Forms from an image -----------------------------------------------------------------

uint64_t SnapshotSize(const LabelImage& image) { return kSnapshotHeadBytes + (image.length + 1) * sizeof(UniChar); }

size_t ArchiveSize(const LabelImage& image, int encoding) {
    // Without a buffer the encoder only measures. The size depends on the encoding, so it must be
    // the one ToArchive will write with.
    const size_t record = Codec_PutStringRecord(nullptr, 0, encoding, image.text, image.length, nullptr);
    return kLabelRecordHeadBytes + record;
}

TnqErr ToSnapshot(const LabelImage& image, CodecSide* side, uint64_t* written) {
    // The head's length field is an int16_t, so longer text is cut here before the size is worked
    // out.
    const size_t length = image.length > 0x7FFF ? 0x7FFF : image.length;
    const uint64_t size = kSnapshotHeadBytes + (length + 1) * sizeof(UniChar);
    // Tested before the first byte is written, so a failure leaves the destination as it was.
    // Exchange depends on this.
    if (Codec_SideRemaining(side) < size) return kCodecErrTooSmall;
    LabelSnapshotHead head{image.state, image.isShowing, image.useInTools, static_cast<int16_t>(length),
                           image.pathParam, image.offset};
    std::memcpy(side->cursor, &head, sizeof head);
    std::memcpy(side->cursor + kSnapshotHeadBytes, image.text, length * sizeof(UniChar));
    static const UniChar kZero = 0;
    std::memcpy(side->cursor + kSnapshotHeadBytes + length * sizeof(UniChar), &kZero, sizeof kZero);
    *written = size;
    return 0;
}

TnqErr ToArchive(const LabelImage& image, CodecSide* side, uint64_t* written) {
    const int encoding = static_cast<int>(side->version.textEncoding);
    const uint64_t room = Codec_SideRemaining(side);
    if (room < kLabelRecordHeadBytes) return kCodecErrTooSmall;
    uint8_t* p = side->cursor;
    // Clearing the whole head first gives the bytes that no field below sets, such as 10 to 13, a
    // fixed value of zero.
    std::memset(p, 0, kLabelRecordHeadBytes);
    PutLE16(p, static_cast<uint16_t>(image.state));
    PutLE16(p + 2, image.isShowing);
    PutLE16(p + 4, image.useInTools);
    PutLE16(p + 6, static_cast<uint16_t>(image.offset.x));
    PutLE16(p + 8, static_cast<uint16_t>(image.offset.y));
    std::memcpy(p + 14, &image.pathParam, sizeof image.pathParam);
    Bool lossy = 0;
    const size_t record = Codec_PutStringRecord(p + kLabelRecordHeadBytes, static_cast<size_t>(room - kLabelRecordHeadBytes),
                                                encoding, image.text, image.length, &lossy);
    // Zero means the string did not fit. The head is already in the buffer by then, but *written
    // stays 0, so the caller does not count it.
    if (record == 0) return kCodecErrTooSmall;
    *written = kLabelRecordHeadBytes + record;
    return lossy ? tnq::kErrTextNotKept : 0;
}

TnqErr ToLive(const LabelImage& image, GObjRef obj) {
    // The text goes first because it is the one step that can fail, and it leaves the record
    // unchanged when it does. The object therefore gets the whole new label or keeps the old one.
    const TnqErr err = Label_InstallText(&obj->l, image.text, image.length);
    if (err) return err;
    obj->l.state = image.state;
    obj->l.isShowing = image.isShowing;
    obj->l.useInTools = image.useInTools;
    obj->l.offset = image.offset;
    obj->l.pathParam = image.pathParam;
    Label_ReleaseMFS(obj);
    return 0;
}

// A live source leaves *consumed at 0, as it has no byte stream to move along. A kind that is
// neither live nor snapshot is read as a stored record.
TnqErr ReadImage(const CodecSide& side, LabelImage* image, uint64_t* consumed) {
    *consumed = 0;
    switch (side.kind) {
    case kCodecLiveRecord:
        if (!side.record) return kCodecErrNoDataThread;
        FromLive(static_cast<GObjRef>(side.record), image);
        return 0;
    case kCodecSnapshot: return FromSnapshot(side, image, consumed);
    default: return FromArchive(side, image, consumed);
    }
}

TnqErr WriteImage(const LabelImage& image, CodecSide* side, uint64_t* written) {
    *written = 0;
    switch (side->kind) {
    case kCodecLiveRecord:
        if (!side->record) return kCodecErrNoDataThread;
        return ToLive(image, static_cast<GObjRef>(side->record));
    case kCodecSnapshot: return ToSnapshot(image, side, written);
    default: return ToArchive(image, side, written);
    }
}

void Advance(CodecSide* side, uint64_t n) {
    if (side->kind == kCodecLiveRecord || !side->cursor) return;
    const uint64_t room = Codec_SideRemaining(side);
    // Stops at the end of the side: with 10 bytes left, a step of 24 moves the cursor by 10.
    side->cursor += n < room ? n : room;
}

// The exchange of undo: the live label and the snapshot trade places.
TnqErr Exchange(CodecContext* codec) {
    CodecSide* live = &codec->destination;
    CodecSide* snapshot = &codec->source;
    // The two sides may come in either order; after this swap live must be the object and snapshot
    // the byte form, or the call is refused.
    if (live->kind != kCodecLiveRecord) std::swap(live, snapshot);
    if (live->kind != kCodecLiveRecord || snapshot->kind != kCodecSnapshot) return kCodecErrNoDataThread;
    LabelImage stored;
    uint64_t consumed = 0;
    // The snapshot is decoded into a block of its own first, because its bytes are about to be
    // overwritten by the current label.
    TnqErr err = FromSnapshot(*snapshot, &stored, &consumed);
    if (err) return err;
    LabelImage current;
    FromLive(static_cast<GObjRef>(live->record), &current);
    // The live text is copied before the snapshot is overwritten with it.
    current.owned = static_cast<UniChar*>(Mem_Allocate((current.length + 1) * sizeof(UniChar), 0));
    if (!current.owned) return tnq::kErrOutOfMemory;
    // Only the counted units are copied. The extra unit keeps the block from having size zero and
    // stays unset, since ToSnapshot writes its own terminator.
    std::memcpy(current.owned, current.text, current.length * sizeof(UniChar));
    current.text = current.owned;
    CodecSide target = *snapshot;
    // Limits the write to the old snapshot's extent, so a longer live text fails as too small
    // instead of running into the data behind it. With 40 bytes stated and 200 left, the end is 40
    // bytes on.
    target.end = snapshot->cursor + (snapshot->size != kCodecSizeUnknown && snapshot->size < Codec_SideRemaining(snapshot)
                                         ? snapshot->size
                                         : Codec_SideRemaining(snapshot));
    uint64_t written = 0;
    err = ToSnapshot(current, &target, &written);
    // Neither side has changed at this point, so returning is enough.
    if (err) return err;
    err = ToLive(stored, static_cast<GObjRef>(live->record));
    if (err) {
        // Put the snapshot back as it was.
        uint64_t back = 0;
        // This fits, because stored was read from the same extent.
        ToSnapshot(stored, &target, &back);
        return err;
    }
    // Moves past the larger of the two forms: replacing a 5-unit text by a 2-unit one still steps
    // over the 5-unit snapshot.
    if (codec->advance) Advance(snapshot, consumed > written ? consumed : written);
    return 0;
}

}  // namespace

// Runs one pass over a label: an exchange goes its own way, and otherwise the source is read into
// an image that is then either measured or written in the destination's form.
TnqErr Label_TranscodeRecord(CodecContext* codec) {
    if (!codec) return kCodecErrNoDataThread;
    if (codec->mode == kCodecExchange) return Exchange(codec);
    LabelImage image;
    uint64_t consumed = 0;
    TnqErr result = ReadImage(codec->source, &image, &consumed);
    // Codes below kCodecErrDamaged, such as the one for lossy text, are notices that let the pass
    // continue and are returned at the end.
    if (result >= kCodecErrDamaged || result == kLabelErrUnknownState) return result;
    if (codec->mode == kCodecSize) {
        uint64_t size = 0;
        switch (codec->destination.kind) {
        // A live label counts as its fixed record alone; text held on the heap is not included.
        case kCodecLiveRecord: size = sizeof(PrivateLabelData); break;
        case kCodecSnapshot: size = SnapshotSize(image); break;
        default: size = ArchiveSize(image, static_cast<int>(codec->destination.version.textEncoding)); break;
        }
        // With advance set, sizes add up over successive calls: 100 so far and 30 for this label
        // make 130. An unknown size starts from 0.
        const uint64_t before = codec->advance && codec->destination.size != kCodecSizeUnknown ? codec->destination.size : 0;
        const uint64_t total = before + size;
        // A total too large is held one below kCodecSizeUnknown, so it cannot be mistaken for that
        // marker.
        codec->destination.size = total >= kCodecSizeUnknown ? kCodecSizeUnknown - 1 : static_cast<uint32_t>(total);
        return result;
    }
    uint64_t written = 0;
    const TnqErr err = WriteImage(image, &codec->destination, &written);
    RaiseTo(&result, err);
    // Returns before either cursor moves, so both sides still stand at the start of this label.
    if (err >= kCodecErrDamaged) return result;
    if (codec->advance) {
        Advance(&codec->source, consumed);
        Advance(&codec->destination, written);
    }
    return result;
}

// ---- The label pool ---------------------------------------------------------------------------

namespace {

// Older pool record: position p holds the pool entry of the kind whose
// stored code is p, except position 11, which holds entry 20.
constexpr uint32_t kOlderPositionEntry[kLabelPoolRecordPositions] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 12};
// Both limits are inclusive: an index of 512 is accepted and 513 rejects the record.
constexpr uint32_t kOlderIndexLimit = 512;
constexpr uint32_t kOlderCountLimit = 32768;

void PutEntry(uint8_t* p, const Label_PoolEntry& entry) {
    PutLE16(p, Saturate16(entry.defSequenceIndex));
    PutLE16(p + 2, Saturate16(entry.defSequenceCount));
    // The third word is written as zero; indexCount is not stored, and GetEntry sets it to 1 on
    // reading.
    PutLE16(p + 4, 0);
}

void GetEntry(const uint8_t* p, Label_PoolEntry* entry) {
    entry->defSequenceIndex = GetLE16(p);
    entry->defSequenceCount = GetLE16(p + 2);
    entry->indexCount = 1;
}

TnqErr ConvertEntry(void* destination, const void* source, uint32_t direction, const CodecSide*, uint32_t) {
    // Direction 0 turns memory into the stored form, any other value the reverse. The entry passes
    // through a local so that neither pointer needs to be aligned.
    if (direction == 0) {
        Label_PoolEntry entry;
        std::memcpy(&entry, source, sizeof entry);
        PutEntry(static_cast<uint8_t*>(destination), entry);
    } else {
        Label_PoolEntry entry;
        GetEntry(static_cast<const uint8_t*>(source), &entry);
        std::memcpy(destination, &entry, sizeof entry);
    }
    return 0;
}

TnqErr ConvertOlderRecord(void* destination, const void* source, uint32_t direction, const CodecSide*, uint32_t) {
    Label_PoolEntry pool[kLabelSequenceCount];
    if (direction == 0) {
        std::memcpy(pool, source, sizeof pool);
        for (uint32_t p = 0; p < kLabelPoolRecordPositions; ++p)
            PutEntry(static_cast<uint8_t*>(destination) + p * kLabelPoolEntryBytes, pool[kOlderPositionEntry[p]]);
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(source);
    for (uint32_t p = 0; p < kLabelPoolRecordPositions; ++p) {
        const uint8_t* at = bytes + p * kLabelPoolEntryBytes;
        // A record with an implausible position is ignored as a whole.
        if (GetLE16(at) > kOlderIndexLimit || GetLE16(at + 2) > kOlderCountLimit) return 0;
    }
    // The present pool is loaded first because the record does not cover every entry: entry 11,
    // for example, has no position and keeps its value.
    std::memcpy(pool, destination, sizeof pool);
    for (uint32_t p = 0; p < kLabelPoolRecordPositions; ++p)
        GetEntry(bytes + p * kLabelPoolEntryBytes, &pool[kOlderPositionEntry[p]]);
    std::memcpy(destination, pool, sizeof pool);
    return 0;
}

TnqErr RunPoolRecord(CodecContext* codec, uint32_t offset, uint32_t memorySize, uint32_t archiveSize,
                     CodecConvertProc convert) {
    if (!codec) return kCodecErrNoDataThread;
    TnqErr notice = 0;
    // A nonzero return ends the call before any field is moved, and the notice is the result;
    // otherwise the notice is merged in at the end.
    if (Codec_CheckVersion(codec, &notice, archiveSize, archiveSize)) return notice;
    TnqErr result = Codec_RunField(codec, nullptr, offset, memorySize, archiveSize, convert);
    // A longer record is read as far as it is known, with notice 4 rather
    // than the field's own "shorter" or "longer" notes.
    if (result == kCodecNoticeShorter || result == kCodecNoticeLonger) result = 0;
    RaiseTo(&result, notice);
    return result;
}

}  // namespace

TnqErr Label_CodecPoolEntry(CodecContext* codec) {
    // The entry is itself the record, hence offset 0; the whole pool below is found by its offset
    // within Sketch.
    return RunPoolRecord(codec, 0, sizeof(Label_PoolEntry), kLabelPoolEntryBytes, ConvertEntry);
}

TnqErr Label_CodecPoolRecord(CodecContext* codec) {
    return RunPoolRecord(codec, static_cast<uint32_t>(offsetof(Sketch, labelPool)), sizeof(Sketch::labelPool),
                         kLabelPoolRecordBytes, ConvertOlderRecord);
}
