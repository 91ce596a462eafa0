#include "engine/core/gobj.h"

#include <cmath>
#include <cstring>

#include "engine/base/color.h"
#include "engine/base/constants.h"
#include "engine/base/intgeom.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/mfs/label.h"
#include "platform/os.h"

namespace {

// Colour category 15: the object takes no colour from the preferences.
constexpr uint32_t kColorCategoryNone = 15;
// Colour-preference component of new interiors (the random interior colour).
constexpr uint32_t kColorComponentInterior = 3;
// Text category of kinds that have no text (iteration rules, images, pictures).
constexpr uint32_t kTextCategoryNone = 8;

// Relations the constructor treats apart.
constexpr uint32_t kRelationDerivative = kConstraintDerivative_C;
constexpr uint32_t kRelationCroppedPicture = kConstraintPictureCroppedByInterior;

// Rotations are equal to the identity when their summed angle is a whole
// number of turns within this fraction of a turn.
constexpr double kWholeTurnTolerance = 1e-12;

// Bounds the walks along parent chains (chains of images, rotations):
// parent links form no cycle, this only guards a damaged graph.
constexpr int kChainWalkLimit = 1 << 16;

GObjRenderStyle gDefaultStyle = {{2, 2}, {2}};

GObjDuplicateTestProc gDuplicateTests[kDuplicateCategoryCount];

Bool HasTypeSpecificTest(int32_t category) {
    switch (category) {
    case kDuplicateTransformParams:
    case kDuplicateIntersectionRoot1:
    case kDuplicateIntersectionRoot2:
    case kDuplicateRotation:
    case kDuplicateExpression:
    case kDuplicatePathMarker:
        return 1;
    default:
        return 0;
    }
}

// ---- Small accessors ----------------------------------------------------------------

GObjRef Parent(GObjRef obj, uint32_t i) { return GObjList_GetItem(obj->parents, i); }
uint32_t ParentCount(GObjRef obj) { return GObjList_Count(obj->parents); }

uint16_t Incidence(GObjRef obj) { return Construct_Row(obj->d.relation).incidenceMask; }

const GObjKindRow& KindOf(GObjRef obj) { return GObj_KindRow(obj->d.kind); }

uint32_t StyleFlags(GObjRef obj) {
    const GObjKindRow& row = KindOf(obj);
    return row.styleFlags ? row.styleFlags(obj) : 0;
}

uint32_t ColorCategoryOf(const GObjKindRow& row, GObjRef obj) {
    return row.colorCategory ? row.colorCategory(obj, row.textCategory) : kColorCategoryNone;
}

RGBColorStruct PrefColor(uint32_t component) {
    SketchPrefStruct* prefs = Sketch_GetPrefs();
    if (!prefs || component >= kColorComponentCount) return RGBColorStruct{0, 0, 0};
    return prefs->colors.component[component];
}

bool SameColor(const RGBColorStruct& a, const RGBColorStruct& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// A data-thread word read as the number it holds.
double ThreadNumber(GObjListHandle thread, uint32_t i) {
    GObjRef word = GObjList_GetItem(thread, i);
    double value;
    static_assert(sizeof value == sizeof word, "data-thread words hold doubles");
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The rotation angle kept in a data thread: atan2 of its first two numbers.
double RotationAngle(GObjListHandle thread) {
    if (GObjList_Count(thread) < 2) return 0.0;
    return std::atan2(ThreadNumber(thread, 0), ThreadNumber(thread, 1));
}

Bool IsWholeTurns(double angle) {
    double turns = angle / tnq::kTwoPi;
    return std::fabs(turns - std::round(turns)) <= kWholeTurnTolerance ? 1 : 0;
}

// The kind a relation makes: its result kind, the template's for relation
// 0, the image kind of the first parent's kind for images (kind 22).
uint32_t ResultKind(uint32_t relation, uint32_t templateKind, GObjListHandle parents) {
    if (relation == kConstraintFree) return templateKind;
    uint32_t kind = Construct_Row(relation).resultKind;
    if (kind == kKindOfImage) {
        GObjRef first = GObjList_GetItem(parents, 0);
        kind = first ? GObj_KindRow(first->d.kind).imageKind : kKindUnknown;
    }
    return kind;
}

uint32_t ResolveGenus(uint32_t relation, uint32_t templateGenus, GObjListHandle parents) {
    if (relation == kConstraintFree || relation == kRelationDerivative) return templateGenus;
    uint32_t genus = Construct_Row(relation).resultGenus;
    GObjRef first = GObjList_GetItem(parents, 0);
    switch (genus) {
    case kGenusOfTemplate:
        return relation == kRelationCroppedPicture && first ? first->d.genus : templateGenus;
    case kGenusOfPreImage:
        // A transformed midpoint is a point: images climb over flagged genera.
        return first ? Genus_ImageGenus(first->d.genus) : templateGenus;
    case kGenusOfLocus:
        return first && first->d.kind == kKindPoint ? kGenusLocus : kGenusLocusOfObjects;
    default:
        return genus;
    }
}

// Releases what a construction that makes no new object was given.
void ReleaseInputs(GObjInitProc init, void* classArg, GObjListHandle* parents, GObjListHandle* dataThread,
                   PrivateLabelData* labelData) {
    GObjList_Dispose(parents);
    GObjList_Dispose(dataThread);
    if (labelData) Label_FreeLabelData(labelData);
    if (init && classArg) init(nullptr, classArg);
}

// Category tests on a candidate that has the relation and the parents.
Bool CandidateMatches(int32_t category, GObjRef candidate, uint32_t relation, GObjListHandle parents,
                      GObjListHandle dataThread, void* classArg, Bool reversed) {
    GObjDuplicateTestProc test = category >= 0 && category < kDuplicateCategoryCount ? gDuplicateTests[category]
                                                                                     : nullptr;
    switch (category) {
    case kDuplicateTransformParams:
    case kDuplicateRotation:
        if (test) return test(candidate, relation, parents, dataThread, classArg);
        return GObjList_Compare(candidate->dataThread, dataThread, 0, nullptr);
    case kDuplicateDataThread:
        return GObjList_Compare(candidate->dataThread, dataThread, 0, nullptr);
    case kDuplicateExpression:
        return test ? test(candidate, relation, parents, dataThread, classArg) : 0;
    case kDuplicatePathMarker:
        return !reversed && test ? test(candidate, relation, parents, dataThread, classArg) : 0;
    default:
        return 1;
    }
}

GObjRef FindAmongChildren(int32_t category, GObjListHandle parents, GObjListHandle dataThread, uint32_t relation,
                          void* classArg, Bool* reversed) {
    GObjRef first = GObjList_GetItem(parents, 0);
    Bool hiddenOnly = category == kDuplicateHiddenOnly || category == kDuplicateExpression;
    Bool mayReverse = category == kDuplicateReversible || category == kDuplicateIntersection;
    uint32_t count = GObjList_Count(first->children);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef candidate = GObjList_GetItem(first->children, i);
        if (!candidate || candidate->d.relation != relation) continue;
        if (hiddenOnly && candidate->d.hidden < 2) continue;
        if (category == kDuplicateFirstParent) {
            if (Parent(candidate, 0) == first) return candidate;
            continue;
        }
        Bool isReversed = 0;
        if (!GObjList_Compare(candidate->parents, parents, mayReverse, &isReversed)) continue;
        if (!CandidateMatches(category, candidate, relation, parents, dataThread, classArg, isReversed)) continue;
        // An intersection is symmetric in its two curves: no reversal to report.
        *reversed = category == kDuplicateIntersection ? 0 : isReversed;
        return candidate;
    }
    return nullptr;
}

GObjRef FindBeyondChildren(int32_t category, GObjListHandle parents, GObjListHandle dataThread, uint32_t relation,
                           void* classArg) {
    uint32_t count = GObjList_Count(parents);
    GObjRef p0 = GObjList_GetItem(parents, 0);
    GObjRef p1 = GObjList_GetItem(parents, 1);
    GObjRef p2 = GObjList_GetItem(parents, 2);
    switch (category) {
    case kDuplicateIntersection: {
        GObjRef found = nullptr;
        if (count >= 2 && GObj_FindIntersectionPoint(p0, p1, nullptr, &found)) return found;
        return nullptr;
    }
    case kDuplicateIntersectionRoot1:
    case kDuplicateIntersectionRoot2: {
        GObjDuplicateTestProc sameIntersection = gDuplicateTests[category];
        if (count < 2 || !p0 || !p1 || !p0->geomExists || !p1->geomExists || !sameIntersection) return nullptr;
        GObjRef previous = nullptr;
        for (int tries = 0; tries < 2; ++tries) {
            GObjRef candidate = nullptr;
            if (!GObj_FindIntersectionPoint(p0, p1, previous, &candidate)) return nullptr;
            if (sameIntersection(candidate, relation, parents, dataThread, classArg)) return candidate;
            previous = candidate;
        }
        return nullptr;
    }
    case kDuplicateRotation: {
        if (count < 2) return nullptr;
        // Down a chain of rotations about the same centre: a whole number of
        // turns in all gives back the pre-image at that level.
        double sum = RotationAngle(dataThread);
        GObjRef level = p0;
        for (int depth = 0; level && depth < kChainWalkLimit; ++depth) {
            if (level->d.relation != kConstraintRotate || Parent(level, 1) != p1) return nullptr;
            sum += RotationAngle(level->dataThread);
            level = Parent(level, 0);
            if (level && IsWholeTurns(sum)) return level;
        }
        return nullptr;
    }
    case kDuplicateReflection:
        // The reflection of a reflection in the same mirror.
        if (count >= 2 && p0 && p0->d.relation == kConstraintReflect && Parent(p0, 1) == p1) return Parent(p0, 0);
        return nullptr;
    case kDuplicateTranslationByVector:
        // Parents {object, A, B}: A moved by AB is B; a zero vector moves nothing.
        if (count < 3) return nullptr;
        if (p0 == p1) return p2;
        if (p1 == p2) return p0;
        return nullptr;
    case kDuplicateCustomTransform:
        if (count >= 3 && p1 == p2) return p0;
        return nullptr;
    default:
        return nullptr;
    }
}

// Completes the appearance of a new object made from the default template.
void CompleteAppearance(GObjRef obj, const GObjPersistent_InternalStruct& templ, GObjRef model, uint32_t modelFlags,
                        Bool colorInherited) {
    uint32_t flags = StyleFlags(obj);
    if (!(flags & kStyleStroke)) obj->d.render.line.stroke = 2;
    if (!(flags & kStyleWidth)) obj->d.render.line.width = 1;
    if (!(flags & kStylePointStyle)) obj->d.render.point.style = 1;
    if (!colorInherited && (flags & kStyleColor)) {
        uint32_t category = ColorCategoryOf(KindOf(obj), obj);
        if (category != kColorCategoryNone && SameColor(obj->d.color, templ.color)) {
            SketchPrefStruct* prefs = Sketch_GetPrefs();
            if (category == kColorComponentInterior && prefs && prefs->colors.randomInteriorColors)
                Color_RandomInteriorColorIn(&prefs->colors);
            obj->d.color = PrefColor(category);
        }
    }
    if (model && (modelFlags & kStyleOpacity) && (flags & kStyleOpacity)) GObj_SetAlpha(obj, model->d.alpha);
}

// ---- Placement ---------------------------------------------------------------------

uint32_t PlacementCategory(GObjRef obj) { return KindOf(obj).placementCategory; }

// Every step moves the spot down or right; this bounds a walk that a
// damaged object list could otherwise keep going.
constexpr int kFreeSpotStepLimit = 1 << 20;

}  // namespace

// ---- Constructors ------------------------------------------------------------------------

const GObjRenderStyle* GObj_GetDefaultRenderStyle() { return &gDefaultStyle; }
void GObj_SetDefaultRenderStyle(const GObjRenderStyle* style) { gDefaultStyle = style ? *style : GObjRenderStyle{{2, 2}, {2}}; }

void GObj_DefaultTemplate(uint32_t relation, uint32_t hidden, GObjPersistent_InternalStruct* out) {
    *out = GObjPersistent_InternalStruct{};
    out->relation = relation;
    out->isTraced = 0;
    out->hidden = hidden;
    out->kind = kKindPoint;
    out->genus = kGenusPoint;
    out->layerOrder = kLayerOrderUnassigned;
    out->alpha = 1.0f;
    out->render = gDefaultStyle;
}

GObjRef GObj_Construct(uint32_t relation, void* classArg, GObjListHandle parents, GObjListHandle dataThread,
                       Bool link, Bool recordUndo, uint16_t* outStatus) {
    return GObj_ConstructWithDefaults(relation, classArg, parents, dataThread, link, recordUndo, 0, outStatus);
}

GObjRef GObj_ConstructWithDefaults(uint32_t relation, void* classArg, GObjListHandle parents,
                                   GObjListHandle dataThread, Bool link, Bool recordUndo, uint32_t hidden,
                                   uint16_t* outStatus) {
    GObjPersistent_InternalStruct templ;
    GObj_DefaultTemplate(relation, hidden, &templ);
    uint32_t kind = ResultKind(relation, templ.kind, parents);
    const GObjKindRow& kindRow = GObj_KindRow(kind);
    if (relation == kRelationDerivative) templ.genus = kGenusApproximateDerivative;
    if (kindRow.kindFlags2 & kKindFlag2ThinLine) {
        templ.render.line.width = 1;
        templ.render.line.stroke = 2;
    }
    uint32_t templateCategory = ColorCategoryOf(kindRow, nullptr);
    if (templateCategory != kColorCategoryNone) templ.color = PrefColor(templateCategory);

    // Appearance inherited from a model parent.
    GObjRef model = nullptr;
    if (Construct_HasFlag(relation, kConstraintFlagStyleFromParent0))
        model = GObjList_GetItem(parents, 0);
    else if (Construct_HasFlag(relation, kConstraintFlagStyleFromParent1))
        model = GObjList_GetItem(parents, 1);
    uint32_t modelFlags = model ? StyleFlags(model) : 0;
    Bool colorInherited = 0;
    if (model) {
        if (modelFlags & kStyleColor) {
            templ.color = model->d.color;
            colorInherited = 1;
        }
        if (modelFlags & kStyleStroke) templ.render.line.stroke = model->d.render.line.stroke;
        if (modelFlags & kStyleWidth) templ.render.line.width = model->d.render.line.width;
        if (modelFlags & kStylePointStyle) templ.render.point.style = model->d.render.point.style;
    }

    uint16_t status = kConstructStatusNew;
    GObjRef obj = GObj_ConstructEx(&templ, classArg, parents, dataThread, nullptr, link, recordUndo, &status, 1);
    if (outStatus) *outStatus = status;
    // A reused object keeps its appearance.
    if (obj && !ConstructStatus_IsReuse(status)) CompleteAppearance(obj, templ, model, modelFlags, colorInherited);
    return obj;
}

GObjRef GObj_ConstructFromTemplate(const GObjPersistent_InternalStruct* templ, void* classArg,
                                   GObjListHandle parents, GObjListHandle dataThread,
                                   PrivateLabelData* labelData, uint16_t* outStatus, Bool findDuplicate) {
    return GObj_ConstructEx(templ, classArg, parents, dataThread, labelData, 1, 0, outStatus, findDuplicate);
}

GObjRef GObj_ConstructEx(const GObjPersistent_InternalStruct* templ, void* classArg, GObjListHandle parents,
                         GObjListHandle dataThread, PrivateLabelData* labelData, Bool link, Bool recordUndo,
                         uint16_t* outStatus, Bool findDuplicate) {
    uint16_t localStatus = 0;
    uint16_t* status = outStatus ? outStatus : &localStatus;
    *status = kConstructStatusNew;
    uint32_t relation = templ->relation;
    uint32_t kind = ResultKind(relation, templ->kind, parents);
    GObjInitProc init = GObj_KindRow(kind).initClassData;

    if (findDuplicate) {
        Bool reversed = 0;
        GObjRef found = GObj_FindDuplicate(Construct_Row(relation).duplicateCategory, parents, dataThread, relation,
                                           classArg, templ->hidden >= 2, &reversed);
        if (found) {
            ReleaseInputs(init, classArg, &parents, &dataThread, labelData);
            uint16_t reuse = reversed ? kConstructStatusReused | kConstructStatusReversed : kConstructStatusReused;
            if (templ->hidden == 0 && found->d.hidden != 0) {
                reuse |= kConstructStatusShownAgain;
                GObj_SetHiddenState(found, 0, 0);
            }
            *status = reuse;
            return recordUndo ? Undo_RecordNewObject(found, 0, reuse) : found;
        }
    }

    GObjRef obj = kind < kKindCount ? GObj_Allocate(kind, templ) : nullptr;
    if (!obj) {
        ReleaseInputs(init, classArg, &parents, &dataThread, labelData);
        return nullptr;
    }
    uint32_t parentCount = GObjList_Count(parents);
    if (!GObj_SetParents(obj, parents)) {
        // SetParents disposed the list.  Nothing else holds the record, whose
        // class data was never initialised: free it as it is.
        Mem_Free(obj);
        ReleaseInputs(init, classArg, nullptr, &dataThread, labelData);
        return nullptr;
    }
    obj->dataThread = dataThread;

    obj->d.genus = ResolveGenus(relation, templ->genus, obj->parents);
    if (relation != kConstraintFree && parentCount == 0) obj->d.relation = kConstraintFree;

    obj->r = TextRenderData{};
    if (GObj_KindRow(kind).textCategory != kTextCategoryNone) GObj_InitTextStyle(obj);
    if (labelData) obj->l = *labelData;

    if (init && !init(obj, classArg)) {
        GObj_Dispose(obj, 0, 1);
        return nullptr;
    }
    if (!labelData) Label_InitNewObject(obj, nullptr);
    if (link) GObj_Link(obj, kNotListed);
    Sketch* sketch = Sketch_GetCurrent();
    if (sketch && sketch->newGObjSource == kNewGObjConstructed) {
        const GObjKindRow& row = GObj_KindRow(kind);
        if (row.defaultOpacity) GObj_SetAlpha(obj, row.defaultOpacity(obj));
    }
    return recordUndo ? Undo_RecordNewObject(obj, link, kConstructStatusNew) : obj;
}

// ---- Equal objects -------------------------------------------------------------------------

Bool GObj_RegisterDuplicateTest(int32_t category, GObjDuplicateTestProc proc) {
    if (!HasTypeSpecificTest(category)) return 0;
    gDuplicateTests[category] = proc;
    return 1;
}

void GObj_ClearDuplicateTests() {
    for (GObjDuplicateTestProc& test : gDuplicateTests) test = nullptr;
}

GObjRef GObj_FindDuplicate(int32_t category, GObjListHandle parents, GObjListHandle dataThread, uint32_t relation,
                           void* classArg, Bool newIsHiddenIntermediate, Bool* outReversed) {
    Bool reversedLocal = 0;
    Bool* reversed = outReversed ? outReversed : &reversedLocal;
    *reversed = 0;
    if (category <= kDuplicateNever || category >= kDuplicateCategoryCount) return nullptr;
    if ((category == kDuplicateHiddenOnly || category == kDuplicateExpression) && !newIsHiddenIntermediate)
        return nullptr;
    // Pasted or read objects may come without parents: there are no
    // candidates then.
    if (!GObjList_GetItem(parents, 0)) return nullptr;
    GObjRef found = FindAmongChildren(category, parents, dataThread, relation, classArg, reversed);
    if (found) return found;
    *reversed = 0;
    return FindBeyondChildren(category, parents, dataThread, relation, classArg);
}

Bool GObj_HasSameDefinition(GObjRef a, GObjRef b) {
    if (!a || !b || a->d.relation != b->d.relation) return 0;
    if (Construct_Row(a->d.relation).transformType == kTransformTypeNone) return 0;
    uint32_t count = ParentCount(a);
    if (count != ParentCount(b)) return 0;
    for (uint32_t i = 1; i < count; ++i)
        if (Parent(a, i) != Parent(b, i)) return 0;
    return GObjList_Compare(a->dataThread, b->dataThread, 0, nullptr);
}

Bool GObj_IsIncident(GObjRef obj, GObjRef point) {
    for (int depth = 0; obj && point && depth < kChainWalkLimit; ++depth) {
        uint16_t through = Incidence(obj);
        uint16_t lies = Incidence(point);
        for (uint32_t i = 0; i < 4; ++i) {
            if ((through & (16u << i)) && Parent(obj, i) == point) return 1;
            if ((lies & (1u << i)) && Parent(point, i) == obj) return 1;
        }
        // Images under one transformation are incident when their pre-images are.
        if (!GObj_HasSameDefinition(obj, point)) return 0;
        obj = Parent(obj, 0);
        point = Parent(point, 0);
    }
    return 0;
}

Bool GObj_FindIntersectionPoint(GObjRef a, GObjRef b, GObjRef exclude, GObjRef* outPoint) {
    *outPoint = nullptr;
    if (!a || !b) return 0;
    GObjRef pairs[2][2] = {{b, a}, {a, b}};
    for (auto& pair : pairs) {
        GObjRef x = pair[0];
        GObjRef y = pair[1];
        uint16_t through = Incidence(y);
        for (uint32_t i = 0; i < 4; ++i) {
            if (!(through & (16u << i))) continue;
            GObjRef p = Parent(y, i);
            if (p && p != exclude && GObj_IsIncident(x, p)) {
                *outPoint = p;
                return 1;
            }
        }
        uint32_t count = GObjList_Count(y->children);
        for (uint32_t i = 0; i < count; ++i) {
            GObjRef child = GObjList_GetItem(y->children, i);
            if (!child || child == exclude || child->d.kind != kKindPoint) continue;
            if (GObj_IsIncident(y, child) && GObj_IsIncident(x, child)) {
                *outPoint = child;
                return 1;
            }
        }
    }
    return 0;
}

// ---- Placement of new text ------------------------------------------------------------------

const GObjPlacementRow GObjPlacementTable[kPlacementRowCount] = {
    {10, 5, 1, 60, 15},  // 0 text-like: kinds 0, 7, 11, 17
    {10, 5, 3, 50, 15},  // 1 buttons and pictures: kinds 10, 16
};

Bool GObj_PlaceNewText(INT_Point* out, uint32_t kind) {
    uint32_t category = GObj_KindRow(kind).placementCategory;
    const GObjPlacementRow& row = GObjPlacementTable[category < kPlacementRowCount ? category : 0];
    *out = INT_Point{row.startY, row.startX};
    if (category >= kPlacementRowCount) return 0;
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !OS_UpdateSketchRect(sketch)) return 0;
    const INT_Rect sketchRect = sketch->d.sketchRect;

    for (GObjRef obj = sketch->lastGObj; obj && obj != kNotListed; obj = obj->prevGObj) {
        if (PlacementCategory(obj) != category || obj->d.hidden != 0 || !obj->geomExists) continue;
        if (!INT_RectsIntersect(&obj->geomBounds, &sketchRect)) continue;
        if (Construct_HasFlag(obj->d.relation, kConstraintFlagPeggedText)) continue;
        INT_Point below{INT_Saturate16(int32_t{obj->geomBounds.bottom} + row.verticalGap), obj->geomBounds.left};
        if (GObj_FindFreeSpot(&below, &row, &sketchRect)) {
            *out = below;
            return 1;
        }
        break;
    }
    INT_Point start{INT_Saturate16(int32_t{sketchRect.top} + row.startY), INT_Saturate16(int32_t{sketchRect.left} + row.startX)};
    INT_Point spot = start;
    if (GObj_FindFreeSpot(&spot, &row, &sketchRect)) {
        *out = spot;
        return 1;
    }
    *out = start;
    return 0;
}

Bool GObj_FindFreeSpot(INT_Point* pt, const GObjPlacementRow* row, const INT_Rect* sketchRect) {
    Sketch* sketch = Sketch_GetCurrent();
    // 32-bit working coordinates: the 16-bit sums could wrap near the edge.
    int32_t x = pt->x;
    int32_t y = pt->y;
    int32_t columnStep = (int32_t{sketchRect->right} - sketchRect->left) / 5;
    if (columnStep < 1) columnStep = 1;
    for (int step = 0; step < kFreeSpotStepLimit; ++step) {
        if (y + row->height > sketchRect->bottom) {
            x += columnStep;
            if (x + row->width > sketchRect->right) return 0;
            y = int32_t{sketchRect->top} + row->startY;
            continue;
        }
        INT_Rect candidate{INT_Saturate16(y), INT_Saturate16(x), INT_Saturate16(y + row->height), INT_Saturate16(x + row->width)};
        GObjRef blocker = nullptr;
        if (sketch)
            for (GObjRef obj = sketch->lastGObj; obj && obj != kNotListed; obj = obj->prevGObj) {
                if (obj->d.hidden != 0 || PlacementCategory(obj) == kPlacementNever) continue;
                if (INT_RectsIntersect(&obj->geomBounds, &candidate)) {
                    blocker = obj;
                    break;
                }
            }
        if (!blocker) {
            pt->x = INT_Saturate16(x);
            pt->y = INT_Saturate16(y);
            return 1;
        }
        if (blocker->geomBounds.left > x) x = blocker->geomBounds.left;
        y = int32_t{blocker->geomBounds.bottom} + row->verticalGap;
    }
    return 0;
}

// ---- Appearance ---------------------------------------------------------------------------

void GObj_InitTextStyle(GObjRef obj) {
    const GObjKindRow& row = KindOf(obj);
    uint32_t category = row.textCategory;
    MFS_Style style{};
    SketchPrefStruct* prefs = Sketch_GetPrefs();
    if (prefs && category < static_cast<uint32_t>(kTextStyleCount)) style = prefs->text.textStyle[category];
    if (category == 1 || category == 2) {
        uint32_t colorCategory = row.colorCategory ? row.colorCategory(obj, category) : kColorCategoryNone;
        if (colorCategory != kColorCategoryNone) {
            // Style colours are the channels' high bytes plus 1 (0 is "unset").
            RGBColorStruct c = PrefColor(colorCategory);
            style.attr[7] = static_cast<int16_t>((c.red >> 8) + 1);
            style.attr[8] = static_cast<int16_t>((c.green >> 8) + 1);
            style.attr[9] = static_cast<int16_t>((c.blue >> 8) + 1);
        }
        // The text kinds keep their own copy at the start of the class data.
        if (row.instanceSize >= sizeof(GObjectStruct) + sizeof(MFS_Style))
            std::memcpy(GObj_ClassData<MFS_Style>(obj), &style, sizeof style);
    }
    obj->r.style = style;
}
