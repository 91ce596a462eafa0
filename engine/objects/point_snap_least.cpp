#include "engine/core/construct.h"
#include "engine/objects/classdata.h"
#include "engine/objects/coordsys.h"
#include "engine/objects/point.h"

// Only free points snap; the whole lattice is in reach at 100 percent.
Bool Point_SnapToGrid(GObjRef point, int32_t percent) {
    if (!point || point->d.kind != kKindPoint || point->d.relation != kConstraintFree) return 0;
    PointData* p = Point_Data(point);
    RealPoint snapped{};
    if (!CoordSys_NearestGridPoint(RealPoint{p->x, p->y}, percent >= 100 ? -1.0 : 0.0, &snapped)) return 0;
    Point_SetLocation(point, point->geomExists, nullptr, 0, snapped.x, snapped.y);
    return 1;
}
