// The rasterizer of the graphics-context layer's fast path.
//
// Each shape walks the rows it touches, and in each row only the one or two
// runs of pixels its edge band crosses (a circle's ring, not its inside).
// The rows of a sketch-sized image lie far apart in memory: drawn one shape
// after another, most of the cost of a small shape is waiting for its rows
// to arrive, which is why the graphics-context layer draws a canvas pass in
// bands (gctx.h, batches).
#include "platform/gctx_raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster {

namespace {

struct Run {
    int32_t x0, x1;  // pixel columns [x0, x1)
};

// x * a / 255 on each of the four channels, rounded (a in 0..255).
inline uint32_t ByteMul(uint32_t x, uint32_t a) {
    constexpr uint64_t kMask = 0x00ff00ff00ff00ffULL;
    uint64_t t = ((uint64_t{x} | (uint64_t{x} << 24)) & kMask) * a;
    t = (t + ((t >> 8) & kMask) + 0x0080008000800080ULL) >> 8;
    t &= kMask;
    return static_cast<uint32_t>(t) | static_cast<uint32_t>(t >> 24);
}

// Source-over of the colour at a coverage of 0..255 (a coverage of 0
// leaves the pixel as it was, 255 paints the colour itself).
inline void Blend(uint32_t* pixel, uint32_t colour, uint32_t coverage) {
    const uint32_t s = ByteMul(colour, coverage);
    *pixel = s + ByteMul(*pixel, 255 - (s >> 24));
}

inline uint32_t Coverage(double c) {
    if (!(c > 0.0)) return 0;  // NaN too
    return c >= 1.0 ? 255 : static_cast<uint32_t>(c * 255.0 + 0.5);
}

// A colour set up for blending many pixels: its channels spread one to
// 16 bits, and whether it is opaque, when the blend is a mix of the colour
// and the pixel.
struct Paint {
    uint32_t colour;
    uint64_t spread;
    bool opaque;

    explicit Paint(uint32_t c) : colour(c), spread((uint64_t{c} | (uint64_t{c} << 24)) & 0x00ff00ff00ff00ffULL),
                                 opaque((c >> 24) == 255) {}

    // Source-over at a coverage of 0..255.
    void blend(uint32_t* pixel, uint32_t coverage) const {
        if (!opaque) {
            Blend(pixel, colour, coverage);
            return;
        }
        // colour k + pixel (255 - k), divided by 255 and rounded, in one go.
        constexpr uint64_t kMask = 0x00ff00ff00ff00ffULL;
        const uint64_t p = (uint64_t{*pixel} | (uint64_t{*pixel} << 24)) & kMask;
        uint64_t t = spread * coverage + p * (255 - coverage);
        t = (t + ((t >> 8) & kMask) + 0x0080008000800080ULL) >> 8;
        t &= kMask;
        *pixel = static_cast<uint32_t>(t) | static_cast<uint32_t>(t >> 24);
    }

    // Two pixels at once (the two either side of a hairline): the same
    // sums as blend.
    void blendPair(uint32_t* first, uint32_t coverFirst, uint32_t* second, uint32_t coverSecond) const {
#if defined(__SSE2__)
        if (opaque) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i pixels = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(*first)),
                                                      _mm_cvtsi32_si128(static_cast<int32_t>(*second)));
            const __m128i cover = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<int16_t>(coverFirst)),
                                                     _mm_set1_epi16(static_cast<int16_t>(coverSecond)));
            const __m128i paint = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(colour)), zero);
            __m128i t = _mm_add_epi16(_mm_mullo_epi16(paint, cover),
                                      _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero),
                                                      _mm_sub_epi16(_mm_set1_epi16(255), cover)));
            t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
            const __m128i packed = _mm_packus_epi16(t, zero);
            *first = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
            *second = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
            return;
        }
#endif
        blend(first, coverFirst);
        blend(second, coverSecond);
    }
};

// The same without branches, for the inner loops (c is a number of
// moderate size): the clamp is made on the integer.
inline uint32_t CoverageOf(float c) {
    const auto k = static_cast<int32_t>(c * 255.0f + 0.5f);
    return static_cast<uint32_t>(k < 0 ? 0 : (k > 255 ? 255 : k));
}

#if defined(__SSE2__)
// ByteMul on eight 16-bit channels (two pixels spread), by a or by each
// lane of a: the same rounding.
inline __m128i ByteMul8(__m128i x, __m128i a) {
    const __m128i t = _mm_mullo_epi16(x, a);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}

// The pixels' alphas spread to the four channels of each.
inline __m128i Alphas8(__m128i spread) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(spread, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
#endif

// A run at full coverage, four pixels at a time where the processor can
// (the same sums as one at a time).
void FillRun(uint32_t* row, int32_t x0, int32_t x1, uint32_t colour) {
    int32_t x = x0;
#if defined(__SSE2__)
    const __m128i add = _mm_set1_epi32(static_cast<int32_t>(colour));
#endif
    if ((colour >> 24) == 255) {
#if defined(__SSE2__)
        for (; x + 4 <= x1; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), add);
#endif
        std::fill(row + x, row + x1, colour);
        return;
    }
    const uint32_t inverse = 255 - (colour >> 24);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), by = _mm_set1_epi16(static_cast<int16_t>(inverse));
    for (; x + 4 <= x1; x += 4) {
        auto* at = reinterpret_cast<__m128i*>(row + x);
        const __m128i d = _mm_loadu_si128(at);
        const __m128i lo = ByteMul8(_mm_unpacklo_epi8(d, zero), by), hi = ByteMul8(_mm_unpackhi_epi8(d, zero), by);
        _mm_storeu_si128(at, _mm_add_epi8(_mm_packus_epi16(lo, hi), add));
    }
#endif
    for (; x < x1; ++x) row[x] = colour + ByteMul(row[x], inverse);
}

// floor and ceil to int without a call into the maths library (which the
// baseline instruction set needs for them), for values clamped to +-1e9.
inline int32_t FloorInt(double v) {
    v = std::min(std::max(v, -1.0e9), 1.0e9);
    const auto i = static_cast<int32_t>(v);
    return i - (v < i ? 1 : 0);
}

inline int32_t CeilInt(double v) {
    v = std::min(std::max(v, -1.0e9), 1.0e9);
    const auto i = static_cast<int32_t>(v);
    return i + (v > i ? 1 : 0);
}

inline uint32_t* Row(const Target& t, int32_t y) { return t.bits + static_cast<intptr_t>(y) * t.stride; }

// Rows [y0, y1) inside the clip: runsOf(y, runs) gives a row's runs (at
// most two, left to right) and draw(row, y, x0, x1) draws a run clipped to
// the clip's columns.
template <typename RunsOf, typename DrawRun>
void ForRows(const Target& t, int32_t y0, int32_t y1, RunsOf runsOf, DrawRun draw) {
    y0 = std::max(y0, t.top);
    y1 = std::min(y1, t.bottom);
    for (int32_t y = y0; y < y1; ++y) {
        Run runs[2];
        const int n = runsOf(y, runs);
        uint32_t* row = Row(t, y);
        for (int i = 0; i < n; ++i) {
            const int32_t x0 = std::max(runs[i].x0, t.left), x1 = std::min(runs[i].x1, t.right);
            if (x0 < x1) draw(row, y, x0, x1);
        }
    }
}

// Pixel columns whose centres lie in (a, b).
inline Run CentresBetween(double a, double b) { return {FloorInt(a + 0.5), CeilInt(b - 0.5)}; }

// Pixel rows whose centres lie in (a, b), as [first, end).
inline void RowsBetween(double a, double b, int32_t* first, int32_t* end) {
    *first = FloorInt(a + 0.5);
    *end = CeilInt(b - 0.5);
}

// The runs of a row through the annulus of radii inner < outer about cx at
// squared vertical distance dy2 (inner <= 0 for a disc): the pixels whose
// centres lie inside the outer circle and not inside the inner one.
int AnnulusRuns(double cx, double dy2, double outer, double inner, Run runs[2]) {
    const double o2 = outer * outer - dy2;
    if (o2 <= 0.0) return 0;
    const double ho = std::sqrt(o2);
    const double i2 = inner > 0.0 ? inner * inner - dy2 : 0.0;
    if (i2 <= 0.0) {
        runs[0] = CentresBetween(cx - ho, cx + ho);
        return runs[0].x0 < runs[0].x1 ? 1 : 0;
    }
    const double hi = std::sqrt(i2);
    runs[0] = CentresBetween(cx - ho, cx - hi);
    runs[1] = CentresBetween(cx + hi, cx + ho);
    int n = 0;
    if (runs[0].x0 < runs[0].x1) ++n;
    if (runs[1].x0 < runs[1].x1) runs[n++] = runs[1];
    return n;
}

// The rows of the annulus of radii inner < outer about (cx, cy) (inner <= 0
// for a disc): draw(row, y, dy, x0, x1) draws a run of it, dy the row's
// centre less cy.
template <typename DrawRun>
void ForAnnulusRows(const Target& t, double cx, double cy, double outer, double inner, DrawRun draw) {
    int32_t y0, y1;
    RowsBetween(cy - outer, cy + outer, &y0, &y1);
    ForRows(
        t, y0, y1,
        [&](int32_t y, Run runs[2]) {
            const double dy = y + 0.5 - cy;
            return AnnulusRuns(cx, dy * dy, outer, inner, runs);
        },
        [&](uint32_t* row, int32_t y, int32_t x0, int32_t x1) { draw(row, y + 0.5 - cy, x0, x1); });
}

}  // namespace

// ---- Rectangles ------------------------------------------------------------------------

void FillRect(const Target& t, double x0, double y0, double x1, double y1, uint32_t colour) {
    if (!(x0 < x1) || !(y0 < y1)) return;
    const int32_t c0 = FloorInt(x0), c1 = CeilInt(x1);
    int32_t r0 = FloorInt(y0), r1 = CeilInt(y1);
    // The part of pixel column (row) i inside [a, b).
    auto part = [](int32_t i, double a, double b) { return std::min(i + 1.0, b) - std::max(static_cast<double>(i), a); };
    ForRows(
        t, r0, r1,
        [&](int32_t, Run runs[2]) {
            runs[0] = {c0, c1};
            return 1;
        },
        [&](uint32_t* row, int32_t y, int32_t a, int32_t b) {
            const double vertical = part(y, y0, y1);
            // Whole columns from the first to the last one the rectangle covers fully.
            const int32_t fullFrom = std::max(a, CeilInt(x0)), fullTo = std::min(b, FloorInt(x1));
            for (int32_t x = a; x < b; ++x) {
                if (x == fullFrom && fullFrom < fullTo) {
                    if (vertical >= 1.0) {
                        FillRun(row, fullFrom, fullTo, colour);
                    } else {
                        const uint32_t k = Coverage(vertical);
                        for (int32_t i = fullFrom; i < fullTo; ++i) Blend(row + i, colour, k);
                    }
                    x = fullTo - 1;
                    continue;
                }
                Blend(row + x, colour, Coverage(part(x, x0, x1) * vertical));
            }
        });
}

// ---- Discs and circles -----------------------------------------------------------------
//
// A disc's edge pixel is covered by R + 1/2 - d (d the distance of its
// centre), the area of a pixel inside a straight edge at that distance.

void FillDisc(const Target& t, double cx, double cy, double radius, uint32_t colour) {
    if (!(radius > 0.0)) return;
    const double outer = radius + 0.5;
    const double inner = radius - 0.5;  // centres inside are fully covered
    ForAnnulusRows(t, cx, cy, outer, 0.0, [&](uint32_t* row, double dy, int32_t x0, int32_t x1) {
        const double dy2 = dy * dy;
        Run full = {x1, x1};
        if (inner > 0.0 && inner * inner > dy2) {
            const double h = std::sqrt(inner * inner - dy2);
            full = CentresBetween(cx - h, cx + h);
            full.x0 = std::clamp(full.x0, x0, x1);
            full.x1 = std::clamp(full.x1, full.x0, x1);
        }
        const float fdy2 = static_cast<float>(dy2), reach = static_cast<float>(outer);
        const auto edge = [&](int32_t a, int32_t b) {
            const float start = static_cast<float>(a + 0.5 - cx);
            for (int32_t x = a; x < b; ++x) {
                const float dx = start + static_cast<float>(x - a);
                Blend(row + x, colour, CoverageOf(reach - __builtin_sqrtf(dx * dx + fdy2)));
            }
        };
        edge(x0, full.x0);
        FillRun(row, full.x0, full.x1, colour);
        edge(full.x1, x1);
    });
}

// A hairline circle covers a pixel by 1 - (the distance to the circle along
// the axis it crosses least steeply): where it runs more up and down than
// across (at the pixel, |dx| >= |dy| from the centre) the distance across
// to where it crosses the pixel's row, else the distance up or down to where
// it crosses the pixel's column.  That is the painter's hairline split of
// each row (column) between the two pixels either side of the line.
namespace {

// Small circles pixel by pixel over the ring r - 1 < d < r + 1.
void SmallHairlineCircle(const Target& t, double cx, double cy, double radius, float strength, uint32_t colour) {
    const double outer = radius + 1.0, inner = radius - 1.0, r2 = radius * radius;
    ForAnnulusRows(t, cx, cy, outer, inner, [&](uint32_t* row, double dy, int32_t x0, int32_t x1) {
        const float ady = static_cast<float>(std::fabs(dy));
        const float halfWidth = r2 > dy * dy ? static_cast<float>(std::sqrt(r2 - dy * dy)) : 0.0f;
        for (int32_t x = x0; x < x1; ++x) {
            const double dx = x + 0.5 - cx;
            const float adx = static_cast<float>(std::fabs(dx));
            const float off = adx >= ady ? adx - halfWidth
                                         : ady - (r2 > dx * dx ? static_cast<float>(std::sqrt(r2 - dx * dx)) : 0.0f);
            Blend(row + x, colour, CoverageOf((1.0f - __builtin_fabsf(off)) * strength));
        }
    });
}

// Larger ones the way a hairline is drawn: where the circle crosses a pixel
// row (column), the two pixels either side share the row's (column's)
// cover; a row's pixels are the circle's where it runs more up and down than
// across there, a column's the others, so no pixel is drawn twice.
void HairlineCircle(const Target& t, double cx, double cy, double radius, float strength, uint32_t colour) {
    constexpr double kHalfRoot2 = 0.70710678118654752;
    if (radius < 3.0) {
        SmallHairlineCircle(t, cx, cy, radius, strength, colour);
        return;
    }
    const double r2 = radius * radius, turn = radius * kHalfRoot2 + 1.5;
    const Paint paint(colour);
    // A crossing is found in 256ths of a pixel from the pixel centres: its
    // pixel and the fraction the next one takes, and their covers (at full
    // strength the fractions themselves).
    const bool full = strength == 1.0f;
    uint8_t share[256];
    if (!full)
        for (int i = 0; i < 256; ++i) share[i] = static_cast<uint8_t>(i * strength + 0.5f);
    auto split = [&](double at, int32_t* first, uint32_t* cover0, uint32_t* cover1) {
        const int32_t q = FloorInt(at * 256.0);
        *first = q >> 8;
        *cover1 = full ? static_cast<uint32_t>(q & 255) : share[q & 255];
        *cover0 = full ? 255 - static_cast<uint32_t>(q & 255) : share[255 - (q & 255)];
    };
    // Pixel x of a row inside the clip's rows, pixel y of a column inside
    // its columns.
    auto plotInRow = [&](uint32_t* row, int32_t x, uint32_t cover) {
        if (x >= t.left && x < t.right) paint.blend(row + x, cover);
    };
    auto plotInColumn = [&](int32_t x, int32_t y, uint32_t cover) {
        if (y >= t.top && y < t.bottom) paint.blend(Row(t, y) + x, cover);
    };
    // Rows: the steep parts left and right.  Each row's two crossings lie
    // in pixels far from the last row's, so the rows are taken in groups:
    // first each row's half-width, asking for the pixels it reaches, then
    // the drawing, by when most of them have come.
    int32_t y0, y1;
    RowsBetween(cy - std::min(turn, radius), cy + std::min(turn, radius), &y0, &y1);
    y0 = std::max(y0, t.top);
    y1 = std::min(y1, t.bottom);
    constexpr int32_t kGroup = 32;
    double halves[kGroup];
    for (int32_t first = y0; first < y1; first += kGroup) {
        const int32_t end = std::min(first + kGroup, y1);
        for (int32_t y = first; y < end; ++y) {
            const double dy = y + 0.5 - cy;
            const double half = std::sqrt(std::max(r2 - dy * dy, 0.0));
            halves[y - first] = half;
            const uint32_t* row = Row(t, y);
            __builtin_prefetch(row + std::clamp(FloorInt(cx - half), t.left, t.right - 1), 1);
            __builtin_prefetch(row + std::clamp(FloorInt(cx + half), t.left, t.right - 1), 1);
        }
        for (int32_t y = first; y < end; ++y) {
            const double ady = std::fabs(y + 0.5 - cy), half = halves[y - first];
            uint32_t* row = Row(t, y);
            // Away from the turn to the flat parts both pixels are the row's.
            const bool both = half - 1.5 > ady;
            for (double side : {-half, half}) {
                int32_t x;
                uint32_t c0, c1;
                split(cx + side - 0.5, &x, &c0, &c1);
                if (both && x >= t.left && x + 1 < t.right) {
                    paint.blendPair(row + x, c0, row + x + 1, c1);
                    continue;
                }
                if (std::fabs(x + 0.5 - cx) >= ady) plotInRow(row, x, c0);
                if (std::fabs(x + 1.5 - cx) >= ady) plotInRow(row, x + 1, c1);
            }
        }
    }
    // Columns: the flat parts above and below, the columns whose crossings
    // fall in the clip's rows.
    for (double sign : {-1.0, 1.0}) {
        // Heights above (below) the centre that reach the clip's rows.
        const double nearEdge = sign < 0 ? cy - t.bottom - 1.0 : t.top - 1.0 - cy;
        const double farEdge = sign < 0 ? cy - t.top + 1.0 : t.bottom + 1.0 - cy;
        const double low = std::clamp(nearEdge, 0.0, radius), high = std::clamp(farEdge, 0.0, radius);
        if (low >= high) continue;
        const double inner = std::sqrt(std::max(r2 - high * high, 0.0));
        const double outer = std::min(std::sqrt(std::max(r2 - low * low, 0.0)), turn);
        if (inner > outer) continue;
        const int32_t middle = CeilInt(cx - 0.5);  // the first column centred right of the centre
        for (double side : {-1.0, 1.0}) {
            const double a = side < 0 ? cx - outer : cx + inner, b = side < 0 ? cx - inner : cx + outer;
            int32_t x0 = std::max(FloorInt(a - 0.5), t.left), x1 = std::min(CeilInt(b + 0.5), t.right);
            if (side < 0)
                x1 = std::min(x1, middle);
            else
                x0 = std::max(x0, middle);
            for (int32_t x = x0; x < x1; ++x) {
                const double dx = x + 0.5 - cx, adx = std::fabs(dx);
                if (adx >= radius) continue;
                const double height = std::sqrt(r2 - dx * dx);
                int32_t y;
                uint32_t c0, c1;
                split(cy + sign * height - 0.5, &y, &c0, &c1);
                if (height - 1.5 > adx && y >= t.top && y + 1 < t.bottom) {
                    uint32_t* row = Row(t, y);
                    paint.blendPair(row + x, c0, row + t.stride + x, c1);
                    continue;
                }
                if (adx < std::fabs(y + 0.5 - cy)) plotInColumn(x, y, c0);
                if (adx < std::fabs(y + 1.5 - cy)) plotInColumn(x, y + 1, c1);
            }
        }
    }
}

// A ring wider than a pixel covers by reach - |d - radius|, d the distance
// of the pixel's centre.
void WideRing(const Target& t, double cx, double cy, double radius, double width, uint32_t colour) {
    const double reach = width / 2.0 + 0.5;
    const double outer = radius + reach, inner = radius - reach;
    ForAnnulusRows(t, cx, cy, outer, inner, [&](uint32_t* row, double dy, int32_t x0, int32_t x1) {
        const float dy2 = static_cast<float>(dy * dy), start = static_cast<float>(x0 + 0.5 - cx);
        const float r = static_cast<float>(radius), band = static_cast<float>(reach);
        for (int32_t x = x0; x < x1; ++x) {
            const float dx = start + static_cast<float>(x - x0);
            const float d = __builtin_sqrtf(dx * dx + dy2);
            Blend(row + x, colour, CoverageOf(band - __builtin_fabsf(d - r)));
        }
    });
}

}  // namespace

void StrokeCircle(const Target& t, double cx, double cy, double radius, double width, uint32_t colour) {
    if (!(radius > 0.0) || !(width >= 0.0)) return;
    if (width <= 1.0)
        HairlineCircle(t, cx, cy, radius, width > 0.0 ? static_cast<float>(width) : 1.0f, colour);
    else
        WideRing(t, cx, cy, radius, width, colour);
}

// ---- Segments --------------------------------------------------------------------------

namespace {

// A hairline: along its major axis, each pixel row (column) it crosses
// splits 1 between the two pixels either side of the line, times the part
// of that row (column) the segment spans, reaching half a pixel beyond
// each end point as the painter's hairlines do.
void HairlineSegment(const Target& t, double x0, double y0, double x1, double y1, double strength,
                     uint32_t colour) {
    const bool steep = std::fabs(y1 - y0) >= std::fabs(x1 - x0);
    // In (major, minor) coordinates, major increasing.
    double a0 = steep ? y0 : x0, b0 = steep ? x0 : y0, a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const double slope = (b1 - b0) / (a1 - a0);
    int32_t lo = FloorInt(a0 - 0.5), hi = CeilInt(a1 + 0.5);
    // Only the steps inside the clip along the major axis, and those whose
    // pixels across can reach it (pixels i and i + 1 with i = floor(b)): b
    // moves at most a pixel a step, so two steps more either side keep every
    // one that draws.
    lo = std::max(lo, steep ? t.top : t.left);
    hi = std::min(hi, steep ? t.bottom : t.right);
    if (slope != 0.0 && std::isfinite(slope)) {
        const double across0 = steep ? t.left : t.top, across1 = steep ? t.right : t.bottom;
        const double ma = a0 - 0.5 + (across0 - 1.0 + 0.5 - b0) / slope;  // where b = across0 - 1
        const double mb = a0 - 0.5 + (across1 + 0.5 - b0) / slope;        // where b = across1
        lo = std::max(lo, FloorInt(std::min(ma, mb) - 2.0));
        hi = std::min(hi, CeilInt(std::max(ma, mb) + 2.0) + 1);
    }
    auto plot = [&](int32_t major, int32_t minor, uint32_t coverage) {
        const int32_t x = steep ? minor : major, y = steep ? major : minor;
        if (x < t.left || x >= t.right || y < t.top || y >= t.bottom || !coverage) return;
        Blend(Row(t, y) + x, colour, coverage);
    };
    for (int32_t m = lo; m < hi; ++m) {
        const double span = std::min(m + 1.0, a1 + 0.5) - std::max(static_cast<double>(m), a0 - 0.5);
        if (!(span > 0.0)) continue;
        const double b = b0 + (m + 0.5 - a0) * slope - 0.5;  // minor position relative to pixel centres
        const int32_t i = FloorInt(b);
        const double f = b - i;
        const double weight = std::min(span, 1.0) * strength;
        plot(m, i, Coverage((1.0 - f) * weight));
        plot(m, i + 1, Coverage(f * weight));
    }
}

// A wide segment with round ends: pixels covered by reach - (distance of
// their centre from the segment).
void RoundSegment(const Target& t, double x0, double y0, double x1, double y1, double width, uint32_t colour) {
    const double reach = width / 2.0 + 0.5;
    const double ex = x1 - x0, ey = y1 - y0, length2 = ex * ex + ey * ey;
    int32_t r0, r1;
    RowsBetween(std::min(y0, y1) - reach, std::max(y0, y1) + reach, &r0, &r1);
    // The row's run: the segment's part within reach of the row, widened.
    auto runsOf = [&](int32_t y, Run runs[2]) {
        const double yc = y + 0.5;
        double ta = 0.0, tb = 1.0;
        if (ey != 0.0) {
            ta = (yc - reach - y0) / ey;
            tb = (yc + reach - y0) / ey;
            if (ta > tb) std::swap(ta, tb);
            ta = std::max(ta, 0.0);
            tb = std::min(tb, 1.0);
            if (ta > tb) return 0;
        }
        const double xa = x0 + ta * ex, xb = x0 + tb * ex;
        runs[0] = CentresBetween(std::min(xa, xb) - reach, std::max(xa, xb) + reach);
        return runs[0].x0 < runs[0].x1 ? 1 : 0;
    };
    ForRows(t, r0, r1, runsOf, [&](uint32_t* row, int32_t y, int32_t xa, int32_t xb) {
        const double py = y + 0.5 - y0;
        for (int32_t x = xa; x < xb; ++x) {
            const double px = x + 0.5 - x0;
            const double s = std::clamp((px * ex + py * ey) / length2, 0.0, 1.0);
            const double dx = px - s * ex, dy = py - s * ey;
            const uint32_t k = Coverage(reach - std::sqrt(dx * dx + dy * dy));
            if (k) Blend(row + x, colour, k);
        }
    });
}

}  // namespace

bool StrokeSegment(const Target& t, double x0, double y0, double x1, double y1, double width, uint32_t colour) {
    if (!(width >= 0.0) || (x0 == x1 && y0 == y1)) return false;
    if (width <= 1.0)
        HairlineSegment(t, x0, y0, x1, y1, width > 0.0 ? width : 1.0, colour);
    else
        RoundSegment(t, x0, y0, x1, y1, width, colour);
    return true;
}

// ---- Polygons --------------------------------------------------------------------------
//
// Exact area coverage: every edge adds, to each pixel row it crosses, the
// change of coverage it makes from one pixel to the next (signed by its
// direction); a running sum along the row then gives each pixel's covered
// area.

bool IsConvexPolygon(const double* xy, int32_t count) {
    if (!xy || count < 3) return false;
    int sign = 0, xTurns = 0, yTurns = 0;
    int firstXSign = 0, firstYSign = 0, lastXSign = 0, lastYSign = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = (i + 1) % count, k = (i + 2) % count;
        const double dx = xy[2 * j] - xy[2 * i], dy = xy[2 * j + 1] - xy[2 * i + 1];
        const double ex = xy[2 * k] - xy[2 * j], ey = xy[2 * k + 1] - xy[2 * j + 1];
        if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
        const double cross = dx * ey - dy * ex;
        if (cross != 0.0) {
            const int s = cross > 0.0 ? 1 : -1;
            if (sign == 0) sign = s;
            if (s != sign) return false;
        }
        // Going round once: the directions of x and y each change twice.
        const int xs = dx > 0.0 ? 1 : (dx < 0.0 ? -1 : 0), ys = dy > 0.0 ? 1 : (dy < 0.0 ? -1 : 0);
        if (xs != 0) {
            if (firstXSign == 0) firstXSign = xs;
            if (lastXSign != 0 && xs != lastXSign) ++xTurns;
            lastXSign = xs;
        }
        if (ys != 0) {
            if (firstYSign == 0) firstYSign = ys;
            if (lastYSign != 0 && ys != lastYSign) ++yTurns;
            lastYSign = ys;
        }
    }
    if (lastXSign != firstXSign) ++xTurns;
    if (lastYSign != firstYSign) ++yTurns;
    return sign != 0 && xTurns <= 2 && yTurns <= 2;
}

namespace {

// The accumulation buffer of one polygon: rows of stride floats over the
// pixels [0, width) of the clipped bounds, with room for the change past
// the last pixel; and for each row the columns the edges going down, and
// those going up, touch in it.  In a convex polygon one of them is the
// left side and the other the right, and between them the cover is whole.
struct Accumulator {
    std::vector<float> cells;
    std::vector<int32_t> touched;  // per row: first and last column of each direction
    int32_t width = 0, height = 0, stride = 0;

    // Every cell is clear between polygons (Clear), so only new room is
    // cleared here.
    void Reset(int32_t w, int32_t h) {
        width = w;
        height = h;
        stride = w + 2;
        const size_t needed = static_cast<size_t>(stride) * h;
        if (cells.size() < needed) cells.resize(needed, 0.0f);
        touched.resize(static_cast<size_t>(h) * 4);
        for (int32_t row = 0; row < h; ++row) {
            int32_t* t = &touched[static_cast<size_t>(row) * 4];
            t[0] = t[2] = INT32_MAX;
            t[1] = t[3] = -1;
        }
    }

    // Clears the cells the edges changed: those of each row's columns
    // touched.
    void Clear() {
        for (int32_t row = 0; row < height; ++row) {
            const int32_t* t = &touched[static_cast<size_t>(row) * 4];
            const int32_t last = std::max(t[1], t[3]);
            if (last < 0) continue;
            float* line = &cells[static_cast<size_t>(row) * stride];
            std::fill(line + std::min(t[0], t[2]), line + last + 1, 0.0f);
        }
    }

    // An edge piece from (xa, ya) to (xb, yb) in buffer coordinates, its x
    // inside [0, width].
    void Line(double xa, double ya, double xb, double yb) {
        if (ya == yb) return;
        double dir = 1.0;
        if (ya > yb) {
            std::swap(xa, xb);
            std::swap(ya, yb);
            dir = -1.0;
        }
        const double dxdy = (xb - xa) / (yb - ya);
        if (ya < 0.0) {
            xa += -ya * dxdy;
            ya = 0.0;
        }
        if (yb > height) yb = height;
        if (ya >= yb) return;
        double x = xa;
        const auto first = static_cast<int32_t>(ya);
        const int32_t end = CeilInt(yb);
        const int side = dir > 0.0 ? 0 : 2;
        for (int32_t row = first; row < end; ++row) {
            const double top = std::max(static_cast<double>(row), ya), bottom = std::min(row + 1.0, yb);
            const double dy = bottom - top;
            const double next = x + dxdy * dy;
            int32_t* range = &touched[static_cast<size_t>(row) * 4 + side];
            Piece(&cells[static_cast<size_t>(row) * stride], x, next, dy * dir, range);
            x = next;
        }
    }

    // One row's piece from x to next with signed height d: the coverage it
    // gives pixel column c is d times the part of [c, c + 1) right of the
    // line, averaged over the piece.  range widens to the columns written.
    void Piece(float* line, double x, double next, double d, int32_t range[2]) const {
        double l = std::clamp(std::min(x, next), 0.0, static_cast<double>(width));
        double r = std::clamp(std::max(x, next), 0.0, static_cast<double>(width));
        const auto c0 = static_cast<int32_t>(l);
        range[0] = std::min(range[0], c0);
        if (r - l < 1e-9 || r <= c0 + 1.0) {
            // Within one column: the line's mean position splits d.
            const double mid = (l + r) / 2.0 - c0;
            line[c0] += static_cast<float>(d * (1.0 - mid));
            line[c0 + 1] += static_cast<float>(d * mid);
            range[1] = std::max(range[1], c0 + 1);
            return;
        }
        const double scale = d / (r - l);
        const int32_t c1 = CeilInt(r);  // the first column the piece leaves fully covered
        // The part of [l, r] left of c plus the integral of (c + 1 - u) over
        // its part inside [c, c + 1]: for the columns wholly inside, c - l
        // + 1/2, so that between them the change is scale a column.
        auto covered = [&](int32_t c) {
            const double a = std::max(l, static_cast<double>(c)), b = std::min(r, c + 1.0);
            double g = std::max(0.0, std::min(r, static_cast<double>(c)) - l);
            if (a < b) g += ((c + 1.0 - a) * (c + 1.0 - a) - (c + 1.0 - b) * (c + 1.0 - b)) / 2.0;
            return g * scale;
        };
        const double first = covered(c0);
        line[c0] += static_cast<float>(first);
        double previous = first;
        if (c1 - c0 > 2) {
            const double second = (c0 + 1 - l + 0.5) * scale;
            line[c0 + 1] += static_cast<float>(second - first);
            const auto step = static_cast<float>(scale);
            for (int32_t c = c0 + 2; c < c1 - 1; ++c) line[c] += step;
            previous = (c1 - 2 - l + 0.5) * scale;
        }
        if (c1 - 1 > c0) {
            const double last = covered(c1 - 1);
            line[c1 - 1] += static_cast<float>(last - previous);
            previous = last;
        }
        line[c1] += static_cast<float>(d - previous);
        range[1] = std::max(range[1], c1);
    }
};

// One for each thread: threads draw different bands of an image at once.
thread_local Accumulator gAccumulator;

// Pixels [x0, x1) at one coverage.
void FillRunAt(uint32_t* row, int32_t x0, int32_t x1, uint32_t colour, uint32_t coverage) {
    if (coverage >= 255) {
        FillRun(row, x0, x1, colour);
        return;
    }
    if (coverage) FillRun(row, x0, x1, ByteMul(colour, coverage));
}

}  // namespace

void FillPolygon(const Target& t, const double* xy, int32_t count, uint32_t colour) {
    if (!xy || count < 3) return;
    // The bounds, x and y by turns, clipped and in pixels.
    double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
    for (int32_t i = 0; i < 2 * count; ++i) {
        low[i & 1] = std::min(low[i & 1], xy[i]);
        high[i & 1] = std::max(high[i & 1], xy[i]);
    }
    for (int k = 0; k < 2; ++k)
        if (!std::isfinite(low[k]) || !std::isfinite(high[k])) return;
    const int32_t left = std::max(FloorInt(low[0]), t.left), right = std::min(CeilInt(high[0]), t.right);
    const int32_t top = std::max(FloorInt(low[1]), t.top), bottom = std::min(CeilInt(high[1]), t.bottom);
    if (left >= right || top >= bottom) return;
    Accumulator& acc = gAccumulator;
    acc.Reset(right - left, bottom - top);
    const double w = acc.width;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = (i + 1) % count;
        const double xa = xy[2 * i] - left, ya = xy[2 * i + 1] - top;
        const double xb = xy[2 * j] - left, yb = xy[2 * j + 1] - top;
        // Split where the edge crosses the bounds' sides: a part left of
        // them covers as if it ran down the left side, a part right of them
        // covers nothing inside.
        double cuts[4] = {0.0, 1.0, 1.0, 1.0};
        int n = 1;
        if (xa != xb) {
            for (double side : {0.0, w}) {
                const double s = (side - xa) / (xb - xa);
                if (s > 0.0 && s < 1.0) cuts[n++] = s;
            }
        }
        if (n == 3 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
        cuts[n] = 1.0;
        for (int k = 0; k < n; ++k) {
            const double s0 = cuts[k], s1 = cuts[k + 1];
            if (s1 <= s0) continue;
            double x0 = xa + s0 * (xb - xa), x1 = xa + s1 * (xb - xa);
            const double y0 = ya + s0 * (yb - ya), y1 = ya + s1 * (yb - ya);
            const double mid = (x0 + x1) / 2.0;
            if (mid >= w) continue;
            if (mid <= 0.0) x0 = x1 = 0.0;
            acc.Line(std::clamp(x0, 0.0, w), y0, std::clamp(x1, 0.0, w), y1);
        }
    }
    ForRows(
        t, top, bottom,
        [&](int32_t y, Run runs[2]) {
            const int32_t* r = &acc.touched[static_cast<size_t>(y - top) * 4];
            if (r[1] < 0 && r[3] < 0) return 0;  // no edge: nothing covered
            runs[0] = {left + std::min(r[0], r[2]), left + std::min(std::max(r[1], r[3]) + 1, acc.width)};
            return 1;
        },
        [&](uint32_t* row, int32_t y, int32_t, int32_t) {
            const float* line = &acc.cells[static_cast<size_t>(y - top) * acc.stride] - left;
            const int32_t* r = &acc.touched[static_cast<size_t>(y - top) * 4];
            float sum = 0.0f;
            auto edge = [&](int32_t a, int32_t b) {  // columns [a, b] of the buffer
                for (int32_t x = left + a; x <= left + std::min(b, acc.width - 1); ++x) {
                    sum += line[x];
                    Blend(row + x, colour, CoverageOf(__builtin_fabsf(sum)));
                }
            };
            // What lies between the sides and beyond the last (a polygon
            // running out of the clip on the right) is covered alike.
            auto run = [&](int32_t a, int32_t b) {
                if (a < b) FillRunAt(row, left + a, left + b, colour, CoverageOf(__builtin_fabsf(sum)));
            };
            const bool apart = r[1] >= 0 && r[3] >= 0 && (r[1] < r[2] || r[3] < r[0]);
            if (!apart) {
                const int32_t last = std::max(r[1], r[3]);
                edge(std::min(r[0], r[2]), last);
                run(last + 1, acc.width);
                return;
            }
            const int32_t* first = r[1] < r[2] ? r : r + 2;
            const int32_t* second = r[1] < r[2] ? r + 2 : r;
            edge(first[0], first[1]);
            run(first[1] + 1, std::min(second[0], acc.width));
            edge(second[0], second[1]);
            run(second[1] + 1, acc.width);
        });
    acc.Clear();
}

// ---- Images ------------------------------------------------------------------------------

void BlendImage(const Target& t, const uint32_t* pixels, int32_t width, int32_t height, intptr_t rowStride,
                int32_t x, int32_t y, uint32_t opacity) {
    if (!pixels || width <= 0 || height <= 0 || !opacity) return;
    const int32_t x0 = std::max(x, t.left), x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + width, t.right));
    ForRows(
        t, y, static_cast<int32_t>(std::min<int64_t>(int64_t{y} + height, INT32_MAX)),
        [&](int32_t, Run runs[2]) {
            runs[0] = {x0, x1};
            return 1;
        },
        [&](uint32_t* row, int32_t yy, int32_t a, int32_t b) {
            const uint32_t* from = pixels + static_cast<intptr_t>(yy - y) * rowStride - x;
            int32_t i = a;
#if defined(__SSE2__)
            // Four at a time, passing over clear pixels (most of a picture of
            // text); the same sums as one at a time.
            const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
            const __m128i by = _mm_set1_epi16(static_cast<int16_t>(opacity));
            for (; i + 4 <= b; i += 4) {
                __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
                __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
                if (opacity < 255) {
                    slo = ByteMul8(slo, by);
                    shi = ByteMul8(shi, by);
                    s = _mm_packus_epi16(slo, shi);
                }
                auto* at = reinterpret_cast<__m128i*>(row + i);
                const __m128i d = _mm_loadu_si128(at);
                const __m128i lo = ByteMul8(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, Alphas8(slo)));
                const __m128i hi = ByteMul8(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, Alphas8(shi)));
                _mm_storeu_si128(at, _mm_add_epi8(_mm_packus_epi16(lo, hi), s));
            }
#endif
            for (; i < b; ++i) {
                const uint32_t s = opacity >= 255 ? from[i] : ByteMul(from[i], opacity);
                if (s) row[i] = s + ByteMul(row[i], 255 - (s >> 24));
            }
        });
}

}  // namespace raster
