// The object kind table and the default kind procedures.
//
// The rows are built from two tables, the way the kinds are described: the
// constant words of every kind (one kind a line), and the slot map of the
// procedures the core shares among kinds (one slot a line, with the kinds
// that share it).  Everything else starts empty and is registered by the
// kinds' own modules at engine start.

#include "engine/core/gobj.h"

#include <array>
#include <initializer_list>

#include "engine/base/constants.h"
#include "engine/base/intgeom.h"
#include "engine/commands/prefs.h"
#include "engine/core/genus.h"
#include "engine/core/sketch.h"

namespace {

// Relations and genera the default procedures ask about.
constexpr uint32_t kRelationColorizeUnivariate = 89;
constexpr uint32_t kRelationPegged = 104;

constexpr uint32_t kImageClassText = 8;
constexpr uint32_t kOrderedLayer = 1;

// ---- Constant words -------------------------------------------------------------------

constexpr int32_t kNo = kIntersectableNo;
constexpr int32_t kYes = kIntersectableYes;
constexpr int32_t kAsk = kIntersectablePerObject;
constexpr uint32_t kNone = kImageClassNone;
// Not a layer number but a sign for GObj_GetDrawingLayer to work the layer out from the object:
// through the locus module for sampled curves, from the first parent for iterated images.
constexpr uint32_t kPerObject = kLayerPerObject;

// The rows below are filled by position, so a field added or moved here must be added or moved in
// them too; BuildInitialRows copies by name and does not depend on the order.
struct KindConstants {
    uint32_t imageClass;
    uint32_t drawingLayer;
    uint32_t imageKind;
    // Also the index of the object's text type in the layout table. The value 8 lies past the six
    // types there, so kinds 14, 15 and 16 get no text layout.
    uint32_t textCategory;
    uint32_t kindFlags;
    int32_t intersectable;
    uint32_t placementCategory;
    uint32_t kindFlags2;
};

// A row's position is its kind number. Stored kind codes use the same numbers, so reordering rows
// would change what a saved code means, and the kind lists further down would have to follow.
constexpr KindConstants kKindConstants[kKindTableRows] = {
    // image class, layer, image kind, text category, kind flags, intersectable, placement, flags 2
    {8, 8, 0, 1, 0x1, kNo, 0, 0x4},                // 0 captions and text objects
    {0, 11, 1, 0, 0, kNo, 3, 0x4},                 // 1 points
    {1, 5, 2, 0, 0x100, kYes, 3, 0x4},             // 2 straight objects
    {2, 5, 3, 0, 0, kYes, 3, 0x4},                 // 3 circles
    {3, 1, 4, 0, 0, kYes, 3, 0x4},                 // 4 polygons
    {2, 1, 5, 0, 0, kNo, 3, 0x4},                  // 5 circle interiors
    {5, kPerObject, 6, 0, 0x100, kAsk, 3, 0x4},    // 6 loci and sampled curves
    {kNone, 8, 7, 2, 0x1, kNo, 0, 0x4},            // 7 measurements
    {kNone, 3, 8, 0, 0x100, kNo, 3, 0x1},          // 8 grids
    {kNone, 4, 2, 5, 0x100, kYes, 3, 0x1 | 0x4},   // 9 axes
    {kNone, 9, 10, 3, 0x1, kNo, 1, 0x4},           // 10 action buttons
    {kNone, 8, 11, 2, 0x1, kNo, 0, 0x4},           // 11 calculations and functions
    {4, 5, 12, 0, 0, kYes, 3, 0x4},                // 12 arcs
    {4, 1, 13, 0, 0, kNo, 3, 0x4},                 // 13 arc interiors
    {kNone, 0, 14, 8, 0, kNo, 3, 0},               // 14 iteration rules
    {kNone, kPerObject, 15, 8, 0x100, kNo, 3, 0},  // 15 iterated images
    {6, 1, 16, 8, 0, kNo, 1, 0},                   // 16 pictures
    {kNone, 7, 17, 4, 0x1, kNo, 0, 0},             // 17 tables
    {kNone, 2, 18, 0, 0, kNo, 3, 0x2},             // 18 angle markers
    {kNone, 6, 19, 0, 0, kNo, 3, 0x2 | 0x8},       // 19 path markers
    {kNone, 0, 20, 0, 0, kNo, 3, 0},               // 20 sentinel
    {kNone, 0, 21, 0, 0, kNo, 3, 0},               // 21 the unknown kind
};

// ---- Constant answers -------------------------------------------------------------------

template <uint32_t Category>
uint32_t ConstantColorCategory(GObjRef, uint32_t) {
    // The category is a template argument because a slot holds a plain function pointer, with no
    // room for a value of its own.
    return Category;
}

// ---- Building the rows ---------------------------------------------------------------------

using KindList = std::initializer_list<uint32_t>;
using KindRows = std::array<GObjKindRow, kKindTableRows>;

// Writes without looking at what the slot holds, so a kind named in two lists for one slot keeps
// the later value. The rows are built at compile time, where a kind number outside the table stops
// the build.
template <typename Word>
constexpr void Share(KindRows& rows, Word GObjKindRow::*slot, Word value, KindList kinds) {
    for (uint32_t kind : kinds) rows[kind].*slot = value;
}

constexpr KindRows BuildInitialRows() {
    // Value-initialised, so a slot that no Share call reaches is null. Callers must test for that,
    // as GObj_StyleFlags does.
    KindRows rows{};
    for (uint32_t kind = 0; kind < kKindTableRows; ++kind) {
        const KindConstants& c = kKindConstants[kind];
        GObjKindRow& row = rows[kind];
        row.kindId = kind;
        // The bare object without class data; a kind that appends class data raises this when it
        // registers.
        row.instanceSize = sizeof(GObjectStruct);
        row.imageClass = c.imageClass;
        row.imageKind = c.imageKind;
        row.drawingLayer = c.drawingLayer;
        row.kindFlags = c.kindFlags;
        row.textCategory = c.textCategory;
        row.intersectable = c.intersectable;
        row.placementCategory = c.placementCategory;
        row.kindFlags2 = c.kindFlags2;
    }
    using R = GObjKindRow;
    // The core's shared procedures, in slot order.  Slots that the renderer,
    // the formula text, the codec or the path module share come through
    // GObj_RegisterSharedProcs; the kinds' own through GObj_RegisterKind.
    Share<GObjDrawProc>(rows, &R::draw, GObj_DrawNothing, {14});
    Share<GObjHitTestProc>(rows, &R::hitTest, GObj_HitTestBounds, {7, 11, 17});
    Share<GObjHitTestProc>(rows, &R::hitTest, GObj_HitNothing, {14});
    Share<GObjRectTestProc>(rows, &R::rectTest, GObj_DefaultRectTest, {0, 7, 10, 11, 17});
    Share<GObjCloneProc>(rows, &R::cloneForWorker, GObj_DefaultClone, {1, 2, 3, 18, 19});
    Share<GObjMapGeometryProc>(rows, &R::mapGeometry, GObj_DefaultMapGeometry, {0, 7, 10, 11, 17});
    // Between them the two lists leave out kind 6 and the rows 20 and 21, whose slot stays null
    // here.
    Share<GObjBoolProc>(rows, &R::labelFollowsGeometry, GObj_AnswerTrue, {1, 2, 3, 4, 5, 9, 12, 13, 18});
    Share<GObjBoolProc>(rows, &R::labelFollowsGeometry, GObj_AnswerFalse, {0, 7, 8, 10, 11, 14, 15, 16, 17, 19});
    Share<GObjOpacityProc>(rows, &R::defaultOpacity, GObj_InteriorOpacity, {4, 5, 13});
    Share<GObjOpacityProc>(rows, &R::defaultOpacity, GObj_DefaultOpacity, {0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 14, 16, 17, 19});
    // Kinds in none of the three styleFlags lists, such as points (1) and grids (8), start with a
    // null slot, which GObj_StyleFlags reports as 0.
    Share<GObjFlagsProc>(rows, &R::styleFlags, GObj_TextStyleFlags, {0, 7, 11});
    Share<GObjFlagsProc>(rows, &R::styleFlags, GObj_StrokeStyleFlags, {2, 3, 9, 12});
    Share<GObjFlagsProc>(rows, &R::styleFlags, GObj_InteriorStyleFlags, {4, 5, 13});
    Share<GObjColorCategoryProc>(rows, &R::colorCategory, ConstantColorCategory<9>, {0, 7, 11});
    Share<GObjColorCategoryProc>(rows, &R::colorCategory, ConstantColorCategory<2>, {3, 12});
    Share<GObjColorCategoryProc>(rows, &R::colorCategory, ConstantColorCategory<3>, {4, 5, 13});
    Share<GObjColorCategoryProc>(rows, &R::colorCategory, ConstantColorCategory<6>, {14});
    // The curves and interiors 2, 3, 4, 5, 9, 12 and 13 are in neither anchor list; their slot is
    // filled by pathAnchor in GObj_RegisterSharedProcs.
    Share<GObjTextAnchorProc>(rows, &R::textAnchor, GObj_DefaultTextAnchor, {0, 7, 8, 10, 11, 16, 17, 19});
    Share<GObjTextAnchorProc>(rows, &R::textAnchor, GObj_CentreAnchor, {1, 14, 15});
    return rows;
}

// Kept apart from the live table so that GObj_ResetKindTable has an untouched copy to restore
// from.
constexpr KindRows kInitialRows = BuildInitialRows();

// ---- Anchors ----------------------------------------------------------------------------------

// Moves p to the nearest point of r, axis by axis.
INT_Point PinPoint(INT_Point p, const INT_Rect& r) {
    // A pinned point may rest on the right or bottom edge itself. With r spanning x 0 to 40 and y
    // 10 to 20, the point x 50, y 5 becomes x 40, y 10.
    if (p.x < r.left) p.x = r.left;
    if (p.x > r.right) p.x = r.right;
    if (p.y < r.top) p.y = r.top;
    if (p.y > r.bottom) p.y = r.bottom;
    return p;
}

// Position 0 the middle, 1 a third, 2 two thirds of the width, on the
// middle line of the bounds.
INT_Point AnchorPoint(const INT_Rect& b, int32_t position) {
    // Held in 32 bits so that doubling the width of 16-bit bounds cannot overflow. For left 10 and
    // right 100, positions 0, 1 and 2 give x 55, 40 and 70.
    int32_t width = b.right - b.left;
    int32_t x;
    if (position == 1) {
        x = b.left + width / 3;
    } else if (position == 2) {
        // Doubling before dividing loses less to truncation: a width of 101 gives 67, where twice
        // a truncated third would give 66.
        x = b.left + 2 * width / 3;
    } else {
        x = (b.left + b.right) / 2;
    }
    // The vertical coordinate comes first in INT_Point, unlike in the RealPoint used by
    // GObj_DefaultMapGeometry.
    return {static_cast<INT_Coord>((b.top + b.bottom) / 2), static_cast<INT_Coord>(x)};
}

}  // namespace

// The live table, changed by registration. Its rows are listed one by one, so raising
// kKindTableRows without adding an entry here would leave the new row zeroed.
GObjKindRow GObjKindTable[kKindTableRows] = {
    kInitialRows[0],  kInitialRows[1],  kInitialRows[2],  kInitialRows[3],  kInitialRows[4],
    kInitialRows[5],  kInitialRows[6],  kInitialRows[7],  kInitialRows[8],  kInitialRows[9],
    kInitialRows[10], kInitialRows[11], kInitialRows[12], kInitialRows[13], kInitialRows[14],
    kInitialRows[15], kInitialRows[16], kInitialRows[17], kInitialRows[18], kInitialRows[19],
    kInitialRows[20], kInitialRows[21],
};

// ---- Looking up kinds -------------------------------------------------------------------------

const GObjKindRow& GObj_KindRow(uint32_t kind) {
    // A number past the end gets the unknown kind's row, so the reference is valid for whatever
    // kind an object carries.
    return GObjKindTable[kind < kKindTableRows ? kind : kKindUnknown];
}

uint32_t GObj_StyleFlags(GObjRef obj) {
    const GObjKindRow& row = GObj_KindRow(obj->d.kind);
    return row.styleFlags ? row.styleFlags(obj) : 0;
}

// The limit is kKindCount, the same one GObj_RegisterKind uses, and not the table size: the rows
// past it serve the core and are not kinds a stored code may name.
uint32_t GObj_KindFromStoredCode(uint32_t code) { return code < kKindCount ? code : kKindUnknown; }

// Kinds without an image class are refused in every mode and the text class passes only in mode 1
// for pegged objects. The remaining classes pass whatever the mode. A null object gives 0.
Bool GObj_IsEligibleByClass(GObjRef obj, int32_t mode) {
    if (!obj) return 0;
    uint32_t imageClass = GObj_KindRow(obj->d.kind).imageClass;
    if (imageClass == kImageClassNone) return 0;
    if (imageClass == kImageClassText) return mode == 1 && obj->d.relation == kRelationPegged;
    return 1;
}

// ---- Registration ---------------------------------------------------------------------------

namespace {

template <typename Word>
void Overwrite(Word* slot, Word value) {
    // Null means "not supplied" and keeps what is there, so registering can replace a procedure
    // but not clear it; GObj_ResetKindTable is the way back.
    if (value) *slot = value;
}

template <typename Word>
void OverwriteShared(Word GObjKindRow::*slot, Word value, KindList kinds) {
    if (!value) return;
    for (uint32_t kind : kinds) GObjKindTable[kind].*slot = value;
}

}  // namespace

// Both checks come before the first write, so a refused call leaves the row as it was. Just the
// size and the procedures are taken from procs; its constant words, such as imageClass and
// drawingLayer, are ignored.
Bool GObj_RegisterKind(uint32_t kind, const GObjKindRow& procs) {
    if (kind >= kKindCount) return 0;
    // Zero keeps the present size. Anything else must cover the whole GObjectStruct, because class
    // data is addressed as starting right behind it.
    if (procs.instanceSize != 0 && procs.instanceSize < sizeof(GObjectStruct)) return 0;
    GObjKindRow& row = GObjKindTable[kind];
    if (procs.instanceSize != 0) row.instanceSize = procs.instanceSize;
    Overwrite(&row.draw, procs.draw);
    Overwrite(&row.drawSelected, procs.drawSelected);
    Overwrite(&row.drawScaled, procs.drawScaled);
    Overwrite(&row.restyle, procs.restyle);
    Overwrite(&row.hitTest, procs.hitTest);
    Overwrite(&row.rectTest, procs.rectTest);
    Overwrite(&row.initClassData, procs.initClassData);
    Overwrite(&row.disposeClassData, procs.disposeClassData);
    Overwrite(&row.classRecord, procs.classRecord);
    Overwrite(&row.writeHook, procs.writeHook);
    Overwrite(&row.cloneForWorker, procs.cloneForWorker);
    Overwrite(&row.copyBack, procs.copyBack);
    Overwrite(&row.mapGeometry, procs.mapGeometry);
    Overwrite(&row.textRecord, procs.textRecord);
    Overwrite(&row.labelFollowsGeometry, procs.labelFollowsGeometry);
    Overwrite(&row.defaultOpacity, procs.defaultOpacity);
    Overwrite(&row.styleFlags, procs.styleFlags);
    Overwrite(&row.isIntersectable, procs.isIntersectable);
    Overwrite(&row.namingProvider, procs.namingProvider);
    Overwrite(&row.optionalMethods, procs.optionalMethods);
    Overwrite(&row.colorCategory, procs.colorCategory);
    Overwrite(&row.beginPress, procs.beginPress);
    Overwrite(&row.textAnchor, procs.textAnchor);
    return 1;
}

// May be called several times with different members filled in, since null members are skipped:
// GObj_RegisterTextStyleProcs supplies the two relayout procedures and leaves the other slots
// alone. GObj_RegisterKind writes the same slots, so where both supply a procedure for a kind, the
// later call wins.
void GObj_RegisterSharedProcs(const GObjSharedKindProcs& shared) {
    using R = GObjKindRow;
    OverwriteShared(&R::draw, shared.textDraw, {0, 7, 11});
    OverwriteShared(&R::drawSelected, shared.textDrawSelected, {0, 7, 11});
    OverwriteShared(&R::drawSelected, shared.straightDrawSelected, {2, 9});
    OverwriteShared(&R::drawScaled, shared.textDrawScaled, {0, 7, 11});
    OverwriteShared(&R::restyle, shared.textRelayout, {0, 7, 11});
    OverwriteShared(&R::restyle, shared.sharedRelayout, {1, 2, 3, 4, 5, 6, 9, 10, 12, 13, 18});
    // The same five kinds start with GObj_DefaultRectTest and GObj_DefaultMapGeometry, which also
    // work on geomBounds alone.
    OverwriteShared(&R::classRecord, shared.defaultClassRecord, {0, 7, 10, 11, 17});
    OverwriteShared(&R::namingProvider, shared.firstNaming, {1, 2, 3, 4, 5, 6, 9, 10, 12, 13});
    OverwriteShared(&R::namingProvider, shared.secondNaming, {8, 15, 17, 19});
    OverwriteShared(&R::optionalMethods, shared.textOptionalMethods, {0, 7, 11});
    OverwriteShared(&R::textAnchor, shared.pathAnchor, {2, 3, 4, 5, 9, 12, 13});
}

// Drops the registered sizes and procedures of all kinds, so the modules have to register again
// before their objects are used.
void GObj_ResetKindTable() {
    for (uint32_t kind = 0; kind < kKindTableRows; ++kind) GObjKindTable[kind] = kInitialRows[kind];
}

// ---- Default procedures ---------------------------------------------------------------------

Bool GObj_DefaultRectTest(const INT_Rect* rect, GObjRef obj) { return INT_RectsIntersect(rect, &obj->geomBounds); }

Bool GObj_HitTestBounds(INT_Point pt, GObjRef obj, intptr_t, intptr_t) {
    return INT_PtInRect(pt, &obj->geomBounds);
}

Bool GObj_HitNothing(INT_Point, GObjRef, intptr_t, intptr_t) { return 0; }

void GObj_DrawNothing(GCtx*, GObjRef) {}

Bool GObj_AnswerTrue(GObjRef) { return 1; }

Bool GObj_AnswerFalse(GObjRef) { return 0; }

// Maps just the centre of the source bounds and shifts the destination so that its centre lands
// there; the size is kept. If the source centre x 5 maps to 25 and the destination spans 100 to
// 120, dx is 25 - 110 = -85 and it ends at 15 to 35.
TnqErr GObj_DefaultMapGeometry(GObjRef source, GObjRef destination, void* refcon,
                               GObjPointMapProc map) {
    const INT_Rect& from = source->geomBounds;
    RealPoint centre = {(from.left + from.right) * 0.5, (from.top + from.bottom) * 0.5};
    // Maps in place, so map has to accept the same array as input and output. Its result goes back
    // to the caller and does not decide whether the destination moves.
    TnqErr result = map(&centre, &centre, 1, refcon);

    GObj_NotePlacementChange(destination);
    INT_Rect& to = destination->geomBounds;
    int32_t dx = INT_RoundToCoord(centre.x - (to.left + to.right) * 0.5);
    int32_t dy = INT_RoundToCoord(centre.y - (to.top + to.bottom) * 0.5);
    // The edges are 16-bit: a far move saturates them instead of wrapping
    // the bounds around to the other side of the plane.
    to.left = INT_Saturate16(to.left + dx);
    // The edges saturate separately, so bounds at the limit get narrower: 32760 to 32766 moved by
    // 5 becomes 32765 to 32767.
    to.right = INT_Saturate16(to.right + dx);
    to.top = INT_Saturate16(to.top + dy);
    to.bottom = INT_Saturate16(to.bottom + dy);
    return result;
}

float GObj_DefaultOpacity(GObjRef) { return 1.0f; }

// The preference is read at call time, so a change to it shows in the next answer. Kinds 4, 5 and
// 13 all have layer 1 in the constants and so take the preference.
float GObj_InteriorOpacity(GObjRef obj) {
    // The interior kinds sharing this procedure keep a fixed layer, so
    // their row tells whether they sit in the ordered layer.
    return GObj_KindRow(obj->d.kind).drawingLayer == kOrderedLayer ? Prefs_App().newInteriorOpacity : 1.0f;
}

uint32_t GObj_StrokeStyleFlags(GObjRef obj) {
    uint32_t flags = kStyleFigure | kStyleStroke | kStyleWidth;
    if (obj->d.relation != kRelationColorizeUnivariate) flags |= kStyleColor;
    return flags;
}

uint32_t GObj_InteriorStyleFlags(GObjRef obj) {
    uint32_t flags = kStyleFigure | kStyleOpacity;
    // Circle and arc interiors share this procedure with polygons, so the genus has to be asked.
    if (Genus_IsA(obj->d.genus, kGenusPolygon)) flags |= kStylePolygonInterior;
    if (obj->d.relation != kRelationColorizeUnivariate) flags |= kStyleColor;
    if (obj->d.miscFormatFlags & 1) flags |= kStyleWidth;
    return flags;
}

uint32_t GObj_TextStyleFlags(GObjRef) { return kStyleColor; }

// Writes out on every path. The result is 1 only when the anchor lies inside the sketch rectangle
// unmoved and the position is 0 or 1.
Bool GObj_DefaultTextAnchor(GObjRef obj, int32_t position, INT_Point* out) {
    const INT_Rect& bounds = obj->geomBounds;
    const INT_Rect& sketch = *Sketch_CurrentSketchRect();
    INT_Point anchor = AnchorPoint(bounds, position);
    if (INT_PtInRect(anchor, &sketch)) {
        *out = anchor;
        return position == 0 || position == 1;
    }
    INT_Rect within = bounds;
    // Pins to the visible part of the bounds, or to the sketch when nothing is visible. With
    // bounds from 90 to 190 and a sketch from 0 to 120, the middle at 140 moves to 120.
    if (!INT_IntersectRect(&sketch, &within)) within = sketch;
    *out = PinPoint(anchor, within);
    return 0;
}

Bool GObj_CentreAnchor(GObjRef obj, int32_t, INT_Point* out) {
    *out = AnchorPoint(obj->geomBounds, 0);
    return 0;
}

// Turns {1, 2, 3, 4} into {2, 1, 4, 3}. Applying it twice restores the input, so one routine
// serves reading and writing, and the local copies let in and out be the same array.
void GObj_SwapRectHalves(const int16_t in[4], int16_t out[4]) {
    int16_t a = in[0], b = in[1], c = in[2], d = in[3];
    out[0] = b;
    out[1] = a;
    out[2] = d;
    out[3] = c;
}
