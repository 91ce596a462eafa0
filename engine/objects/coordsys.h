// Coordinate systems: the coordinate-system object (kind 8, genus 34) whose
// two parents are its axes (kind 9), each axis built on the origin point:
//
//   origin ── x axis ──┐
//      └──── y axis ──┴── coordinate system (the grid)
//
// The grid's class data (CoordSysData, classdata.h) holds the origin and
// the pixels per unit of each axis, so a pair of coordinates (u, v) lies at
// pixel (origin.x + u * unitPixels.x, origin.y - v * unitPixels.y): y grows
// downward on the screen and upward in coordinates.
//
// So far only the questions and commands the marks and plotted points need
// are here, in their least form: no axis is trigonometric yet, and no
// coordinate system can be defined before the grid and axis kinds are in.
#pragma once

#include "engine/base/types.h"

struct GCtx;

// The origin in pixels and the pixels per unit along x and along y, read
// from the class data whether or not the system exists now; false, and
// nothing written, for any object that is not a coordinate system.  Either
// out pointer may be null.
Bool CoordSys_GetUnitFrame(GObjRef obj, RealPoint* origin, RealPoint* unitPixels);

// The first and second parent of the coordinate system (null when absent).
void CoordSys_GetAxes(GObjRef obj, GObjRef* xAxis, GObjRef* yAxis);

// The "Trigonometric Axes" state: whether the axes count in multiples of
// pi.  Both flags are 0 until axes carry them.
Bool CoordSys_GetPiUnits(GObjRef obj, Bool* xFlag, Bool* yFlag);

// Whether the coordinate system shows: its grid object is not hidden, or
// both its axes are not hidden.
Bool CoordSys_IsShown(GObjRef obj);

// Shows or hides the grid object and its axes.
void CoordSys_SetShown(GObjRef obj, Bool show);

// Defines a new coordinate system (pattern 0: not from the selection) with
// the axes' pi flags, the grid form and, when given, the x and y extents
// it must show; marks it as the sketch's coordinate system.  The grid
// object, or null (always, until the grid kind is in).
GObjRef CoordSys_Define(uint32_t pattern, Bool xPi, Bool yPi, Bool selectNew, Bool named, uint32_t form,
                        const double* xExtent, const double* yExtent);

// The single grid (coordinate system) the object belongs to, or null.
// Until the grid kind is in, none.
GObjRef CoordSys_FindGrid(GObjRef obj);

// ---- Grid drawing (least form) ---------------------------------------------------------
//
// The grid's lines or dots inside a rectangle given in grid units (u to
// the right, v upward; the grid point (u, v) lies at pixel (origin.x +
// u scale.x, origin.y - v scale.y)), stroked or filled in the colour and
// width the caller set.  A rectangle of more than kGridMaxLines units
// across draws nothing (a grid too dense to show).

inline constexpr int32_t kGridMaxLines = 2048;

// Lines (dots 0) at every whole u and v, or dots (dots 1) where they meet.
void Grid_DrawRectangular(GCtx* context, GObjRef grid, const INT_Rect* unitRect, RealPoint scale, RealPoint origin,
                          Bool dots);
// Circles about the origin at every whole radius and rays every 15
// degrees, or dots where they meet.
void Grid_DrawPolar(GCtx* context, GObjRef grid, const INT_Rect* unitRect, RealPoint scale, RealPoint origin,
                    Bool dots);

// ---- Grid points ---------------------------------------------------------------------
//
// Until grids are in, only the rectangular lattice of the marked
// coordinate system's units is known.

// The grid point of the marked coordinate system nearest p, when the system
// shows and that point lies within `tolerance` pixels of p in both x and y
// (a negative tolerance: any distance); false, *out untouched, otherwise.
Bool CoordSys_NearestGridPoint(RealPoint p, double tolerance, RealPoint* out);
