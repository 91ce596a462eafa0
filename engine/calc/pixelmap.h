// Pixel maps: sampled curves (kind 6, image class 7) whose samples are the
// cells of a grid over a domain, each filled in its own colour.
//
//   SampledCurveData (samples = cells, row by row) | domain
//
// Declared here so far, in their least form: the cell layout, the grid's
// size and the tracing of its boundary that the renderer asks for.  The
// sampling itself comes with the pixel-map plots.
#pragma once

#include "engine/base/types.h"
#include "engine/objects/classdata.h"

// One cell: corners 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left
// in sketch pixels, and its colour packed 0xRRGGBBAA.
struct PixelMapCell {
    uint8_t visible;
    INT_Point corners[4];
    uint32_t color;
};

struct PixelMapData {
    SampledCurveData curve;  // sampleCount cells of sizeof(PixelMapCell) bytes
    RealPoint domainMin;     // the domain in its own units
    RealPoint domainMax;
    uint8_t domainExists;
};

inline PixelMapData* PixelMap_Data(GObjRef obj) { return GObj_ClassData<PixelMapData>(obj); }

// Whether the object is a pixel map (kind 6 of image class 7).
Bool PixelMap_IsPixelMap(GObjRef obj);

// The grid's cells per row and rows: false when the object or its domain
// does not exist.  Cells per row = max(1, trunc(W / sqrt(W x H / N))) for
// the domain's width W and height H and the cell count N; rows = N / cells
// per row (1 when N is smaller).
Bool PixelMap_GetGridSize(GObjRef pixmap, int32_t* cellsPerRow, int32_t* rows);

// A move-to (op 1) or line-to (op 2) of a traced path.
using PixelMapPathProc = void (*)(void* state, int32_t op, INT_Point point);

// Traces the boundary rows and columns of the cell grid (and, with
// halfAndQuarter, the lines at a half and the quarters of the rows and
// columns) as move-to and line-to calls.
void PixelMap_TraceGridLines(GObjRef pixmap, PixelMapPathProc proc, void* state, Bool halfAndQuarter);

// ---- Colour from values -------------------------------------------------------------
//
// The colour of a value over the range [start, end] (repeat mode: how values
// outside it are treated; spectrum: the colour scheme), and of three values
// in one scheme, as 8-bit red, green and blue.  Until the colour functions
// are in, every value gives black.
void Color_FromValue(double value, double start, double end, uint32_t repeatMode, uint32_t spectrum, uint8_t rgb[3]);
void Color_FromThreeValues(double a, double b, double c, double start, double end, uint32_t repeatMode,
                           uint32_t scheme, uint8_t rgb[3]);
