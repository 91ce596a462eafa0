// Angle markers (kind 18): class data, compute, drawing, the kind's
// procedures and record, the naming provider, the process-wide defaults,
// and the registration of both marker kinds.
#include "engine/objects/mark.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/constants.h"
#include "engine/base/geom.h"
#include "engine/base/intgeom.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/kinds.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/documents/codec.h"
#include "engine/interact/emphasis.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/classdata.h"
#include "platform/canvas.h"
#include "platform/drawmetrics.h"
#include "platform/print.h"

namespace {

// The sweep rules compare against T, a hair below pi.
constexpr double kT = 3.141592653275641;
// How near the absolute sweep must come to a quarter turn, in radians, for squares to be drawn
// instead of arcs.
constexpr double kRightAngleTolerance = 1e-12;
// Turns the radius into the side of the right-angle square, whose diagonal then equals the radius:
// radius 20 gives a side of about 14.14.
constexpr double kSquareDiagonal = 0.7071067811865475;  // 1 / sqrt(2)
// Any one of these modifier bits keeps a cycled arc count from becoming the default.
constexpr uint32_t kModifiersKeepDefaults = 0x123;
constexpr uint32_t kColorPrefSelection = 6;

struct AngleDefaults {
    int32_t arcCount = 1;
    Bool hasArrow = 0;
    float opacity = 0.25f;
};
// Shared by the whole process. InitMarker copies the count and arrow into a marker made without a
// template, while MarkerOpacity reads the opacity each time it is asked.
AngleDefaults gAngleDefaults;

// Reads the class data as a point's, so the caller must have checked the kind with IsPoint.
RealPoint Location(GObjRef point) { return {Point_Data(point)->x, Point_Data(point)->y}; }

Bool IsPoint(GObjRef obj) { return obj && obj->d.kind == kKindPoint; }

// Radius 20, spacing 4 and 3 arcs give 28. A count of 0 is treated as 1, so the result does not
// fall one spacing inside the radius.
double OuterRadius(const AngleMarkerData* m) {
    return m->radius + m->spacing * (std::max(m->arcCount, 1) - 1);
}

// The pen width of a line width, scaled while printing.
double PenWidth(GObjRef obj) {
    // The width comes from the object's style and not from the class data that DrawMarkerScaled
    // scales, so it has to be scaled here.
    const double width = OS_PenMetrics(obj->d.render.line.width).width;
    return OS_Print_IsPrinting() ? width * OS_Print_DrawScale() : width;
}

// The sweep of a marker of the relation from the angle of C about B
// measured from A, clockwise positive (side 0: C on the line, d = a . c).
double SweepOf(uint32_t relation, double related, int32_t side, double d) {
    // On the line only two cases remain. A positive d puts C on A's side of B, an angle of nothing
    // or a full turn; otherwise the arms are opposite and the angle is a half turn. C on B gives d
    // = 0 and counts as the half turn.
    if (side == 0) {
        switch (relation) {
        case kConstraintAngleMarker_Reflex: return d > 0 ? tnq::kTwoPi : tnq::kPi;
        case kConstraintAngleMarker_CW: return d > 0 ? 0.0 : tnq::kPi;
        default: return d > 0 ? 0.0 : -tnq::kPi;  // Simple and CCW
        }
    }
    double s = related;
    // A negative angle moves up by a full turn, so -pi/2 becomes 3pi/2. One less than about 3e-10
    // below zero stays as it is, so rounding noise does not turn into a full turn.
    if (s + tnq::kPi < kT) s += tnq::kTwoPi;
    // The same arm reached the other way round: s = 3pi/2 gives -pi/2.
    const double counter = -(tnq::kTwoPi - s);
    // For s = pi/2, Simple and CW give pi/2, CCW and Reflex -3pi/2. For s = 3pi/2, Simple and CCW
    // give -pi/2, CW and Reflex 3pi/2. Simple thus takes the shorter way round and Reflex the
    // longer.
    switch (relation) {
    case kConstraintAngleMarker_CCW: return counter;
    case kConstraintAngleMarker_Reflex: return s <= kT ? counter : s;
    case kConstraintAngleMarker_Simple: return s > kT ? counter : s;
    default: return s;  // CW
    }
}

// The bounds: the vertex, grown out to the outer radius (plus half a
// pixel) at every quadrant boundary the arc may pass.
void RefreshBounds(GObjRef obj) {
    const AngleMarkerData* m = AngleMarker_Data(obj);
    double reach = m->radius + 0.5;
    if (m->arcCount >= 2) reach += m->spacing * (m->arcCount - 1);
    const RealPoint v = m->vertex;
    double top = v.y, left = v.x, bottom = v.y, right = v.x;
    // In a full turn both arms point the same way, so the pseudo angles coincide and the walk
    // below could not tell the circle from an empty arc. SweepOf returns the constant itself, so
    // the exact comparison holds.
    if (std::fabs(m->sweep) == tnq::kTwoPi) {
        top = v.y - reach;
        left = v.x - reach;
        bottom = v.y + reach;
        right = v.x + reach;
    } else {
        const int32_t start = static_cast<int32_t>(m->startPseudo);
        const int32_t end = static_cast<int32_t>(m->endPseudo);
        // Pseudo angles count 8 to a turn and 2 to a quadrant, so the masks round down to a
        // quadrant boundary; the end may run past 8 and needs the wider mask. Start 1.5 and end
        // 4.2 give (4 - 0) / 2 + 2 = 4 steps, the boundaries 0, 2, 4 and 6. Including the
        // boundaries on either side of the arc can make the box too large but does not cut the
        // arc.
        const int32_t steps = ((end & 30) - (start & 6)) / 2 + 2;
        int32_t boundary = start & 6;
        // The mask wraps 8 back to 0, so an arc that passes the positive x direction goes on with
        // the right edge.
        for (int32_t i = 0; i < steps; ++i, boundary = (boundary + 2) & 6) {
            switch (boundary) {
            case 0: right = std::max(right, v.x + reach); break;
            case 2: bottom = std::max(bottom, v.y + reach); break;
            case 4: left = std::min(left, v.x - reach); break;
            default: top = std::min(top, v.y - reach); break;
            }
        }
    }
    obj->geomBounds = {INT_RoundToCoord(top), INT_RoundToCoord(left), INT_RoundToCoord(bottom), INT_RoundToCoord(right)};
}

// ---- Kind procedures --------------------------------------------------------------------

void DrawMarker(GCtx* context, GObjRef obj) { Mark_DrawAngleMarker(context, obj, &obj->d.color, 0); }

void DrawMarkerSelection(GCtx* context, GObjRef obj) {
    const Sketch* sketch = Sketch_GetCurrent();
    // Without a current sketch the platform's selection colour takes the place of the sketch's
    // own.
    const RGBColorStruct selection =
        sketch ? sketch->d.pref.colors.component[kColorPrefSelection] : OS_SelectionColor();
    Mark_DrawAngleMarker(context, obj, &selection, 1);
}

// Word 5: the vertex moved and scaled, the radius and spacing scaled.
void DrawMarkerScaled(GCtx* context, GObjRef obj) {
    if (!obj || !obj->geomExists) return;
    AngleMarkerData* m = AngleMarker_Data(obj);
    // The whole class data is copied, so the scaling can be done in place and undone exactly
    // rather than by dividing back.
    const AngleMarkerData saved = *m;
    const double scale = OS_Print_DrawScale();
    m->vertex = {(m->vertex.x + OS_Print_DrawOffsetX()) * scale, (m->vertex.y + OS_Print_DrawOffsetY()) * scale};
    m->radius *= scale;
    m->spacing *= scale;
    // The draw procedure reads the mapped values from the class data. The angles need no mapping,
    // since a move and an even scale leave them as they are.
    if (const GObjDrawProc draw = GObj_KindRow(obj->d.kind).draw) draw(context, obj);
    *m = saved;
}

Bool HitMarker(INT_Point pt, GObjRef obj, intptr_t, intptr_t) {
    const AngleMarkerData* m = AngleMarker_Data(obj);
    if (m->arcCount < 1) return 0;
    const double dx = pt.x - m->vertex.x, dy = pt.y - m->vertex.y;
    const double outer = OuterRadius(m);
    // The whole sector out to the last arc can be hit, not just the lines. Written as a negated
    // "less than", so a distance that is not a number counts as a miss.
    if (!(dx * dx + dy * dy < outer * outer)) return 0;
    // Start and end directions are equal in a full turn, so the distance alone decides.
    if (std::fabs(m->sweep) == tnq::kTwoPi) return 1;
    return Arc_AngleInRange({static_cast<double>(pt.x), static_cast<double>(pt.y)}, m->vertex, m->startPseudo,
                            m->endPseudo);
}

Bool MarkerMeetsRect(const INT_Rect* rect, GObjRef obj) {
    const AngleMarkerData* m = AngleMarker_Data(obj);
    const double outer = OuterRadius(m);
    const int32_t r = INT_RoundToCoord(outer);
    const INT_Point centre = {INT_RoundToCoord(m->vertex.y), INT_RoundToCoord(m->vertex.x)};
    if (std::fabs(m->sweep) == tnq::kTwoPi) return Circle_DiscMeetsRect(rect, r, centre.x, centre.y, 0);
    // INT_Point lists y before x, so the sine goes with the first member. The end points lie on
    // the outermost arc, matching the radius passed to the test.
    const INT_Point e0 = {INT_RoundToCoord(m->vertex.y + outer * std::sin(m->startAngle)),
                          INT_RoundToCoord(m->vertex.x + outer * std::cos(m->startAngle))};
    const INT_Point e1 = {INT_RoundToCoord(m->vertex.y + outer * std::sin(m->endAngle)),
                          INT_RoundToCoord(m->vertex.x + outer * std::cos(m->endAngle))};
    return Arc_MeetsRect(rect, r, centre, e0, e1, kGenusArcSector, m->startPseudo, m->endPseudo);
}

Bool InitMarker(GObjRef obj, void* classArg) {
    if (!obj) return 0;
    AngleMarkerData* m = AngleMarker_Data(obj);
    // classArg, when given, must point to a MarkAngleState, and it takes the place of the
    // defaults. A count of 0 is allowed: such a marker is neither drawn nor hit.
    if (const auto* templ = static_cast<const MarkAngleState*>(classArg)) {
        m->arcCount = std::clamp<int32_t>(templ->arcCount, 0, kMarkMostArcs);
        m->hasArrow = templ->hasArrow ? 1 : 0;
    } else {
        m->arcCount = gAngleDefaults.arcCount;
        m->hasArrow = gAngleDefaults.hasArrow;
    }
    return 1;
}

float MarkerOpacity(GObjRef) { return gAngleDefaults.opacity; }

// The two answers differ only in the bit of value 8, which a marker without arcs lacks.
uint32_t MarkerStyleFlags(GObjRef obj) { return AngleMarker_Data(obj)->arcCount >= 1 ? 90u : 82u; }

uint32_t MarkerColorCategory(GObjRef, uint32_t) { return 13; }

// Position 0 at half the radius along the bisector (true), 1 and 2 at the
// outer radius (false).
Bool MarkerAnchor(GObjRef obj, int32_t position, INT_Point* out) {
    const AngleMarkerData* m = AngleMarker_Data(obj);
    // Mark_ComputeAngleMarker swaps the two angles when the sweep is negative, so the bisector
    // lies half the absolute sweep past the stored start. A sweep of -pi/2 stored with start 0
    // gives pi/4.
    const double bisector = m->startAngle + m->sweep / 2.0 * (m->sweep < 0 ? -1.0 : 1.0);
    const double distance = position == 0 ? m->radius / 2.0 : OuterRadius(m);
    if (out)
        *out = {INT_RoundToCoord(m->vertex.y + distance * std::sin(bisector)),
                INT_RoundToCoord(m->vertex.x + distance * std::cos(bisector))};
    return position == 0 ? 1 : 0;
}

// ---- The naming provider -------------------------------------------------------------------

constexpr uint32_t kMarkerAspects[] = {0, 29, 6, 10};  // (aspect, string index) pairs

void MarkerAspects(GObjRef, uint32_t* count, const uint32_t** aspects) {
    // The count is of pairs, so it is 2 for the four entries of the array.
    if (count) *count = 2;
    if (aspects) *aspects = kMarkerAspects;
}

// The default naming's flags: renew only.
void MarkerAspectFlags(GObjRef obj, uint32_t aspect, uint32_t* a, uint32_t* b, uint32_t* c) {
    kDescDefaultNaming.aspectFlags(obj, aspect, a, b, c);
}

MFS_NodeStruct* MarkerName(GObjRef obj, uint32_t mode, Bool* first, Bool* second, Bool* third, MFS_Style* style,
                           Bool* fresh, Bool) {
    // The flags are answered before the object is tested, so a caller gets them even with a null
    // object; the style is then left untouched.
    if (first) *first = mode != 1 ? 1 : 0;
    if (second) *second = 0;
    if (third) *third = mode == 1 ? 1 : 0;
    if (fresh) *fresh = 1;
    if (!obj) return nullptr;
    if (style) *style = obj->r.style;
    // These modes answer the marker's own label, brought to naming level 2 before it is copied.
    // The other modes build a new name.
    if (mode == 2 || mode == 10) {
        Label_EnsureNamingLevel(obj, 2);
        return Label_CopyMFS(obj);
    }
    return Desc_NewNameMFS(obj, nullptr, -1, 0);
}

// Both aspects listed in kMarkerAspects, 0 and 6, end at 11.
uint32_t MarkerMapAspect(GObjRef, uint32_t aspect) {
    if (aspect == 1) return 1;
    if (aspect == 2 || aspect == 10) return 10;
    return 11;
}

const GObjNamingProvider kMarkerNaming = {MarkerAspects, MarkerAspectFlags, MarkerName, MarkerMapAspect};

// ---- The record ---------------------------------------------------------------------------

void PutAngleRecord(uint8_t* out, const MarkAngleState& state) {
    // Clearing first gives the bytes not written below a fixed value, so equal states make equal
    // records.
    std::memset(out, 0, kMarkAngleRecordBytes);
    // Clamped before narrowing to 16 bits, where -1 would otherwise be stored as 65535.
    Bytes_PutLE16(out, static_cast<uint16_t>(std::clamp<int32_t>(state.arcCount, 0, 0xFFFF)));
    Bytes_PutLE16(out + 2, state.hasArrow ? 1 : 0);
    out[8] = out[9] = out[10] = 0xFE;  // a colour no reader uses
}

// A stored record: at least 12 bytes; at most 4 arcs.
TnqErr GetAngleRecord(const CodecSide& side, MarkAngleState* state) {
    CodecReader reader;
    Codec_ReaderFromSide(&reader, &side);
    uint16_t count = 0, flags = 0;
    Codec_ReadU16(&reader, &count);
    Codec_ReadU16(&reader, &flags);
    // Skipping the rest of the record makes one that is cut short anywhere count as damaged. The
    // state is not touched until this has passed.
    if (!Codec_ReaderSkip(&reader, kMarkAngleRecordBytes - 4) || reader.error) return kCodecErrDamaged;
    // Too high a count is lowered to the limit, not refused.
    state->arcCount = std::min<int32_t>(count, kMarkMostArcs);
    state->hasArrow = flags & 1;
    return 0;
}

}  // namespace

// ---- Defaults -----------------------------------------------------------------------------------

void Mark_GetDefaults(int32_t* arcCount, Bool* hasArrow, float* opacity) {
    if (arcCount) *arcCount = gAngleDefaults.arcCount;
    if (hasArrow) *hasArrow = gAngleDefaults.hasArrow;
    if (opacity) *opacity = gAngleDefaults.opacity;
}

// A null argument leaves its default alone, so one setting can be changed without knowing the
// others.
void Mark_SetDefaults(const int32_t* arcCount, const Bool* hasArrow, const float* opacity) {
    if (arcCount) gAngleDefaults.arcCount = std::clamp<int32_t>(*arcCount, 0, kMarkMostArcs);
    if (hasArrow) gAngleDefaults.hasArrow = *hasArrow ? 1 : 0;
    if (opacity) gAngleDefaults.opacity = *opacity;
}

// The flag is the arrow default, the same value that Mark_GetDefaults answers as hasArrow.
Bool Mark_GetDefaultFlag() { return gAngleDefaults.hasArrow; }

// ---- Angle markers ------------------------------------------------------------------------------

void Mark_ComputeAngleMarker(GObjRef obj, GObjRef const* parents, Bool) {
    GObjRef a = parents ? parents[0] : nullptr, b = parents ? parents[1] : nullptr, c = parents ? parents[2] : nullptr;
    if (!IsPoint(a) || !IsPoint(b) || !IsPoint(c)) {
        // Failure clears geomExists, but success does not set it: it then stays as the caller had
        // it.
        obj->geomExists = 0;
        return;
    }
    AngleMarkerData* m = AngleMarker_Data(obj);
    m->radius = OS_PointStyleMetrics(obj->d.render.point.style).trackingLength;
    // Spacing runs from the middle of one arc's line to the middle of the next, so the pen width
    // is added to keep the gap clear for thick lines.
    m->spacing = OS_PointStyleMetrics(obj->d.render.point.style).markerGap + OS_PenMetrics(obj->d.render.line.width).width;
    const RealPoint A = Location(a), B = Location(b), C = Location(c);
    double param = 0;
    int32_t side = 0;
    // B on A: the arm from B to A has no direction.
    if (!Geom_RelatePointToLine(A, B, C, nullptr, &param, nullptr, nullptr, &side)) {
        obj->geomExists = 0;
        return;
    }
    double related = 0;
    // The angle is asked for only when C is off the line. On the line SweepOf decides by the dot
    // product and does not use it.
    if (side != 0) Geom_RelatePointToLine(A, B, C, &related, nullptr, nullptr, nullptr, nullptr);
    const RealPoint arm1 = {A.x - B.x, A.y - B.y}, arm2 = {C.x - B.x, C.y - B.y};
    m->vertex = B;
    // The y coordinate grows downward, so these angles grow clockwise on the screen, in line with
    // the positive sense of the sweep.
    m->startAngle = std::atan2(arm1.y, arm1.x);
    m->endAngle = std::atan2(arm2.y, arm2.x);
    const double s = SweepOf(obj->d.relation, related, side, arm1.x * arm2.x + arm1.y * arm2.y);
    // On the line atan2 cannot tell a full turn from none, or pi from -pi, so the end is taken
    // from the sweep: start 0 with a full turn ends at 2pi, not 0.
    if (side == 0) m->endAngle = m->startAngle + s;
    m->sweep = s;
    // The absolute value admits a quarter turn in either direction; a sweep of 3pi/2 between the
    // same arms does not count.
    m->isRightAngle = std::fabs(std::fabs(s) - tnq::kHalfPi) < kRightAngleTolerance ? 1 : 0;
    double startPseudo = Geom_PseudoAngle(B, A), endPseudo = Geom_PseudoAngle(B, C);
    // Hit testing and drawing want a range that runs clockwise, so a counterclockwise one is
    // turned round. From here on only the sign of the sweep tells the direction.
    if (s < 0) {
        std::swap(startPseudo, endPseudo);
        std::swap(m->startAngle, m->endAngle);
    }
    // A range that passes pseudo angle 0 has its end below its start. Adding a turn makes it
    // ascend: 7 to 1 becomes 7 to 9.
    if (endPseudo < startPseudo) endPseudo += 8;
    // Both move together, so the range keeps its length while the start returns below 8.
    if (startPseudo >= 8) {
        startPseudo -= 8;
        endPseudo -= 8;
    }
    m->startPseudo = startPseudo;
    m->endPseudo = endPseudo;
    // Must come last, because it reads the radius, spacing, sweep and pseudo angles set above.
    RefreshBounds(obj);
}

void Mark_DrawAngleMarker(GCtx* context, GObjRef marker, const RGBColorStruct* colour, Bool selection) {
    if (!context || !marker || !colour) return;
    const AngleMarkerData* m = AngleMarker_Data(marker);
    // An angle of nothing has no outline, and a count of 0 is a valid setting that hides the
    // marker.
    if (m->sweep == 0 || m->arcCount < 1) return;
    const int32_t arcs = std::min<int32_t>(m->arcCount, kMarkMostArcs);
    const double width = PenWidth(marker);
    const uint32_t flags = selection ? 1 : 0;
    // Bit 0 of renderState suppresses the arrowhead.
    const Bool arrow = m->hasArrow && (marker->renderState & 1) == 0;
    // Unit vectors along the arms in stored order: with a negative sweep, u1 is the arm of C and
    // u2 that of A.
    const RealPoint u1 = {std::cos(m->startAngle), std::sin(m->startAngle)};
    const RealPoint u2 = {std::cos(m->endAngle), std::sin(m->endAngle)};
    double side = m->radius * kSquareDiagonal;
    for (int32_t i = 0; i < arcs; ++i) {
        // Only the outermost shape carries the arrowhead. The stored angles no longer show the
        // direction, so the sign of the sweep picks the mode: 1 when clockwise, -1 as an unsigned
        // word otherwise.
        const uint32_t arrowMode = arrow && i == arcs - 1 ? (m->sweep > 0 ? 1u : static_cast<uint32_t>(-1)) : 0u;
        // Only the innermost shape is filled; overlapping translucent fills would build up towards
        // the vertex.
        const double fillAlpha = i == 0 ? marker->d.alpha : 0.0;
        if (m->isRightAngle) {
            const RealPoint v = m->vertex;
            // The corners go round the square from the vertex. Vertex (0, 0), side 10, u1 (1, 0)
            // and u2 (0, 1) give (0, 0), (10, 0), (10, 10), (0, 10).
            const RealPoint corners[4] = {v,
                                          {v.x + side * u1.x, v.y + side * u1.y},
                                          {v.x + side * (u1.x + u2.x), v.y + side * (u1.y + u2.y)},
                                          {v.x + side * u2.x, v.y + side * u2.y}};
            Mark_DrawRightAngleShape(context, corners, arrowMode, colour, colour, flags, width, fillAlpha);
            // The side grows by the full spacing, so the lines of neighbouring squares lie as far
            // apart as those of neighbouring arcs.
            side += m->spacing;
        } else {
            Mark_DrawArcShape(context, m->vertex, m->radius + i * m->spacing, m->startAngle, m->endAngle, arrowMode,
                              colour, colour, flags, width, fillAlpha);
        }
    }
}

GObjRef Mark_GetAngleVertex(GObjRef obj) {
    if (!obj || obj->d.kind != kKindAngleMarker || GObjList_Count(obj->parents) < 2) return nullptr;
    // The parents are A, B, C in that order, and the vertex is B.
    return GObjList_GetItem(obj->parents, 1);
}

Bool Mark_GetDirectedAngle(GObjRef obj, double* angleOut) {
    if (!obj || obj->d.kind != kKindAngleMarker || !obj->geomExists) return 0;
    // The angle is signed, clockwise positive, and can reach a full turn.
    if (angleOut) *angleOut = AngleMarker_Data(obj)->sweep;
    return 1;
}

Bool Mark_GetAngleShape(GObjRef obj, MarkAngleShape* out) {
    if (!obj || obj->d.kind != kKindAngleMarker || !out) return 0;
    // geomExists is not consulted here, so the values may be those of the last successful compute.
    // With a negative sweep the start angle is that of C's arm.
    const AngleMarkerData* m = AngleMarker_Data(obj);
    *out = {m->vertex, m->startAngle, m->sweep, m->radius, m->arcCount, m->spacing};
    return 1;
}

Bool Mark_LabelNeedsAngleSign(GObjRef obj, uint32_t level, Bool* startsWithSignOut) {
    if (startsWithSignOut) *startsWithSignOut = 0;
    if (!obj) return 0;
    // A label below the shown state answers 1 before its text is looked up.
    if (obj->l.state < kLabelStateShown) return 1;
    size_t length = 0;
    const UniChar* text = Label_GetTextPtr(obj, level, &length);
    if (!text || length == 0) return 1;
    const UniChar first = text[0];
    // U+2220 is the angle sign itself, so a text that starts with it must not get a second one.
    if (first == 0x2220) {
        if (startsWithSignOut) *startsWithSignOut = 1;
        return 0;
    }
    // A leading Greek or small Latin letter can name an angle by itself: a label "x" needs no
    // sign, while "ABC" does.
    if ((first >= 0x0380 && first <= 0x03FF) || (first >= u'a' && first <= u'z')) return 0;
    return 1;
}

void Mark_CycleArcCount(GObjRef marker, uint16_t modifiers) {
    if (!marker || marker->d.kind != kKindAngleMarker) return;
    AngleMarkerData* m = AngleMarker_Data(marker);
    // The count climbs to the limit and starts again at 1, so cycling never hides a marker, and
    // one with 0 arcs appears again.
    m->arcCount = m->arcCount < static_cast<int32_t>(kMarkMostArcs) ? m->arcCount + 1 : 1;
    // Without those modifiers the new count is also what markers made later start with.
    if ((modifiers & kModifiersKeepDefaults) == 0) gAngleDefaults.arcCount = m->arcCount;
    // Follows the change of the count, on which the marker's outer radius and bounds depend.
    Depend_UpdateDescendants(marker);
    Book_SetModified(Sketch_GetCurrentBook(), 1);
}

// ---- The record ------------------------------------------------------------------------------------

TnqErr Mark_RunRecord(CodecContext* codec, GObjRef obj, const MarkRecordProcs& procs) {
    if (!codec || codec->mode == kCodecExchange) return 0;
    CodecSide& source = codec->source;
    CodecSide& destination = codec->destination;
    // A size request only reports the bytes the destination's form takes; no data is read and no
    // cursor moves.
    if (codec->mode == kCodecSize) {
        destination.size = destination.kind == kCodecLiveRecord ? procs.stateBytes : procs.archiveBytes;
        return 0;
    }
    // Both directions pass through this state, so a kind supplies one procedure for each end
    // instead of one for each pairing. The alignment lets those procedures use the bytes as their
    // own structure.
    alignas(8) uint8_t state[32] = {};
    if (procs.stateBytes > sizeof state) return kCodecErrDamaged;
    if (source.kind == kCodecLiveRecord) {
        // When the source names no record, the object passed in supplies the state.
        GObjRef from = source.record ? static_cast<GObjRef>(source.record) : obj;
        if (!from) return 5;
        procs.stateOf(from, state);
    } else if (TnqErr err = procs.read(source, state)) {
        return err;
    }
    if (destination.kind == kCodecLiveRecord) {
        if (!destination.record) return kCodecErrDamaged;
        // A live destination receives the plain state structure, unlike a live source, whose
        // record is an object.
        std::memcpy(destination.record, state, procs.stateBytes);
    } else {
        // A write that finds no room is left out of the document with
        // notice 5.
        if (Codec_SideRemaining(&destination) < procs.archiveBytes) return 5;
        procs.write(destination.cursor, state);
        if (codec->advance) destination.cursor += procs.archiveBytes;
    }
    // The source advances last, so a write that found no room leaves its cursor where it was. A
    // live record has no cursor to move.
    if (codec->advance && source.kind != kCodecLiveRecord) source.cursor += procs.archiveBytes;
    return 0;
}

TnqErr Mark_AngleRecord(CodecContext* codec, GObjRef obj) {
    // In order: the two sizes, the state taken from a live marker, the state read from an archive,
    // and the state written to one.
    static constexpr MarkRecordProcs kProcs = {
        sizeof(MarkAngleState), kMarkAngleRecordBytes,
        [](GObjRef m, void* state) {
            *static_cast<MarkAngleState*>(state) = {AngleMarker_Data(m)->arcCount, AngleMarker_Data(m)->hasArrow};
        },
        [](const CodecSide& side, void* state) { return GetAngleRecord(side, static_cast<MarkAngleState*>(state)); },
        [](uint8_t* out, const void* state) { PutAngleRecord(out, *static_cast<const MarkAngleState*>(state)); },
    };
    return Mark_RunRecord(codec, obj, kProcs);
}

// ---- Registration ------------------------------------------------------------------------------------

void Mark_RegisterTickMarks();  // mark_tick.cpp

void Mark_Register() {
    GObjKindRow row{};
    // The marker's data is stored behind the common object structure, so an instance needs room
    // for both.
    row.instanceSize = sizeof(GObjectStruct) + sizeof(AngleMarkerData);
    row.draw = DrawMarker;
    row.drawSelected = DrawMarkerSelection;
    row.drawScaled = DrawMarkerScaled;
    row.hitTest = HitMarker;
    row.rectTest = MarkerMeetsRect;
    row.initClassData = InitMarker;
    row.cloneForWorker = GObj_DefaultClone;
    row.textRecord = Mark_AngleRecord;
    row.labelFollowsGeometry = GObj_AnswerTrue;
    row.defaultOpacity = MarkerOpacity;
    row.styleFlags = MarkerStyleFlags;
    row.namingProvider = &kMarkerNaming;
    row.colorCategory = MarkerColorCategory;
    row.textAnchor = MarkerAnchor;
    GObj_RegisterKind(kKindAngleMarker, row);
    // The four relations share one compute procedure, which tells them apart by the object's
    // relation word. The stream procedure already registered is read and handed back, so that this
    // registration does not replace it.
    for (uint32_t relation : {kConstraintAngleMarker_Simple, kConstraintAngleMarker_Reflex, kConstraintAngleMarker_CCW,
                              kConstraintAngleMarker_CW})
        Construct_RegisterRelationProcs(relation, Mark_ComputeAngleMarker, Construct_GetStreamProc(relation));
    Mark_RegisterTickMarks();
}
