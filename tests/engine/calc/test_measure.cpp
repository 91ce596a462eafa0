// Measurements: the value of every class that has its parents here, in the
// sketch's units, and the label text built from the class's template.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/base/constants.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/core/construct.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/circle.h"
#include "tests/engine/calc/calc_fixture.h"
#include "tests/engine/calc/calc_text.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

using testing_support::List;
using testing_support::Utf8;

namespace {

// At 72 pixels to the inch a centimetre is about 28.35 pixels, so the length of 50 pixels below
// shows as 1.76 cm.
constexpr double kPixelsPerCm = 72.0 / 2.54;

using MeasureTest = calc_fixture::ValueTest;

TEST_F(MeasureTest, LengthFollowsTheSketchUnitsAndShowsItsName) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40);
    GObjRef ab = Segment(a, b);
    GObjRef m = Measure(kConstraintMeasurementLength, {ab});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->d.kind, kKindMeasurement);
    // The ends are 30 and 40 pixels apart along the axes, which makes the length exactly 50
    // pixels. Many tests here use this 3-4-5 shape to get whole numbers.
    EXPECT_NEAR(Value(m), 50 / kPixelsPerCm, 1e-12);
    EXPECT_EQ(Text(m), "m AB = 1.76 cm");
    // A change of the length unit rebuilds the text with the new units.
    SetUnits(kUnitsRadians, kUnitsInches);
    GObj_Recompute(m, nullptr, 1);
    EXPECT_NEAR(Value(m), 50 / 72.0, 1e-12);
    EXPECT_EQ(Text(m), "m AB = 0.69 in.");
    SetUnits(kUnitsRadians, kUnitsPixels);
    GObj_Recompute(m, nullptr, 1);
    EXPECT_EQ(Text(m), "m AB = 50.00 pixels");
    // A drag refills the number.
    testing_support::Drag(b, 60, 80);
    // No recompute is asked for here: the drag itself has to carry the change from the point
    // through the segment to the measurement.
    EXPECT_NEAR(Value(m), 100, 1e-12);
    EXPECT_EQ(Text(m), "m AB = 100.00 pixels");
    // Label modes: the value alone, the object's name.
    Measure_SetLabelModeToNone(m);
    EXPECT_EQ(Text(m), "100.00 pixels");
    Measure_SetLabelModeToStandard(m);
    EXPECT_EQ(Text(m), "m AB = 100.00 pixels");
}

// A circle whose radius is a measured length takes the value as the
// measurement has it, and follows it when the measured segment is dragged.
TEST_F(MeasureTest, ACircleTakesItsRadiusFromAMeasurement) {
    // In pixels the measured value and the radius are the same number, so 50 and later 100 can be
    // compared directly.
    SetUnits(kUnitsRadians, kUnitsPixels);
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40);
    GObjRef m = Measure(kConstraintMeasurementDistance, {a, b});
    ASSERT_NE(m, nullptr);
    GObjRef circle = Construct(kConstraintCircleByRadius, {a, m});
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->geomExists);
    EXPECT_NEAR(Circle_Data(circle)->radius, 50, 1e-9);
    testing_support::Drag(b, 60, 80);
    EXPECT_NEAR(Circle_Data(circle)->radius, 100, 1e-9);
}

// A measurement's text names what it measures, and follows a rename.
TEST_F(MeasureTest, ATextFollowsTheRenameOfWhatItMeasures) {
    SetUnits(kUnitsRadians, kUnitsPixels);
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40);
    GObjRef m = Measure(kConstraintMeasurementLength, {Segment(a, b)});
    GObjRef d = Measure(kConstraintMeasurementDistance, {a, b});
    EXPECT_EQ(Text(m), "m AB = 50.00 pixels");
    const UniChar p[] = {'P', 0};
    ASSERT_EQ(Label_SetText(a, p, 0), 0u);
    // The label of a point is two steps away from the measurement, which has the segment as its
    // parent. The text must still follow without a recompute in the test.
    EXPECT_EQ(Text(m), "m PB = 50.00 pixels");
    EXPECT_EQ(Text(d).substr(0, 6), "PB = 5");
}

TEST_F(MeasureTest, AnAngleInEachAngleUnit) {
    GObjRef a = FreePoint(100, 0), b = FreePoint(0, 0), c = FreePoint(0, 100);
    GObjRef m = Measure(kConstraintMeasurementAngle, {a, b, c});
    ASSERT_NE(m, nullptr);
    struct Row {
        int32_t unit;
        double value;
        const char* text;
    };
    // Clockwise on the screen from BA to BC is +90 degrees with y downward.
    double clockwise = 0;
    // The expected angle comes from the geometry function, so its sign follows the screen's
    // direction. Plain degrees drop the sign, while directed degrees and radians keep it.
    ASSERT_TRUE(Geom_ClockwiseAngleToPoint({100, 0}, {0, 0}, {0, 100}, &clockwise));
    const Row rows[] = {
        {kUnitsDegrees, std::fabs(clockwise) * tnq::kRadiansToDegrees, nullptr},
        {kUnitsDirectedDegrees, clockwise * tnq::kRadiansToDegrees, nullptr},
        {kUnitsRadians, clockwise, nullptr},
    };
    for (const Row& r : rows) {
        SetUnits(r.unit, kUnitsPixels);
        GObj_Recompute(m, nullptr, 1);
        EXPECT_NEAR(Value(m), r.value, 1e-9) << r.unit;
    }
    SetUnits(kUnitsDegrees, kUnitsPixels);
    GObj_Recompute(m, nullptr, 1);
    EXPECT_EQ(Text(m), "m∠ABC = 90.0°");
    // In radians the value is a fraction of pi.
    SetUnits(kUnitsRadians, kUnitsPixels);
    GObj_Recompute(m, nullptr, 1);
    EXPECT_TRUE(Measure_Data(m)->shownAsPiFraction);
    // A degenerate angle is undefined.
    testing_support::Drag(a, 0, 0);
    EXPECT_TRUE(std::isnan(Value(m)));
    EXPECT_EQ(Text(m), "m∠ABC = undefined");
}

TEST_F(MeasureTest, ValuesOfTheClasses) {
    SetUnits(kUnitsDegrees, kUnitsPixels);
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40), c = FreePoint(100, 0);
    GObjRef ab = Segment(a, b);
    GObjRef line = Construct(kConstraintLine, {a, c});
    GObjRef circle = Construct(kConstraintCircleFromTwoPoints, {a, c});
    GObjRef poly = Polygon({{0, 0}, {100, 0}, {0, 50}});
    struct Row {
        const char* what;
        uint32_t relation;
        std::vector<GObjRef> parents;
        double value;
    };
    // The expected values follow from the points above. The triangle has the area 100 * 50 / 2 =
    // 2500. The segment ab runs down the screen, where y grows, so its slope is -4/3. The ratio of
    // a, c and b is 0.3, because b lies 30 along the 100 from a to c.
    const std::vector<Row> rows = {
        {"distance", kConstraintMeasurementDistance, {a, b}, 50},
        {"distance to a line", kConstraintMeasurementDistanceToStraight, {b, line}, 40},
        {"circumference", kConstraintMeasurementCircumference, {circle}, tnq::kTwoPi * 100},
        {"area of a circle", kConstraintMeasurementArea, {circle}, 100 * (100 * tnq::kPi)},
        {"area of a polygon", kConstraintMeasurementArea, {poly}, 2500},
        {"perimeter", kConstraintMeasurementPerimeter, {poly}, 150 + std::hypot(100, 50)},
        {"radius", kConstraintMeasurementRadius, {circle}, 100},
        {"slope", kConstraintGeometricSlope, {ab}, -4.0 / 3.0},
        {"slope of a horizontal line", kConstraintGeometricSlope, {line}, 0},
        {"ratio of points", kConstraintMeasurementRatio, {a, c, b}, 0.3},
        {"ratio of segments", kConstraintMeasurementRatio, {ab, Segment(a, c)}, 0.5},
    };
    for (const Row& r : rows) {
        uint16_t status = 0;
        GObjListHandle list = 0;
        // The list starts as the empty handle 0, and each append may change the handle, which is
        // why it is passed by address. The parents go in by the row's order, on which a ratio
        // depends.
        for (GObjRef p : r.parents) GObjList_Append(&list, p);
        GObjRef m = GObj_Construct(r.relation, nullptr, list, 0, 1, 0, &status);
        ASSERT_NE(m, nullptr) << r.what;
        GObj_Recompute(m, nullptr, 1);
        EXPECT_NEAR(Value(m), r.value, 1e-9) << r.what;
        // Negative zero equals zero in the comparison above, so the sign is checked separately. A
        // horizontal line could produce it when the difference in y is negated, and it would then
        // show as "-0" in a label.
        if (r.value == 0) {
            EXPECT_FALSE(std::signbit(Value(m))) << r.what;  // never -0
        }
    }
}

TEST_F(MeasureTest, EdgeCases) {
    SetUnits(kUnitsRadians, kUnitsPixels);
    // Coinciding endpoints measure 0.
    GObjRef a = FreePoint(10, 10), b = FreePoint(10, 10), c = FreePoint(50, 10);
    GObjRef m = Measure(kConstraintMeasurementLength, {Segment(a, b)});
    EXPECT_EQ(Value(m), 0);
    EXPECT_TRUE(m->geomExists);
    // Ratio: first two points equal, third apart: infinity; all equal: undefined.
    GObjRef r = Measure(kConstraintMeasurementRatio, {a, b, c});
    EXPECT_EQ(Value(r), INFINITY);
    GObjRef r2 = Measure(kConstraintMeasurementRatio, {a, b, FreePoint(10, 10)});
    EXPECT_TRUE(std::isnan(Value(r2)));
    // A vertical line has no slope.
    GObjRef s = Measure(kConstraintGeometricSlope, {Construct(kConstraintLine, {a, FreePoint(10, 90)})});
    EXPECT_TRUE(std::isnan(Value(s)));
    // The undefined state is kept twice, as a value that is not a number and as this flag, and the
    // two must agree.
    EXPECT_EQ(Measure_Data(s)->valueDefined, 0);
}

TEST_F(MeasureTest, UnitPowersAndPrecision) {
    GObjRef a = FreePoint(0, 0), b = FreePoint(30, 40);
    GObjRef m = Measure(kConstraintMeasurementArea, {Construct(kConstraintCircleFromTwoPoints, {a, b})});
    // The outputs start at values that an area does not have, so the checks show that each was
    // written. An area has the length unit to the power 2 and no angle unit.
    int32_t length = -1, angle = -1;
    Bool flag = 1;
    Measure_GetUnitPowers(m, &length, &angle, &flag);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(angle, 0);
    EXPECT_FALSE(flag);
    // The first slot serves pure lengths and the second pure angles. The third serves the rest:
    // mixed units, no unit, and any call with the last flag set, as the checks below show with 3,
    // 1 and 4.
    sketch->d.pref.units.precision[0] = 3;
    sketch->d.pref.units.precision[1] = 1;
    sketch->d.pref.units.precision[2] = 4;
    EXPECT_EQ(Units_GetPrecision(1, 0, 0), 3);
    EXPECT_EQ(Units_GetPrecision(0, 1, 0), 1);
    EXPECT_EQ(Units_GetPrecision(1, 1, 0), 4);
    EXPECT_EQ(Units_GetPrecision(0, 0, 0), 4);
    EXPECT_EQ(Units_GetPrecision(1, 0, 1), 4);
}

}  // namespace

namespace {

class ValueRecordTest : public MeasureTest {};

TEST_F(ValueRecordTest, MeasurementRecordRoundTrips) {
    // The segment is 5 pixels long, about 0.1764 cm, which the precision of 3 set below shows as
    // 0.176. The custom template replaces the usual "m AB" with "side".
    GObjRef m = Measure(kConstraintMeasurementLength, {Segment(FreePoint(0, 0), FreePoint(3, 4))});
    ASSERT_NE(m, nullptr);
    Measure_Data(m)->precision = 3;
    MFS_NodeStruct* custom = nullptr;
    ASSERT_EQ(MFSTemplate_Parse(&custom, u"<T'side'>", nullptr), 0u);
    Measure_SetCustomLabel(m, custom);
    EXPECT_EQ(Text(m), "side = 0.176 cm");
    for (uint32_t version : {1u, 2u, 3u}) {
        for (uint32_t textFormat : {2u, 3u}) {
            SCOPED_TRACE(std::to_string(version) + "/" + std::to_string(textFormat));
            const ValueRecordFormat format{version, textFormat, 0};
            // Without a buffer the function only returns the size, which is then used for the real
            // write. The same call must return the same size both times.
            const size_t size = Measure_WriteRecord(m, &format, nullptr, 0, nullptr);
            ASSERT_GT(size, 0u);
            EXPECT_EQ(size % 4, 0u);
            std::vector<uint8_t> bytes(size);
            ASSERT_EQ(Measure_WriteRecord(m, &format, bytes.data(), bytes.size(), nullptr), size);
            uint64_t end = 0;
            // Skipping finds the end of the record from its stored lengths without building
            // creation data. It must agree with the full read below, because the skip is what
            // locates the expression block after a measurement record.
            EXPECT_EQ(Measure_SkipStoredRecord(bytes.data(), size, version, &end), 0u);
            EXPECT_EQ(end, size);
            MeasureCreationData data{};
            uint64_t used = 0;
            ASSERT_EQ(Measure_ReadRecord(bytes.data(), size, &format, &data, &used), 0u);
            EXPECT_EQ(used, size);
            EXPECT_EQ(data.x, m->geomBounds.left);
            EXPECT_EQ(data.y, m->geomBounds.top);
            if (version == 1) {
                EXPECT_EQ(data.labelMode, kMeasureLabelFromTemplate);  // the oldest record: flag 1
            } else {
                EXPECT_EQ(data.precision, 3u);
                EXPECT_EQ(data.labelMode, kMeasureLabelCustom);
                // Version 2 stores that the label is custom but not the label itself, so the mode
                // comes back with a null label. From version 3 on the label is there as well.
                ASSERT_EQ(data.customLabel != nullptr, version >= 3);
            }
            Measure_ReleaseCreationData(&data);
        }
    }
}

TEST_F(ValueRecordTest, DamagedRecordsAreRefused) {
    GObjRef m = Measure(kConstraintMeasurementLength, {Segment(FreePoint(0, 0), FreePoint(3, 4))});
    const ValueRecordFormat format{3, 3, 0};
    const size_t size = Measure_WriteRecord(m, &format, nullptr, 0, nullptr);
    std::vector<uint8_t> bytes(size);
    Measure_WriteRecord(m, &format, bytes.data(), size, nullptr);
    // Every cut short of the whole record is damaged, never read past.
    for (size_t n = 0; n < size - 2; ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        MeasureCreationData data{};
        uint64_t end = 0;
        EXPECT_EQ(Measure_ReadRecord(cut.data(), n, &format, &data, nullptr), 39u) << n;
        EXPECT_EQ(Measure_SkipStoredRecord(cut.data(), n, 3, &end), 39u) << n;
        EXPECT_EQ(data.customLabel, nullptr);
    }
    // A trailer that claims more bytes than the record holds.
    std::vector<uint8_t> big = bytes;
    const size_t trailer = size - 8;  // 6 bytes rounded to 8
    // The trailer's first two bytes hold its length. Set to 0xFFFF they claim 65535 bytes, far
    // past the end of the buffer.
    big[trailer] = 0xFF;
    big[trailer + 1] = 0xFF;
    uint64_t end = 0;
    EXPECT_EQ(Measure_SkipStoredRecord(big.data(), big.size(), 3, &end), 39u);
    // Stored label modes and precisions are clamped.
    std::vector<uint8_t> odd = bytes;
    // The label mode is stored 2 bytes into the trailer and the precision 4 bytes into it. Values
    // out of range do not make the record damaged: 9 is read as 3, and 8 as 5.
    odd[trailer + 2] = 9;
    odd[trailer + 4] = 8;
    MeasureCreationData data{};
    ASSERT_EQ(Measure_ReadRecord(odd.data(), odd.size(), &format, &data, nullptr), 0u);
    EXPECT_EQ(data.labelMode, 3u);
    EXPECT_EQ(data.precision, 5u);
}

TEST_F(ValueRecordTest, ExpressionBlockRoundTripsAndChecksItsCount) {
    std::vector<uint16_t> tokens = calc_text::Tokens("~2^2+1");
    CalcCreationData made;
    ASSERT_TRUE(Calc_MakeCreationData(&made, UniMeasure_ExprType, tokens.data(), static_cast<uint32_t>(tokens.size())));
    uint16_t status = 0;
    // Writing a block for an object that is no calculation returns 0 bytes, which a caller can
    // tell from a real block, since even version 1 takes 4 bytes without tokens.
    GObjRef c = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 0, &status);  // a point: not a calculation
    EXPECT_EQ(Calc_WriteExpressionBlock(c, 3, nullptr, 0, nullptr), 0u);
    GObjPersistent_InternalStruct t = testing_support::Template(kConstraintFree);
    t.kind = kKindCalculation;
    GObjRef calc = GObj_ConstructFromTemplate(&t, &made, 0, 0, nullptr, &status, 0);
    ASSERT_NE(calc, nullptr);
    for (uint32_t version : {1u, 3u}) {
        const size_t size = Calc_WriteExpressionBlock(calc, version, nullptr, 0, nullptr);
        // Version 1 stores 4 bytes and then the tokens, 2 bytes each. Version 3 puts 60 bytes
        // before them. Six tokens, for example, take 16 bytes in one and 72 in the other.
        EXPECT_EQ(size, version == 1 ? 4 + 2 * tokens.size() : 60 + 2 * tokens.size());
        std::vector<uint8_t> bytes(size);
        ASSERT_EQ(Calc_WriteExpressionBlock(calc, version, bytes.data(), size, nullptr), size);
        CalcCreationData read{};
        uint64_t used = 0;
        ASSERT_EQ(Calc_ReadExpressionBlock(bytes.data(), size, version, &read, &used), 0u);
        EXPECT_EQ(used, size);
        ASSERT_EQ(read.tokenCount, tokens.size());
        // The sign is read as the minus operator.
        EXPECT_EQ(read.tokens[0], kCalcTokenMinus);
        EXPECT_EQ(std::vector<uint16_t>(read.tokens + 1, read.tokens + read.tokenCount),
                  std::vector<uint16_t>(tokens.begin() + 1, tokens.end()));
        // Released here because the same variable is used again for the damaged blocks. Those
        // reads must leave the token pointer null, so nothing needs releasing after them.
        Calc_ReleaseCreationData(&read);
        if (version == 3) {
            // A token count past the block's data is damaged.
            std::vector<uint8_t> damaged = bytes;
            // The count is stored low byte first, so these two bytes make 0x7FFF, or 32767 tokens.
            // They would need 65534 bytes, and the block has far fewer.
            damaged[12] = 0xFF;
            damaged[13] = 0x7F;
            EXPECT_EQ(Calc_ReadExpressionBlock(damaged.data(), damaged.size(), version, &read, nullptr), 39u);
            EXPECT_EQ(read.tokens, nullptr);
            // An expression kind above 4 is not recognised.
            damaged = bytes;
            damaged[14] = 7;
            EXPECT_EQ(Calc_ReadExpressionBlock(damaged.data(), damaged.size(), version, &read, nullptr), 12u);
            // A total length past the buffer.
            damaged = bytes;
            // The low byte of the total length becomes 255, more than the whole block holds, so
            // the read must stop before it trusts any later field.
            damaged[4] = 0xFF;
            EXPECT_EQ(Calc_ReadExpressionBlock(damaged.data(), damaged.size(), version, &read, nullptr), 39u);
        }
    }
}

}  // namespace

namespace {

class ParamTest : public MeasureTest {
protected:
    static GObjRef NewParameter(const char* text, uint32_t genus) { return Parameter(text, genus); }
};

TEST_F(ParamTest, ValueTokens) {
    struct Row {
        double value;
        uint32_t genus;
        const char* tokens;
    };
    // From 1e16 up, and for very small values, the number is written as a factor and a power of
    // ten, while 1e15 is still written out. A unit stands directly after the factor, as in
    // "2rad*10^-7". For 1e-20 the factor is 9.999999999999999, just under 10, and the power is
    // therefore -21.
    const Row rows[] = {
        {0.1, kGenusParameter, "0.1"},
        {3, kGenusParameter, "3"},
        {-2.5, kGenusParameter, "-2.5"},
        {1e-20, kGenusParameter, "9.999999999999999*10^-21"},
        {1e16, kGenusParameter, "1*10^16"},
        {1000000000000000, kGenusParameter, "1000000000000000"},
        {3, kGenusDistanceParameter, "3cm"},
        {2e-7, kGenusAngleParameter, "2rad*10^-7"},
    };
    for (const Row& r : rows) {
        CalcExpression e{};
        ASSERT_TRUE(Param_FormatValueTokens(&e, 39, r.genus, r.value)) << r.tokens;
        EXPECT_EQ(std::vector<uint16_t>(e.tokens, e.tokens + e.tokenCount), calc_text::Tokens(r.tokens)) << r.tokens;
        EXPECT_EQ(e.type, UniMeasure_ExprType);
        // The tokens made for each row belong to the caller and are freed before the next row.
        Mem_Free(e.tokens);
    }
    CalcExpression e{};
    EXPECT_FALSE(Param_FormatValueTokens(&e, 39, kGenusParameter, INFINITY));
    EXPECT_FALSE(Param_FormatValueTokens(&e, 39, kGenusParameter, NAN));
    // The digits of 1/3 do not fit in the limit of 10, so the call fails and does not shorten the
    // number. After all three failures the token pointer is still null.
    EXPECT_FALSE(Param_FormatValueTokens(&e, 10, kGenusParameter, 1.0 / 3));
    EXPECT_EQ(e.tokens, nullptr);
}

TEST_F(ParamTest, SetAndStep) {
    GObjRef p = NewParameter("1", kGenusParameter);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(GObj_IsParameter(p));
    EXPECT_EQ(Param_GetValue(p), 1);
    ASSERT_TRUE(Param_SetValue(p, 0, 2.25));
    EXPECT_EQ(Param_GetValue(p), 2.25);
    EXPECT_EQ(Text(p).find("2.25") != std::string::npos, true) << Text(p);
    // Three steps of 1 take 2.25 to 5.25. A value that is not a number is refused below and leaves
    // 5.25 in place.
    ASSERT_TRUE(Param_AddSteps(p, 0, 3));  // the default step of a scalar: 1
    EXPECT_EQ(Param_GetValue(p), 5.25);
    EXPECT_FALSE(Param_SetValue(p, 0, NAN));
    EXPECT_EQ(Param_GetValue(p), 5.25);
}

TEST_F(ParamTest, MotionSettingsAreClampedAndOrdered) {
    GObjRef p = NewParameter("1", kGenusParameter);
    ASSERT_NE(p, nullptr);
    double lo, hi, speed, interval, step;
    Bool continuous;
    uint32_t direction;
    struct Row {
        double lo, hi, speed, interval, step;
        uint32_t direction;
        double wantLo, wantHi, wantSpeed, wantInterval, wantStep;
        uint32_t wantDirection;
    };
    // Each row gives the settings and then what is stored. A reversed range is swapped, and ends
    // beyond a million are pulled in. If both ends then meet, they are set 1 apart: 5 and 5 become
    // 4 and 5, while 2e6 and 3e6 become 999999 and 1e6. Negative speeds and steps lose their sign,
    // and zeros become 1. The interval stays between 0.001 and 3600.
    const Row rows[] = {
        {5, 5, 1, 1, 1, 0, 4, 5, 1, 1, 1, 0},
        {-2e6, 2e6, 1, 1, 1, 0, -1e6, 1e6, 1, 1, 1, 0},
        {2e6, 3e6, 1, 1, 1, 0, 999999, 1e6, 1, 1, 1, 0},  // wholly beyond: never inverted
        {-3e6, -2e6, 1, 1, 1, 0, -1e6, -999999, 1, 1, 1, 0},
        {9, 1, -2, 0, 0, 0, 1, 9, 2, 0.001, 1, 1},
        {0, 1, 0, 7200, -3, 2, 0, 1, 1, 3600, 3, 2},
        {0, 1, 1e9, 1, 1, 1, 0, 1, 500000, 1, 1, 1},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(Param_SetAnimationSettings(p, 1, r.direction, r.lo, r.hi, r.speed, r.interval, r.step));
        Param_GetAnimationSettings(p, &lo, &hi, &speed, &interval, &step, &continuous, &direction, 0);
        EXPECT_EQ(lo, r.wantLo);
        EXPECT_EQ(hi, r.wantHi);
        EXPECT_EQ(speed, r.wantSpeed);
        EXPECT_EQ(interval, r.wantInterval);
        EXPECT_EQ(step, r.wantStep);
        EXPECT_EQ(direction, r.wantDirection);
        EXPECT_TRUE(continuous);
    }
    EXPECT_FALSE(Param_SetAnimationSettings(p, 1, 0, NAN, 1, 1, 1, 1));
    EXPECT_FALSE(Param_SetAnimationSettings(p, 1, 0, 0, INFINITY, 1, 1, 1));
    // The two refused calls must not have changed anything, so the range is still 0 to 1 from the
    // last row. Outputs that are not wanted are passed as null.
    Param_GetAnimationSettings(p, &lo, &hi, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1);
}

TEST_F(ParamTest, DefaultMotionByGenusAndUnit) {
    SetUnits(kUnitsDegrees, kUnitsCentimetres);
    GObjRef angle = NewParameter("30deg", kGenusAngleParameter);
    ASSERT_NE(angle, nullptr);
    EXPECT_EQ(angle->d.genus, kGenusAngleParameter);
    double lo, hi, speed, interval, step;
    uint32_t direction;
    // With degrees as the unit, a new angle parameter runs once round, from 0 to 360, at a speed
    // of 45 and with steps of 5.
    Param_GetAnimationSettings(angle, &lo, &hi, &speed, &interval, &step, nullptr, &direction, 0);
    EXPECT_NEAR(lo, 0, 1e-12);
    EXPECT_NEAR(hi, 360, 1e-9);
    EXPECT_NEAR(speed, 45, 1e-9);
    EXPECT_NEAR(step, 5, 1e-9);
    EXPECT_EQ(direction, 0u);
    SetUnits(kUnitsRadians, kUnitsCentimetres);
    // The defaults are set again after the change of unit, so that the full turn is stored as 2 pi
    // and not as 360.
    Param_SetDefaultMotion(angle, -1);
    Param_GetAnimationSettings(angle, &lo, &hi, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(hi, tnq::kTwoPi);
    GObjRef distance = NewParameter("2cm", kGenusDistanceParameter);
    Param_GetAnimationSettings(distance, &lo, &hi, &speed, nullptr, &step, nullptr, &direction, 0);
    EXPECT_NEAR(hi, 100, 1e-9);
    EXPECT_EQ(direction, 2u);
    GObjRef scalar = NewParameter("2", kGenusParameter);
    Measure_Data(scalar)->precision = 3;
    Param_SetDefaultMotion(scalar, 2);
    Param_GetAnimationSettings(scalar, &lo, &hi, nullptr, nullptr, &step, nullptr, nullptr, 0);
    EXPECT_EQ(lo, -100);
    // The step is 0.01, which matches the 2 decimals passed to Param_SetDefaultMotion and not the
    // precision of 3 stored in the parameter. The decimals passed in therefore take precedence.
    EXPECT_EQ(step, 0.01);
}

}  // namespace
