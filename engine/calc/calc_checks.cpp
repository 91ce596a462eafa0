// The checks run before functions are plotted, differentiated or played:
// whether they use trigonometry while the sketch counts angles in degrees,
// and whether a function of time would be heard.
#include <cmath>

#include "engine/base/err.h"
#include "engine/base/units.h"
#include "engine/calc/calc.h"
#include "engine/core/sketch.h"

namespace {

// The user declined the switch to radians in this run of the program.
bool gDeclinedRadians = false;

constexpr TnqErr kAskQuiet = 421;
constexpr TnqErr kAskNoOscillation = 419;
constexpr TnqErr kAskSlow = 420;
constexpr TnqErr kNoteClipped = 422;
constexpr int kBlocks = 200;
constexpr int kBlockSamples = 2200;
// At this step a block of 2200 samples covers 0.1 s, and the 200 blocks together cover the first
// 20 s of the function.
constexpr double kSampleStep = 4.545454545454545e-05;  // 1/22000 s

}  // namespace

// Both outputs are true only when the sketch ends up in radians, and either pointer may be null.
// Which of the two reports plain and which inverse trigonometry depends on the expression's form:
// with a sine, an XofY function sets only the second, a TofR function sets both and an RofT
// function sets neither.
void Calc_CheckTrigUnits(const CalcExpression* expression, Bool* firstOut, Bool* secondOut, TnqErr message) {
    bool trig = false, inverse = false;
    if (expression && expression->tokens) {
        for (int32_t i = 0; i < expression->tokenCount; ++i) {
            const uint16_t t = expression->tokens[i];
            if ((t & kCalcGroupMask) != kCalcFunctionGroup) continue;
            const uint16_t f = t & kCalcCodeMask;
            if (f <= kCalcFnTan) trig = true;
            else if (f <= kCalcFnArctan) inverse = true;
        }
    }
    Sketch* sketch = Sketch_GetCurrent();
    if (sketch && (trig || inverse) && sketch->d.pref.units.angleUnit != kUnitsRadians && !gDeclinedRadians) {
        if (TnqErr_Ask(message, 0, 0)) {
            sketch->d.pref.units.angleUnit = kUnitsRadians;
            Sketch_RecomputeAll(1);
        } else {
            gDeclinedRadians = true;
        }
    }
    // The unit is read again here, so a switch to radians accepted just above already counts.
    const bool radians = sketch && sketch->d.pref.units.angleUnit == kUnitsRadians;
    const uint32_t kind = expression ? expression->type : UniMeasure_ExprType;
    const bool first = kind == XofY_FunctionExprType || kind == RofT_FunctionExprType ? inverse : trig;
    const bool second = kind == XofY_FunctionExprType || kind == TofR_FunctionExprType ? trig : inverse;
    if (firstOut) *firstOut = radians && first;
    if (secondOut) *secondOut = radians && second;
}

void Calc_ForgetDeclinedRadians() { gDeclinedRadians = false; }

// Returns 1 when playing may go on, otherwise the user's answer to the one question asked. A null,
// missing, empty or non-function object passes without being sampled.
Bool Calc_CheckAudible(GObjRef function) {
    if (function) {
        const CalcExpression* expression = Calc_GetExpression(function);
        Calc_CheckTrigUnits(expression, nullptr, nullptr, kCalcAskRadiansForFunctions);
    }
    if (!function || !function->geomExists || !Calc_IsFunctionExpression(function) || Calc_IsEmpty(function))
        return 1;
    int64_t totalChanges = 0, mostInBlock = 0;
    double smallest = INFINITY, largest = -INFINITY;
    bool anyDefined = false;
    double t = 0, previous = 0;
    int direction = 0;  // of the last difference that was not zero
    bool havePrevious = false;
    for (int block = 0; block < kBlocks; ++block) {
        int64_t changes = 0;
        for (int i = 0; i < kBlockSamples; ++i, t += kSampleStep) {
            double v = 0;
            if (Calc_EvaluateFunction(function, t, &v) && std::isfinite(v)) {
                anyDefined = true;
                smallest = std::fmin(smallest, std::fabs(v));
                largest = std::fmax(largest, std::fabs(v));
            } else {
                v = 0;  // an undefined sample is silence
            }
            // Equal neighbours are skipped and leave the direction alone, so a flat top counts as
            // one turn: 0, 1, 1, 0 gives one change.
            if (havePrevious && v != previous) {
                const int d = v > previous ? 1 : -1;
                if (direction != 0 && d != direction) ++changes;
                direction = d;
            }
            previous = v;
            havePrevious = true;
        }
        totalChanges += changes;
        if (changes > mostInBlock) mostInBlock = changes;
    }
    if (!anyDefined) return 1;
    if (largest < 0.05) return TnqErr_Ask(kAskQuiet, 0, 0);
    // A full swing has two turns, so the halved count is whole cycles over 20 s: 5 changes give 2
    // and ask, 6 give 3 and pass.
    if (totalChanges / 2 < 3) return TnqErr_Ask(kAskNoOscillation, 0, 0);
    // Changes in 0.1 s, halved and times ten, are cycles per second: 4 changes make 20 and ask, 5
    // make 25 and pass. The busiest block decides, so one fast stretch is enough.
    if (mostInBlock * 5 < 25) return TnqErr_Ask(kAskSlow, 0, 0);
    // This holds when no defined sample comes within 1 of zero, as with 3 + sin, whose size runs
    // from 2 to 4. It only informs; the result stays 1.
    if (smallest > 1.0 && largest > smallest) TnqErr_Report(kNoteClipped, 0);
    return 1;
}
