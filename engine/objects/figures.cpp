// Scaled drawing of points, straights, circles, discs, polygons, arcs and
// arc interiors: map, refresh, draw through the kind's draw word, restore.
//
// Restoring is by copy, not by recomputing: the class data, geomExists,
// geomBounds and significantBounds are saved before the mapping and put
// back afterwards, so a figure whose mapped copy fails a refresh test (an
// arc beyond the ±30000 range, two defining points that round together)
// keeps existing, and nothing the drawing saw leaks into the stored
// object.  Polygons keep their vertices in an array of their own; those
// are copied into a block of the heap first, and when that block cannot
// be had nothing is drawn.

#include "engine/objects/figures.h"

#include <initializer_list>

#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/core/gobj.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/classdata.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"
#include "engine/objects/straight.h"
#include "platform/print.h"

namespace {

// v -> (v + offset) x scale for coordinates, r -> r x scale for lengths.
struct DrawMap {
    double scale;
    double offsetX;
    double offsetY;

    RealPoint Map(RealPoint p) const { return {(p.x + offsetX) * scale, (p.y + offsetY) * scale}; }
    double Length(double r) const { return r * scale; }
};

DrawMap CurrentMap() {
    return {OS_Print_DrawScale(), static_cast<double>(OS_Print_DrawOffsetX()),
            static_cast<double>(OS_Print_DrawOffsetY())};
}

// The fields of the common record that a refresh of the mapped copy may
// change.
struct RecordState {
    uint8_t geomExists;
    INT_Rect geomBounds;
    INT_Rect significantBounds;
};

RecordState SaveRecord(GObjRef obj) { return {obj->geomExists, obj->geomBounds, obj->significantBounds}; }

void RestoreRecord(GObjRef obj, const RecordState& state) {
    obj->geomExists = state.geomExists;
    obj->geomBounds = state.geomBounds;
    obj->significantBounds = state.significantBounds;
}

// Draws the mapped object with its kind's draw word, unless the mapping
// left it not existing.
void DrawMapped(GCtx* context, GObjRef obj) {
    if (!obj->geomExists) return;
    if (GObjDrawProc draw = GObj_KindRow(obj->d.kind).draw) draw(context, obj);
}

// The scaled drawing of a kind whose geometry lies wholly in its class
// data: save, map in place, draw, put back.
template <typename Data, typename MapProc>
void DrawRescaledInPlace(GCtx* context, GObjRef obj, MapProc map) {
    if (!obj || !obj->geomExists) return;
    Data* data = GObj_ClassData<Data>(obj);
    const Data saved = *data;
    const RecordState record = SaveRecord(obj);
    map(obj, data, CurrentMap());
    DrawMapped(context, obj);
    *data = saved;
    RestoreRecord(obj, record);
}

void MapCircle(GObjRef obj, CircleData* c, const DrawMap& m) {
    c->centre = m.Map(c->centre);
    c->radius = m.Length(c->radius);
    Circle_Refresh(obj);
}

void MapArc(GObjRef obj, ArcData* a, const DrawMap& m) {
    if (a->orientation != 0) {
        a->centre = m.Map(a->centre);
        a->radius = m.Length(a->radius);
    } else {
        // A straight arc keeps p0 in the centre field and p1 in the radius
        // and a0 fields.
        const RealPoint p0 = m.Map(a->centre);
        const RealPoint p1 = m.Map({a->radius, a->a0});
        a->centre = p0;
        a->radius = p1.x;
        a->a0 = p1.y;
        a->e0 = p0;
        a->e1 = p1;
    }
    Arc_Refresh(obj, 1);
}

INT_Coord Coord(double v) { return INT_RoundToCoord(v); }

INT_Point MapInt(const DrawMap& m, INT_Point p) {
    const RealPoint q = m.Map({static_cast<double>(p.x), static_cast<double>(p.y)});
    return {Coord(q.y), Coord(q.x)};
}

INT_Rect MapRect(const DrawMap& m, const INT_Rect& r) {
    const INT_Point topLeft = MapInt(m, {r.top, r.left}), bottomRight = MapInt(m, {r.bottom, r.right});
    return {topLeft.y, topLeft.x, bottomRight.y, bottomRight.x};
}

// The scaled drawing of a kind whose geometry is its bounds and its text
// origin, besides its class data.
template <typename Data, typename MapProc>
void DrawRescaledWithBounds(GCtx* context, GObjRef obj, MapProc map) {
    if (!obj || !obj->geomExists) return;
    const INT_Point origin = obj->r.origin;
    DrawRescaledInPlace<Data>(context, obj, [&](GObjRef o, Data* d, const DrawMap& m) {
        o->geomBounds = MapRect(m, o->geomBounds);
        o->r.origin = MapInt(m, o->r.origin);
        map(o, d, m);
    });
    obj->r.origin = origin;
}

}  // namespace

void Grid_DrawRescaled(GCtx* context, GObjRef obj) {
    DrawRescaledInPlace<CoordSysData>(context, obj, [](GObjRef, CoordSysData* g, const DrawMap& m) {
        g->origin = m.Map(g->origin);
        g->unitPixels = {m.Length(g->unitPixels.x), m.Length(g->unitPixels.y)};
        g->gridStep = {m.Length(g->gridStep.x), m.Length(g->gridStep.y)};
    });
}

void Axis_DrawRescaled(GCtx* context, GObjRef obj) {
    DrawRescaledInPlace<AxisData>(context, obj, [](GObjRef, AxisData* a, const DrawMap& m) {
        a->line.p0 = m.Map(a->line.p0);
        a->line.p1 = m.Map(a->line.p1);
        a->line.d = {a->line.p1.x - a->line.p0.x, a->line.p1.y - a->line.p0.y};
        a->line.vis0 = MapInt(m, a->line.vis0);
        a->line.vis1 = MapInt(m, a->line.vis1);
        a->origin = m.Map(a->origin);
        a->unitPixels = m.Length(a->unitPixels);
    });
}

void Button_DrawRescaled(GCtx* context, GObjRef obj) {
    DrawRescaledWithBounds<ButtonData>(context, obj, [](GObjRef, ButtonData*, const DrawMap&) {});
}

void Picture_DrawRescaled(GCtx* context, GObjRef obj) {
    DrawRescaledWithBounds<PictureData>(context, obj, [](GObjRef, PictureData* p, const DrawMap& m) {
        // (x, y) -> ((m0 x + m1 y + m2) + offset) x scale, row by row.
        double* k = p->matrix;
        k[2] = (k[2] + m.offsetX) * m.scale;
        k[5] = (k[5] + m.offsetY) * m.scale;
        for (int i : {0, 1, 3, 4}) k[i] *= m.scale;
        for (RealPoint& c : p->corners) c = m.Map(c);
    });
}

void Point_DrawRescaled(GCtx* context, GObjRef obj) {
    DrawRescaledInPlace<PointData>(context, obj, [](GObjRef point, PointData* p, const DrawMap& m) {
        const RealPoint mapped = m.Map({p->x, p->y});
        p->x = mapped.x;
        p->y = mapped.y;
        Point_RefreshBounds(point);
    });
}

void Straight_DrawRescaled(GCtx* context, GObjRef obj) {
    DrawRescaledInPlace<StraightData>(context, obj, [](GObjRef straight, StraightData* s, const DrawMap& m) {
        s->p0 = m.Map(s->p0);
        s->p1 = m.Map(s->p1);
        Straight_ComputeLayout(straight);
    });
}

void Circle_DrawRescaled(GCtx* context, GObjRef obj) { DrawRescaledInPlace<CircleData>(context, obj, MapCircle); }

void Circle_DrawInteriorRescaled(GCtx* context, GObjRef obj) {
    DrawRescaledInPlace<CircleData>(context, obj, MapCircle);
}

void Arc_DrawRescaled(GCtx* context, GObjRef obj) { DrawRescaledInPlace<ArcData>(context, obj, MapArc); }

void Polygon_DrawRescaled(GCtx* context, GObjRef obj) {
    if (!obj || !obj->geomExists) return;
    PolygonData* p = Polygon_Data(obj);
    const uint32_t n = p->vertexCount;
    if (n == 0 || !p->vertices || !p->ivertices) return;
    auto* saved = static_cast<RealPoint*>(Mem_Allocate(sizeof(RealPoint) * n, 0));
    if (!saved) return;
    const RecordState record = SaveRecord(obj);
    const DrawMap m = CurrentMap();
    for (uint32_t i = 0; i < n; ++i) {
        saved[i] = p->vertices[i];
        p->vertices[i] = m.Map(p->vertices[i]);
    }
    Polygon_Refresh(obj);
    DrawMapped(context, obj);
    for (uint32_t i = 0; i < n; ++i) p->vertices[i] = saved[i];
    Mem_Free(saved);
    // The refresh rounds the ivertices again from the stored vertices and
    // marks the edge table stale, in case the drawing brought it up to date
    // at the mapped size.
    Polygon_Refresh(obj);
    RestoreRecord(obj, record);
}

void Figures_RegisterScaledDrawing() {
    struct ScaledRow {
        uint32_t kind;
        GObjDrawProc drawScaled;
    };
    static constexpr ScaledRow kRows[] = {
        {kKindPoint, Point_DrawRescaled},
        {kKindStraight, Straight_DrawRescaled},
        {kKindCircle, Circle_DrawRescaled},
        {kKindPolygon, Polygon_DrawRescaled},
        {kKindCircleInterior, Circle_DrawInteriorRescaled},
        {kKindArc, Arc_DrawRescaled},
        {kKindArcInterior, Arc_DrawRescaled},
        {kKindGrid, Grid_DrawRescaled},
        {kKindAxis, Axis_DrawRescaled},
        {kKindButton, Button_DrawRescaled},
        {kKindPicture, Picture_DrawRescaled},
    };
    for (const ScaledRow& row : kRows) {
        GObjKindRow procs{};
        procs.drawScaled = row.drawScaled;
        GObj_RegisterKind(row.kind, procs);
    }
}
