// The relation table: spot rows against the relation listing, the field
// ranges of every row, the stored-code maps, the sentinel rows, the role
// and flag lookups, the parent-template check and the procedure slots.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/construct.h"
#include "engine/core/gobj.h"

namespace {

// Holds one expected row of the table. In the spot test an empty tmpl is a claim of its own: the
// row must then carry kParentTemplateNone, and the template lookup must give null. A filled tmpl
// is compared code by code.
struct RowCase {
    uint32_t relation;
    uint32_t code, kind, genus;
    std::vector<uint32_t> tmpl;  // empty: not checked
    int32_t dup;
    uint16_t distinct, xform, meas, desc, cs;
    uint64_t flags;
    uint16_t links, expl, incid;
    ConstraintRoleCodes roles;
};

// Gives all three modes the same five position codes. A row whose codes change with the mode
// spells out the three lists instead, as the circle by radius does: position 1 holds 2 in modes 0
// and 1 but 0 in mode 2.
constexpr ConstraintRoleCodes AllModes(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    return {{{a, b, c, d, e}, {a, b, c, d, e}, {a, b, c, d, e}}};
}

// Rows copied by hand from the relation listing and its table of further columns.
const RowCase kRows[] = {
    {kConstraintMidpoint, 1, kKindPoint, 11, {14, 0}, 1, 0, 27, 22, 1, 0, 0x400009, 65535, 1, 0x1,
     AllModes(0, 0, 0, 0, 0)},
    {kConstraintCircleByRadius, 4, kKindCircle, 22, {4, 77, 0}, 1, 0, 27, 22, 6, 0, 0x41, 65535, 4, 0,
     {{{0, 2, 0, 0, 0}, {0, 2, 0, 0, 0}, {0, 0, 0, 0, 0}}}},
    {kConstraintTranslateVector, 16, kKindOfImage, 93, {88, 96, 4}, 10, 0, 0, 22, 20, 0, 0x400101, 65535, 1, 0,
     {{{1, 2, 2, 0, 0}, {1, 3, 3, 0, 0}, {1, 3, 3, 0, 0}}}},
    {kConstraintGeomLocus, 35, kKindSampledCurve, 94, {97, 5, 4, 101}, 1, 0, 27, 22, 42, 0, 0x0, 65535, 1, 0,
     AllModes(0, 2, 2, 2, 2)},
    {kConstraintMeasurementArcAngle, 43, kKindMeasurement, 44, {98, 1, 2, 23, 0, 22, 96, 4}, 13, 0, 27, 7, 154, 0,
     0x1, 7, 1, 0, AllModes(5, 5, 5, 5, 5)},
    {kConstraintCalculation, 48, kKindCalculation, 28, {96, 100, 28, 54}, 14, 0, 27, 12, 157, 0, 0x400041, 8, 1, 0,
     AllModes(5, 5, 5, 5, 5)},
    {kConstraintMeasurementRectCoordinates, 49, kKindText, 29, {4, 34, 0}, 0, 0, 27, 22, 59, 2, 0x1, 7, 1, 0,
     AllModes(5, 5, 5, 5, 5)},
    {kConstraintActionButton, 62, kKindButton, 20, {}, 0, 0xff, 27, 22, 155, 0, 0x0, 65535, 0, 0,
     AllModes(7, 7, 7, 7, 7)},
    {kConstraintCompositeText, 73, kKindText, 56, {96, 1}, 0, 0, 27, 22, 80, 0, 0x80, 65534, 1, 0,
     AllModes(5, 5, 5, 5, 5)},
    {kConstraintPictureHungOnOnePoint, 84, kKindPicture, 92, {96, 4}, 0, 0, 27, 22, 161, 0, 0x1, 65535, 1, 0x10,
     AllModes(0, 0, 0, 0, 0)},
    {kConstraintPegged, 90, kKindText, 56, {4, 17, 0}, 0, 0, 27, 22, 81, 0, 0x800081, 4, 1, 0x10,
     AllModes(0, 2, 5, 5, 5)},
    {kConstraintInterRayPolgon_C, 93, kKindPoint, 40, {13, 15, 0}, 1, 0xff, 27, 22, 133, 0, 0x400009, 65535, 5, 0x3,
     AllModes(0, 0, 0, 0, 0)},
    {kConstraintParametricPolarCurvePlot, 127, kKindSampledCurve, 76, {54, 54, 34, 0}, 1, 0, 27, 22, 136, 3,
     0x400001, 65535, 1, 0, AllModes(4, 4, 0, 0, 0)},
};

// Compares each listed row field by field with the live table. The trace prints the relation
// number, which is not always the stored code: calculation is stored under 48 but is relation 56,
// as the messages of the template cases show.
TEST(ConstraintTable, SpotRowsMatchTheListing) {
    // The table has two rows more than there are relations, numbers 123 and 124. A new relation
    // changes both counts, so these asserts stop the build until the tests that name those numbers
    // are looked at again.
    static_assert(sizeof(ConstraintTypeTable) / sizeof(ConstraintTypeTable[0]) == kConstraintTableRows);
    static_assert(kConstraintCount == 123 && kConstraintTableRows == 125);
    for (const RowCase& c : kRows) {
        SCOPED_TRACE(c.relation);
        const ConstraintTypeRow& row = Construct_Row(c.relation);
        // Compares addresses, so the lookup has to hand out the table's own entry and not an equal
        // copy.
        EXPECT_EQ(&row, &ConstraintTypeTable[c.relation]);
        EXPECT_EQ(row.storedCode, c.code);
        EXPECT_EQ(row.resultKind, c.kind);
        EXPECT_EQ(row.resultGenus, c.genus);
        EXPECT_EQ(row.duplicateCategory, c.dup);
        EXPECT_EQ(row.distinctMask, c.distinct);
        EXPECT_EQ(row.transformType, c.xform);
        EXPECT_EQ(row.measurementKind, c.meas);
        EXPECT_EQ(row.descTemplate, c.desc);
        EXPECT_EQ(row.coordSysParent, c.cs);
        EXPECT_EQ(row.flags, c.flags);
        EXPECT_EQ(row.linkSlots, c.links);
        EXPECT_EQ(row.explanation, c.expl);
        EXPECT_EQ(row.incidenceMask, c.incid);
        EXPECT_EQ(row.duplicateRule, kDuplicateRuleNone);
        for (uint32_t m = 0; m < kRoleModes; ++m) {
            for (uint32_t p = 0; p < kRolePositions; ++p) {
                EXPECT_EQ(row.roles.code[m][p], c.roles.code[m][p]) << "mode " << m << " position " << p;
            }
        }
        // The row holds only an index; this lookup turns it into the list of codes, or into null
        // when the relation has no template.
        const ConstraintParentTemplate* t = Construct_ParentTemplate(c.relation);
        if (c.tmpl.empty()) {
            EXPECT_EQ(row.parentTemplate, kParentTemplateNone);
            EXPECT_EQ(t, nullptr);
        } else {
            ASSERT_NE(t, nullptr);
            for (uint32_t i = 0; i < kParentTemplateCodes; ++i) {
                // Codes past the end of tmpl must be zero, so a trailing 0 in a case is optional.
                // For {4, 77, 0} the test wants 4 and 77 in the first two places and zeros in the
                // rest.
                EXPECT_EQ(t->codes[i], i < c.tmpl.size() ? c.tmpl[i] : 0u) << "code " << i;
            }
        }
    }
}

// Reads ConstraintTypeTable directly and not through Construct_Row, so that rows 123 and 124 are
// checked as they are stored. These are limits only; a wrong value inside its range has to be
// caught by the spot rows.
TEST(ConstraintTable, EveryRowKeepsItsFieldsInRange) {
    for (uint32_t r = 0; r < kConstraintTableRows; ++r) {
        SCOPED_TRACE(r);
        const ConstraintTypeRow& row = ConstraintTypeTable[r];
        // kKindOfImage lies outside the ordinary kinds but is allowed, since the transformation
        // rows hold it. Rows from kConstraintCount on are exempt because they describe no
        // relation; the unknown row holds kKindUnknown.
        EXPECT_TRUE(row.resultKind < kKindCount || row.resultKind == kKindOfImage || r >= kConstraintCount);
        // Three genus numbers above the ordinary range are legal: 92 is kGenusUnknown, and 93 and
        // 94 are the result genera of the translation by vector and of the locus in the spot rows.
        EXPECT_TRUE(row.resultGenus < kGenusCount || (row.resultGenus >= 92 && row.resultGenus <= 94));
        EXPECT_GE(row.duplicateCategory, 0);
        EXPECT_LE(row.duplicateCategory, 15);
        EXPECT_TRUE(row.parentTemplate < kParentTemplateCount || row.parentTemplate == kParentTemplateNone);
        EXPECT_LE(row.transformType, kTransformTypeNone);
        EXPECT_LE(row.measurementKind, 23);
        EXPECT_LE(row.coordSysParent, 5);
        EXPECT_TRUE(row.mergeParent <= 1 || row.mergeParent == kMergeParentNone);
        EXPECT_LE(row.explanation, kExplanationFromPointKind);
        EXPECT_LE(row.duplicateRule, kDuplicateRuleNone);
        EXPECT_LE(Construct_DeleteCompanions(r), kDeleteCompanionsParents01);
        for (uint32_t m = 0; m < kRoleModes; ++m) {
            // kRoleNone is 7, the code that fills the action button row, and it is also the
            // largest role code. A role added above it would fail here.
            for (uint32_t p = 0; p < kRolePositions; ++p) EXPECT_LE(row.roles.code[m][p], kRoleNone);
        }
        // Text-bearing results have link slots; the counted form is only for rows 0 and 87.
        bool bearsText = row.resultKind == kKindText || row.resultKind == kKindMeasurement ||
                         row.resultKind == kKindCalculation;
        // Row 0 is left out because it carries the counted marker, which the next check demands,
        // whatever its result kind. For every other row, having link slots and bearing text must
        // go together in both directions.
        if (r != kConstraintFree) {
            EXPECT_EQ(row.linkSlots != kLinkSlotsNoText, bearsText);
        }
        // The composite text row holds 65534 in the spot cases, so that is the counted marker;
        // 65535 means no text. Both are markers and must not be used as a number of slots.
        EXPECT_EQ(row.linkSlots == kLinkSlotsCounted, r == kConstraintFree || r == kConstraintCompositeText);
    }
}

// Pins the numbering of the transformation types, which follows the order of the relations but has
// gaps. The list steps over 7, 12 and 17, so 22 relations cover the numbers 0 to 24.
TEST(ConstraintTable, TransformationAndMeasurementFieldsNumberTheirRelations) {
    // Transformation types run 0..24 over the transformation rows (12 and 17
    // are not used by them), then 25 and 26 for rows 62 and 89.
    const uint16_t xform[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24};
    // The list is indexed by the distance from the first transformation relation, so it needs one
    // entry for each relation in this run: index 0 is the translation by vector and index 21 the
    // reflection, with type 24. A relation inserted between them needs an entry too, or the index
    // runs past the end.
    for (uint32_t r = kConstraintTranslateVector; r <= kConstraintReflect; ++r) {
        EXPECT_EQ(Construct_Row(r).transformType, xform[r - kConstraintTranslateVector]) << r;
        EXPECT_EQ(Construct_Row(r).resultKind, uint32_t{kKindOfImage}) << r;
        EXPECT_EQ(Construct_Row(r).mergeParent, 0) << r;
    }
    // These two rows lie outside the run above and take the next two types. Their result is not
    // asserted to be an image.
    EXPECT_EQ(Construct_Row(kConstraintUnitPointInternalSquare).transformType, 25);
    EXPECT_EQ(Construct_Row(kConstraintColorizeUnivariate).transformType, 26);
    // The free row holds 23, the highest measurement kind the range test allows, while rows such
    // as midpoint and circle by radius hold 22.
    EXPECT_EQ(Construct_Row(kConstraintFree).measurementKind, 23);
    EXPECT_EQ(Construct_Row(kConstraintMeasurementAngleMarker).measurementKind, 21);
    EXPECT_EQ(Construct_Row(kConstraintMeasurementValueOfPointOnPath).measurementKind, 20);
}

// Checks both directions, because each alone leaves a gap. Going from relation to code and back
// proves that no two relations share a code; going from code to relation and back finds codes that
// lead nowhere. Of the codes 0 to 127, five are retired, which leaves 123, one for each relation.
TEST(ConstraintStoredCode, MapsInvertEachOther) {
    for (uint32_t r = 0; r < kConstraintCount; ++r) {
        EXPECT_EQ(Construct_ConstraintFromStoredCode(Construct_ConstraintToStoredCode(r)), r) << "relation " << r;
    }
    for (uint32_t code = 0; code < kConstraintStoredCodeCount; ++code) {
        uint32_t r = Construct_ConstraintFromStoredCode(code);
        // The five retired codes must stay unassigned. Giving one to a new relation would make
        // this branch fail.
        if (code >= 103 && code <= 107) {
            EXPECT_EQ(r, uint32_t{kConstraintUnknown}) << "retired code " << code;
        } else {
            // A code that mapped to the unknown relation by mistake fails here, since that
            // relation gives back kConstraintStoredCodeNone and not the code.
            EXPECT_EQ(Construct_ConstraintToStoredCode(r), code) << "code " << code;
        }
        // Relation number and stored code agree only up to 15 by rule. Beyond that they may part,
        // so code must go through the maps and never use one number for the other.
        if (code <= 15) {
            EXPECT_EQ(r, code);  // the oldest relations keep their numbers
        }
    }
    // Fixed pairs are needed besides the round trips: if two relations had their codes exchanged
    // in both maps, the round trips would still pass.
    EXPECT_EQ(Construct_ConstraintFromStoredCode(76), uint32_t{kConstraintIterateMap});
    EXPECT_EQ(Construct_ConstraintFromStoredCode(127), uint32_t{kConstraintParametricPolarCurvePlot});
}

// The first list takes both ends of the retired range, the first codes past 127 and some very
// large values, so the lookup must test its bounds before it indexes anything.
TEST(ConstraintStoredCode, UnknownCodesAndRelationsHaveTheirSentinels) {
    for (uint32_t code : {103u, 107u, 128u, 129u, 255u, 65535u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Construct_ConstraintFromStoredCode(code), uint32_t{kConstraintUnknown}) << "code " << code;
    }
    // 123 and 124 have rows in the table but are not relations, so they give no stored code, just
    // like 125, which has no row at all.
    for (uint32_t r : {123u, 124u, 125u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Construct_ConstraintToStoredCode(r), kConstraintStoredCodeNone) << "relation " << r;
    }
}

// Checks that a caller can pass any number to the lookups and get a neutral answer: an empty
// template, no role, no flags and no procedures. 0x80000000 and 0xFFFFFFFF would be negative in a
// signed comparison and slip under an upper bound.
TEST(ConstraintTable, NumbersOutsideTheTableGiveTheUnknownRow) {
    for (uint32_t r : {124u, 125u, 200u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(r);
        const ConstraintTypeRow& row = Construct_Row(r);
        // All these numbers must share the one unknown row, so callers may recognise it by its
        // address.
        EXPECT_EQ(&row, &ConstraintTypeTable[kConstraintUnknown]);
        EXPECT_EQ(row.storedCode, kConstraintStoredCodeNone);
        EXPECT_EQ(row.resultKind, uint32_t{kKindUnknown});
        EXPECT_EQ(row.resultGenus, uint32_t{kGenusUnknown});
        EXPECT_EQ(row.flags, 0u);
        EXPECT_EQ(row.linkSlots, kLinkSlotsNoText);
        EXPECT_EQ(Construct_ParentTemplate(r), nullptr);
        EXPECT_EQ(Construct_RoleCode(r, 0, 0), uint32_t{kRoleNone});
        EXPECT_FALSE(Construct_HasFlag(r, kConstraintFlagNeedsAllParents));
        EXPECT_EQ(Construct_GetComputeProc(r), nullptr);
        EXPECT_EQ(Construct_GetStreamProc(r), nullptr);
    }
    // Row 123 is checked apart from the loop, and only for its stored code; nothing here says that
    // it is the unknown row.
    EXPECT_EQ(Construct_Row(123).storedCode, kConstraintStoredCodeNone);
}

// Checks single flags by relation and then the deletion companions, which have a lookup of their
// own and are not tested with Construct_HasFlag.
TEST(ConstraintTable, FlagsAndDeletionCompanions) {
    struct Case {
        uint32_t relation;
        uint64_t flag;
        bool set;
    } flags[] = {
        {kConstraintFree, kConstraintFlagNotConstruction, true},
        {kConstraintFree, kConstraintFlagNeedsAllParents, false},
        {kConstraintPointOnPath, kConstraintFlagPointsLast | kConstraintFlagSplittable, true},
        {kConstraintSegment, kConstraintFlagRecomputeWhenMoved | kConstraintFlagLabelFromParents, true},
        {kConstraintAxisInternalDist, kConstraintFlagTiesParents, true},
        {kConstraintIterateMap, kConstraintFlagIterationRule, true},
        {kConstraintIterateImage, kConstraintFlagStyleFromParent0, true},
        {kConstraintFunction, kConstraintFlagFunction, true},
        {kConstraintPegged, kConstraintFlagPeggedText | kConstraintFlagNeedsParentsWhenShown, true},
        {kConstraintUserTabulation, kConstraintFlagAlwaysNeedsParents, true},
        {kConstraintCustomTransformedPoint, kConstraintFlagStyleFromParent1 | kConstraintFlagLabelFromParent1,
         true},
        {kConstraintInterApproxPathStitchedPath_C, kConstraintFlagReadsNestedCurve, true},
        {kConstraintCircleByRadius, kConstraintFlagValueParent, true},
        {kConstraintCircleByRadius, kConstraintFlagCloneComputable, false},
        {kConstraintPerpendicular, kConstraintFlagCloneComputable, true},
        {kConstraintMeasurementDistance, kConstraintFlagLabelSkipsParent0, false},
        {kConstraintMeasurementRectCoordinates, kConstraintFlagNeedsAllParents, true},
    };
    // The answer is compared with a bool, so a set flag must give exactly 1 and not the masked
    // bits. Combined masks occur only in cases that expect true, so the list does not settle
    // whether a mask needs all its bits or just one.
    for (const Case& c : flags) {
        EXPECT_EQ(Construct_HasFlag(c.relation, c.flag), c.set) << c.relation << " flag " << c.flag;
    }
    const uint32_t companions[][2] = {
        {kConstraintIterateImage, kDeleteCompanionsParent1},          // 0x18100
        {kConstraintHorizontalUnitPoint, kDeleteCompanionsParent0},   // 0x10005
        {kConstraintUnitPointInternalSquare, kDeleteCompanionsAllParents},  // 0x8001
        {kConstraintAxisInternalDist, kDeleteCompanionsParents01},    // 0x20021
        {kConstraintSegment, kDeleteCompanionsNone},
    };
    // Going by the hex notes in the list, 0x10000 goes with parent 0, 0x8000 with all parents, the
    // two together with parent 1, and 0x20000 with parents 0 and 1. The bits 0x8000 and 0x10000
    // therefore cannot be read one at a time.
    for (const auto& c : companions) EXPECT_EQ(Construct_DeleteCompanions(c[0]), c[1]) << c[0];
}

// Position and mode treat large numbers differently. A position past 4 reads position 4, so a
// relation with many parents needs no further columns: parent 4000000000 of a calculation gets
// code 5 from there. A mode past the last has no row to fall back on and gives kRoleNone.
TEST(ConstraintTable, RoleCodesByModeAndPosition) {
    const uint32_t cases[][4] = {
        // relation, mode, position, role
        {kConstraintCircleByRadius, 0, 1, kRolePath},
        {kConstraintCircleByRadius, 2, 1, kRoleDefining},
        {kConstraintPerpendicular, 1, 1, kRoleDefining},
        {kConstraintPerpendicular, 2, 1, kRolePath},
        {kConstraintTranslateVector, 0, 0, kRolePreImage},
        {kConstraintTranslateVector, 1, 2, kRoleCentre},
        {kConstraintAxisExternalDist, 0, 1, kRoleValue},
        {kConstraintAxisExternalDist, 1, 1, kRoleDefining},
        {kConstraintColorizeUnivariate, 0, 3, kRoleColorizing},
        {kConstraintColorizeUnivariate, 0, 40, kRoleColorizing},  // beyond 4: position 4
        {kConstraintCalculation, 2, 4000000000u, kRoleValueObjectParent},
        {kConstraintActionButton, 0, 0, kRoleNone},
        {kConstraintMidpoint, 3, 0, kRoleNone},  // no such mode
        {kConstraintMidpoint, 0xFFFFFFFFu, 0, kRoleNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Construct_RoleCode(c[0], c[1], c[2]), c[3]) << c[0] << " mode " << c[1] << " position " << c[2];
    }
}

// One list of parent genera with the expected verdict. A null message asserts that nothing is
// printed, also for a refusal, so the silent refusals are told apart from the reported ones.
struct TemplateCase {
    uint32_t relation;
    std::vector<uint32_t> genera;
    bool accepted;
    const char* message;  // printed on a mismatch, else null
};

// A traced case: the circle by radius has the template 4, 77, 0. With two points, the first
// satisfies 4 and the second does not satisfy 77, so the check reports expected 77, found 4,
// position 2. With a single point nothing mismatches, but the reading stops at 77 instead of the
// end, so the refusal is silent. A midpoint, genus 11, passes where 4 is asked, because the test
// is for being of a genus and not for equal numbers. The constraint number printed is the
// relation, not the stored code.
const TemplateCase kTemplateCases[] = {
    // Genus 77 is a union of segment and distance measurement.
    {kConstraintCircleByRadius, {kGenusPoint, kGenusSegment}, true, nullptr},
    {kConstraintCircleByRadius, {kGenusMidpoint, kGenusDistanceMeasurement}, true, nullptr},
    {kConstraintCircleByRadius, {kGenusPoint, kGenusPoint}, false,
     "Constrained GObj (constraint=4) mismatches parent genera template. Template expected 77, found 4, in "
     "(1-based) parent position 2.\n"},
    {kConstraintCircleByRadius, {kGenusPoint}, false, nullptr},  // the template is not at its end
    // The count rule: two parents take the first alternative, others the second.
    {kConstraintMeasurementRatio, {kGenusSegment, kGenusSegment}, true, nullptr},
    {kConstraintMeasurementRatio, {kGenusPoint, kGenusPoint, kGenusPoint}, true, nullptr},
    {kConstraintMeasurementRatio, {kGenusPoint, kGenusPoint}, false,
     "Constrained GObj (constraint=55) mismatches parent genera template. Template expected 14, found 4, in "
     "(1-based) parent position 1.\n"},
    {kConstraintMeasurementRatio, {kGenusSegment, kGenusSegment, kGenusSegment}, false,
     "Constrained GObj (constraint=55) mismatches parent genera template. Template expected 4, found 14, in "
     "(1-based) parent position 1.\n"},
    {kConstraintMeasurementArcAngle, {kGenusArcSector}, true, nullptr},
    {kConstraintMeasurementArcAngle, {kGenusCircle, kGenusPoint, kGenusPoint}, true, nullptr},
    // Either of two genera, repeated; a parameter is a measurement.
    {kConstraintCalculation, {kGenusParameter}, true, nullptr},
    {kConstraintCalculation, {kGenusDistanceMeasurement, kGenusDerivative, kGenusAngleParameter}, true, nullptr},
    {kConstraintCalculation, {kGenusParameter, kGenusPoint}, false,
     "Constrained GObj (constraint=56) mismatches parent genera template. Template expected 54, found 4, in "
     "(1-based) parent position 2.\n"},
    // Any measurement stands for a distance, angle or plain measurement.
    {kConstraintTranslateFixXMeasureY, {kGenusSegment, kGenusPlainMeasurement}, true, nullptr},
    {kConstraintDilateMeasureFactor, {kGenusCircle, kGenusPoint, kGenusAngleMeasurement}, true, nullptr},
    {kConstraintTranslateFixXMeasureY, {kGenusSegment, kGenusCaption}, false,
     "Constrained GObj (constraint=22) mismatches parent genera template. Template expected 43, found 19, in "
     "(1-based) parent position 2.\n"},
    // Repeats need at least one parent, and accept any number.
    {kConstraintSegment, {}, false, nullptr},
    {kConstraintSegment, {kGenusPoint, kGenusMidpoint, kGenusUnitPoint}, true, nullptr},
    // Any object, then the rest accepted.
    {kConstraintGeomLocus, {kGenusCaption, kGenusCircle, kGenusPointOnPath}, true, nullptr},
    {kConstraintGeomLocus, {kGenusCaption, kGenusCircle, kGenusPointOnPath, kGenusUnknown, kGenusUserTable}, true,
     nullptr},
    {kConstraintGeomLocus, {kGenusCaption, kGenusCircle}, false, nullptr},
    // Templates that accept anything, and relations whose parents are not checked.
    {kConstraintIterateImage, {}, true, nullptr},
    {kConstraintIterateImage, {kGenusUnknown}, true, nullptr},
    {kConstraintFree, {kGenusUnknown}, true, nullptr},
    {kConstraintActionButton, {kGenusPoint, kGenusCaption}, true, nullptr},
    {kConstraintUnknown, {kGenusUnknown}, true, nullptr},
    {0xFFFFFFFFu, {kGenusPoint}, true, nullptr},
    // An unknown genus is of nothing.
    {kConstraintMidpoint, {kGenusUnknown}, false,
     "Constrained GObj (constraint=1) mismatches parent genera template. Template expected 14, found 92, in "
     "(1-based) parent position 1.\n"},
    // Parents beyond a template's end are checked against the root genus and
    // the reading stays at the end.
    {kConstraintMidpoint, {kGenusSegment, kGenusPoint, kGenusCircle, kGenusText}, true, nullptr},
};

TEST(ConstraintParentTemplate, ChecksParentGeneraInOrder) {
    for (const TemplateCase& c : kTemplateCases) {
        SCOPED_TRACE(c.relation);
        // The capture is opened and read back inside each round, around the one call, so output of
        // one case cannot count for the next.
        testing::internal::CaptureStderr();
        // An empty list passes a count of 0 with a pointer that may be null, so the check must
        // look at the count before it reads a genus.
        Bool ok = Construct_CheckParentGenera(c.relation, c.genera.data(), static_cast<uint32_t>(c.genera.size()));
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.accepted);
        // The whole output is compared, line end included, so a second message or any extra output
        // fails. The null message is turned into an empty string first because a std::string
        // cannot be compared with a null pointer.
        EXPECT_EQ(printed, c.message ? c.message : "");
    }
}

// Procedure slots.
void ComputeA(GObjRef, GObjRef const*, Bool) {}
// ComputeA, StreamA and GenusA are only registered and compared by address. The tests here never
// call them, so what they return does not matter.
TnqErr StreamA(CodecContext*) { return 0; }
uint32_t GenusA(GObjRef, uint32_t) { return kGenusPoint; }

class ConstraintProcs : public testing::Test {
protected:
    // The slots belong to no object or sketch, so a registration would outlive the test that made
    // it. Clearing after each test keeps the expected null slots independent of the order in which
    // tests run.
    void TearDown() override { Construct_ClearRelationProcs(); }
};

// Covers registration, refusal and clearing. Compute and stream procedures sit in separate slots,
// and either can be looked up alone.
TEST_F(ConstraintProcs, RealRelationsTakeComputeAndStreamProcedures) {
    EXPECT_TRUE(Construct_RegisterRelationProcs(kConstraintPointOnPath, ComputeA, StreamA));
    EXPECT_TRUE(Construct_RegisterRelationProcs(kConstraintParametricPolarCurvePlot, ComputeA, nullptr));
    EXPECT_EQ(Construct_GetComputeProc(kConstraintPointOnPath), &ComputeA);
    EXPECT_EQ(Construct_GetStreamProc(kConstraintPointOnPath), &StreamA);
    // A null stream procedure does not make the registration fail; the slot simply reads as null,
    // the same as for a relation that was never registered.
    EXPECT_EQ(Construct_GetStreamProc(kConstraintParametricPolarCurvePlot), nullptr);
    EXPECT_EQ(Construct_GetComputeProc(kConstraintMidpoint), nullptr);
    // Refusal must also leave no trace: the lookup for the same number still gives null
    // afterwards. 123 and 124 are refused although they have table rows.
    for (uint32_t r : {123u, 124u, 125u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(Construct_RegisterRelationProcs(r, ComputeA, StreamA)) << r;
        EXPECT_EQ(Construct_GetComputeProc(r), nullptr) << r;
    }
    // Clears by hand so that the effect can be checked. The tear down clears once more, so
    // clearing empty slots has to be harmless.
    Construct_ClearRelationProcs();
    EXPECT_EQ(Construct_GetComputeProc(kConstraintPointOnPath), nullptr);
    EXPECT_EQ(Construct_GetStreamProc(kConstraintPointOnPath), nullptr);
}

TEST_F(ConstraintProcs, OnlyIterationRulesAndButtonsHaveParentGenusProcedures) {
    // The slot is read before registering as well, so that the later match is known to come from
    // this call.
    for (uint32_t r : {kConstraintIterateMap, kConstraintIterateMapByParametricDepth, kConstraintActionButton}) {
        EXPECT_EQ(Construct_GetParentGenusProcOfRelation(r), nullptr) << r;
        EXPECT_TRUE(Construct_RegisterParentGenusProc(r, GenusA)) << r;
        EXPECT_EQ(Construct_GetParentGenusProcOfRelation(r), &GenusA) << r;
    }
    for (uint32_t r : {0u, 18u, 69u, 71u, 124u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(Construct_RegisterParentGenusProc(r, GenusA)) << r;
        EXPECT_EQ(Construct_GetParentGenusProcOfRelation(r), nullptr) << r;
    }

    // The object belongs to no sketch, and everything but its relation is zero. The lookup by
    // object can therefore depend only on the relation field.
    static GObjectStruct obj;
    obj = GObjectStruct{};
    obj.d.relation = kConstraintActionButton;
    // Relies on the registration made in the loop above; the two relations tried next have no such
    // slot and give null.
    EXPECT_EQ(Construct_GetParentGenusProc(&obj), &GenusA);
    obj.d.relation = kConstraintIterateImage;
    EXPECT_EQ(Construct_GetParentGenusProc(&obj), nullptr);
    obj.d.relation = 0xFFFFFFFFu;
    EXPECT_EQ(Construct_GetParentGenusProc(&obj), nullptr);
    EXPECT_EQ(Construct_GetParentGenusProc(nullptr), nullptr);
}

}  // namespace
