// The picture table: the picture images of one whole document while it is
// written or read, so that each image is stored once and picture objects
// refer to it by index.
//
// The table lists image-store handles (Picture_ImageStore); an image's
// position is its index.  A handle is listed at most once, and the table
// holds one use of every handle it lists.
//
// Chunks (little-endian, padded to even):
//
//   1300  one table entry: u32 width, u32 height, the image as PNG
//   8004  inside a picture object's records: u16 table index
//
// Process-wide: one document is written or read at a time.  Main thread
// only.
#pragma once

#include "engine/base/types.h"
#include "engine/documents/codec.h"
#include "engine/documents/stream.h"

enum : uint32_t {
    kTagPictureEntry = 1300,
    kTagPictureRef = 8004,
};

inline constexpr uint32_t kPictureEntryHeadBytes = 8;
// The most images one document's table holds.  Images are matched one by
// one as they are listed, so a file of very many tiny images would take
// quadratic time: entries beyond this many are passed over (notice 4).
inline constexpr int32_t kPictTableMaxEntries = 4096;

using PictTableProc = TnqErr (*)(int32_t handle, int32_t index, void* refcon);

// Empties the table and marks it active.
void PictTable_Begin();
// Releases every listed handle, frees the table and marks it inactive.
void PictTable_End();
Bool PictTable_IsActive();
int32_t PictTable_Count();
// Its index, -1 when not listed.
int32_t PictTable_IndexOf(int32_t handle);
// The handle at index, 0 outside the table.
int32_t PictTable_Get(int32_t index);
// Calls proc for each image in index order until one answers non-zero.
TnqErr PictTable_ForEach(PictTableProc proc, void* refcon);

// Lists a handle not listed yet (one more use) and answers its index in
// *indexOut; *addedOut says whether it was new.  100 when the table
// cannot grow.
TnqErr PictTable_Add(int32_t handle, int32_t* indexOut, Bool* addedOut);

// Lists each owning picture of the sketch whose image is not listed yet and
// calls proc with it; codes are noted and a fatal one ends the walk.
TnqErr PictTable_CollectSketch(Sketch* sketch, PictTableProc proc, void* refcon);
// For an owning picture whose image is not listed yet: lists it and writes
// it as chunk 1300; otherwise writes nothing.
TnqErr PictTable_WritePicture(StreamID stream, GObjRef obj);
// Lists the image when it is new and writes its chunk 1300.
TnqErr PictTable_WriteImage(StreamID stream, int32_t handle);
// Reads one chunk 1300 body of `length` bytes at the position: 39 below 9
// bytes or for stored sizes beyond the picture limits; the image is
// decoded, interned and listed (notice 4, nothing read, when the table is
// full).
TnqErr PictTable_ReadPicture(StreamID stream, uint32_t length);

// Chunk 8004 when the format version is 5 or more and the image is listed
// below index 65536: true with the write's code in *codeOut; otherwise
// nothing is written and the answer is false (the caller stores the image
// itself).
Bool PictTable_WriteRef(StreamID stream, int32_t handle, const ArchiveVersionInfo* version, TnqErr* codeOut);
// The next chunk must be 8004 (else 39); its index must be listed (else
// 39); *handleOut gets the handle with one more use.  A short or long
// record notes 3 or 4.
TnqErr PictTable_ReadRef(StreamID stream, int32_t* handleOut);
