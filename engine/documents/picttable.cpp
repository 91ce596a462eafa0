// The picture table (see picttable.h).
#include "engine/documents/picttable.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/sharedstore.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/core/sketch.h"
#include "engine/objects/picture.h"
#include "platform/pictures.h"

namespace {

// handles has room for capacity entries, of which the first count are in use. Entries are appended
// and stay where they are until the whole table ends, so an index given out holds for the rest of
// the document.
struct Table {
    int32_t* handles = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    bool active = false;
};

Table gTable;

constexpr uint32_t kShortestEntry = kPictureEntryHeadBytes + 1;
constexpr int32_t kLargestRefIndex = 65535;
constexpr uint32_t kNativeFormat = 5;

// Derived pictures and pictures without an image handle own nothing to list.
bool OwnsImage(GObjRef obj) {
    return obj->d.kind == kKindPicture && !Picture_IsDerivedKind(obj->d.relation) && Picture_ImageHandle(obj) != 0;
}

}  // namespace

// Ending first gives back the uses of a table left over from an earlier document instead of losing
// them.
void PictTable_Begin() {
    PictTable_End();
    gTable.active = true;
}

void PictTable_End() {
    SharedStore* store = Picture_ImageStore();
    for (int32_t i = 0; i < gTable.count; ++i) SharedStore_Release(store, gTable.handles[i]);
    Mem_Free(gTable.handles);
    // The reset also clears active and capacity, so the next add allocates afresh instead of using
    // the freed block.
    gTable = Table{};
}

Bool PictTable_IsActive() { return gTable.active; }
int32_t PictTable_Count() { return gTable.count; }

int32_t PictTable_IndexOf(int32_t handle) {
    for (int32_t i = 0; i < gTable.count; ++i)
        if (gTable.handles[i] == handle) return i;
    return -1;
}

int32_t PictTable_Get(int32_t index) { return index >= 0 && index < gTable.count ? gTable.handles[index] : 0; }

TnqErr PictTable_ForEach(PictTableProc proc, void* refcon) {
    for (int32_t i = 0; i < gTable.count; ++i)
        if (TnqErr err = proc(gTable.handles[i], i, refcon)) return err;
    return 0;
}

TnqErr PictTable_Add(int32_t handle, int32_t* indexOut, Bool* addedOut) {
    *addedOut = 0;
    *indexOut = PictTable_IndexOf(handle);
    if (*indexOut >= 0) return 0;
    // Room grows 8, 16, 32 and so on. Without memory the function leaves with *indexOut at -1,
    // *addedOut at 0 and the table as it was.
    if (gTable.count == gTable.capacity) {
        const int32_t grown = gTable.capacity < 8 ? 8 : gTable.capacity * 2;
        void* block = gTable.handles;
        // The resize works on a local copy of the pointer, so gTable.handles is replaced only once
        // there is a new block.
        if (!block) block = Mem_Allocate(sizeof(int32_t) * static_cast<size_t>(grown), 0);
        else if (!Mem_Resize(&block, sizeof(int32_t) * static_cast<size_t>(grown), 0)) block = nullptr;
        if (!block) return kStreamErrOutOfMemory;
        gTable.handles = static_cast<int32_t*>(block);
        gTable.capacity = grown;
    }
    // The table's own use keeps the image in the store even if the picture it came from goes away.
    gTable.handles[gTable.count] = SharedStore_Retain(Picture_ImageStore(), handle);
    *indexOut = gTable.count++;
    *addedOut = 1;
    return 0;
}

TnqErr PictTable_CollectSketch(Sketch* sketch, PictTableProc proc, void* refcon) {
    TnqErr err = 0;
    for (GObjRef obj = sketch->firstGObj; obj && !TnqErr_IsFatal(err); obj = obj->nextGObj) {
        if (!OwnsImage(obj)) continue;
        int32_t index = 0;
        Bool added = 0;
        TnqErr_Note(&err, PictTable_Add(Picture_ImageHandle(obj), &index, &added));
        // Pictures sharing an image call proc once, for added is 0 from the second on.
        if (added && !TnqErr_IsFatal(err)) TnqErr_Note(&err, proc(PictTable_Get(index), index, refcon));
    }
    return err;
}

TnqErr PictTable_WriteImage(StreamID stream, int32_t handle) {
    auto* blob = static_cast<PictureBlob*>(SharedStore_Get(Picture_ImageStore(), handle));
    if (!blob) return 0;
    int32_t index = 0;
    Bool added = 0;
    if (TnqErr err = PictTable_Add(handle, &index, &added)) return err;
    if (!added) return 0;
    uint32_t png = 0;
    // The chunk header needs the length before the image bytes go out, so a first run without a
    // stream measures the PNG.
    if (TnqErr err = OS_Picture_WritePNG(0, blob, &png)) return err;
    uint32_t start = 0;
    Stream_GetPosition(stream, &start);
    // The stated length leaves out the padding: a PNG of 101 bytes gives a length of 109, and one
    // more byte at the end makes the body even.
    TnqErr err = Stream_WriteChunkHeader(stream, kPictureEntryHeadBytes + png, nullptr, kTagPictureEntry);
    uint8_t head[kPictureEntryHeadBytes];
    Mem_Store<uint32_t>(head, static_cast<uint32_t>(blob->width));
    Mem_Store<uint32_t>(head + 4, static_cast<uint32_t>(blob->height));
    if (!err) err = Stream_Write(stream, head, sizeof head);
    if (!err) err = OS_Picture_WritePNG(stream, blob, nullptr);
    if (!err && (png & 1)) err = Stream_Write(stream, "", 1);
    return err;
}

TnqErr PictTable_WritePicture(StreamID stream, GObjRef obj) {
    if (!OwnsImage(obj)) return 0;
    return PictTable_WriteImage(stream, Picture_ImageHandle(obj));
}

TnqErr PictTable_ReadPicture(StreamID stream, uint32_t length) {
    if (length < kShortestEntry) return kStreamErrDamaged;
    if (gTable.count >= kPictTableMaxEntries) return kStreamNoticeLonger;
    uint32_t width = 0, height = 0;
    TnqErr err = Stream_ReadUInt32(stream, &width);
    if (!err) err = Stream_ReadUInt32(stream, &height);
    if (err) return err;
    // The sizes are compared unsigned, so a value that would turn negative as int32_t is refused
    // here too.
    if (width > uint32_t{kPictureMaxSide} || height > uint32_t{kPictureMaxSide}) return kStreamErrDamaged;
    SharedStore* store = Picture_ImageStore();
    if (!store) return kStreamErrOutOfMemory;
    auto* blob = static_cast<PictureBlob*>(Mem_Allocate(sizeof(PictureBlob), kMemZeroFill));
    if (!blob) return kStreamErrOutOfMemory;
    err = OS_Picture_DecodeImageData(stream, blob, length - kPictureEntryHeadBytes);
    if (err) {
        // Until interning succeeds the blob belongs to this function, so a failed decode must free
        // it.
        Picture_FreeImage(blob);
        return err;
    }
    // The decoded pixels keep their own size; the stated size in points,
    // where it is not 0, is the picture's.
    if (width) blob->width = static_cast<int32_t>(width);
    if (height) blob->height = static_cast<int32_t>(height);
    const SharedStoreHandle handle = SharedStore_Intern(store, blob, 0);
    if (!handle) {
        Picture_FreeImage(blob);
        return kStreamErrOutOfMemory;
    }
    int32_t index = 0;
    Bool added = 0;
    err = PictTable_Add(handle, &index, &added);
    // The table holds its own use; the reader's goes.
    SharedStore_Release(store, handle);
    return err;
}

Bool PictTable_WriteRef(StreamID stream, int32_t handle, const ArchiveVersionInfo* version, TnqErr* codeOut) {
    *codeOut = 0;
    const int32_t index = PictTable_IndexOf(handle);
    // A record holds 16 bits: index 65536 would be written as 0 and name the wrong image.
    if (version->formatVersion < kNativeFormat || index < 0 || index > kLargestRefIndex) return 0;
    uint8_t record[2];
    Mem_Store<uint16_t>(record, static_cast<uint16_t>(index));
    *codeOut = Stream_WriteChunk(stream, 2, kTagPictureRef, record);
    return 1;
}

TnqErr PictTable_ReadRef(StreamID stream, int32_t* handleOut) {
    *handleOut = 0;
    uint32_t tag = 0, length = 0;
    uint8_t record[2] = {};
    const TnqErr err = Stream_ReadChunkInto(stream, &tag, &length, record, sizeof record);
    if (TnqErr_IsFatal(err)) return err;
    if (tag != kTagPictureRef) return kStreamErrDamaged;
    const uint16_t index = Mem_Load<uint16_t>(record);
    // record starts zeroed, so a chunk shorter than two bytes would pass for a small index if its
    // length were not checked. An empty table refuses every index.
    if (length < 2 || index >= gTable.count) return kStreamErrDamaged;
    *handleOut = SharedStore_Retain(Picture_ImageStore(), gTable.handles[index]);
    return err;
}
