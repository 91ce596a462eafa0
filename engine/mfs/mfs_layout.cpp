// The formula tree's layout: reintegration, incremental measuring, drawing,
// fitting and centring, node bounds, and the effective point size.
#include <cmath>

#include "engine/base/intgeom.h"
#include "engine/mfs/mfs.h"

namespace {

// The setColor hook is optional. It is called again whenever the running style is swapped or
// restored during measuring, so the service works from the style now in the context.
void SetColor(MFS_MeasuringContext* context) {
    if (MFS_GetServices()->setColor) MFS_GetServices()->setColor(context);
}

// The running style for child: the parent's imposed style over the saved one.
void EnterChildStyle(const MFS_NodeKindTable* kind, MFS_NodeStruct* n, MFS_NodeStruct* child, MFS_Style* running) {
    // Needs a kind with a childStyle hook. *running is overwritten with the child's style, so a
    // caller must keep its own copy and put it back before moving to the next sibling.
    MFS_Style saved = *running;
    MFS_Style imposed{};
    kind->childStyle(n, child, &saved, &imposed);
    MFS_Style_Inherit(running, &imposed, &saved);
}

// Works bottom-up: children are finished and relinked before n's own reintegrate hook runs. The
// result is whatever now stands in n's place, possibly another node or null, and linking it in is
// the caller's job.
MFS_NodeStruct* ReintegrateIn(MFS_NodeStruct* n, MFS_Style* running) {
    for (;;) {
        const MFS_NodeKindTable* kind = MFS_KindOf(n);
        Bool changed = 0;
        MFS_NodeStruct* rest = n->s.firstChild;
        // link is the slot for the next surviving child. The list is rebuilt from empty, so a
        // removed child leaves no gap: if B of A, B, C returns null, link still points at A's
        // nextSibling and C goes there.
        MFS_NodeStruct** link = &n->s.firstChild;
        *link = nullptr;
        while (rest) {
            // The child is reintegrated detached, so that it may replace
            // itself without seeing its parent; the part of the list not yet
            // done is held in rest.
            MFS_NodeStruct* child = rest;
            rest = child->s.nextSibling;
            child->s.nextSibling = nullptr;
            child->s.parent = nullptr;
            MFS_NodeStruct* result = child;
            if (child->s.needsReintegration) {
                MFS_Style saved = *running;
                if (kind->childStyle) EnterChildStyle(kind, n, child, running);
                result = ReintegrateIn(child, running);
                *running = saved;
                // A replacement always counts as a change, dirty or not: it
                // was laid out in the old child's coordinates, so n must
                // place it again.
                if (result != child) changed = 1;
            }
            if (!result) {  // the child removed itself
                changed = 1;
                continue;
            }
            // Children that skipped reintegration are checked here too, so unmeasured metrics
            // below always reach n.
            if (result->s.metricsStatus != kMFSMetricsClean) changed = 1;
            result->s.parent = n;
            result->s.nextSibling = nullptr;
            *link = result;
            link = &result->s.nextSibling;
        }
        if (changed) MFS_MarkDirty(n);
        // Cleared before the hook runs, so that the hook can ask for another pass by returning a
        // flagged node, either n itself or a replacement. The loop ends only once a null or
        // unflagged node comes back.
        n->s.needsReintegration = 0;
        if (!kind->reintegrate) return n;
        MFS_NodeStruct* next = kind->reintegrate(n, running);
        if (!next || !next->s.needsReintegration) return next;
        n = next;
    }
}

}  // namespace

// ---- Reintegration ---------------------------------------------------------------------

MFS_NodeStruct* MFS_Reintegrate(MFS_NodeStruct* n, const MFS_Style* style) {
    // The root is processed even if its own flag is clear. It may be replaced or removed, so
    // callers must go on with the returned pointer. A null style means starting from a zeroed one.
    if (!n) return nullptr;
    MFS_Style running{};
    if (style) running = *style;
    return ReintegrateIn(n, &running);
}

// ---- Measuring ------------------------------------------------------------------------

Bool MFS_MetricsDiffer(const MFS_NodeMetrics* a, const MFS_NodeMetrics* b) {
    return a->nativePixelWidth != b->nativePixelWidth ||
           a->extraPixelWidthIfRightmost != b->extraPixelWidthIfRightmost ||
           a->pixelEffectiveAscent != b->pixelEffectiveAscent || a->pixelDescent != b->pixelDescent ||
           a->numTokens != b->numTokens;
}

// Returns whether n's metrics changed, as told by its measure hook. That answer lets a parent that
// is not itself dirty skip its own measuring when its children came out the same as before. n is
// marked clean on every path.
Bool MFS_MeasureNode(MFS_NodeStruct* n, MFS_MeasuringContext* context) {
    if (!n) return 0;
    const MFS_NodeKindTable* kind = MFS_KindOf(n);
    const uint32_t state = n->s.metricsStatus;
    if (!kind->measuresOwnChildren) {
        Bool childChanged = 0;
        int32_t count = 0;
        for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling, ++count) {
            MFS_Style saved = context->runningStyle;
            if (kind->childStyle) {
                EnterChildStyle(kind, n, c, &context->runningStyle);
                SetColor(context);
            }
            if (c->s.metricsStatus != kMFSMetricsClean && MFS_MeasureNode(c, context)) childChanged = 1;
            if (kind->childStyle) {
                context->runningStyle = saved;
                SetColor(context);
            }
        }
        // A removed child can't report a change, so the count stands in for it: going from three
        // children to two clean ones still forces a measure.
        if (count != n->s.numChildrenAtLastMetricsRecalculation) {
            n->s.numChildrenAtLastMetricsRecalculation = count;
        } else if (!childChanged && state != kMFSMetricsDirty) {
            n->s.metricsStatus = kMFSMetricsClean;
            return 0;
        }
    } else if (state != kMFSMetricsDirty && state != kMFSMetricsDescendantDirty) {
        n->s.metricsStatus = kMFSMetricsClean;
        return 0;
    }
    Bool changed = kind->measure ? kind->measure(n, context) : 0;
    n->s.metricsStatus = kMFSMetricsClean;
    return changed;
}

void MFS_Measure(MFS_NodeStruct* n, const MFS_RenderingContext* context) {
    if (!n || !context) return;
    // Hooks work on a copy, so style changes made while measuring don't reach the caller's
    // context. The results are left in the nodes.
    MFS_RenderingContext copy = *context;
    const MFS_Services* services = MFS_GetServices();
    if (services->beginMeasure) services->beginMeasure(&copy);
    SetColor(&copy.m);
    MFS_MeasureNode(n, &copy.m);
    if (services->endMeasure) services->endMeasure(&copy);
}

void MFS_RecountTokens(MFS_NodeStruct* n) {
    // Clean subtrees are skipped, so this has to run before measuring clears the statuses.
    // Children are recounted before their parent.
    if (!n || n->s.metricsStatus == kMFSMetricsClean) return;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) MFS_RecountTokens(c);
    const MFS_NodeKindTable* kind = MFS_KindOf(n);
    if (kind->recountTokens) kind->recountTokens(n);
}

// ---- Drawing ---------------------------------------------------------------------------

Bool MFS_BoxMeetsClip(const MFS_NodeStruct* n, INT_Point origin, const MFS_DrawingContext* context) {
    // The origin is on the baseline at the left edge. Edges are inclusive: with y 50, ascent 12
    // and descent 4 the box spans 38 to 54, and a clip whose top is 54 still meets it. Sums are
    // made in 32 bits so that they can't wrap.
    if (!context->hasClip) return 1;
    const INT_Rect& clip = context->clip;
    const int32_t left = origin.x;
    const int32_t right = int32_t{origin.x} + n->m.nativePixelWidth;
    const int32_t top = int32_t{origin.y} - n->m.pixelEffectiveAscent;
    const int32_t bottom = int32_t{origin.y} + n->m.pixelDescent;
    return left <= clip.right && right >= clip.left && top <= clip.bottom && bottom >= clip.top;
}

void MFS_Draw(MFS_NodeStruct* n, const MFS_RenderingContext* context, const INT_Rect* clip) {
    if (!n || !context) return;
    // Must come before the clip test, which reads the root's metrics.
    if (n->s.metricsStatus != kMFSMetricsClean) MFS_Measure(n, context);
    MFS_DrawingContext dc{};
    dc.r = *context;
    if (clip) {
        dc.hasClip = 1;
        dc.clip = *clip;
        // Leaving here is fine because beginDraw has not been called yet, so no endDraw is owed.
        if (!MFS_BoxMeetsClip(n, context->origin, &dc)) return;
    }
    const MFS_Services* services = MFS_GetServices();
    if (services->beginDraw) services->beginDraw(&dc);
    SetColor(&dc.r.m);
    const MFS_NodeKindTable* kind = MFS_KindOf(n);
    if (kind->draw) kind->draw(n, &dc);
    if (services->endDraw) services->endDraw(&dc);
}

// ---- Fitting, centring and bounds ------------------------------------------------------

Bool MFS_ShrinkToFit(MFS_NodeStruct* n, MFS_RenderingContext* context, int32_t maxWidth, int32_t maxHeight,
                     int32_t maxSteps) {
    // maxSteps counts raises of the reduction level, not measurements: with 2, up to three levels
    // are tried. The level reached stays in the caller's context, also on failure, so a following
    // draw uses the same style.
    if (maxSteps < 0 || !n || !context) return 0;
    for (int32_t steps = 0;; ++steps) {
        // A new level in the context doesn't touch any node's status, so without this the second
        // round would reuse the old metrics.
        MFS_MarkTreeDirty(n);
        MFS_Measure(n, context);
        const int64_t width = int64_t{n->m.nativePixelWidth} + n->m.extraPixelWidthIfRightmost;
        const int64_t height = int64_t{n->m.pixelEffectiveAscent} + n->m.pixelDescent;
        if (width <= maxWidth && height <= maxHeight) return 1;
        if (steps >= maxSteps) return 0;
        int16_t& level = context->m.runningStyle.attr[kMFSStyleReduction];
        if (level < INT16_MAX) ++level;
    }
}

void MFS_CenterInRect(MFS_NodeStruct* n, MFS_RenderingContext* context, const INT_Rect* rect) {
    if (!n || !context || !rect) return;
    if (n->s.metricsStatus != kMFSMetricsClean) MFS_Measure(n, context);
    const int64_t w = int64_t{n->m.nativePixelWidth} + n->m.extraPixelWidthIfRightmost;
    const int64_t a = n->m.pixelEffectiveAscent;
    const int64_t d = n->m.pixelDescent;
    // An oversized formula sticks out equally on both sides: width 140 in a rect from 0 to 100
    // gives x = -20.
    context->origin.x = INT_Saturate16(rect->left + (int64_t{rect->right} - rect->left - w) / 2);
    // y is the baseline, hence the added ascent: for a rect from 0 to 50, ascent 12 and descent 4,
    // 12 + 34 / 2 = 29, and the box spans 17 to 33.
    context->origin.y = INT_Saturate16(rect->top + a + (int64_t{rect->bottom} - rect->top - a - d) / 2);
}

Bool MFS_GetNodeBoundsInRoot(const MFS_NodeStruct* n, INT_Rect* out) {
    if (!n) return 0;
    int64_t x = 0;
    int64_t y = 0;
    for (const MFS_NodeStruct* a = n; a; a = a->s.parent) {
        // Offsets are trusted only if the whole chain up to the root is clean; otherwise the call
        // fails and leaves *out untouched.
        if (a->s.metricsStatus != kMFSMetricsClean) return 0;
        // The root's own originInParent is left out, so the bounds are relative to the root's
        // origin.
        if (a->s.parent) {
            x += a->p.originInParent.x;
            y += a->p.originInParent.y;
        }
    }
    out->top = INT_Saturate16(y - n->m.pixelEffectiveAscent);
    out->left = INT_Saturate16(x);
    out->bottom = INT_Saturate16(y + n->m.pixelDescent);
    out->right = INT_Saturate16(x + n->m.nativePixelWidth);
    return 1;
}

// ---- Point size ------------------------------------------------------------------------

int32_t MFS_Style_GetPointSizePrinting(const MFS_Style* style, Bool printing, double printScale) {
    const int32_t size = style->attr[kMFSStyleSize];
    const int32_t level = style->attr[kMFSStyleReduction];
    // 0 reports that no size is set. Once a reduction or printing needs a number to scale, 12 is
    // used instead.
    if (size == 0 && level == 0 && !printing) return 0;
    const int32_t base = size != 0 ? size : 12;
    if (!printing && level == 0) return base > 2 ? base : 2;
    double f = base;
    // Applied once, whatever the level. Size 24 at level 2 gives 24 * 0.8 * 0.86 * 0.86 = 14.2, so
    // 14; size 12 at level 1 gives 10.32, so 10.
    if (base >= 18 && level != 0) f *= 0.8;
    if (printing) f *= printScale;
    for (int32_t i = 0; i < level; ++i) f *= 0.86;
    const double rounded = std::floor(f + 0.5);
    if (!(rounded >= 2)) return 2;  // also NaN from a broken scale
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined.
    return rounded > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rounded);
}

int32_t MFS_Style_GetPointSize(const MFS_Style* style) {
    // The scale counts only when the hook reports printing; 1.0 holds if the hook leaves it unset.
    double scale = 1.0;
    Bool printing = MFS_GetServices()->printScale ? MFS_GetServices()->printScale(&scale) : 0;
    return MFS_Style_GetPointSizePrinting(style, printing, scale);
}
