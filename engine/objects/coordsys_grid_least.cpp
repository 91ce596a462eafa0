/*
 * Snaps a pixel position to the marked coordinate system's unit lattice by rounding each axis
 * separately, after checking that the system shows and has positive units.
 */
#include <cmath>

#include "engine/core/role.h"
#include "engine/objects/coordsys.h"

Bool CoordSys_NearestGridPoint(RealPoint p, double tolerance, RealPoint* out) {
    GObjRef system = Role_GetMarkedObject(kRoleSlotCoordSys);
    RealPoint origin{};
    RealPoint unit{};
    if (!system || !CoordSys_IsShown(system) || !CoordSys_GetUnitFrame(system, &origin, &unit)) return 0;
    if (!(unit.x > 0) || !(unit.y > 0)) return 0;
    const RealPoint nearest = {origin.x + std::round((p.x - origin.x) / unit.x) * unit.x,
                               origin.y + std::round((p.y - origin.y) / unit.y) * unit.y};
    // With origin 100 and unit 20, 131 rounds to 140, 9 pixels away, so a tolerance of 8 refuses
    // it.
    if (tolerance >= 0 && !(std::fabs(nearest.x - p.x) <= tolerance && std::fabs(nearest.y - p.y) <= tolerance)) {
        return 0;
    }
    *out = nearest;
    return 1;
}
