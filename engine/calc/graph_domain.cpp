/*
 * Tests a value against a path in steps, from missing path and non-finite value to range kind, and
 * asks the path's class row for bounds just when the range is limited.
 */
#include <cmath>

#include "engine/calc/graph.h"
#include "engine/objects/path.h"
#include "engine/objects/point.h"

Bool Graph_CanPlotValueOnPath(GObjRef path, GObjRef valueObj, double typedValue) {
    if (!path) return 0;
    double value = typedValue;
    if (valueObj && !Point_ReadFiniteValue(valueObj, &value)) return 0;
    if (!std::isfinite(value)) return 0;
    const uint32_t kind = Path_RangeKindOf(path);
    if (kind == kPathRangeClosed || kind == kPathRangeUnbounded) return 1;
    const PathClassRow* row = Path_ClassRow(path);
    if (!row || !row->pointAtValue) return 0;
    // Without a value the row writes its domain [lo, hi] as x and y.
    RealPoint domain = {0.0, 0.0};
    uint32_t status = 0;
    row->pointAtValue(path, nullptr, &status, &domain);
    // With a domain of [0, 1], 1.0 passes and 1.01 fails.
    return value >= domain.x && value <= domain.y;
}
