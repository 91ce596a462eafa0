// The point maps of translation, rotation, dilation, reflection and the
// identity, and their table by transformation class.
#include <cmath>

#include "engine/base/constants.h"
#include "engine/base/geom.h"
#include "engine/objects/xform.h"

namespace {

// A direction wrapped into (-pi, pi] by one turn.
double WrapDirection(double theta) {
    // Adds or takes off a single turn, so it is enough only for input in (-3pi, 3pi]; the maps
    // below nest two calls to cover sums in (-5pi, 5pi]. The second test includes -pi, which
    // becomes pi, so that half turn has one value.
    if (theta > tnq::kPi) return theta - tnq::kTwoPi;
    if (theta <= -tnq::kPi) return theta + tnq::kTwoPi;
    return theta;
}

// The single value of a length or direction lies in the x of the first
// point.
double& SingleValue(RealPoint* p) { return p->x; }

}  // namespace

// The maps here read count as a switch: above zero it is a number of points, zero means one
// length, and below zero one direction. A translation changes neither a length nor a direction, so
// both are copied.
TnqErr Xform_PointMapTranslate(RealPoint* source, RealPoint* destination, int32_t count, void* params) {
    const auto* x = static_cast<const XformParams*>(params);
    if (count < 1) {
        SingleValue(destination) = SingleValue(source);
        return 0;
    }
    // Both coordinates are worked out before the assignment, here and in the other maps, so source
    // and destination may be the same array.
    for (int32_t i = 0; i < count; ++i) destination[i] = {source[i].x + x->dx, source[i].y + x->dy};
    return 0;
}

// Quarter and half turns are taken exactly.
TnqErr Xform_PointMapRotate(RealPoint* source, RealPoint* destination, int32_t count, void* params) {
    const auto* x = static_cast<const XformParams*>(params);
    const double s = x->sin;
    const double k = x->cos;
    if (count == 0) {
        SingleValue(destination) = SingleValue(source);
        return 0;
    }
    if (count < 0) {
        double theta = SingleValue(source);
        // The exact cases are tested first so that a quarter turn, with s = 1 or -1 and k = 0,
        // does not reach the division s / k.
        if (k == 1) {
        } else if (s == 1) {
            theta += tnq::kHalfPi;
        } else if (s == -1) {
            theta -= tnq::kHalfPi;
        } else if (k == -1) {
            theta += tnq::kPi;
        } else {
            // atan only gives angles from -pi/2 to pi/2, so a negative cosine needs half a turn
            // more: s = 0.6, k = -0.8 gives -0.6435 + 3.1416 = 2.4981.
            theta += std::atan(s / k) + (k < 0 ? tnq::kPi : 0.0);
        }
        SingleValue(destination) = WrapDirection(WrapDirection(theta));
        return 0;
    }
    const RealPoint c = x->centre;
    for (int32_t i = 0; i < count; ++i) {
        const double ux = source[i].x - c.x;
        const double uy = source[i].y - c.y;
        if (k == 1) {
            destination[i] = source[i];
        } else if (s == 1) {
            // With centre (1, 1) the point (3, 1) has ux = 2 and uy = 0 and lands on (1, 3), with
            // no sine or cosine product to round.
            destination[i] = {c.x - uy, c.y + ux};
        } else if (s == -1) {
            destination[i] = {c.x + uy, c.y - ux};
        } else if (k == -1) {
            destination[i] = {2 * c.x - source[i].x, 2 * c.y - source[i].y};
        } else {
            destination[i] = {c.x + k * ux - s * uy, c.y + s * ux + k * uy};
        }
    }
    return 0;
}

TnqErr Xform_PointMapDilate(RealPoint* source, RealPoint* destination, int32_t count, void* params) {
    const auto* x = static_cast<const XformParams*>(params);
    if (count == 0) {
        SingleValue(destination) = SingleValue(source) * x->ratio;
        return 0;
    }
    if (count < 0) {
        SingleValue(destination) = SingleValue(source);
        return 0;
    }
    const RealPoint c = x->centre;
    for (int32_t i = 0; i < count; ++i) {
        destination[i] = {c.x + x->ratio * (source[i].x - c.x), c.y + x->ratio * (source[i].y - c.y)};
    }
    return 0;
}

// The foot of the perpendicular from p on the mirror, and the image 2f - p.
TnqErr Xform_PointMapReflect(RealPoint* source, RealPoint* destination, int32_t count, void* params) {
    const auto* x = static_cast<const XformParams*>(params);
    const RealPoint m1 = x->mirror1, m2 = x->mirror2;
    if (count == 0) {
        SingleValue(destination) = SingleValue(source);
        return 0;
    }
    if (count < 0) {
        // The directed angle at m1 from the direction to the mirror's
        // second point, taken twice.
        constexpr double kProbeLength = 100.0;
        const double theta = SingleValue(source);
        // The direction becomes a point because the geometry routine takes points; starting from
        // m1 makes the mirror's position drop out. A mirror at direction m sends theta to 2m -
        // theta, which is theta + 2(m - theta).
        const RealPoint q = {m1.x + kProbeLength * std::cos(theta), m1.y + kProbeLength * std::sin(theta)};
        double delta = 0;
        // A failed relation counts as a zero angle, which leaves the direction as it was apart
        // from wrapping.
        if (!Geom_RelatePointToLine(q, m1, m2, &delta, nullptr, nullptr, nullptr, nullptr)) delta = 0;
        SingleValue(destination) = WrapDirection(WrapDirection(theta + 2 * delta));
        return 0;
    }
    const double dx = m2.x - m1.x, dy = m2.y - m1.y;
    const double dd = dx * dx + dy * dy;
    for (int32_t i = 0; i < count; ++i) {
        if (dd == 0) {  // no mirror direction: the point stays
            destination[i] = source[i];
            continue;
        }
        // t is the foot's place along the mirror, 0 at m1 and 1 at m2. For a mirror from (0, 0) to
        // (2, 0) and the point (1, 3), t = 2 / 4 = 0.5, the foot is (1, 0) and the image (1, -3).
        const double t = (dx * (source[i].x - m1.x) + dy * (source[i].y - m1.y)) / dd;
        const RealPoint foot = {m1.x + t * dx, m1.y + t * dy};
        destination[i] = {2 * foot.x - source[i].x, 2 * foot.y - source[i].y};
    }
    return 0;
}

TnqErr Xform_PointMapIdentity(RealPoint* source, RealPoint* destination, int32_t count, void*) {
    if (count < 1) {
        SingleValue(destination) = SingleValue(source);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) destination[i] = source[i];
    return 0;
}

// The class number is the index, so the order here must follow the numbering of the classes. If
// kXformClassCount grows without a new entry, the last slots are null pointers.
const XformPointMap XformPointMapTable[kXformClassCount] = {
    Xform_PointMapTranslate,
    Xform_PointMapRotate,
    Xform_PointMapDilate,
    Xform_PointMapReflect,
    Xform_PointMapIdentity,
};
