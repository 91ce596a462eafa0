// The default class records of the kind table: the bounds record of the
// text-like kinds and the shared stream procedure of whole-block records.
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/documents/codec.h"

namespace {

constexpr uint32_t kBoundsRecordBytes = 8;

// Needs no direction, because the swap is its own inverse. The copies through local arrays put no
// alignment demands on either buffer.
TnqErr ConvertBounds(void* destination, const void* source, uint32_t, const CodecSide*, uint32_t) {
    int16_t in[4], out[4];
    std::memcpy(in, source, sizeof in);
    GObj_SwapRectHalves(in, out);
    // Stored little-endian, which is the machine's order.
    std::memcpy(destination, out, sizeof out);
    return 0;
}

}  // namespace

TnqErr GObj_DefaultClassRecord(CodecContext* codec, GObjRef) {
    TnqErr err = 0;
    // A true answer ends the procedure here, with err as its result.
    if (Codec_CheckVersion(codec, &err, kBoundsRecordBytes, kBoundsRecordBytes)) return err;
    TnqErr_Note(&err, Codec_RunField(codec, nullptr, offsetof(GObjectStruct, geomBounds), sizeof(INT_Rect),
                                     kBoundsRecordBytes, ConvertBounds));
    return err;
}

// The third argument of field gives the direction: 0 memory to archive, 1 archive to memory, 2
// archive to archive. Modes other than size and transfer do nothing and succeed.
TnqErr GObj_DefaultClassStreamProc(CodecContext* codec, GObjRef obj, uint32_t memorySize, uint32_t archiveSize,
                                   GObjClassFieldProc field) {
    CodecSide& source = codec->source;
    CodecSide& destination = codec->destination;
    if (codec->mode == kCodecSize) {
        destination.size = destination.kind == kCodecArchive ? archiveSize : memorySize;
        return 0;
    }
    if (codec->mode != kCodecTransfer) return 0;
    // Class data starts directly behind the GObjectStruct, hence o + 1.
    auto classData = [](GObjRef o) { return o ? reinterpret_cast<uint8_t*>(o + 1) : nullptr; };
    if (source.kind != kCodecArchive) {
        if (destination.kind != kCodecArchive) return kCodecErrNoDataThread;
        if (Codec_SideRemaining(&destination) < archiveSize) return kCodecErrTooSmall;
        GObjRef from = obj ? obj : static_cast<GObjRef>(source.record);
        return field(destination.cursor, classData(from), 0, codec);
    }
    // Zero fill gives the missing tail of a short record a defined value. Asking for at least one
    // byte keeps an empty record from looking like a failed allocation.
    uint8_t* block = static_cast<uint8_t*>(Mem_Allocate(archiveSize ? archiveSize : 1, kMemZeroFill));
    if (!block) return kCodecErrOutOfMemory;
    const uint64_t stored = Codec_SideRemaining(&source) < source.size ? Codec_SideRemaining(&source) : source.size;
    // With archiveSize 20, a stored record of 12 leaves 8 zero bytes and earns the shorter notice;
    // one of 24 is cut to 20 and earns the longer one.
    if (stored) std::memcpy(block, source.cursor, static_cast<size_t>(stored < archiveSize ? stored : archiveSize));
    TnqErr err = 0;
    if (destination.kind == kCodecArchive) {
        if (Codec_SideRemaining(&destination) < archiveSize) err = kCodecErrTooSmall;
        else err = field(destination.cursor, block, 2, codec);
    } else {
        GObjRef to = obj ? obj : static_cast<GObjRef>(destination.record);
        err = field(block, classData(to), 1, codec);
    }
    // Both branches above must reach this point, so they set err and do not return.
    Mem_Free(block);
    if (!TnqErr_IsFatal(err) && stored < archiveSize) TnqErr_Note(&err, kCodecNoticeShorter);
    if (!TnqErr_IsFatal(err) && stored > archiveSize) TnqErr_Note(&err, kCodecNoticeLonger);
    return err;
}
