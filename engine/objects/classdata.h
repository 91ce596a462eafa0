// The class data of the basic figures: the layouts that follow the common
// object record for points, straight objects, circles, arcs and polygons.
//
// Other modules read these layouts directly (intersections read a straight
// object's defining points and a circle's centre first; an axis embeds the
// straight data at its start), so they are fixed here, apart from the kinds'
// procedures.  Stored records are written field by field by each kind's
// class-data codec, never by copying these structs.
//
//   object record | class data
//   GObjectStruct | PointData / StraightData / CircleData / ArcData / PolygonData
#pragma once

#include "engine/core/gobj.h"
#include "engine/core/types.h"

// Kind 1.
struct PointData {
    double x;
    double y;  // downward
};

// Kind 2 (and the start of an axis, kind 9).  Parameter t names p0 + t·d.
struct StraightData {
    RealPoint p0;
    RealPoint p1;
    RealPoint d;      // p1 - p0
    double slope;     // dy / dx (infinite or NaN for vertical directions)
    INT_Point vis0;   // the visible part's ends
    INT_Point vis1;
};

// Kinds 3 and 5.  The centre comes first: arcs on a circle read it there.
struct CircleData {
    RealPoint centre;
    double radius;
    INT_Point icentre;
    int16_t iradius;
};

// Kinds 12 and 13.  Angles run clockwise on the screen from +x.  For a
// straight arc (three collinear points) centre is p0, radius p1.x and a0
// p1.y, and the orientation is 0.
struct ArcData {
    RealPoint centre;
    double radius;
    double a0;
    double a1;
    int32_t orientation;  // +1 or -1, the direction of the path parameter
    RealPoint e0;
    RealPoint e1;
    INT_Point icentre;
    int16_t iradius;
    INT_Point ie0;
    INT_Point ie1;
    double pseudoStart;
    double pseudoEnd;     // raised by 8 when below pseudoStart
    uint32_t metricsStamp;
    double span;          // a1 - a0 in [0, 2 pi)
    double arcLength;
    double pieceLength;
    double perimeter;
    double pieceFraction;
    double arcEndFraction;
};

// One edge of a polygon: its length and the cumulative fraction of the
// perimeter at its end.
struct PolygonEdge {
    double length;
    double cumulativeFraction;
};

// Kind 4.  The three arrays have vertexCount entries; they are allocated by
// the initialiser and never change length.
struct PolygonData {
    uint16_t vertexCount;
    RealPoint* vertices;
    INT_Point* ivertices;
    uint32_t edgeStamp;
    PolygonEdge* edges;
    double perimeter;
};

inline PointData* Point_Data(GObjRef obj) { return GObj_ClassData<PointData>(obj); }
inline StraightData* Straight_Data(GObjRef obj) { return GObj_ClassData<StraightData>(obj); }
inline CircleData* Circle_Data(GObjRef obj) { return GObj_ClassData<CircleData>(obj); }
inline ArcData* Arc_Data(GObjRef obj) { return GObj_ClassData<ArcData>(obj); }
inline PolygonData* Polygon_Data(GObjRef obj) { return GObj_ClassData<PolygonData>(obj); }
