// Two-dimensional affine maps.
//
// A map is six doubles applied to a real point (sketch pixels or image
// pixels) as
//
//   | x' |   | a  b  c |   | x |
//   | y' | = | d  e  f | · | y |
//                          | 1 |
//
// Pictures are placed by such a map from image pixels to sketch pixels.
// Every procedure accepts an output that is one of its inputs.
#pragma once

#include "engine/base/types.h"

struct AffineMap {
    double a, b, c;
    double d, e, f;
};

void Affine_Identity(AffineMap* out);

// The map that applies first, then then: out = then · first.
void Affine_Concat(const AffineMap* first, const AffineMap* then, AffineMap* out);

// out = m after a translation by (tx, ty), that is m · T(tx, ty).
void Affine_PreTranslate(const AffineMap* m, AffineMap* out, double tx, double ty);

// The inverse; false, with out untouched, when a·e − b·d is exactly 0.
Bool Affine_Invert(const AffineMap* m, AffineMap* out);

// Maps n points into out (which may be points itself); answers the position
// after the last source point.
const RealPoint* Affine_TransformPoints(const RealPoint* points, RealPoint* out, int32_t n,
                                        const AffineMap* m);

// All six values exactly equal.
Bool Affine_Equal(const AffineMap* m, const AffineMap* n);
