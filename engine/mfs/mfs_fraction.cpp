// The fraction (kind 8): numerator over denominator with a bar between.
//
//            +--- width = w + 2 (pad + inset) ---+
//            |          numerator                |   numerator baseline at
//            |                                   |   -(gap + N.descent + t/2)
//     y = 0  |  inset ==========bar========= inset|  bar from -t/2, t thick
//            |          denominator              |   denominator baseline at
//            +-----------------------------------+   gap + (t+1)/2 + M.ascent
//
// w is the wider part (with its overhang); each part is centred.  The bar
// thickness is the metric one below 25 points, else a twelfth of the size.
#include "engine/base/intgeom.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"

#include <cmath>

namespace {

// An unchecked cast, valid only for nodes of the fraction kind.
MFS_FractionNode* Fraction(MFS_NodeStruct* n) { return reinterpret_cast<MFS_FractionNode*>(n); }

// On screen the value passes through unchanged. While printing, 3 at scale 1.5 gives floor(4.5 +
// 0.5) = 5. The negated comparison turns a NaN into 0 along with negative results, and the cap
// keeps the cast within range.
int32_t Scaled(int32_t v, Bool printing, double scale) {
    if (!printing) return v;
    const double f = std::floor(v * scale + 0.5);
    if (!(f >= 0)) return 0;
    return f > 1e6 ? 1000000 : static_cast<int32_t>(f);
}

// All zeros, so a missing part adds nothing to the sums in measuring and token counting.
const MFS_NodeMetrics kNoPart{};

const MFS_NodeMetrics& MetricsOf(const MFS_NodeStruct* part) { return part ? part->m : kNoPart; }

}  // namespace

void MFS_Fraction_GetMetrics(MFS_FractionMetrics* out) {
    double scale = 1.0;
    const MFS_Services* services = MFS_GetServices();
    const Bool printing = services->printScale ? services->printScale(&scale) : 0;
    out->barThickness = Scaled(kMFSFractionBarThickness, printing, scale);
    out->barInset = Scaled(kMFSFractionBarInset, printing, scale);
    out->gap = Scaled(kMFSFractionGap, printing, scale);
}

// Reads the parts' metrics without measuring them, so they must be current. Example: 12 points,
// both parts with ascent 9 and descent 3, widths 20 and 30. Then t = 1, ascent = 3 + 9 + 3 + 0 =
// 15, descent = 3 + 1 + 9 + 3 = 16 and width = 30 + 2 * (2 + 2) = 38. The numerator goes to y -6,
// x 9 and the denominator to y 13, x 4.
Bool MFS_Fraction_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context) {
    MFS_NodeStruct* num = MFS_FormulaBox_Part(n, 0);
    MFS_NodeStruct* den = MFS_FormulaBox_Part(n, 1);
    const MFS_NodeMetrics& N = MetricsOf(num);
    const MFS_NodeMetrics& M = MetricsOf(den);
    MFS_FractionMetrics fm;
    MFS_Fraction_GetMetrics(&fm);
    const int32_t P = MFS_Style_GetPointSize(&context->runningStyle);
    // At 24 points the metric thickness applies, at 25 the bar is 25 / 12 = 2 and at 36 it is 3.
    // Only the metric thickness is affected by the print scale.
    const int32_t t = P < 25 ? fm.barThickness : P / 12;
    const int32_t g = fm.gap;
    const int32_t i = fm.barInset;

    MFS_NodeMetrics m{};
    // t / 2 of the bar lies above the baseline and (t + 1) / 2 below, so an odd pixel goes below:
    // 1 and 2 for t = 3. The drawing splits the bar the same way.
    m.pixelEffectiveAscent = m.pixelNativeAscent = N.pixelDescent + N.pixelEffectiveAscent + g + t / 2;
    m.pixelDescent = g + (t + 1) / 2 + M.pixelEffectiveAscent + M.pixelDescent;
    // The 3 are the fraction's own caret positions: before the numerator, between the parts and
    // after the denominator.
    m.numTokens = N.numTokens + M.numTokens + 3;
    const int32_t numWidth = N.nativePixelWidth + N.extraPixelWidthIfRightmost;
    const int32_t denWidth = M.nativePixelWidth + M.extraPixelWidthIfRightmost;
    const int32_t w = numWidth > denWidth ? numWidth : denWidth;
    // The two cases meet at 64, where w / 32 is also 2; a width of 96 gets 3.
    const int32_t pad = w < 64 ? 2 : w / 32;
    m.nativePixelWidth = w + 2 * (pad + i);
    // The parts' overhang is already inside w, so none is passed on to the container.
    m.extraPixelWidthIfRightmost = 0;

    MFS_FractionNode* f = Fraction(n);
    f->barThickness = static_cast<uint32_t>(t);
    f->horizontalPad = static_cast<uint32_t>(pad);
    // INT_Point takes y first, then x. Sums are made in 64 bits and saturated to the 16-bit
    // coordinates, so huge parts end at the limit and do not wrap round.
    if (num)
        num->p.originInParent = INT_Point{INT_Saturate16(-(int64_t{g} + N.pixelDescent + t / 2)),
                                          INT_Saturate16((m.nativePixelWidth - numWidth) / 2)};
    if (den)
        den->p.originInParent = INT_Point{INT_Saturate16(int64_t{g} + (t + 1) / 2 + M.pixelEffectiveAscent),
                                          INT_Saturate16((m.nativePixelWidth - denWidth) / 2)};
    // The answer only tells whether the box's metrics changed; the parts' origins above are set in
    // either case, as they can move inside a box of equal size.
    return MFS_FormulaBox_StoreMetrics(n, &m);
}

void MFS_Fraction_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    MFS_FormulaBox_DrawChildren(n, context);
    GCtx* gc = MFS_FormulaBox_Context(&context->r.m, 0);
    if (!gc) return;
    MFS_FractionMetrics fm;
    MFS_Fraction_GetMetrics(&fm);
    // The thickness comes from the node, because measuring chose it by point size; the metrics
    // alone would give the small-size bar.
    const int32_t t = static_cast<int32_t>(Fraction(n)->barThickness);
    const INT_Point o = context->r.origin;
    // Order is top, left, bottom, right. With t = 3 and the origin at y = 100 the bar runs from 99
    // to 102.
    const INT_Rect bar{INT_Saturate16(int64_t{o.y} - t / 2), INT_Saturate16(int64_t{o.x} + fm.barInset),
                       INT_Saturate16(int64_t{o.y} - t / 2 + t),
                       INT_Saturate16(int64_t{o.x} + n->m.nativePixelWidth - fm.barInset)};
    // Saved and restored so that the bar's colour does not stay set for later drawing.
    GCtx_SaveState(gc);
    MFS_OS_ApplyColor(gc, &context->r.m.runningStyle, context->r.opacity);
    MFS_OS_FillRect(gc, &bar);
    GCtx_RestoreState(gc);
}

void MFS_Fraction_Walk(MFS_NodeStruct* n, MFS_WalkState* state) { MFS_FormulaBox_Walk(n, state); }

void MFS_Fraction_WalkToken(MFS_NodeStruct* n, MFS_WalkState* state, int32_t ownIndex, int32_t position) {
    if (state->mode != kMFSWalkDrawSelection) {
        // The final 1 is the alignment, centred, of the two-row stack that a line split at this
        // position creates.
        MFS_FormulaBox_OwnToken(n, state, ownIndex, position, 1);
        return;
    }
    // Only the middle position has something to highlight; those before and after the fraction
    // fill nothing.
    if (ownIndex != 1) return;
    // The bar's band: the bar and the gap on either side of it.
    MFS_FractionMetrics fm;
    MFS_Fraction_GetMetrics(&fm);
    const int32_t t = static_cast<int32_t>(Fraction(n)->barThickness);
    // With a gap of 3 and t = 1 the band runs from -3 to -3 + 1 + 6 = 4.
    const int32_t top = -(fm.gap + t / 2);
    MFS_FormulaBox_FillSelection(state, 0, top, n->m.nativePixelWidth, top + t + 2 * fm.gap);
}

// The answer is a token index relative to the node left in *node: the fraction itself for a hit at
// the bar, or whatever the part's own hit test leaves there.
int32_t MFS_Fraction_HitTest(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point, Bool* after) {
    MFS_NodeStruct* n = *node;
    MFS_FractionMetrics fm;
    MFS_Fraction_GetMetrics(&fm);
    const int32_t t = static_cast<int32_t>(Fraction(n)->barThickness);
    const int32_t band = fm.gap + t / 2;
    MFS_NodeStruct* num = MFS_FormulaBox_Part(n, 0);
    MFS_NodeStruct* den = MFS_FormulaBox_Part(n, 1);
    const int32_t numTokens = num ? num->m.numTokens : 0;
    *after = 0;
    // Points within the gap around the bar belong to neither part. A missing part gives null as
    // well and is handled like a hit on the bar.
    MFS_NodeStruct* part = point.y < -band ? num : point.y > band ? den : nullptr;
    if (!part) {
        *after = point.y > 0;
        // With 4 numerator tokens the bar's position is 5 and the denominator starts at 6, so the
        // upper half answers 5 and the lower half 6.
        return numTokens + (point.y <= 0 ? 1 : 2);
    }
    // Into the part, clamped into its box, in its coordinates.
    int32_t x = point.x - part->p.originInParent.x;
    int32_t y = point.y - part->p.originInParent.y;
    // A point beside or beyond the part is moved to its nearest edge, so the part is always asked
    // about a point within its box.
    if (x < 0) x = 0;
    if (x > part->m.nativePixelWidth) x = part->m.nativePixelWidth;
    if (y < -part->m.pixelEffectiveAscent) y = -part->m.pixelEffectiveAscent;
    if (y > part->m.pixelDescent) y = part->m.pixelDescent;
    const MFS_NodeKindTable* kind = MFS_KindOf(part);
    // Without a hit test the caret goes to the fraction's own position right after the part, and
    // *node stays the fraction, to which that index belongs.
    if (!kind->hitTest) {
        *after = part == den;
        return part == num ? numTokens + 1 : n->m.numTokens - 1;
    }
    // Works on a copy, so the caller's context keeps its origin.
    MFS_RenderingContext inner = *context;
    inner.origin.x = INT_Saturate16(int64_t{context->origin.x} + part->p.originInParent.x);
    inner.origin.y = INT_Saturate16(int64_t{context->origin.y} + part->p.originInParent.y);
    *node = part;
    return kind->hitTest(node, &inner, INT_Point{INT_Saturate16(y), INT_Saturate16(x)}, after);
}

int32_t MFS_Fraction_ChildTokenOffset(MFS_NodeStruct* n, MFS_NodeStruct* child) {
    const MFS_NodeStruct* num = MFS_FormulaBox_Part(n, 0);
    // For a fraction starting at token 10 with 4 numerator tokens, the numerator starts at 11 and
    // the denominator at 10 + 4 + 2 = 16.
    const int32_t offset = child == num || !num ? 1 : num->m.numTokens + 2;
    return MFS_NodeTokenStart(n) + offset;
}

void MFS_Fraction_RecountTokens(MFS_NodeStruct* n) {
    // Must stay the same sum as in MFS_Fraction_Measure, or token indices would shift between a
    // recount and the next measure.
    n->m.numTokens = MetricsOf(MFS_FormulaBox_Part(n, 0)).numTokens + MetricsOf(MFS_FormulaBox_Part(n, 1)).numTokens + 3;
}

int32_t MFS_Fraction_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options) {
    // The parentheses keep the quotient together in linear text: a over b becomes (a/b). The byte
    // counts of all five pieces are summed for the answer.
    int32_t bytes = MFS_FormulaBox_WriteText(cursor, "(");
    bytes += MFS_FormulaBox_ChildPlainText(MFS_FormulaBox_Part(n, 0), cursor, options);
    bytes += MFS_FormulaBox_WriteText(cursor, "/");
    bytes += MFS_FormulaBox_ChildPlainText(MFS_FormulaBox_Part(n, 1), cursor, options);
    return bytes + MFS_FormulaBox_WriteText(cursor, ")");
}

MFS_NodeStruct* MFS_Fraction_Reintegrate(MFS_NodeStruct* n, const MFS_Style*) {
    // May answer a new style node standing in n's place, so the caller has to go on with the
    // returned node.
    return MFS_HoistCommonStyle(n);
}

MFS_NodeStruct* MFS_Fraction_NewEmpty(MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                      MFS_NodeStruct** caretSlot) {
    return MFS_FormulaBox_NewTwoSlots(kMFSFraction, firstSlot, secondSlot, caretSlot);
}
