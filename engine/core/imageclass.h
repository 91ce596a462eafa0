// The image-class table (imageclass.cpp).
//
// Objects whose images, traces and samples are stored many at a time (loci,
// iterated images, the trace renderer) keep them through a row of the
// image-class table, selected by kind word 2.  Rows and their owners:
// 0 points, 1 straight objects, 2 circles, 3 polygons, 4 arcs, 5 locus
// samples (families), 6 pictures, 7 pixel maps, 8 text.  The owners
// register their procedures as the kinds do; the sample storage of rows
// 0-4, 6 and 7 and the version gates are shared and filled in here.
#pragma once

#include "engine/base/types.h"

struct ArchiveVersionInfo;
struct GCtx;  // a drawing context of the graphics layer

inline constexpr uint32_t kImageClassRows = 9;

// The current version of the native format's book header: sample layouts
// of image classes 5 to 8 can be stored only in archives at least this new.
inline constexpr uint32_t kNativeBookHeaderVersion = 5;

using ImageClassSampleSizeProc = void (*)(GObjRef obj, int32_t mode, uint32_t* sizeOut);
using ImageClassAllocateProc = void* (*)(uint64_t count, uint32_t elementSize);
using ImageClassFreeProc = void (*)(void* samples, uint64_t count, uint32_t elementSize);
using ImageClassStoreProc = void (*)(GObjRef obj, void* sampleOut, void* state);
using ImageClassWriterProc = ImageClassStoreProc (*)(GObjRef obj, int32_t mode);
using ImageClassDrawProc = void (*)(GCtx* context, GObjRef owner, void* state);
using ImageClassHitTestProc = Bool (*)(INT_Point pt, GObjRef owner, void* state);
using ImageClassRectTestProc = Bool (*)(const INT_Rect* rect, GObjRef owner, void* state);
using ImageClassVersionGateProc = Bool (*)(const ArchiveVersionInfo* version);

struct GObjImageClassRow {
    ImageClassSampleSizeProc sampleSize;   // 0  bytes of one stored sample
    ImageClassAllocateProc allocateSamples;  // 1
    ImageClassFreeProc freeSamples;        // 2
    ImageClassWriterProc sampleWriter;     // 3  the procedure that stores one sample
    void* unused;                          // 4  empty in every row
    ImageClassDrawProc draw;               // 5
    ImageClassDrawProc drawSelected;       // 6
    ImageClassDrawProc drawScaled;         // 7
    ImageClassHitTestProc hitTest;         // 8
    ImageClassRectTestProc rectTest;       // 9  empty in rows 2-6: callers test the bounds
    uint16_t sampleWeight;                 // 10 weight of the default sample count
    uint16_t zero;                         // 10
    uint32_t genus;                        // 10 the genus sampled densely (divisor 64)
    ImageClassVersionGateProc versionGate;  // 11 the samples can be stored in that archive
};

extern GObjImageClassRow GObjImageClassTable[kImageClassRows];

// The row of an image class; null for 10 (none) and any other class
// beyond the table.
const GObjImageClassRow* ImageClass_Row(uint32_t imageClass);

// As GObj_RegisterKind: non-null procedure words replace the row's; the
// weight, genus and the empty word 4 stay.  False for classes beyond row 8.
Bool ImageClass_Register(uint32_t imageClass, const GObjImageClassRow& procs);
void ImageClass_ResetTable();

// count x elementSize bytes, zero-filled, never drawing on the memory
// reserve; null when the heap refuses or the product overflows.
void* ImageClass_AllocateSamples(uint64_t count, uint32_t elementSize);
void ImageClass_FreeSamples(void* samples, uint64_t count, uint32_t elementSize);

// Version gates: rows 0-4 can always be stored; rows 5-8 only when the
// archive's format version (the fourth 32-bit field of its version record)
// is at least kNativeBookHeaderVersion.
Bool ImageClass_AlwaysCurrent(const ArchiveVersionInfo* version);
Bool ImageClass_IsCurrentVersion(const ArchiveVersionInfo* version);
