// The fixture of the tests of value objects: the engine's own kinds, a
// sketch whose units the test chooses, and measurements, calculations,
// functions and parameters built as the commands build them.
//
//   SetUnits           angle and length unit; precisions 2, 1, 2
//   Measure            a measurement of a relation, computed
//   Calculation        a calculation of infix text (calc_text.h) with
//                      parents: relation 56, or 0 without parents
//   Function           the same for a function of x (relation 85 or 0)
//   Parameter          a free calculation of a number, with the genus of a
//                      parameter and its default motion
//   Value, Text        the value (NaN when undefined) and the plain text
//                      of the label tree
//   TokensOf           the object's infix tokens
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/units.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/calc/param.h"
#include "engine/core/construct.h"
#include "engine/mfs/mfs.h"
#include "tests/engine/calc/calc_text.h"
#include "tests/support/sketch_support.h"

namespace calc_fixture {

class ValueTest : public testing_support::RealKindsTest {
protected:
    void SetUnits(int32_t angle, int32_t length) {
        sketch->d.pref.units.angleUnit = angle;
        sketch->d.pref.units.lengthUnit = length;
        sketch->d.pref.units.precision[0] = 2;
        sketch->d.pref.units.precision[1] = 1;
        sketch->d.pref.units.precision[2] = 2;
    }
    void SetUp() override {
        RealKindsTest::SetUp();
        SetUnits(kUnitsRadians, kUnitsCentimetres);
    }

    static GObjRef Measure(uint32_t relation, std::initializer_list<GObjRef> parents) {
        uint16_t status = 0;
        GObjRef obj = GObj_Construct(relation, nullptr, testing_support::List(parents), 0, 1, 0, &status);
        if (obj) GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    // A calculation or function of the tokens, built through its relation.
    static GObjRef FromTokens(uint32_t expressionKind, const std::vector<uint16_t>& tokens,
                              std::initializer_list<GObjRef> parents) {
        CalcCreationData data;
        if (!Calc_MakeCreationData(&data, expressionKind, tokens.data(), static_cast<uint32_t>(tokens.size())))
            return nullptr;
        const bool function = expressionKind != UniMeasure_ExprType;
        const uint32_t relation = parents.size() == 0 ? kConstraintFree
                                  : function          ? kConstraintFunction
                                                      : kConstraintCalculation;
        GObjPersistent_InternalStruct t = testing_support::Template(relation);
        t.kind = kKindCalculation;
        t.genus = function ? kGenusFunction : kGenusPlainMeasurement;
        uint16_t status = 0;
        GObjRef obj = GObj_ConstructFromTemplate(&t, &data, testing_support::List(parents), 0, nullptr, &status, 0);
        if (obj) GObj_Recompute(obj, nullptr, 1);
        return obj;
    }

    static GObjRef Calculation(const char* text, std::initializer_list<GObjRef> parents = {}) {
        return FromTokens(UniMeasure_ExprType, calc_text::Tokens(text), parents);
    }

    static GObjRef Function(const char* text, std::initializer_list<GObjRef> parents = {},
                            uint32_t kind = YofX_FunctionExprType) {
        return FromTokens(kind, calc_text::Tokens(text), parents);
    }

    static GObjRef Parameter(const char* text, uint32_t genus) {
        const std::vector<uint16_t> tokens = calc_text::Tokens(text);
        CalcCreationData data;
        EXPECT_TRUE(Calc_MakeCreationData(&data, UniMeasure_ExprType, tokens.data(), static_cast<uint32_t>(tokens.size())));
        GObjPersistent_InternalStruct t = testing_support::Template(kConstraintFree);
        t.kind = kKindCalculation;
        t.genus = genus;
        uint16_t status = 0;
        GObjRef p = GObj_ConstructFromTemplate(&t, &data, 0, 0, nullptr, &status, 0);
        if (p) {
            p->d.genus = genus;
            Param_SetDefaultMotion(p, -1);
            GObj_Recompute(p, nullptr, 1);
        }
        return p;
    }

    static double Value(GObjRef m) {
        double v = NAN;
        return Measure_GetValue(m, &v) ? v : NAN;
    }

    static std::string Text(GObjRef m) {
        MFS_NodeStruct* tree = Measure_Data(m)->text.text;
        if (!tree) return "<none>";
        MFS_WriteOptions options{};
        options.flags = kMFSWritePlainText | kMFSWriteSelectedChoices;
        options.encoding = 9;
        const int32_t n = MFSTemplate_Write(tree, nullptr, &options);
        std::string out(static_cast<size_t>(n), '\0');
        MFSTemplate_Write(tree, out.data(), &options);
        return out;
    }

    static std::vector<uint16_t> TokensOf(GObjRef obj) {
        const CalcExpression* e = Calc_GetExpression(obj);
        if (!e || e->tokenCount <= 0) return {};
        return std::vector<uint16_t>(e->tokens, e->tokens + e->tokenCount);
    }
};

}  // namespace calc_fixture
