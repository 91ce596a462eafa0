/*
 * Works out the row-and-column shape of a pixel map from its cell count and domain, and walks the
 * lines of that grid as polylines through cell corners. The shape is not stored in PixelMapData,
 * so each trace derives it again through PixelMap_GetGridSize. That function first asks
 * PixelMap_IsPixelMap, so the grid and its cells are read only once the object's kind, class and
 * cell size have matched.
 */
#include "engine/calc/pixelmap.h"

#include <cmath>

#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"

namespace {

constexpr uint32_t kPixelMapImageClass = 7;

// The cell at (column, row) of a grid of cellsPerRow columns.
const PixelMapCell* CellAt(const PixelMapData* p, int32_t cellsPerRow, int32_t column, int32_t row) {
    // Both factors are widened first, so a large row times a large width cannot overflow 32 bits.
    const uint64_t i = static_cast<uint64_t>(row) * static_cast<uint64_t>(cellsPerRow) + static_cast<uint64_t>(column);
    if (i >= p->curve.sampleCount) return nullptr;
    return static_cast<const PixelMapCell*>(p->curve.samples) + i;
}

// A polyline through one corner of each cell of a row or a column.
void TraceLine(const PixelMapData* p, int32_t cellsPerRow, int32_t fixed, int32_t count, bool alongRow, int corner,
               int lastCorner, PixelMapPathProc proc, void* state) {
    for (int32_t k = 0; k < count; ++k) {
        const PixelMapCell* cell = alongRow ? CellAt(p, cellsPerRow, k, fixed) : CellAt(p, cellsPerRow, fixed, k);
        // A cell past the sample count ends the line early, as when N cells do not fill a whole
        // row.
        if (!cell) return;
        proc(state, k == 0 ? 1 : 2, cell->corners[corner]);
        // The last cell adds its far corner, so n cells give n + 1 points and the line reaches the
        // outer edge.
        if (k == count - 1) proc(state, 2, cell->corners[lastCorner]);
    }
}

}  // namespace

Bool PixelMap_IsPixelMap(GObjRef obj) {
    // The size must match exactly because CellAt steps through the samples as an array of
    // PixelMapCell.
    return obj && obj->d.kind == kKindSampledCurve && PixelMap_Data(obj)->curve.imageClass == kPixelMapImageClass &&
           PixelMap_Data(obj)->curve.sampleSize == sizeof(PixelMapCell);
}

Bool PixelMap_GetGridSize(GObjRef pixmap, int32_t* cellsPerRow, int32_t* rows) {
    if (!PixelMap_IsPixelMap(pixmap) || !pixmap->geomExists) return 0;
    const PixelMapData* p = PixelMap_Data(pixmap);
    if (!p->domainExists) return 0;
    const double w = p->domainMax.x - p->domainMin.x, h = p->domainMax.y - p->domainMin.y;
    const double n = static_cast<double>(p->curve.sampleCount);
    // The comparisons are negated so that NaN fails them too.
    if (!(w > 0.0) || !(h > 0.0) || !(n >= 1.0) || !std::isfinite(w * h)) return 0;
    // Cells are taken as square: a 4 by 3 domain with 48 cells gives a side of 0.5, so 8 per row
    // and 6 rows.
    const double across = std::trunc(w / std::sqrt(w * h / n));
    const int32_t perRow = across >= 1.0 ? static_cast<int32_t>(std::fmin(across, 2147483647.0)) : 1;
    const uint64_t count = p->curve.sampleCount;
    *cellsPerRow = perRow;
    *rows = count < static_cast<uint64_t>(perRow) ? 1 : static_cast<int32_t>(std::fmin(count / perRow, 2147483647.0));
    return 1;
}

void PixelMap_TraceGridLines(GObjRef pixmap, PixelMapPathProc proc, void* state, Bool halfAndQuarter) {
    int32_t perRow = 0, rows = 0;
    if (!proc || !PixelMap_GetGridSize(pixmap, &perRow, &rows) || !PixelMap_Data(pixmap)->curve.samples) return;
    const PixelMapData* p = PixelMap_Data(pixmap);
    TraceLine(p, perRow, 0, perRow, true, 0, 1, proc, state);                // top
    TraceLine(p, perRow, rows - 1, perRow, true, 3, 2, proc, state);         // bottom
    TraceLine(p, perRow, 0, rows, false, 0, 3, proc, state);                 // left
    TraceLine(p, perRow, perRow - 1, rows, false, 1, 2, proc, state);        // right
    if (!halfAndQuarter) return;
    for (int32_t quarter = 1; quarter <= 3; ++quarter) {
        // Integer division picks the row whose top edge is traced: of 10 rows, rows 2, 5 and 7.
        // With two or three rows only the half line is drawn, at row 1.
        if (rows >= 4 || (quarter == 2 && rows >= 2)) TraceLine(p, perRow, rows * quarter / 4, perRow, true, 0, 1, proc, state);
        if (perRow >= 4 || (quarter == 2 && perRow >= 2))
            TraceLine(p, perRow, perRow * quarter / 4, rows, false, 0, 3, proc, state);
    }
}
