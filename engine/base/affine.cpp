/*
 * Builds, combines, inverts and applies affine maps, keeping no state between calls. Procedures
 * that derive a map copy their inputs before writing the result, which is what lets the output
 * share storage with an input. Comparisons are exact, with no tolerance.
 */
#include "engine/base/affine.h"

void Affine_Identity(AffineMap* out) { *out = AffineMap{1.0, 0.0, 0.0, 0.0, 1.0, 0.0}; }

void Affine_Concat(const AffineMap* first, const AffineMap* then, AffineMap* out) {
    const AffineMap p = *first, q = *then;
    *out = AffineMap{
        q.a * p.a + q.b * p.d, q.a * p.b + q.b * p.e, q.a * p.c + q.b * p.f + q.c,
        q.d * p.a + q.e * p.d, q.d * p.b + q.e * p.e, q.d * p.c + q.e * p.f + q.f,
    };
}

void Affine_PreTranslate(const AffineMap* m, AffineMap* out, double tx, double ty) {
    const AffineMap p = *m;
    *out = AffineMap{p.a, p.b, p.c + p.a * tx + p.b * ty, p.d, p.e, p.f + p.d * tx + p.e * ty};
}

Bool Affine_Invert(const AffineMap* m, AffineMap* out) {
    const AffineMap p = *m;
    const double det = p.a * p.e - p.b * p.d;
    // A nearly singular map passes this test and yields very large coefficients.
    if (det == 0.0) return 0;
    const double a = p.e / det, b = -p.b / det;
    const double d = -p.d / det, e = p.a / det;
    *out = AffineMap{a, b, -(a * p.c + b * p.f), d, e, -(d * p.c + e * p.f)};
    return 1;
}

const RealPoint* Affine_TransformPoints(const RealPoint* points, RealPoint* out, int32_t n,
                                        const AffineMap* m) {
    for (int32_t i = 0; i < n; ++i) {
        // Copied because y' still needs the old x after out[i].x is written, when out is points.
        const RealPoint p = points[i];
        out[i] = RealPoint{m->a * p.x + m->b * p.y + m->c, m->d * p.x + m->e * p.y + m->f};
    }
    return n > 0 ? points + n : points;
}

Bool Affine_Equal(const AffineMap* m, const AffineMap* n) {
    return m->a == n->a && m->b == n->b && m->c == n->c && m->d == n->d && m->e == n->e &&
           m->f == n->f;
}
