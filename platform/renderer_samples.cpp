// Collections: the image-class procedures (the samples of loci, traces and
// iterations), drawing an object along the samples of another, the object
// image cache, and pixel maps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/base/geom.h"
#include "engine/base/intgeom.h"
#include "engine/base/listener.h"
#include "engine/calc/pixelmap.h"
#include "engine/commands/prefs.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/core/sketch.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/classdata.h"
#include "engine/objects/instances.h"
#include "engine/objects/picture.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"
#include "engine/objects/textobj.h"
#include "platform/print.h"
#include "platform/renderer.h"
#include "platform/renderer_private.h"

using namespace render;

namespace {

// Curves' selection halo: stroked this much wider in the Selection colour,
// then this much wider in the Background colour.
constexpr double kHaloOuter = 4.0;
// Half the difference from the outer width remains visible on each side: (4 - 2) / 2 = 1 pixel of
// Selection colour.
constexpr double kHaloInner = 2.0;
// Added to a dot's radius, so that a selection ring stands clear of the dot.
constexpr double kRingGap = 2.0;
// Loci of straights, circles and arcs mark one sample in this many.
constexpr int64_t kThinnedMarks = 16;
// A highlighted pixel map's outline.
constexpr double kOutlineWidth = 2.5;

constexpr uint32_t kRGBSize = sizeof(RGBColorStruct);

// A count and not a flag, because drawing along a path can nest. Above 0 it makes
// OS_DrawCachedObjectImage draw directly.
int32_t gAlongPathDepth = 0;

// ---- Samples of an owner -------------------------------------------------------------

struct Samples {
    // Borrowed from the owner and not freed here; usable only while the owner's samples stay in
    // place.
    const uint8_t* bytes = nullptr;
    uint64_t count = 0;
    uint32_t size = 0;
    bool colourized = false;
    bool curve = false;  // a sampled curve's points are joined (unless drawn as points)

    const uint8_t* At(uint64_t i) const { return bytes + i * size; }
    // The colour after a sample: three 16-bit channels, 2-byte aligned
    // whenever the sample size is even.
    const RGBColorStruct* Color(uint64_t i) const {
        // The colour takes the last bytes of the sample, whatever the layout before it: with a
        // 6-byte colour and a 30-byte sample it starts at byte 24. Null when the samples carry no
        // colours.
        return colourized ? reinterpret_cast<const RGBColorStruct*>(At(i) + size - kRGBSize) : nullptr;
    }
};

// The owner's samples when each holds at least `needed` bytes (and its
// colour).
bool SamplesOf(GObjRef owner, uint32_t needed, Samples* out) {
    // On failure out is left unchanged. Callers name the size of the layout they will read, so a
    // set with shorter samples is refused before a read can run past a sample's end.
    InstanceSamples set;
    if (!owner) return false;
    if (!Instances_GetSamples(owner, &set)) {
        // A sampled curve without a prototype (a plot) still has its samples.
        if (owner->d.kind != kKindSampledCurve) return false;
        const SampledCurveData* d = Locus_Data(owner);
        set = {static_cast<const uint8_t*>(d->samples), d->sampleCount, d->sampleSize, d->perSampleColors, nullptr};
        if (!set.samples || set.size == 0) return false;
    }
    // The sum is made in 64 bits so it cannot wrap. A 20-byte layout with a 6-byte colour needs
    // samples of at least 26 bytes; longer ones pass.
    const uint64_t colour = set.colourized ? kRGBSize : 0;
    if (uint64_t{set.size} < uint64_t{needed} + colour) return false;
    out->bytes = set.samples;
    out->count = set.count;
    out->size = set.size;
    out->colourized = set.colourized != 0;
    // Iterations are not curves here, so their points come out as dots.
    out->curve = owner->d.kind == kKindSampledCurve && !Locus_Data(owner)->drawAsPoints;
    return true;
}

bool IsLocus(GObjRef owner) { return owner->d.kind == kKindSampledCurve; }

// A point sample: the long layout of sampled curves, the short one of
// iterations.  Its state: 0 missing, 1 present (a move after a gap, else a
// line), 2 a line to it, 3 a colour break.
struct PointAt {
    RealPoint p;
    uint32_t state;
};

// The short layout only says whether the point exists, so it yields state 0 or 1; line and
// colour-break states come only from sampled curves.
PointAt PointSample(GObjRef owner, const uint8_t* sample) {
    if (IsLocus(owner)) {
        const auto s = Instances_Sample<PointLongSample>(sample);
        return {{s.x, s.y}, s.state};
    }
    const auto s = Instances_Sample<PointShortSample>(sample);
    return {{s.x, s.y}, s.exists ? 1u : 0u};
}

// Must choose the layout by the same test as PointSample, since SamplesOf checks the sample size
// against this answer.
uint32_t PointSampleBytes(GObjRef owner) {
    return IsLocus(owner) ? sizeof(PointLongSample) : sizeof(PointShortSample);
}

// The dimming factor is applied before the NaN test, so a NaN from either source ends as 0, fully
// transparent.
double DimmedAlpha(GObjRef obj) {
    double alpha = obj->d.alpha;
    if (obj->renderState & kRenderDimmingFlags) alpha *= OS_GetObjectAlpha(obj);
    return std::clamp(std::isnan(alpha) ? 0.0 : alpha, 0.0, 1.0);
}

// Per-sample colours: set only when the colour changes from the last one.
void SetSampleColor(const Scope& s, const RGBColorStruct* color, Bool stroke) {
    // Compares channels, not pointers, so a run of equal samples sets the colour once. The record
    // then keeps a pointer into the samples, which the drawing procedures clear when they finish.
    // The colour must not be null; callers come here only with perSampleColors set, which requires
    // colourized samples.
    const RGBColorStruct* last = s.record->lastSampleColor;
    if (last && last->red == color->red && last->green == color->green && last->blue == color->blue) return;
    s.record->lastSampleColor = color;
    if (stroke)
        OS_SetStrokeRGB(s.c, color, s.record->sampleAlpha);
    else
        OS_SetFillRGB(s.c, color, s.record->sampleAlpha);
}

// For loci drawn as points, selection rings stand on every (n / m + 1)-th
// sample, m the largest of 32, 16, 8, 4, 2 with 4 m no more than the
// owner's width or height (2 when none is).
int64_t RingSpacing(GObjRef owner, uint64_t count) {
    // Widened to 32 bits before subtracting, so bounds at opposite ends of the coordinate range do
    // not overflow. For a locus 70 wide and 20 high, 4 * 16 = 64 fits but 4 * 32 = 128 does not,
    // so m is 16; with 500 samples the spacing is 500 / 16 + 1 = 32.
    const int32_t w = int32_t{owner->geomBounds.right} - owner->geomBounds.left;
    const int32_t h = int32_t{owner->geomBounds.bottom} - owner->geomBounds.top;
    int64_t m = 2;
    for (int64_t candidate : {32, 16, 8, 4}) {
        if (4 * candidate <= w || 4 * candidate <= h) {
            m = candidate;
            break;
        }
    }
    return static_cast<int64_t>(count / static_cast<uint64_t>(m)) + 1;
}

// ---- Image class 0: points ------------------------------------------------------------------

void DrawPointDots(const Scope& s, GObjRef owner, const Samples& set, bool selection) {
    // Selection rings are stroked one at a time and dots in their own colours filled one at a
    // time, because the colour may change between them. Dots in a single colour gather in one
    // path, filled once after the loop.
    const OSPointStyleMetric& m = OS_PointStyleMetrics(PointStyle(owner));
    const double radius = selection ? m.sampleDotRadius + kRingGap : m.sampleDotRadius;
    // Only loci are thinned; every existing point of an iteration gets its ring.
    const bool thinned = selection && IsLocus(owner);
    const int64_t spacing = thinned ? RingSpacing(owner, set.count) : 1;
    int64_t turn = 0;  // samples until the next ring; a missing sample passes it on
    for (uint64_t i = 0; i < set.count; ++i) {
        const PointAt at = PointSample(owner, set.At(i));
        if (at.state == 0) continue;
        if (thinned && turn > 0) {
            --turn;
            continue;
        }
        // With spacing 32 the next 31 existing samples are passed over; the first existing sample
        // always gets a ring.
        turn = spacing - 1;
        if (!selection && s.record->perSampleColors) SetSampleColor(s, set.Color(i), 0);
        AddCircle(s.c, at.p.x, at.p.y, radius);
        if (selection) {
            GCtx_StrokePath(s.c);
        } else if (s.record->perSampleColors) {
            GCtx_FillPath(s.c);
        }
    }
    if (!selection && !s.record->perSampleColors) GCtx_FillPath(s.c);
}

// The curve's path; with per-sample colours each piece is stroked in its
// sample's colour at once.  Answers the first and last points drawn and
// the directions at them.
struct CurveEnds {
    bool any = false;
    // second is the first point that differs from first, so repeated points at the start do not
    // lose the direction there; it equals first when all points coincide.
    RealPoint first, second, beforeLast, last;
    uint64_t firstIndex = 0, lastIndex = 0;
};

// With strokeEach the pieces are already drawn on return and no path is left; without it the path
// stays in the context for the caller to stroke.
CurveEnds TraceCurve(const Scope& s, GObjRef owner, const Samples& set, bool strokeEach) {
    CurveEnds ends;
    bool open = false;
    RealPoint previous{};
    for (uint64_t i = 0; i < set.count; ++i) {
        const PointAt at = PointSample(owner, set.At(i));
        if (at.state == 0) {
            // After a gap the next existing point begins a new piece, so no line bridges the
            // missing samples.
            open = false;
            continue;
        }
        const RealPoint p = {at.p.x + kPixelCentre, at.p.y + kPixelCentre};
        // A colour break starts a new piece even without a gap: states 1, 1, 0, 1, 3 give move,
        // line, nothing, move, move.
        const bool line = open && at.state != 3;
        if (strokeEach && line) {
            // A piece takes the colour of the sample it ends at, not of the one it starts from.
            SetSampleColor(s, set.Color(i), 1);
            GCtx_MoveTo(s.c, previous.x, previous.y);
            GCtx_LineTo(s.c, p.x, p.y);
            GCtx_StrokePath(s.c);
        } else if (!strokeEach) {
            if (line)
                GCtx_LineTo(s.c, p.x, p.y);
            else
                GCtx_MoveTo(s.c, p.x, p.y);
        }
        if (!ends.any) {
            ends.any = true;
            ends.first = ends.second = p;
            ends.firstIndex = i;
        } else if (ends.second.x == ends.first.x && ends.second.y == ends.first.y) {
            ends.second = p;
        }
        // Shifted for every existing point, whether or not a line was drawn to it, so beforeLast
        // and last are the final two points of the whole set.
        ends.beforeLast = ends.last;
        ends.last = p;
        ends.lastIndex = i;
        previous = p;
        open = true;
    }
    // With a single point no earlier one was recorded, so the end direction is made zero; atan2(0,
    // 0) then answers angle 0.
    if (ends.any && ends.lastIndex == ends.firstIndex) ends.beforeLast = ends.first;
    return ends;
}

void DrawCurveEndMarks(const Scope& s, GObjRef owner, const Samples& set, const CurveEnds& ends) {
    const SampledCurveData* d = Locus_Data(owner);
    // No marks without a drawn point, without endMarks, or while a trace is being drawn.
    if (!ends.any || !d->endMarks || s.record->traceDrawing) return;
    const int width = WidthStyle(owner);
    // Both angles point away from the curve: with first at (0, 0) and second at (10, 0) the start
    // angle is pi, to the left.
    const double startAngle = std::atan2(ends.first.y - ends.second.y, ends.first.x - ends.second.x);
    const double endAngle = std::atan2(ends.last.y - ends.beforeLast.y, ends.last.x - ends.beforeLast.x);
    for (int end = 0; end < 2; ++end) {
        // Each mark takes the colour of the sample at its own end. When the owner is highlighted
        // perSampleColors is 0, so the choice falls through to the highlight colour.
        const RGBColorStruct* color = set.Color(end == 0 ? ends.firstIndex : ends.lastIndex);
        if (color && s.record->perSampleColors) {
            // Fill and stroke are both set, directly and not through SetSampleColor, which would
            // set only one of them and skip it if the last sample had the same colour.
            OS_SetFillRGB(s.c, color, s.record->sampleAlpha);
            OS_SetStrokeRGB(s.c, color, s.record->sampleAlpha);
        } else if (!Highlighted(owner)) {
            OS_SetObjectColor(s.c, &owner->d.color, owner, 0);
        } else {
            SetHighlightFill(s);
        }
        OS_DrawLineEndMarkInto(s.c, end == 0 ? d->startMarkKind : d->endMarkKind, end == 0 ? startAngle : endAngle,
                               end == 0 ? ends.first : ends.last, width);
    }
}

// Colours of a collection: the highlight colour, or the object's colour,
// or (per-sample colours) each sample's colour at the owner's alpha.
void SetCollectionColors(const Scope& s, GObjRef owner, bool colourized) {
    // Highlighting overrides the samples' own colours. This sets the state SetSampleColor relies
    // on, so it has to run before the first sample is drawn; the null last colour makes that first
    // sample set its colour.
    s.record->perSampleColors = colourized && !Highlighted(owner) ? 1 : 0;
    s.record->lastSampleColor = nullptr;
    s.record->sampleAlpha = static_cast<float>(DimmedAlpha(owner));
    if (Highlighted(owner)) {
        SetHighlightStroke(s);
        SetHighlightFill(s);
    } else {
        // Set even when samples bring their own colours, so whatever sets no sample colour still
        // draws in the owner's.
        OS_SetObjectColor(s.c, &owner->d.color, owner, 1);
        OS_SetObjectColor(s.c, &owner->d.color, owner, 0);
    }
}

void DrawPointImages(GCtx* context, GObjRef owner, bool selection) {
    Samples set;
    // The samples are validated before Scope touches the context, so a refused owner leaves no
    // trace.
    if (!context || !owner || !SamplesOf(owner, PointSampleBytes(owner), &set)) return;
    Scope s(context);
    if (selection) {
        // Points drawn as dots get rings; joined curves get the halo below.
        if (!set.curve) {
            SetSelectionStroke(s.c, 1.0);
            DrawPointDots(s, owner, set, true);
            return;
        }
        // The halo: the path stroked wide in the Selection colour, then
        // narrower in the Background colour (drawing consumes the path, so
        // it is traced for each stroke).
        const double width = OS_PenMetrics(OwnWidthStyle(owner)).width;
        // For a pen of width 1 the strokes are 5 and then 3 wide, which leaves a line of 1 pixel
        // in the Selection colour on either side.
        TraceCurve(s, owner, set, false);
        SetSelectionStroke(s.c, width + kHaloOuter);
        GCtx_StrokePath(s.c);
        TraceCurve(s, owner, set, false);
        const RGBColorStruct back = OS_BackgroundColor();
        OS_SetStrokeRGB(s.c, &back, 1.0);
        GCtx_SetLineWidth(s.c, width + kHaloInner);
        GCtx_StrokePath(s.c);
        return;
    }
    ShadowScope shadow(s.record, Highlighted(owner));
    // Comes after Scope, which restores the graphics colours at the end; the fields it sets in the
    // record are reset by hand below.
    SetCollectionColors(s, owner, set.colourized);
    if (!set.curve) {
        DrawPointDots(s, owner, set, false);
    } else {
        const int width = WidthStyle(owner);
        GCtx_SetLineWidth(s.c, OS_PenMetrics(width).width);
        // A highlighted curve is left solid.
        if (!Highlighted(owner)) OS_SetDashStyle(s.c, width, owner->d.render.line.stroke);
        // With per-sample colours TraceCurve has already stroked each piece, so the single stroke
        // below is for the other case only.
        const CurveEnds ends = TraceCurve(s, owner, set, s.record->perSampleColors);
        if (!s.record->perSampleColors) GCtx_StrokePath(s.c);
        // The dash is switched off first, or the outlines of the end marks would be dashed too.
        GCtx_SetLineDash(s.c, 0.0, nullptr, 0);
        DrawCurveEndMarks(s, owner, set, ends);
    }
    // The record outlives this call, so a flag left set would recolour the next drawing, and the
    // last colour points into samples that may not stay.
    s.record->perSampleColors = 0;
    s.record->lastSampleColor = nullptr;
}

// ---- Image class 1: straights ----------------------------------------------------------------

// Thinned marks for loci: the mark interval is sample count / 16 for the
// span of the scope.
class ThinnedMarks {
public:
    // Only sampled curves get an interval. OS_TakeMarkTurn marks one sample and then passes over
    // interval samples: 160 samples give interval 10, so every 11th is marked, 15 in all. Below 16
    // samples the interval is 0 and each one is marked.
    ThinnedMarks(CanvasDrawContext* record, GObjRef owner, uint64_t count) : record_(record) {
        if (owner->d.kind == kKindSampledCurve) record_->markInterval = static_cast<int32_t>(std::min<uint64_t>(count / kThinnedMarks, INT32_MAX));
        record_->markCountdown = 0;
    }
    // Sets zero and does not bring back earlier values, so two of these must not nest on one
    // record: the inner one's end would stop the outer one's thinning.
    ~ThinnedMarks() {
        record_->markInterval = 0;
        record_->markCountdown = 0;
    }
    ThinnedMarks(const ThinnedMarks&) = delete;
    ThinnedMarks& operator=(const ThinnedMarks&) = delete;

private:
    CanvasDrawContext* record_;
};

// Answers 0 when there are no samples, which in ThinnedMarks means no thinning.
uint64_t SampleCount(GObjRef owner) {
    InstanceSamples set;
    return Instances_GetSamples(owner, &set) ? set.count : 0;
}

void DrawStraightImages(GCtx* context, GObjRef owner, bool selection) {
    Samples set;
    if (!context || !owner || !SamplesOf(owner, sizeof(StraightSample), &set)) return;
    Scope s(context);
    const INT_Rect area = VisibleArea(s.record);
    ShadowScope shadow(s.record, !selection && Highlighted(owner));
    // Optional because only selection thins its marks. Declared after Scope, it is destroyed
    // before it.
    std::optional<ThinnedMarks> thinned;
    if (selection) {
        thinned.emplace(s.record, owner, set.count);
        SetSelectionStroke(s.c, kSelectionLineWidth);
    } else {
        SetCollectionColors(s, owner, set.colourized);
        const int width = WidthStyle(owner);
        GCtx_SetLineWidth(s.c, OS_PenMetrics(width).width);
        if (!Highlighted(owner)) OS_SetDashStyle(s.c, width, owner->d.render.line.stroke);
    }
    for (uint64_t i = 0; i < set.count; ++i) {
        const auto sample = Instances_Sample<StraightSample>(set.At(i));
        // Missing samples and those clipped away are skipped before OS_TakeMarkTurn is asked, so
        // they do not use up a turn and the marks fall on segments that show.
        if (!sample.exists) continue;
        RealPoint a = Real(sample.vis0), b = Real(sample.vis1);
        // Clipping shortens a and b in place, so the strokes below draw only the part inside the
        // area.
        if (!Geom_ClipSegmentToRect(&a, &b, &area)) continue;
        if (selection) {
            // The offset of the double line comes from the owner's own width, not from its
            // highlighted one.
            if (OS_TakeMarkTurn(s.record)) StrokeDoubleLine(s.c, a, b, OwnWidthStyle(owner));
            continue;
        }
        if (s.record->perSampleColors) SetSampleColor(s, set.Color(i), 1);
        StrokeSegment(s.c, a, b);
    }
    s.record->perSampleColors = 0;
    s.record->lastSampleColor = nullptr;
}

// ---- Image class 3: polygons -------------------------------------------------------------------

// A polygon sample: u16 exists, then n INT_Points (n the prototype's
// vertex count).
uint16_t PolygonVertexCount(GObjRef owner) {
    // The first parent is the prototype. Anything but a polygon answers 0, which the caller
    // refuses because a polygon needs at least 3 vertices.
    GObjRef prototype = GObjList_GetItem(owner->parents, 0);
    return prototype && prototype->d.kind == kKindPolygon ? Polygon_Data(prototype)->vertexCount : uint16_t{0};
}

// The caller must have checked that the sample holds 2 + 4 * n bytes: with n = 3 the vertices
// start at bytes 2, 6 and 10, and 14 bytes are read in all.
void AddPolygonSample(GCtx* c, const uint8_t* sample, uint16_t n) {
    for (uint16_t k = 0; k < n; ++k) {
        INT_Point v;
        // Copied and not cast, because a vertex may lie at an address its type's alignment does
        // not allow.
        std::memcpy(&v, sample + 2 + 4 * k, sizeof v);
        if (k == 0)
            GCtx_MoveTo(c, v.x + kPixelCentre, v.y + kPixelCentre);
        else
            GCtx_LineTo(c, v.x + kPixelCentre, v.y + kPixelCentre);
    }
    GCtx_ClosePath(c);
}

void DrawPolygonSamples(GCtx* context, GObjRef owner, void*, bool selection) {
    const uint16_t n = PolygonVertexCount(owner);
    Samples set;
    // The arguments make SamplesOf check for the exists word and all n vertices, plus the colour
    // when there is one.
    if (n < 3 || !SamplesOf(owner, 2u + 4u * n, &set)) return;
    Scope s(context);
    // Selection needs no colours here, as FillHatched brings its own pattern.
    if (!selection) SetCollectionColors(s, owner, set.colourized);
    for (uint64_t i = 0; i < set.count; ++i) {
        uint16_t exists;
        std::memcpy(&exists, set.At(i), sizeof exists);
        if (!exists) continue;
        // Each polygon is filled before the next is added. Gathered in one path, overlapping
        // samples would cancel each other out under the even-odd rule.
        AddPolygonSample(s.c, set.At(i), n);
        if (selection) {
            FillHatched(s, 1);
        } else {
            if (s.record->perSampleColors) SetSampleColor(s, set.Color(i), 0);
            GCtx_EOFillPath(s.c);
        }
    }
    s.record->perSampleColors = 0;
    s.record->lastSampleColor = nullptr;
}

// Gives the shared procedure the signature the image cache calls; selection goes around the cache.
void DrawPolygonsForCache(GCtx* context, GObjRef owner, void* iterator) {
    DrawPolygonSamples(context, owner, iterator, false);
}

// ---- Image class 7: pixel maps ---------------------------------------------------------------

struct OutlineState {
    GCtx* c;
};

// Called once for each step of the outline: op 1 starts a new line and every other op continues
// it.
void OutlineProc(void* state, int32_t op, INT_Point p) {
    GCtx* c = static_cast<OutlineState*>(state)->c;
    if (op == 1)
        GCtx_MoveTo(c, p.x + kPixelCentre, p.y + kPixelCentre);
    else
        GCtx_LineTo(c, p.x + kPixelCentre, p.y + kPixelCentre);
}

// The caller sets the stroke colour first; this sets only the width. All the lines gather in one
// path and are stroked together.
void StrokeOutline(const Scope& s, GObjRef owner) {
    OutlineState state{s.c};
    PixelMap_TraceGridLines(owner, OutlineProc, &state, 0);
    GCtx_SetLineWidth(s.c, kOutlineWidth);
    GCtx_StrokePath(s.c);
}

void DrawCells(GCtx* context, GObjRef owner, void*) {
    if (!PixelMap_IsPixelMap(owner)) return;
    const PixelMapData* p = PixelMap_Data(owner);
    const auto* cells = static_cast<const PixelMapCell*>(p->curve.samples);
    // Without cells nothing is drawn and the context is left alone.
    if (!cells) return;
    Scope s(context);
    // With antialiasing on, the shared edges of neighbouring cells would show as faint seams.
    // Scope restores the setting at the end.
    GCtx_SetAntialias(s.c, 0);
    const bool highlighted = Highlighted(owner);
    if (highlighted) SetHighlightFill(s);
    const double alpha = DimmedAlpha(owner);
    for (uint64_t i = 0; i < p->curve.sampleCount; ++i) {
        const PixelMapCell& cell = cells[i];
        // The low byte of the colour is its alpha, so a zero there means the cell would be
        // invisible anyway.
        if (!cell.visible || (cell.color & 0xFF) == 0) continue;
        if (!highlighted) {
            // The channels are packed red, green, blue, alpha from the highest byte down:
            // 0xFF800080 is red 1.0, green about 0.5, blue 0 and alpha about 0.5, multiplied by
            // the owner's alpha.
            GCtx_SetFillRGB(s.c, (cell.color >> 24) / 255.0, ((cell.color >> 16) & 0xFF) / 255.0,
                            ((cell.color >> 8) & 0xFF) / 255.0, (cell.color & 0xFF) / 255.0 * alpha);
        }
        // The corners are used without the half-pixel shift the outline has, as cells are filled
        // and not stroked.
        GCtx_MoveTo(s.c, cell.corners[0].x, cell.corners[0].y);
        for (int k = 1; k < 4; ++k) GCtx_LineTo(s.c, cell.corners[k].x, cell.corners[k].y);
        GCtx_ClosePath(s.c);
        GCtx_EOFillPath(s.c);
    }
}

// ---- Along a path ---------------------------------------------------------------------------

struct AlongPathVisit {
    GCtx* context;
    GObjRef obj;
    int32_t mode;
    CanvasDrawContext* record;
};

// The callback handed to the walker. It draws the object with whatever geometry it has at that
// moment, so the walker must place it at a sample before each call.
void VisitSample(void* state) {
    auto* v = static_cast<AlongPathVisit*>(state);
    const Sketch* sketch = Sketch_GetCurrent();
    // With no current sketch, or an empty render rectangle, there is nothing to test against and
    // the sample counts as shown.
    const bool shown = !sketch || INT_IsEmptyRect(&sketch->renderRect) ||
                       INT_RectsIntersect(&v->obj->geomBounds, &sketch->renderRect);
    if (!shown) {
        // A sample outside still counts towards the mark interval. Otherwise the marked samples
        // would change with the part of the sketch being drawn.
        OS_AdvanceMarkCountdown(v->record, v->obj, v->mode);
        return;
    }
    // The mode picks one of the kind's own draw procedures, so a sample looks as the object itself
    // would; a kind without that procedure draws nothing.
    const GObjKindRow& row = GObj_KindRow(v->obj->d.kind);
    GObjDrawProc proc = v->mode == kAlongPathSelection ? row.drawSelected
                        : v->mode == kAlongPathPrint   ? row.drawScaled
                                                       : row.draw;
    // Taken only for samples that show, since the branch above has already counted the others.
    if (v->mode == kAlongPathSelection && !OS_TakeMarkTurn(v->record)) return;
    if (proc) proc(v->context, v->obj);
}

// ---- The object image cache --------------------------------------------------------------------

struct CacheSlot {
    // Null marks a free slot.
    GObjRef obj;
    // Kept because Listener_Remove needs it to take the slot off the object's queue again.
    ListenerNode* listener;
    // The part of the sketch the layer covers, which may be less than the whole object.
    INT_Rect rect;
    // The kCacheCheck bits that decide which of the recorded values below must still match the
    // object.
    uint32_t mask;
    uint32_t stability;
    RGBColorStruct color;
    uint8_t highlight;
    float alpha;
    // Owned by the slot. Null after a failed or empty rendering, which SlotValid treats as
    // invalid.
    GCtx* layer;
    double originX, originY;
    // Replacements since the slot was last drawn from; the largest is given up first.
    int32_t age;
};

// Listeners carry an index into this array, so an object's slot must keep its place while it is
// listened to.
CacheSlot gSlots[kObjectImageCacheSlots] = {};

void ClearSlot(CacheSlot* slot) {
    // Does not take the listener off the object's queue. FindSlot and OS_FlushObjectImageCache do
    // that first, because afterwards the slot has forgotten both.
    GCtx_Dispose(slot->layer);
    *slot = CacheSlot{};
}

void SlotListener(void* sender, void* refcon, intptr_t event) {
    if (!sender || event != 1) return;  // removal, or another event
    CacheSlot* slot = &gSlots[reinterpret_cast<intptr_t>(refcon)];
    // The slot may have passed to another object, so it is cleared only if it still belongs to the
    // sender.
    if (slot->obj == sender) ClearSlot(slot);
}

// Drawing reaches beyond the geometric bounds, so they are grown by the largest point extent plus
// 7 before clipping: an extent of 5 adds 12 on each side. The clip decides the use: RenderSlot
// passes the whole sketch, SlotValid only the update rectangle.
INT_Rect CacheArea(GObjRef obj, const INT_Rect& clip) {
    INT_Rect r = obj->geomBounds;
    const int32_t grow = static_cast<int32_t>(OS_LargestPointExtent()) + 7;
    INT_InsetRectClamped(&r, -grow, -grow);
    INT_IntersectRect(&clip, &r);
    return r;
}

bool SlotValid(const CacheSlot& slot, const CanvasDrawContext* record) {
    GObjRef obj = slot.obj;
    if (!obj || !slot.layer) return false;
    // Differences the mask does not ask about are ignored, so the mask must name everything the
    // cached drawing depends on.
    const uint32_t m = slot.mask;
    if ((m & kCacheCheckStability) && slot.stability != obj->constraintStability) return false;
    if ((m & kCacheCheckColor) && (slot.color.red != obj->d.color.red || slot.color.green != obj->d.color.green ||
                                   slot.color.blue != obj->d.color.blue))
        return false;
    if ((m & kCacheCheckAlpha) && slot.alpha != obj->d.alpha) return false;
    if ((m & kCacheCheckHighlight) && slot.highlight != (obj->renderState & kRenderHighlighted)) return false;
    // The layer need only cover what this update shows of the object. If nothing of it shows, the
    // slot counts as valid and no rendering is spent.
    const INT_Rect needed = CacheArea(obj, record->updateRect);
    return INT_IsEmptyRect(&needed) || INT_RectInsideRect(&needed, &slot.rect);
}

// Prefers the object's own slot, then a free one, then one that is no longer valid, then the
// oldest. An own slot is answered even when stale, so the caller must test it and render again.
int FindSlot(GObjRef obj, const CanvasDrawContext* record) {
    for (int i = 0; i < kObjectImageCacheSlots; ++i)
        if (gSlots[i].obj == obj) return i;
    int chosen = -1;
    for (int i = 0; i < kObjectImageCacheSlots && chosen < 0; ++i)
        if (!gSlots[i].obj) chosen = i;
    for (int i = 0; i < kObjectImageCacheSlots && chosen < 0; ++i)
        if (!SlotValid(gSlots[i], record)) chosen = i;
    if (chosen < 0) {
        chosen = 0;
        // The comparison is strict, so among equally old slots the lowest index is replaced.
        for (int i = 1; i < kObjectImageCacheSlots; ++i)
            if (gSlots[i].age > gSlots[chosen].age) chosen = i;
    }
    CacheSlot* slot = &gSlots[chosen];
    // Before ClearSlot, which wipes the object and the listener this call needs.
    if (slot->obj) Listener_Remove(&slot->obj->listeningQueue, slot->listener);
    ClearSlot(slot);
    // Ages rise only when a slot is handed to a new object and return to 0 when it is drawn, so
    // they measure replacements, not time.
    for (CacheSlot& other : gSlots) ++other.age;
    slot->obj = obj;
    // The slot's index travels as the refcon; SlotListener turns it back into the slot.
    slot->listener = Listener_Add(&obj->listeningQueue, reinterpret_cast<void*>(static_cast<intptr_t>(chosen)), SlotListener);
    return chosen;
}

void RenderSlot(CacheSlot* slot, CanvasDrawContext* record, void* iterator, OSCachedDrawProc draw) {
    GObjRef obj = slot->obj;
    // The old layer goes first, so each early return below leaves the slot without one and the
    // next draw tries again.
    GCtx_Dispose(slot->layer);
    slot->layer = nullptr;
    // Covers the object's part of the whole sketch and not just the current update, so later
    // updates elsewhere in it can reuse the layer.
    slot->rect = CacheArea(obj, *Sketch_CurrentSketchRect());
    // The values SlotValid will compare are recorded together, whatever the mask asks for.
    slot->stability = obj->constraintStability;
    slot->color = obj->d.color;
    slot->alpha = obj->d.alpha;
    slot->highlight = obj->renderState & kRenderHighlighted;
    if (INT_IsEmptyRect(&slot->rect)) {
        std::printf("Poorly understood empty bounds -- scroll artifact I think\n");
        return;
    }
    GCtx* layer = GCtx_NewImageContext(int32_t{slot->rect.right} - slot->rect.left, int32_t{slot->rect.bottom} - slot->rect.top);
    if (!layer) return;
    // Lets draw use ordinary sketch coordinates: with rect.left at 120, a point at x 130 lands in
    // column 10 of the layer.
    GCtx_Translate(layer, -slot->rect.left, -slot->rect.top);
    OS_PrepareContext(layer);
    GCtx_SetUserData(layer, record);
    // While draw runs, the record's graphics context is the layer; it is put back afterwards, or
    // later drawing through the record would go to the layer.
    GCtx* saved = record->graphicsContext;
    record->graphicsContext = layer;
    draw(layer, obj, iterator);
    record->graphicsContext = saved;
    slot->layer = layer;
    // Where the layer's corner belongs in the sketch, for placing the image later.
    slot->originX = slot->rect.left;
    slot->originY = slot->rect.top;
}

}  // namespace

// ---- Image-class procedures ----------------------------------------------------------

void OS_DrawPointImages(GCtx* context, GObjRef owner, void*) { DrawPointImages(context, owner, false); }
void OS_DrawPointImagesSelection(GCtx* context, GObjRef owner, void*) { DrawPointImages(context, owner, true); }
void OS_DrawStraightImages(GCtx* context, GObjRef owner, void*) { DrawStraightImages(context, owner, false); }
void OS_DrawStraightImagesSelection(GCtx* context, GObjRef owner, void*) { DrawStraightImages(context, owner, true); }

void OS_DrawCircleImages(GCtx* context, GObjRef owner, void*) { Circle_DrawSampledInstances(context, owner, kAlongPathDraw); }
void OS_DrawCircleImagesSelection(GCtx* context, GObjRef owner, void*) {
    if (!context || !owner) return;
    // Lives until the function ends, so thinning covers the whole walk; VisitSample uses the
    // interval through OS_TakeMarkTurn.
    ThinnedMarks thinned(OS_DrawRecordForContext(context), owner, SampleCount(owner));
    Circle_DrawSampledInstances(context, owner, kAlongPathSelection);
}
void OS_PrintCircleImages(GCtx* context, GObjRef owner, void*) { Circle_DrawSampledInstances(context, owner, kAlongPathPrint); }

void OS_DrawPolygonImages(GCtx* context, GObjRef owner, void* state) {
    if (!context || !owner) return;
    // The fill depends on the geometry, colour, highlighting and alpha, so all four are checked
    // before the cached image is used again.
    OS_DrawCachedObjectImage(owner, context, state, DrawPolygonsForCache,
                             kCacheCheckStability | kCacheCheckColor | kCacheCheckHighlight | kCacheCheckAlpha);
}
void OS_DrawPolygonImagesSelection(GCtx* context, GObjRef owner, void* state) {
    if (context && owner) DrawPolygonSamples(context, owner, state, true);
}

void OS_DrawArcImages(GCtx* context, GObjRef owner, void*) { Arc_DrawSampledInstances(context, owner, kAlongPathDraw); }
void OS_DrawArcImagesSelection(GCtx* context, GObjRef owner, void*) {
    if (!context || !owner) return;
    // As for circles, the interval has to be set before the walk begins and cleared after it.
    ThinnedMarks thinned(OS_DrawRecordForContext(context), owner, SampleCount(owner));
    Arc_DrawSampledInstances(context, owner, kAlongPathSelection);
}
void OS_PrintArcImages(GCtx* context, GObjRef owner, void*) { Arc_DrawSampledInstances(context, owner, kAlongPathPrint); }

void OS_DrawPictureImages(GCtx* context, GObjRef owner, void*) { Picture_DrawSampledInstances(context, owner, kAlongPathDraw); }
void OS_DrawPictureImagesSelection(GCtx* context, GObjRef owner, void*) {
    // No ThinnedMarks here, so this call sets no interval of its own; text below does the same.
    Picture_DrawSampledInstances(context, owner, kAlongPathSelection);
}
void OS_PrintPictureImages(GCtx* context, GObjRef owner, void*) { Picture_DrawSampledInstances(context, owner, kAlongPathPrint); }

void OS_DrawTextImages(GCtx* context, GObjRef owner, void*) { TextObj_DrawSampledInstances(context, owner, kAlongPathDraw); }
void OS_DrawTextImagesSelection(GCtx* context, GObjRef owner, void*) {
    TextObj_DrawSampledInstances(context, owner, kAlongPathSelection);
}
void OS_PrintTextImages(GCtx* context, GObjRef owner, void*) { TextObj_DrawSampledInstances(context, owner, kAlongPathPrint); }

void OS_DrawPixelMap(GCtx* context, GObjRef owner, void* state) {
    if (!context || !owner || !PixelMap_IsPixelMap(owner)) return;
    // Without the graphics processor's renderer, the cells come from the
    // object image cache.
    OS_DrawCachedObjectImage(owner, context, state, DrawCells, kCacheCheckStability);
    if (!Highlighted(owner)) return;
    // The outline goes straight to the context on top of the cells and is not part of the cached
    // image.
    Scope s(context);
    SetHighlightStroke(s);
    StrokeOutline(s, owner);
}

void OS_DrawPixelMapSelection(GCtx* context, GObjRef owner, void*) {
    if (!context || !owner || !PixelMap_IsPixelMap(owner)) return;
    Scope s(context);
    // Only the colour differs between the two cases: StrokeOutline sets the width afterwards in
    // both.
    if (Highlighted(owner))
        SetHighlightStroke(s);
    else
        SetSelectionStroke(s.c, kOutlineWidth);
    StrokeOutline(s, owner);
}

// ---- Along a path ---------------------------------------------------------------------------

void OS_DrawObjectAlongPath(GCtx* context, GObjRef obj, GObjRef appearance, intptr_t, OSAlongPathWalkerProc walker,
                            void* walkerState, int32_t mode) {
    if (!context || !obj || !appearance || !walker) return;
    CanvasDrawContext* record = OS_DrawRecordForContext(context);
    // Each field borrowed from appearance must be listed here, copied below and put back at the
    // end; one left out would change obj for good.
    struct Saved {
        uint32_t hidden;
        float alpha;
        GObjRenderStyle render;
        RGBColorStruct color;
        uint8_t geomExists, renderState, stageFade;
    };
    // Taken before the first assignment, so the object's own values survive even if obj and
    // appearance are the same object.
    const Saved saved = {obj->d.hidden, obj->d.alpha, obj->d.render, obj->d.color, obj->geomExists, obj->renderState,
                         obj->stage_fade};
    obj->d.hidden = appearance->d.hidden;
    obj->d.alpha = appearance->d.alpha;
    obj->d.render = appearance->d.render;
    obj->d.color = appearance->d.color;
    obj->geomExists = appearance->geomExists;
    obj->renderState = appearance->renderState;
    obj->stage_fade = appearance->stage_fade;
    // Two depths with different effects: the global one keeps the samples out of the image cache,
    // the record's one suppresses the highlight shadow for each instance.
    ++gAlongPathDepth;
    ++record->nestedInstanceDepth;
    AlongPathVisit visit{context, obj, mode, record};
    // Runs with the borrowed appearance in force and calls VisitSample with visit, which is only
    // valid during this call.
    walker(obj, walkerState, VisitSample, &visit);
    --record->nestedInstanceDepth;
    --gAlongPathDepth;
    // From here the object has its own looks again; its geometry is not saved or restored here.
    obj->d.hidden = saved.hidden;
    obj->d.alpha = saved.alpha;
    obj->d.render = saved.render;
    obj->d.color = saved.color;
    obj->geomExists = saved.geomExists;
    obj->renderState = saved.renderState;
    obj->stage_fade = saved.stageFade;
}

void OS_AdvanceMarkCountdown(CanvasDrawContext* record, GObjRef, int32_t mode) {
    // Only selection counts samples, and an interval of 0 means there is nothing to count.
    if (!record || mode != kAlongPathSelection || record->markInterval == 0) return;
    // Must step exactly as OS_TakeMarkTurn does, only without drawing, so that hidden and shown
    // samples share one count.
    record->markCountdown = record->markCountdown == 0 ? record->markInterval : record->markCountdown - 1;
}

Bool OS_TakeMarkTurn(CanvasDrawContext* record) {
    // Without a record or an interval every sample gets its mark.
    if (!record || record->markInterval == 0) return 1;
    if (record->markCountdown == 0) {
        // The countdown passes through interval samples before the next mark: an interval of 2
        // marks samples 0, 3, 6 and so on.
        record->markCountdown = record->markInterval;
        return 1;
    }
    --record->markCountdown;
    return 0;
}

Bool OS_IsDrawingAlongPath() { return gAlongPathDepth > 0; }

// ---- The object image cache --------------------------------------------------------------------

void OS_DrawCachedObjectImage(GObjRef obj, GCtx* context, void* iterator, OSCachedDrawProc draw, uint32_t mask) {
    if (!obj || !context || !draw) return;
    // Printing needs the drawing itself and not a bitmap of screen pixels. Along a path one object
    // stands for many samples, while the cache keeps a single image for each object.
    if (OS_Print_IsPrinting() || OS_IsDrawingAlongPath()) {
        draw(context, obj, iterator);
        return;
    }
    CanvasDrawContext* record = OS_DrawRecordForContext(context);
    const int i = FindSlot(obj, record);
    CacheSlot* slot = &gSlots[i];
    // The mask is compared first because SlotValid checks only what the slot's mask names. A
    // freshly assigned slot has no layer, so it is always rendered.
    if (slot->mask != mask || !SlotValid(*slot, record)) {
        slot->mask = mask;
        RenderSlot(slot, record, iterator, draw);
    }
    // No layer means the area was empty or no image context could be made; nothing is drawn then.
    if (slot->layer) {
        GCtx_SaveState(context);
        // The layer is placed pixel for pixel, so smoothing would only blur it. The matrix below
        // neither scales nor turns, it just moves the layer to its origin in the sketch.
        GCtx_SetInterpolation(context, 0);
        const double at[6] = {1, 0, 0, 1, slot->originX, slot->originY};
        GCtx_DrawImage(context, *GCtx_Image(slot->layer), at);
        GCtx_RestoreState(context);
    }
    // Marks the slot as just used, which makes it the last choice for replacement.
    slot->age = 0;
}

GObjRef OS_CachedObjectImageSlot(int slot, int32_t* age) {
    // An index out of range answers null and leaves age untouched; a free slot also answers null
    // but does report its age.
    if (slot < 0 || slot >= kObjectImageCacheSlots) return nullptr;
    if (age) *age = gSlots[slot].age;
    return gSlots[slot].obj;
}

void OS_FlushObjectImageCache() {
    for (CacheSlot& slot : gSlots) {
        // The listener comes off the object's queue before the slot forgets it; left there, it
        // would still call SlotListener for a slot that may since have a new object.
        if (slot.obj) Listener_Remove(&slot.obj->listeningQueue, slot.listener);
        ClearSlot(&slot);
    }
}

// ---- Registration of the image classes -----------------------------------------------------------

void render::RegisterImageClasses() {
    struct ClassRow {
        uint32_t imageClass;
        ImageClassDrawProc draw, drawSelected, drawScaled;
    };
    // Class 5 has no row. A null last entry means that class has no scaled drawing of its own.
    static constexpr ClassRow kRows[] = {
        {0, OS_DrawPointImages, OS_DrawPointImagesSelection, nullptr},
        {1, OS_DrawStraightImages, OS_DrawStraightImagesSelection, nullptr},
        {2, OS_DrawCircleImages, OS_DrawCircleImagesSelection, OS_PrintCircleImages},
        {3, OS_DrawPolygonImages, OS_DrawPolygonImagesSelection, nullptr},
        {4, OS_DrawArcImages, OS_DrawArcImagesSelection, OS_PrintArcImages},
        {6, OS_DrawPictureImages, OS_DrawPictureImagesSelection, OS_PrintPictureImages},
        {7, OS_DrawPixelMap, OS_DrawPixelMapSelection, nullptr},
        {8, OS_DrawTextImages, OS_DrawTextImagesSelection, OS_PrintTextImages},
    };
    for (const ClassRow& row : kRows) {
        // Value-initialised, so members not assigned below are zero.
        GObjImageClassRow procs{};
        procs.draw = row.draw;
        procs.drawSelected = row.drawSelected;
        procs.drawScaled = row.drawScaled;
        ImageClass_Register(row.imageClass, procs);
    }
}
