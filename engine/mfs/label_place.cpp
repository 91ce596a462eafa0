// Where a label sits: its anchor on the object, the first placement in the
// widest free direction around the anchor, the clamp window, moving and
// dragging, and the label's rectangle.
//
// A label's box is offset from its anchor by l.offset; r.origin is the same
// box relative to the top-left of the object's geomBounds, which is what
// drawing and hit tests use.  Sketch coordinates, y downwards, so an angle
// of pi/2 points down.
#include <algorithm>
#include <cmath>

#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/geom.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/core/sketch.h"
#include "engine/mfs/label.h"
#include "engine/mfs/label_private.h"
#include "engine/objects/classdata.h"
#include "engine/objects/circle.h"
#include "engine/objects/mark.h"
#include "engine/objects/path.h"
#include "engine/objects/straight.h"
#include "platform/os.h"

namespace {

// The circle around the anchor whose crossings with the neighbouring
// objects mark the directions already taken.
constexpr double kProbeRadius = 2.0;

// Where a new label goes along a path: a fraction of the path's range.
constexpr double kCirclePlace = 0.875;
constexpr double kAxisPlace = 0.05;
constexpr double kPathPlace = 0.25;
// Along an angle marker's axis.
constexpr double kMarkerPlace = 0.9;

// The offset of a label whose anchor has nothing around it.
constexpr INT_Point kLoneOffset = {kLabelClampY, kLabelClampX};

// The direction new labels lean away from (upper left), and the weight of
// that preference against the width of a gap.
constexpr double kAvoidedDirection = -3.0 * tnq::kPi / 4.0;
constexpr double kDirectionWeight = 0.001;

struct DragState {
    GObjRef obj;
    INT_Point grab;  // the pointer less the label's corner (a marker's: its centre)
};
DragState gDrag = {};


Bool Shown(GObjRef obj) { return obj->geomExists && obj->d.hidden == 0; }

Bool SizeUnknown(GObjRef obj) { return obj->r.size.x < 0 || !obj->l.mfsLabel; }

INT_Coord Clamp(double v) { return INT_RoundToCoord(v); }

int32_t HalfHeight(GObjRef obj) { return obj->r.size.y / 2; }
int32_t HalfWidth(GObjRef obj) { return obj->r.size.x / 2; }

// The segment along the bisector of an angle marker on which its label's
// anchor lies: from 1.25 radius behind the vertex to 1.75 (radius + the
// spacing of its further arcs) beyond it.
Bool MarkerAxis(GObjRef obj, RealPoint* from, RealPoint* to) {
    MarkAngleShape shape{};
    if (obj->d.kind != kKindAngleMarker || !Mark_GetAngleShape(obj, &shape)) return 0;
    const double direction = shape.startAngle + std::fabs(shape.span) / 2.0;
    const double behind = 1.25 * shape.radius;
    const double beyond = 1.75 * (shape.radius + shape.arcSpacing * (shape.arcCount - 1));
    const double c = std::cos(direction), s = std::sin(direction);
    *from = {shape.vertex.x - behind * c, shape.vertex.y - behind * s};
    *to = {shape.vertex.x + beyond * c, shape.vertex.y + beyond * s};
    return 1;
}

// The sketch's visible rectangle when the platform can bring it up to date.
const INT_Rect* VisibleRect() {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !OS_UpdateSketchRect(sketch)) return nullptr;
    return &sketch->d.sketchRect;
}

// The label's anchor (algorithm of the anchor: marker axis, path, point, or
// the centre of the bounds).  False when the label cannot be placed now.
Bool Anchor(GObjRef obj, RealPoint* anchor) {
    RealPoint from{}, to{};
    const PathClassRow* path = obj->d.kind == kKindPoint ? nullptr : Path_ClassRow(obj);
    if (MarkerAxis(obj, &from, &to)) {
        if (obj->l.pathParam == kLabelNeverPlaced) {
            obj->l.pathParam = kMarkerPlace;
            obj->l.offset = INT_Point{static_cast<INT_Coord>(-HalfHeight(obj)), static_cast<INT_Coord>(-HalfWidth(obj))};
        }
        const double f = obj->l.pathParam;
        *anchor = {from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)};
    } else if (path && path->pointAtParameter) {
        if (obj->l.pathParam == kLabelNeverPlaced) {
            if (obj->constraintStability == 0) return 0;
            const INT_Rect* rect = VisibleRect();
            if (obj->d.kind == kKindSampledCurve && path->randomPoint) {
                double items[8] = {};
                double t = 0;
                RealPoint p{};
                path->randomPoint(obj, 0, rect, items, &t, &p);
                obj->l.pathParam = t;
            } else {
                double range[2] = {0.0, 1.0};
                if (path->range) path->range(obj, rect, range);
                const double f = obj->d.kind == kKindCircle ? kCirclePlace : obj->d.kind == kKindAxis ? kAxisPlace
                                                                                                    : kPathPlace;
                obj->l.pathParam = range[0] + f * (range[1] - range[0]);
            }
        }
        Bool exists = 0;
        const double t = obj->l.pathParam;
        path->pointAtParameter(obj, &t, anchor, &exists);
        if (!exists || !std::isfinite(anchor->x) || !std::isfinite(anchor->y)) {
            // The path has no point there: the label's present corner,
            // projected onto the path, gives the anchor and a new place.
            if (!path->closestPoint) return 0;
            const RealPoint corner{static_cast<double>(obj->geomBounds.left) + obj->r.origin.x,
                                   static_cast<double>(obj->geomBounds.top) + obj->r.origin.y};
            double items[8] = {};
            double u = 0;
            if (!path->closestPoint(obj, &corner, anchor, &u, items)) return 0;
            obj->l.pathParam = u;
        }
    } else if (obj->d.kind == kKindPoint) {
        *anchor = {Point_Data(obj)->x, Point_Data(obj)->y};
        obj->l.pathParam = 0;
    } else {
        const INT_Rect& b = obj->geomBounds;
        *anchor = {(static_cast<double>(b.left) + b.right) / 2.0, (static_cast<double>(b.top) + b.bottom) / 2.0};
        obj->l.pathParam = 0;
    }
    if (!std::isfinite(anchor->x) || !std::isfinite(anchor->y)) return 0;
    anchor->x = Clamp(anchor->x);
    anchor->y = Clamp(anchor->y);
    return 1;
}

// The angles at which the probe circle around the anchor crosses an object.
struct Crossings {
    double* angles;
    uint32_t count;
    uint32_t capacity;
    RealPoint anchor;

    void Add(RealPoint p) {
        if (count < capacity) angles[count++] = std::atan2(p.y - anchor.y, p.x - anchor.x);
    }

    void Probe(GObjRef other) {
        if (!other || !other->geomExists || other->d.hidden != 0) return;
        GeomCircle probe{};
        Geom_MakeCircleRecord(anchor, &probe, kProbeRadius);
        GeomLine line{};
        int32_t shape = 0;
        GeomCircle circle{};
        RealPoint p{};
        if (Straight_GetLine(other, &line, &shape, nullptr)) {
            for (int32_t root : {-1, 1})
                if (Geom_IntersectLineCircle(&line, shape, &probe, root, &p, nullptr)) Add(p);
        } else if (Genus_IsA(other->d.genus, kGenusCurve) && Circle_GetRecord(other, &circle)) {
            for (int32_t root : {-1, 1})
                if (Geom_IntersectCircles(&circle, &probe, root, &p)) Add(p);
        } else if (other->d.kind == kKindPolygon) {
            const PolygonData* poly = Polygon_Data(other);
            const uint32_t n = poly->vertexCount;
            uint32_t found = 0;
            for (uint32_t i = 0; i < n && poly->vertices && found <= 2; ++i) {
                GeomLine edge{};
                Geom_MakeLine(poly->vertices[i], poly->vertices[(i + 1) % n], &edge);
                for (int32_t root : {-1, 1}) {
                    if (Geom_IntersectLineCircle(&edge, kGenusSegment, &probe, root, &p, nullptr)) {
                        Add(p);
                        ++found;
                    }
                }
            }
        }
    }
};

// The middle of the widest gap between the crossing angles, leaning away
// from the upper left; the angles are sorted in place.
double WidestGap(double* angles, uint32_t count) {
    std::sort(angles, angles + count);
    angles[count] = angles[0] + 2.0 * tnq::kPi;
    double best = 0.0, theta = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        const double width = angles[i + 1] - angles[i];
        const double middle = (angles[i] + angles[i + 1]) / 2.0;
        const double away = std::fabs(middle - kAvoidedDirection);
        const double distance = std::min(away, std::fabs(2.0 * tnq::kPi - away));
        const double score = width + kDirectionWeight * distance;
        if (score > best) {
            best = score;
            theta = middle;
        }
    }
    return theta;
}

// The first offset of a label: its centre on an ellipse around the anchor,
// in the widest free direction.
INT_Point FirstOffset(GObjRef obj, RealPoint anchor) {
    const uint32_t parents = GObjList_Count(obj->parents), children = GObjList_Count(obj->children);
    const uint64_t capacity = 3ull * (uint64_t{parents} + children) + 3;
    double local[32];
    double* angles = capacity + 1 <= 32 ? local : static_cast<double*>(Mem_Allocate((capacity + 1) * sizeof(double), 0));
    if (!angles) return kLoneOffset;
    Crossings crossings{angles, 0, static_cast<uint32_t>(capacity), anchor};
    crossings.Probe(obj);
    for (uint32_t i = 0; i < children; ++i) crossings.Probe(GObjList_GetItem(obj->children, i));
    for (uint32_t i = 0; i < parents; ++i) crossings.Probe(GObjList_GetItem(obj->parents, i));
    INT_Point offset = kLoneOffset;
    if (crossings.count > 0) {
        const double theta = WidestGap(angles, crossings.count);
        const double h = obj->r.size.y, w = obj->r.size.x;
        offset.y = Clamp(std::floor((h / 2.0 + kLabelClampY) * std::sin(theta) - h / 2.0 + 0.5));
        offset.x = Clamp(std::floor((w / 2.0 + kLabelClampX) * std::cos(theta) - w / 2.0 + 0.5));
    }
    if (angles != local) Mem_Free(angles);
    return offset;
}

void SetOrigin(GObjRef obj, RealPoint anchor) {
    obj->r.origin.y = Clamp(obj->l.offset.y + anchor.y - obj->geomBounds.top);
    obj->r.origin.x = Clamp(obj->l.offset.x + anchor.x - obj->geomBounds.left);
}


}  // namespace

// ---- Placement ---------------------------------------------------------------------------

void Label_AutoPlace(GObjRef obj) {
    if (!obj || obj->d.hidden != 0 || !obj->geomExists || !obj->l.isShowing || !Label_KindCarriesLabel(obj)) return;
    if (SizeUnknown(obj)) Label_Measure(obj, 0);
    const Bool neverPlaced = obj->l.pathParam == kLabelNeverPlaced;
    RealPoint anchor{};
    if (!Anchor(obj, &anchor)) return;
    if (neverPlaced && obj->d.kind != kKindAngleMarker) {
        const INT_Point offset = FirstOffset(obj, anchor);
        if (offset.x != obj->l.offset.x || offset.y != obj->l.offset.y) {
            obj->l.offset = offset;
            Label_ClampOffset(obj);
        }
    }
    SetOrigin(obj, anchor);
}

void Label_RefreshAfterPlacement(GObjRef obj) {
    if (!obj) return;
    Label_UpdateLayout(obj);
    Label_InvalRect(obj);
}

void Label_UpdateLayout(GObjRef obj) {
    if (!obj) return;
    if (!obj->l.isShowing) {
        // A hidden label is measured when it is next asked for.
        obj->r.size.x = -1;
        return;
    }
    Label_Measure(obj, 1);
    if (SizeUnknown(obj)) return;
    Label_ClampOffset(obj);
    Label_AutoPlace(obj);
}

void Label_ClampOffset(GObjRef obj) {
    const int32_t w = std::max<int32_t>(obj->r.size.x, 0), h = std::max<int32_t>(obj->r.size.y, 0);
    const Bool marker = obj->d.kind == kKindAngleMarker;
    int32_t x = obj->l.offset.x + (marker ? w / 2 : 0);
    int32_t y = obj->l.offset.y + (marker ? h / 2 : 0);
    x = std::clamp(x, -w - kLabelClampX, kLabelClampX);
    y = std::clamp(y, -h - kLabelClampY, kLabelClampY);
    obj->l.offset.x = INT_Saturate16(x - (marker ? w / 2 : 0));
    obj->l.offset.y = INT_Saturate16(y - (marker ? h / 2 : 0));
}

void Label_MoveTo(GObjRef obj, INT_Point point) {
    if (!obj) return;
    const INT_Point oldOrigin = obj->r.origin;
    const RealPoint target{static_cast<double>(point.x), static_cast<double>(point.y)};
    RealPoint anchor{};
    RealPoint from{}, to{};
    const PathClassRow* path = obj->d.kind == kKindPoint ? nullptr : Path_ClassRow(obj);
    const Bool marker = MarkerAxis(obj, &from, &to);
    if (marker) {
        RealPoint foot{};
        const double f = Geom_ProjectPointOnLine(target, &foot, from, 1, 1, to.x - from.x, to.y - from.y);
        obj->l.pathParam = std::clamp(f, 0.0, 1.0);
        anchor = {from.x + obj->l.pathParam * (to.x - from.x), from.y + obj->l.pathParam * (to.y - from.y)};
    } else if (path && path->closestPoint) {
        double items[8] = {};
        double t = 0;
        if (path->closestPoint(obj, &target, &anchor, &t, items)) {
            obj->l.pathParam = t;
        } else if (!Anchor(obj, &anchor)) {
            return;
        }
    } else {
        const INT_Rect& b = obj->geomBounds;
        anchor = {(static_cast<double>(b.left) + b.right) / 2.0, (static_cast<double>(b.top) + b.bottom) / 2.0};
        if (obj->d.kind == kKindPoint) anchor = {Point_Data(obj)->x, Point_Data(obj)->y};
        // Placed by hand: the first placement must not override it.
        obj->l.pathParam = 0;
    }
    anchor.x = Clamp(anchor.x);
    anchor.y = Clamp(anchor.y);
    obj->l.offset.x = Clamp(target.x - anchor.x - (marker ? HalfWidth(obj) : 0));
    obj->l.offset.y = Clamp(target.y - anchor.y - (marker ? HalfHeight(obj) : 0));
    Label_ClampOffset(obj);
    SetOrigin(obj, anchor);
    if (obj->r.origin.x != oldOrigin.x || obj->r.origin.y != oldOrigin.y) Label_MarkDocumentModified();
}

// ---- Rectangles -----------------------------------------------------------------------------

Bool Label_GetRect(GObjRef obj, INT_Rect* out) {
    if (!obj || !obj->l.isShowing) return 0;
    if (SizeUnknown(obj)) Label_Measure(obj, 0);
    const int32_t w = std::max<int32_t>(obj->r.size.x, 0), h = std::max<int32_t>(obj->r.size.y, 0);
    const int32_t top = obj->geomBounds.top + obj->r.origin.y;
    const int32_t left = obj->geomBounds.left + obj->r.origin.x;
    out->top = INT_Saturate16(top);
    out->left = INT_Saturate16(left);
    out->bottom = INT_Saturate16(top + h);
    out->right = INT_Saturate16(left + w);
    return 1;
}

Bool Label_HitTest(INT_Point point, GObjRef obj) {
    INT_Rect rect;
    return Label_GetRect(obj, &rect) && INT_PtInRect(point, &rect);
}

void Label_InvalRect(GObjRef obj) {
    if (!obj || !Shown(obj) || !obj->l.isShowing) return;
    INT_Rect rect;
    if (Label_GetRect(obj, &rect)) Sketch_InvalRect(&rect);
}

// ---- Dragging ---------------------------------------------------------------------------------

void Label_BeginDrag(GObjRef obj, INT_Point point) {
    INT_Rect rect;
    if (!obj || !Label_GetRect(obj, &rect)) return;
    if (gDrag.obj && gDrag.obj != obj) Label_EndDrag(point);
    INT_Point corner{rect.top, rect.left};
    if (obj->d.kind == kKindAngleMarker) {
        corner.y = INT_Saturate16(rect.top + HalfHeight(obj));
        corner.x = INT_Saturate16(rect.left + HalfWidth(obj));
    }
    gDrag.obj = obj;
    gDrag.grab = INT_Point{INT_Saturate16(point.y - corner.y), INT_Saturate16(point.x - corner.x)};
    obj->renderState |= 1;
    Sketch_InvalObject(obj);
}

void Label_TrackDrag(INT_Point point) {
    GObjRef obj = gDrag.obj;
    if (!obj) return;
    Label_InvalRect(obj);
    Label_MoveTo(obj, INT_Point{INT_Saturate16(point.y - gDrag.grab.y), INT_Saturate16(point.x - gDrag.grab.x)});
    Label_InvalRect(obj);
}

void Label_EndDrag(INT_Point point) {
    GObjRef obj = gDrag.obj;
    if (!obj) return;
    Label_TrackDrag(point);
    obj->renderState &= static_cast<uint8_t>(~1u);
    Sketch_InvalObject(obj);
    gDrag = {};
}

GObjRef Label_DraggedObject() { return gDrag.obj; }

void Label_ForgetDrag(GObjRef obj) {
    if (gDrag.obj == obj) gDrag = {};
}
