// Solution lists of curve-curve intersections.
//
// When a straight object, circle or arc meets a sampled curve (a locus or
// function plot), every crossing of the pair is listed once and cached with
// the pair's parent list (shared cache slot 0); each intersection point of
// the pair keeps the index of its solution in data-thread item 0.
//
//   IsectSolutions: solutions[0 .. count-1] = {tA, tB, point}, count <= 1024
//
// tA is the parameter on the first curve A (the analytic one), tB on the
// second, B.  The list is refilled whenever either curve has changed.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"

struct GeomLine;

inline constexpr int32_t kIsectMaxSolutions = 1024;

struct IsectSolution {
    double tA;
    double tB;
    RealPoint point;
};

struct IsectSolutions {
    IsectSolution solutions[kIsectMaxSolutions];
    int32_t count;
};

// The context the analytic line-intersection procedures of the path
// classes (curve-operation block entry 3) add their solutions to.
struct PathSolutionList {
    IsectSolutions* list;
    GObjRef a;
    GObjRef b;
};

// ---- The list ---------------------------------------------------------------------

// A zero-filled list (count 0); null without memory.
IsectSolutions* Isect_AllocSolutions();
void Isect_FreeSolutions(IsectSolutions* list);

// Appends {tA, tB, point} while the list has room (a 1025th solution is
// dropped).  A parameter whose piece index is 0 or more is a fraction along
// that straight piece of its curve and is turned into the curve's
// parameter by the curve's piece procedure (block entry 5).
void Isect_AddSolution(PathSolutionList* context, RealPoint point, double tB, int32_t pieceB, double tA,
                       int32_t pieceA);

// Refills the list of the pair: the analytic intersections of A with each
// straight piece of B, sorted by tA, or by tB when A is closed.
void Isect_FindAll(IsectSolutions* list, GObjRef a, GObjRef b);

// The pair's cached list, refilled when a curve has changed; null when the
// cache cannot be made.
IsectSolutions* Isect_PairSolutions(GObjRef a, GObjRef b);

// ---- Questions of commands, picking and construction ---------------------------------------

// The pair's solution count; -1 when the cache cannot be made.
int32_t Isect_CountSolutions(GObjRef a, GObjRef b);

// The index of the solution nearest the point (squared distance; the first
// of equal distances wins); -1 for an empty list.
int32_t Isect_NearestInList(const IsectSolutions* list, RealPoint point);

// The same for the pair's list.  -1 both for an empty list and when the
// cache cannot be made: a failure never names a solution.
int32_t Isect_NearestSolutionIndex(GObjRef a, GObjRef b, RealPoint point);

// The data thread of a new intersection point: a one-item list holding the
// nearest solution's index, never below 0.  False (and *listOut 0) without
// memory.
Bool Isect_NearestSolution(GObjRef a, GObjRef b, RealPoint point, GObjListHandle* listOut);

// Puts two paths in the canonical order of their intersection (the
// analytic curve first); false when the two cannot be intersected.  Until
// the general path intersections are in, no pair can.
Bool Isect_OrderOperands(GObjRef* first, GObjRef* second);
