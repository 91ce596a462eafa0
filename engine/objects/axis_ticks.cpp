// The tick spacing of an axis, its measured tick numbers and their hit
// test, and the scale point that dragging a tick number moves.
//
// The spacing step is a mantissa of a ladder times a power of ten (or a
// fraction of pi on a trigonometric axis), chosen so that steps lie between
// a few pixels; ticks and numbers fall on multiples of the step:
//
//   origin        step    tick every stepsPerTick steps
//     |   .   .   .   .   |   .   .   .   .   |  ...
//     0                   numbered every stepsPerLabel steps
//
// Numbers are measured when they are drawn, into the label cache (a window
// of 60 consecutive label indices); a number the cache does not hold as
// measured has no extent yet and is never hit.
#include <cmath>
#include <cstdint>

#include "engine/base/constants.h"
#include "engine/base/intgeom.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/objects/axis.h"
#include "engine/objects/classdata.h"

namespace {

struct SpacingRow {
    double up;
    double down;
    uint32_t stepsPerTick;
    uint32_t labelFactor;  // stepsPerLabel = stepsPerTick x labelFactor
};

constexpr SpacingRow kXLadder[] = {{2.0, 2.0, 5, 4}, {2.5, 2.0, 5, 5}, {2.0, 2.5, 2, 10}};
constexpr SpacingRow kYLadder[] = {{2.0, 2.0, 5, 2}, {2.5, 2.0, 5, 2}, {2.0, 2.5, 2, 5}};
constexpr SpacingRow kPiLadder[] = {
    {2.0, 2.0, 6, 2}, {1.5, 2.0, 6, 2}, {1.3333333333333333, 1.5, 6, 2}, {1.5, 1.3333333333333333, 6, 2}, {2.0, 1.5, 6, 2},
};

// The bounds of the spacing step, in pixels.
constexpr double kStepMinimum = 3.5;
constexpr double kStepMaximum = 8.75;
constexpr double kPiStepMinimum = 4.375;
constexpr double kPiStepMaximum = 10.9375;

// A horizontal trigonometric axis numbers every other label step when its
// numbers would crowd: less than this many widest numbers per step apart.
constexpr double kPiLabelCrowding = 1.5;

// From the axis line to the top (x axis) or right end (y axis) of a number:
// the tick's half-length and the gap after it.
constexpr double kLabelDistance = 5 + 2;

// Far more steps than the whole range of doubles needs on any ladder: a
// bound on the walks should a spacing misbehave.
constexpr int kMostLadderSteps = 10000;

Bool IsAxis(GObjRef obj) { return Axis_HasData(obj); }

}  // namespace

void Axis_ChooseSpacing(GObjRef axis, double* spacing, uint32_t* stepsPerTick, int32_t* stepsPerLabel, double minimum,
                        double maximum) {
    if (!IsAxis(axis) || !spacing) return;
    const AxisData* a = Axis_Data(axis);
    const SpacingRow* ladder = a->isPiUnits ? kPiLadder : a->isHorizontal ? kXLadder : kYLadder;
    const int rows = a->isPiUnits ? 5 : 3;
    int index = 0;
    double s = *spacing;
    if (std::isfinite(s)) {
        for (int n = 0; s > 0 && s < minimum && n < kMostLadderSteps; ++n) {
            s *= ladder[index].up;
            index = (index + 1) % rows;
        }
        for (int n = 0; s > maximum && n < kMostLadderSteps; ++n) {
            s /= ladder[index].down;
            index = (index + rows - 1) % rows;
        }
    }
    *spacing = s;
    if (stepsPerTick) *stepsPerTick = ladder[index].stepsPerTick;
    if (stepsPerLabel) *stepsPerLabel = static_cast<int32_t>(ladder[index].stepsPerTick * ladder[index].labelFactor);
}

void Axis_ComputeTickSpacing(GObjRef axis) {
    if (!IsAxis(axis)) return;
    AxisData* a = Axis_Data(axis);
    a->unitFactor = a->isPiUnits ? tnq::kPi : 1.0;
    a->stepPixels = a->unitFactor * a->unitPixels;
    Axis_ChooseSpacing(axis, &a->stepPixels, &a->stepsPerTick, &a->stepsPerLabel,
                       a->isPiUnits ? kPiStepMinimum : kStepMinimum, a->isPiUnits ? kPiStepMaximum : kStepMaximum);
    a->labelStepPixels = a->stepPixels * a->stepsPerLabel;
    if (a->isPiUnits && a->isHorizontal && a->labelStepPixels < a->stepPixels * kPiLabelCrowding * a->maxLabelWidth) {
        const double units = a->labelStepPixels / (a->unitFactor * a->unitPixels);
        if (units < a->fixedMin || units > a->fixedMax) {
            a->stepsPerLabel *= 2;
            a->labelStepPixels *= 2;
        }
    }
}

void Axis_ValidateTickCache(GObjRef axis) {
    if (!IsAxis(axis)) return;
    AxisData* a = Axis_Data(axis);
    if (a->tickStability == axis->constraintStability) return;
    Axis_ComputeTickSpacing(axis);
    for (AxisTickLabel& entry : a->labelCache) entry.valid = 0;
    a->tickStability = axis->constraintStability;
}

Bool Axis_GetTickLabelRect(GObjRef axis, int64_t labelIndex, INT_Rect* rectOut) {
    if (!IsAxis(axis) || labelIndex == 0 || !rectOut) return 0;
    const AxisData* a = Axis_Data(axis);
    const int64_t slot = labelIndex - a->firstCachedLabel;
    if (slot < 0 || slot >= int64_t{kAxisLabelCacheEntries}) return 0;
    const AxisTickLabel& entry = a->labelCache[slot];
    if (!entry.valid) return 0;
    const double d = std::round(a->stepPixels * a->stepsPerLabel * static_cast<double>(labelIndex));
    if (!std::isfinite(d)) return 0;
    // Whole pixels throughout, the origin rounded as the axis line is drawn.
    const double ox = INT_RoundHalfUp(a->origin.x), oy = INT_RoundHalfUp(a->origin.y);
    const double height = static_cast<double>(entry.ascent) + entry.descent;
    double top, left, bottom, right;
    if (a->isHorizontal) {
        left = ox + d + entry.offset.x;
        right = left + entry.width;
        top = oy + kLabelDistance;
    } else {
        right = ox - kLabelDistance;
        left = right - entry.width;
        top = oy - d - entry.ascent + entry.offset.y;
    }
    bottom = top + height;
    *rectOut = INT_Rect{INT_SaturateToCoordRange(top), INT_SaturateToCoordRange(left), INT_SaturateToCoordRange(bottom),
                        INT_SaturateToCoordRange(right)};
    return 1;
}

Bool Axis_HitTickLabel(GObjRef axis, INT_Point point, double* tickValueOut, double* tickOffsetOut) {
    if (tickValueOut) *tickValueOut = 0;
    if (tickOffsetOut) *tickOffsetOut = 0;
    if (!IsAxis(axis) || !axis->geomExists) return 0;
    Axis_ValidateTickCache(axis);
    const AxisData* a = Axis_Data(axis);
    const double step = a->labelStepPixels;
    const double units = a->unitFactor * a->unitPixels;
    if (!(step > 0) || !std::isfinite(step) || !(units > 0)) return 0;
    const double offset = a->isHorizontal ? point.x - a->origin.x : point.y - a->origin.y;
    const double k = INT_RoundHalfUp(offset / step);
    if (!(k >= INT32_MIN && k <= INT32_MAX) || k == 0) return 0;
    // Label indices count upward on a y axis, where offsets count down.
    const int64_t label = a->isHorizontal ? int64_t{INT_TruncToInt32(k)} : -int64_t{INT_TruncToInt32(k)};
    INT_Rect r;
    if (!Axis_GetTickLabelRect(axis, label, &r)) return 0;
    // The number reaches to the axis line, so that the gap counts too.
    if (a->isHorizontal) {
        r.top = INT_SaturateToCoordRange(INT_RoundHalfUp(a->origin.y));
    } else {
        r.right = INT_SaturateToCoordRange(INT_RoundHalfUp(a->origin.x));
    }
    if (!INT_PtInRect(point, &r)) return 0;
    if (tickValueOut) *tickValueOut = step * k / units;
    if (tickOffsetOut) *tickOffsetOut = offset;
    return 1;
}

Bool Axis_GetScalePoint(GObjRef axis, GObjRef* pointOut) {
    if (pointOut) *pointOut = nullptr;
    if (!IsAxis(axis) || axis->d.relation != kConstraintAxisInternalDist) return 0;
    GObjRef unit = GObjList_GetItem(axis->parents, 1);
    if (!unit || unit->d.kind != kKindPoint) return 0;
    const uint32_t relation = unit->d.relation;
    if (relation < kConstraintHorizontalUnitPoint || relation > kConstraintUnitPointExternalRectangle ||
        relation == kConstraintUnitPointExternalSquare) {
        return 0;
    }
    if (pointOut) *pointOut = unit;
    return 1;
}
