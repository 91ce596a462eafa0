// Transformed images: the parameter layouts, the parameters of an image,
// the compute procedures of relations 20-41 and 89, drags carried back to
// the pre-image, and the test of equal transformations.
#include "engine/objects/xform.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/base/color.h"
#include "engine/base/geom.h"
#include "engine/base/units.h"
#include "engine/calc/pixelmap.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/kinds.h"
#include "engine/objects/classdata.h"
#include "engine/objects/mark.h"
#include "engine/objects/point.h"

namespace {

// Squared distances below this are coincident points.
constexpr double kCoincident = 0.0004;

// Short names for the bits of a row's source mask. Xform_GetParams tests them one by one: the four
// Rec and Dist1/Dist2 bits read words of the image's data thread, kPolar changes how an angle and
// a distance combine, kQuarter looks at the pre-image's own parent, and the others take entries of
// the parent array.
constexpr uint64_t kCentre = kXformSourceCentre, kMirror = kXformSourceMirror, kAngleValue = kXformSourceAngleMeasure,
                   kMarker = kXformSourceAngleMarker, kAngle3 = kXformSourceAnglePoints,
                   kRatioValue = kXformSourceRatioMeasure, kRatio3 = kXformSourceRatioPoints,
                   kRatio2 = kXformSourceRatioSegments, kDistance = kXformSourceDistanceMeasure,
                   kVertical = kXformSourceVerticalMeasure, kVector = kXformSourceVector, kAngleRec = kXformStoredAngle,
                   kDist1 = kXformStoredFirstDistance, kDist2 = kXformStoredSecondDistance,
                   kRatioRec = kXformStoredRatio, kPolar = kXformPolar, kQuarter = kXformQuarterTurn;

// The list's slot holds the bit pattern of a double, not an object, so the bits are copied and the
// reference must not be followed. Callers compare the list's count with the row's full words
// first.
double WordReal(GObjListHandle list, uint32_t i) {
    GObjRef word = GObjList_GetItem(list, i);
    double v;
    std::memcpy(&v, &word, sizeof v);
    return v;
}

// Reads the point's data without a test, so IsPoint must have accepted the object before.
RealPoint Location(GObjRef point) { return {Point_Data(point)->x, Point_Data(point)->y}; }

Bool IsPoint(GObjRef obj) { return obj && obj->d.kind == kKindPoint && obj->geomExists; }
Bool IsStraight(GObjRef obj) {
    return obj && (obj->d.kind == kKindStraight || obj->d.kind == kKindAxis) && obj->geomExists;
}

// A value parent's value: it exists and its value is finite.
Bool ValueOf(GObjRef obj, double* v) { return obj && obj->geomExists && Point_ReadFiniteValue(obj, v); }

// Left squared so that it compares with kCoincident without a root: 0.0004 stands for a distance
// of 0.02.
double Length2(RealPoint a, RealPoint b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

}  // namespace

// One row a line, in layout order: class, source mask, parents with the
// pre-image, full and compact words.  Rows 7, 12 and 17 are used by no
// relation.
const XformParamRow XformParamTable[kXformParamRows] = {
    {kXformClassTranslate, kVector, 3, 0, 0},                      //  0 TranslateVector
    {kXformClassTranslate, kDist1 | kDist2, 1, 6, 2},              //  1 TranslateFixXFixY
    {kXformClassTranslate, kVertical | kDist1, 2, 3, 1},           //  2 TranslateFixXMeasureY
    {kXformClassTranslate, kDistance | kDist2, 2, 3, 1},           //  3 TranslateMeasureXFixY
    {kXformClassTranslate, kDistance | kVertical, 3, 0, 0},        //  4 TranslateMeasureXMeasureY
    {kXformClassTranslate, kPolar | kAngleRec | kDist1, 1, 7, 3},  //  5 TranslateFixDistFixAngle
    {kXformClassTranslate, kPolar | kAngle3 | kDist1, 4, 3, 1},    //  6 TranslateFixDist3PtAngle
    {kXformClassTranslate, kPolar, 1, 0, 0},                       //  7 (unused)
    {kXformClassTranslate, kPolar | kAngleValue | kDist1, 2, 3, 1},  //  8 TranslateFixDistMeasureAngle
    {kXformClassTranslate, kPolar | kMarker | kDist1, 2, 3, 1},    //  9 TranslateFixDistAngleMarker
    {kXformClassTranslate, kPolar | kDistance | kAngleRec, 2, 4, 2},  // 10 TranslateMeasureDistFixAngle
    {kXformClassTranslate, kPolar | kAngle3 | kDistance, 5, 0, 0},   // 11 TranslateMeasureDist3PtAngle
    {kXformClassTranslate, kPolar, 1, 0, 0},                       // 12 (unused)
    {kXformClassTranslate, kPolar | kAngleValue | kDistance, 3, 0, 0},  // 13 TranslateMeasureDistMeasureAngle
    {kXformClassTranslate, kPolar | kMarker | kDistance, 3, 0, 0},   // 14 TranslateMeasureDistAngleMarker
    {kXformClassRotate, kCentre | kAngleRec, 2, 4, 2},             // 15 Rotate
    {kXformClassRotate, kCentre | kAngle3, 5, 0, 0},               // 16 Rotate3
    {kXformClassRotate, kCentre, 2, 0, 0},                         // 17 (unused)
    {kXformClassRotate, kCentre | kAngleValue, 3, 0, 0},           // 18 RotateMeasureAngle
    {kXformClassRotate, kCentre | kMarker, 3, 0, 0},               // 19 RotateAngleMarker
    {kXformClassDilate, kCentre | kRatioRec, 2, 1, 1},             // 20 DilateFixFactor
    {kXformClassDilate, kCentre | kRatio2, 4, 0, 0},               // 21 Dilate2SegRatio
    {kXformClassDilate, kCentre | kRatio3, 5, 0, 0},               // 22 Dilate3PtRatio
    {kXformClassDilate, kCentre | kRatioValue, 3, 0, 0},           // 23 DilateMeasureFactor
    {kXformClassReflect, kMirror, 2, 0, 0},                        // 24 Reflect
    {kXformClassRotate, kQuarter, 1, 0, 0},                        // 25 the unit point of a square system
    {kXformClassIdentity, 0, 2, 3, 3},                             // 26 ColorizeUnivariate, ColorizeTrivariate
};

// A relation without a layout is known by a transformType at or past the table's end. On a 0
// answer rowOut keeps its old value.
Bool Xform_LayoutRow(uint32_t relation, uint32_t* rowOut) {
    const uint16_t row = Construct_Row(relation).transformType;
    if (row >= kXformParamRows) return 0;
    if (rowOut) *rowOut = row;
    return 1;
}

// A plain range test, so the transformation relations must stay numbered in one run from
// TranslateVector to Reflect.
Bool Xform_IsTransformation(uint32_t relation) {
    return relation >= kConstraintTranslateVector && relation <= kConstraintReflect ? 1 : 0;
}

// ---- Parameters ----------------------------------------------------------------------------------

Bool Xform_GetParams(GObjRef image, GObjRef const* parents, XformParams* params) {
    // A 0 answer can come after some fields are filled, so callers use params only when the answer
    // is 1.
    uint32_t layout = 0;
    if (!image || !parents || !params || !Xform_LayoutRow(image->d.relation, &layout)) return 0;
    const XformParamRow& row = XformParamTable[layout];
    // parentCount includes the pre-image, so passing this test means the entries indexed through p
    // below are there to be read.
    if (GObjList_Count(image->parents) < row.parentCount) return 0;
    const uint64_t mask = row.sourceMask;
    *params = XformParams{};
    // With cosine and ratio at 1, a layout that names no angle or ratio neither turns nor scales.
    params->cos = 1;
    params->ratio = 1;
    // Polar translations take the angle into temporaries.
    double polarSin = 0, polarCos = 1, polarDistance = 0;
    // In a polar translation the angle is only the direction of the shift. It goes to the
    // temporaries, because in params->sin and params->cos it would describe a turn of the image
    // itself.
    double& sine = (mask & kPolar) ? polarSin : params->sin;
    double& cosine = (mask & kPolar) ? polarCos : params->cos;
    const UnitPrefStruct& units = Units_Current();
    // Entry 0 is the pre-image. The blocks below run in a fixed order and each moves p past the
    // parents it used, so that order is also the order of the parent list.
    // TranslateMeasureDist3PtAngle, for example, takes its angle points from 1 to 3 and its
    // distance from 4.
    uint32_t p = 1;
    if (mask & kCentre) {
        if (!IsPoint(parents[p])) return 0;
        params->centre = Location(parents[p++]);
    }
    if (mask & kMirror) {
        if (!IsStraight(parents[p])) return 0;
        params->mirror1 = Straight_Data(parents[p])->p0;
        // p moves on only here, since both mirror points come from the same parent.
        params->mirror2 = Straight_Data(parents[p++])->p1;
    }
    if (mask & kQuarter) {
        // The turn is about the first parent of the pre-image, which is not in the image's own
        // parent list.
        GObjRef first = GObjList_GetItem(parents[0]->parents, 0);
        if (!IsPoint(first)) return 0;
        params->centre = Location(first);
        // Sine -1 with cosine 0 takes an offset (40, 0) to (0, -40), up the screen where y grows
        // downward; sine 1 takes (0, -40) to (40, 0).
        params->sin = parents[0]->d.relation == kConstraintHorizontalUnitPoint ? -1 : 1;
        params->cos = 0;
    }
    if (mask & kAngleValue) {
        double a = 0;
        if (!ValueOf(parents[p++], &a)) return 0;
        // The value is in the current angle unit, so a change of that preference changes the image
        // when it is next computed.
        Units_AngleToRadians(&a, units.angleUnit);
        // Negated because y grows downward: 90 degrees gives sine -1, which turns (1, 0) to (0,
        // -1), counter-clockwise as seen.
        sine = -std::sin(a);
        cosine = std::cos(a);
    }
    if (mask & kMarker) {
        double m = 0;
        if (!Mark_GetDirectedAngle(parents[p++], &m)) return 0;
        // Unlike the measured angle, the marker's angle is used with its sign and without a unit
        // conversion, so it has to arrive in radians and in the screen's sense.
        sine = std::sin(m);
        cosine = std::cos(m);
    }
    if (mask & kAngle3) {
        if (!IsPoint(parents[p]) || !IsPoint(parents[p + 1]) || !IsPoint(parents[p + 2])) return 0;
        const RealPoint first = Location(parents[p]), vertex = Location(parents[p + 1]), last = Location(parents[p + 2]);
        p += 3;
        const double arm1 = Length2(first, vertex), arm2 = Length2(last, vertex);
        // A last point lying on the vertex makes the product 0, so either arm collapsing leaves
        // the angle undefined and the image without parameters.
        if (arm1 < kCoincident || arm1 * arm2 < kCoincident) return 0;
        if (!Geom_RelatePointToLine(first, vertex, last, nullptr, nullptr, &cosine, &sine, nullptr)) return 0;
    }
    Bool hasRatio = 0;
    if (mask & kRatioValue) {
        if (!ValueOf(parents[p++], &params->ratio)) return 0;
        hasRatio = 1;
    }
    if (mask & kRatio3) {
        if (!IsPoint(parents[p]) || !IsPoint(parents[p + 1]) || !IsPoint(parents[p + 2])) return 0;
        const RealPoint o = Location(parents[p]), u = Location(parents[p + 1]), t = Location(parents[p + 2]);
        p += 3;
        const double unit2 = Length2(u, o);
        // Keeps the division below away from a zero or nearly zero unit length.
        if (unit2 < kCoincident) return 0;
        // The third point is projected on the line from the first to the second, which gives a
        // signed ratio. With o (0, 0), u (10, 0) and t (-5, 3) it is -50 / 100 = -0.5; the 3
        // across the line does not count.
        params->ratio = ((u.x - o.x) * (t.x - o.x) + (u.y - o.y) * (t.y - o.y)) / unit2;
        hasRatio = 1;
    }
    if (mask & kRatio2) {
        if (!IsStraight(parents[p]) || !IsStraight(parents[p + 1])) return 0;
        const RealPoint n = Straight_Data(parents[p])->d, d = Straight_Data(parents[p + 1])->d;
        p += 2;
        const double denominator = d.x * d.x + d.y * d.y;
        if (denominator == 0) return 0;
        // The first parent is the numerator, and the ratio cannot be negative. Vectors (3, 4) and
        // (0, 10) give the root of 25 / 100, which is 0.5.
        params->ratio = std::sqrt((n.x * n.x + n.y * n.y) / denominator);
        hasRatio = 1;
    }
    // A ratio of 0 shrinks the pre-image to the centre, which only a point image can still show.
    if (hasRatio && params->ratio == 0 && image->d.kind != kKindPoint) return 0;
    if (mask & kDistance) {
        double d = 0;
        if (!ValueOf(parents[p++], &d)) return 0;
        Units_UnitsToPixels(&d, units.lengthUnit);
        ((mask & kPolar) ? polarDistance : params->dx) = d;
    }
    if (mask & kVertical) {
        double d = 0;
        if (!ValueOf(parents[p++], &d)) return 0;
        Units_UnitsToPixels(&d, units.lengthUnit);
        // A positive measure means up, and y grows downward, so 72 pixels become a dy of -72.
        params->dy = -d;
    }
    if (mask & kVector) {
        if (!IsPoint(parents[p]) || !IsPoint(parents[p + 1])) return 0;
        const RealPoint start = Location(parents[p]), end = Location(parents[p + 1]);
        // Both ends are already screen positions, so neither part changes sign or unit.
        params->dx = end.x - start.x;
        params->dy = end.y - start.y;
    }
    // The stored records, in their order in the data thread.
    if (GObjList_Count(image->dataThread) < row.fullWords) return 0;
    // Each record present moves w by its whole length, though only its leading words are read.
    // TranslateFixDistFixAngle has 7 words, 4 for the angle and 3 for the distance: sine at 0,
    // cosine at 1, distance at 4. Xform_ParamsEqual walks the same order and has to change with
    // it.
    uint32_t w = 0;
    if (mask & kAngleRec) {
        // The record holds the sine and cosine themselves, so there is no unit conversion or
        // change of sign here.
        sine = WordReal(image->dataThread, w);
        cosine = WordReal(image->dataThread, w + 1);
        w += kXformAngleWords;
    }
    if (mask & kDist1) {
        ((mask & kPolar) ? polarDistance : params->dx) = WordReal(image->dataThread, w);
        w += kXformDistanceWords;
    }
    if (mask & kDist2) {
        // Stored upward like the vertical measure, hence the minus.
        params->dy = -WordReal(image->dataThread, w);
        w += kXformDistanceWords;
    }
    if (mask & kRatioRec) params->ratio = WordReal(image->dataThread, w);
    if (mask & kPolar) {
        // Done last, when both the angle and the distance are known from either parents or
        // records. Distance 100 with cosine 0.8 and sine -0.6 gives a shift of (80, -60).
        params->dx = polarDistance * polarCos;
        params->dy = polarDistance * polarSin;
    }
    return 1;
}

// ---- Images -----------------------------------------------------------------------------------------

Bool Xform_CanTransform(GObjRef obj) {
    if (!obj) return 0;
    const uint32_t imageKind = GObj_KindRow(obj->d.kind).imageKind;
    // Both the object's kind and the kind of its image need a geometry map. The range test must
    // come before the lookup, as a kind may name no valid image kind.
    return GObj_KindRow(obj->d.kind).mapGeometry && imageKind < kKindCount && GObj_KindRow(imageKind).mapGeometry;
}

// The layout row serves twice: it tells Xform_GetParams where the numbers come from, and its class
// picks the point map that the kind's mapGeometry applies to the pre-image. On failure only the
// existence is cleared; the old geometry stays in place.
void Xform_ComputeImage(GObjRef image, GObjRef const* parents, Bool) {
    XformParams params{};
    uint32_t layout = 0;
    const GObjMapGeometryProc map = GObj_KindRow(image->d.kind).mapGeometry;
    if (!map || !parents || !parents[0] || !Xform_LayoutRow(image->d.relation, &layout) ||
        !Xform_GetParams(image, parents, &params)) {
        image->geomExists = 0;
        return;
    }
    map(parents[0], image, &params, XformPointMapTable[XformParamTable[layout].transformClass]);
}

void Colorize_ComputeImage(GObjRef image, GObjRef const* parents, Bool) {
    const uint32_t count = GObjList_Count(image->parents);
    const GObjMapGeometryProc map = GObj_KindRow(image->d.kind).mapGeometry;
    // Two parents mean one value and four mean three. Refusing other counts also keeps the loop
    // below inside values.
    if (!map || !parents || !parents[0] || (count != 2 && count != 4) ||
        GObjList_Count(image->dataThread) < XformParamTable[kXformLayoutColorize].fullWords) {
        image->geomExists = 0;
        return;
    }
    double values[3] = {0, 0, 0};
    for (uint32_t i = 1; i < count; ++i) {
        if (!ValueOf(parents[i], &values[i - 1])) {
            image->geomExists = 0;
            return;
        }
    }
    GObjRef modeWord = GObjList_GetItem(image->dataThread, 0);
    // The first data word is a set of bits, not a real, and only its low 32 bits are used.
    uint64_t modeBits = 0;
    std::memcpy(&modeBits, &modeWord, sizeof modeBits);
    const auto mode = static_cast<uint32_t>(modeBits);
    const double start = WordReal(image->dataThread, 1), end = WordReal(image->dataThread, 2);
    // The low four bits of mode are passed on as they are and the next four are the scheme: 0x12
    // gives scheme 1 and 2.
    const uint32_t scheme = (mode >> 4) & 15;
    uint8_t rgb[3] = {0, 0, 0};
    // Three values are handed over in reverse, the last parent's first. The scheme that sets the
    // flag is 1 for one value but 3 for three.
    if (count == 2)
        Color_FromValue(values[0], start, end, mode & 15, scheme == 1, rgb);
    else
        Color_FromThreeValues(values[2], values[1], values[0], start, end, mode & 15, scheme == 3, rgb);
    Color_RGB8To16(&image->d.color, rgb);
    XformParams identity{};
    map(parents[0], image, &identity, Xform_PointMapIdentity);
}

// ---- Drags ------------------------------------------------------------------------------------------

void Xform_MapDragToPreImage(uint32_t mode, GObjRef image, GObjRef const* parents, XformParams* drag) {
    XformParams x{};
    uint32_t layout = 0;
    if (!image || !drag || !Xform_LayoutRow(image->d.relation, &layout)) return;
    if (!Xform_GetParams(image, parents, &x)) {
        image->geomExists = 0;
        return;
    }
    if (mode > 2) return;
    const uint32_t transformClass = XformParamTable[layout].transformClass;
    // A ratio of 0 has no inverse, so the drag passes at its own size instead of being divided by
    // zero.
    const double ratio = x.ratio == 0 ? 1.0 : x.ratio;
    const double mx = x.mirror2.x - x.mirror1.x, my = x.mirror2.y - x.mirror1.y, mm = mx * mx + my * my;
    // The inverse linear part on a vector.
    auto unmapVector = [&](double* vx, double* vy) {
        switch (transformClass) {
        case kXformClassReflect: {
            if (mm == 0) return;
            // Twice the projection on the mirror less the vector, which is its own inverse. For a
            // mirror (10, 0) and a vector (3, 4), k is 60 / 100 = 0.6 and the result (3, -4).
            const double k = 2 * (*vx * mx + *vy * my) / mm;
            *vx = k * mx - *vx;
            *vy = k * my - *vy;
            return;
        }
        case kXformClassDilate:
            *vx /= ratio;
            *vy /= ratio;
            return;
        case kXformClassRotate: {
            // Copies are needed because each result uses both old parts. The signs of the sine are
            // those of the opposite turn.
            const double ux = *vx, uy = *vy;
            *vx = x.cos * ux + x.sin * uy;
            *vy = -x.sin * ux + x.cos * uy;
            return;
        }
        default: return;
        }
    };
    // A translation falls to the default case, since shifting an image does not alter a drag
    // vector.
    if (mode == 0) unmapVector(&drag->dx, &drag->dy);
    RealPoint& p = drag->centre;
    switch (transformClass) {
    case kXformClassTranslate:
        p = {p.x - x.dx, p.y - x.dy};
        break;
    case kXformClassRotate: {
        // The inverse turn works on vectors, so the point is taken relative to the centre and put
        // back afterwards.
        double ux = p.x - x.centre.x, uy = p.y - x.centre.y;
        unmapVector(&ux, &uy);
        p = {x.centre.x + ux, x.centre.y + uy};
        break;
    }
    case kXformClassDilate:
        p = {x.centre.x + (p.x - x.centre.x) / ratio, x.centre.y + (p.y - x.centre.y) / ratio};
        break;
    case kXformClassReflect:
        // Reflecting again undoes a reflection, so the forward map serves, with the same point as
        // input and output. The sine changes sign because a mirror reverses the sense of a turn;
        // the cosine is the same both ways.
        Xform_PointMapReflect(&p, &p, 1, &x);
        drag->sin = -drag->sin;
        break;
    default: break;
    }
}

// ---- Equal transformations ----------------------------------------------------------------------------

Bool Xform_ParamsEqual(uint32_t layoutRow, GObjListHandle a, GObjListHandle b) {
    if (layoutRow >= kXformParamRows) return 0;
    const XformParamRow& row = XformParamTable[layoutRow];
    if (GObjList_Count(a) < row.fullWords || GObjList_Count(b) < row.fullWords) return 0;
    uint32_t w = 0;
    if (row.sourceMask & kAngleRec) {
        if (WordReal(a, w) != WordReal(b, w) || WordReal(a, w + 1) != WordReal(b, w + 1)) return 0;
        w += kXformAngleWords;
    }
    // First distance before second, as Xform_GetParams reads them; an absent one does not move w.
    for (uint64_t distance : {kDist1, kDist2}) {
        if (!(row.sourceMask & distance)) continue;
        if (WordReal(a, w) != WordReal(b, w)) return 0;
        w += kXformDistanceWords;
    }
    if ((row.sourceMask & kRatioRec) && WordReal(a, w) != WordReal(b, w)) return 0;
    return 1;
}

namespace {

// The layout comes from the relation given, not from the candidate, whose data thread must
// therefore follow the same row.
Bool SameTransformation(GObjRef candidate, uint32_t relation, GObjListHandle, GObjListHandle dataThread, void*) {
    uint32_t layout = 0;
    return Xform_LayoutRow(relation, &layout) && Xform_ParamsEqual(layout, candidate->dataThread, dataThread);
}

// The record procedure of a relation, for its layout row.
template <uint32_t Relation>
TnqErr StreamRelation(CodecContext* codec) {
    // A stream procedure receives only the codec, so the relation is fixed by the template
    // argument, giving each relation its own function.
    return Xform_StreamParams(codec, Construct_Row(Relation).transformType);
}

}  // namespace

void Xform_Register() {
    // Registration sets both procedures together, so the stream procedure already there is passed
    // back to keep it.
    for (uint32_t r = kConstraintTranslateVector; r <= kConstraintReflect; ++r)
        Construct_RegisterRelationProcs(r, Xform_ComputeImage, Construct_GetStreamProc(r));
    struct Stored {
        uint32_t relation;
        ConstraintStreamProc stream;
    };
    // The transformations whose table rows have stored words. One that gains a record needs an
    // entry here as well as its words in the table.
    static constexpr Stored kStored[] = {
        {kConstraintTranslateFixXFixY, StreamRelation<kConstraintTranslateFixXFixY>},
        {kConstraintTranslateFixXMeasureY, StreamRelation<kConstraintTranslateFixXMeasureY>},
        {kConstraintTranslateMeasureXFixY, StreamRelation<kConstraintTranslateMeasureXFixY>},
        {kConstraintTranslateFixDistFixAngle, StreamRelation<kConstraintTranslateFixDistFixAngle>},
        {kConstraintTranslateFixDist3PtAngle, StreamRelation<kConstraintTranslateFixDist3PtAngle>},
        {kConstraintTranslateFixDistMeasureAngle, StreamRelation<kConstraintTranslateFixDistMeasureAngle>},
        {kConstraintTranslateFixDistAngleMarker, StreamRelation<kConstraintTranslateFixDistAngleMarker>},
        {kConstraintTranslateMeasureDistFixAngle, StreamRelation<kConstraintTranslateMeasureDistFixAngle>},
        {kConstraintRotate, StreamRelation<kConstraintRotate>},
        {kConstraintDilateFixFactor, StreamRelation<kConstraintDilateFixFactor>},
    };
    for (const Stored& s : kStored) Construct_RegisterRelationProcs(s.relation, Xform_ComputeImage, s.stream);
    // Colorize lies outside the loop's range and has its own pair of procedures, as it computes a
    // colour along with the geometry.
    Construct_RegisterRelationProcs(kConstraintColorizeUnivariate, Colorize_ComputeImage, Colorize_StreamParams);
    GObj_RegisterDuplicateTest(kDuplicateTransformParams, SameTransformation);
    GObj_RegisterDuplicateTest(kDuplicateRotation, SameTransformation);
}
