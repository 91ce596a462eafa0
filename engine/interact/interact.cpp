/*
 * Serves the interaction modules as a group: one call resets them all, one reports short memory,
 * and a pair moves an object's class data to and from a byte buffer. Writing and reading run the
 * same classRecord routine of the object's kind with source and destination exchanged, so one
 * routine defines the layout for both.
 */
#include "engine/interact/interact.h"

#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/documents/codec.h"
#include "engine/interact/motion.h"
#include "engine/interact/status.h"
#include "engine/interact/tool.h"
#include "engine/interact/toolplay.h"
#include "engine/interact/track.h"

void Interact_ResetAll() {
    Toolplay_Reset();
    Motion_Reset();
    Motion_ResetKindTable();
    Track_Reset();
    Tool_Reset();
    Status_Dispose();
    Status_Reset();
}

Bool Interact_MemoryIsShort() {
    // Zero from the reserve call means memory is not short; otherwise the error is reported here,
    // so callers need not report it again.
    if (!Mem_RestoreReserve()) return 0;
    TnqErr_Report(tnq::kErrOutOfMemory, 1);
    return 1;
}

TnqErr Interact_WriteClassData(GObjRef obj, uint8_t** cursor, uint8_t* end) {
    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    // A kind without class data succeeds and leaves the cursor alone, in writing and reading
    // alike, so the two stay in step.
    if (!row.classRecord) return 0;
    CodecTransfer transfer;
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(obj),
                       Codec_BufferSide(kCodecSnapshot, *cursor, static_cast<uint32_t>(end - *cursor), nullptr));
    const TnqErr err = row.classRecord(&transfer, obj);
    *cursor = transfer.destination.cursor;
    // The cursor has moved on even when an error is returned.
    return err;
}

TnqErr Interact_ReadClassData(GObjRef obj, uint8_t** cursor, uint8_t* end) {
    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    if (!row.classRecord) return 0;
    CodecTransfer transfer;
    // The buffer must hold what Interact_WriteClassData wrote for the same kind, with the cursor
    // at its first byte and not beyond end.
    Codec_InitTransfer(&transfer, kCodecTransfer, 1,
                       Codec_BufferSide(kCodecSnapshot, *cursor, static_cast<uint32_t>(end - *cursor), nullptr),
                       Codec_LiveSide(obj));
    const TnqErr err = row.classRecord(&transfer, obj);
    *cursor = transfer.source.cursor;
    return err;
}
