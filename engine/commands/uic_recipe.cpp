// Construct recipes: the byte-coded steps most construction and
// measurement commands run through action slot 0, and the constructions of
// the command layer that build from the selection directly (straight
// objects, intersections, points on paths, the points of an angle).
//
// A recipe starts at its offset in the recipe area and works on a list of
// objects, at first the selection in selection order:
//
//   step  operands  effect
//   0     r         construct relation r from the whole list; end
//   1     k         move the first object of kind k to the front
//   2     k r       for each object of kind k: construct relation r; end
//   3     g r       the same per object of genus g; end
//   4               append the marked coordinate system (found or made)
//   5               append a coordinate system for the first two values
//   6     g         move the first object of genus g to the front
//   7     g         remove every object of genus g from the list and the selection
//   8     n         make the three points of an angle, take them as the list, go on at n
//   9     g r       as 3, each value checked against its path first
//
// "For each": with m matching objects, m < 2 makes one object from the
// whole list; otherwise the matching ones after the first leave the list
// and object i is made from the list with the i-th matching object in the
// first one's place.  Every object of one run is one undoable step.
// Unknown step codes are skipped one byte at a time.
#include <cmath>
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/geom.h"
#include "engine/base/mem.h"
#include "engine/calc/graph.h"
#include "engine/commands/uic.h"
#include "engine/commands/uic_local.h"
#include "engine/core/construct.h"
#include "engine/core/gobjlist.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/objects/classdata.h"
#include "engine/objects/isect.h"
#include "engine/objects/path.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"
#include "platform/os.h"

namespace {

enum : uint8_t {
    kStepConstruct = 0,
    kStepKindToFront = 1,
    kStepEachKind = 2,
    kStepEachGenus = 3,
    kStepCoordSys = 4,
    kStepCoordSysOfValues = 5,
    kStepGenusToFront = 6,
    kStepRemoveGenus = 7,
    kStepAnglePoints = 8,
    kStepEachValue = 9,
};

constexpr uint8_t kGap = 0xFF;  // never reached: between recipes

// The recipes at their offsets (the comment gives the offset of the first
// byte of each line).
constexpr uint8_t kRecipes[] = {
    1, 1, 3, 7, 5,         //   0 perpendicular through the point to each straight object
    1, 1, 2, 1, 5,         //   5 perpendiculars to the straight object through each point
    2, 2, 1,               //  10 midpoint of each segment
    0, 3,                  //  13 circle by centre and point
    1, 1, 3, 77, 4,        //  15 circle by centre and radius, one per radius
    1, 1, 2, 1, 4,         //  20 circles about each centre with one radius
    1, 1, 3, 7, 6,         //  25 parallel through the point to each straight object
    1, 1, 2, 1, 6,         //  30 parallels to the straight object through each point
    0, 7,                  //  35 angle bisector of three points
    0, 8,                  //  37 polygon interior from the points
    0, 9,                  //  39 intersection of two straight objects
    2, 3, 10,              //  41 interior of each circle
    2, 2, 43,              //  44 length of each segment
    1, 1, 2, 2, 45,        //  47 distance from the point to each straight object
    1, 1, 2, 1, 45,        //  52 distance from each point to the straight object
    3, 83, 46,             //  57 perimeter of each polygon or arc interior
    3, 1, 47,              //  60 circumference of each circle
    0, 48,                 //  63 angle of three points
    3, 1, 50,              //  65 area of each interior
    3, 1, 51,              //  68 arc angle of each arc
    1, 3, 0, 51,           //  71 arc angle of an arc given by circle and points
    3, 1, 52,              //  75 arc length of each arc
    1, 3, 0, 52,           //  78 arc length of an arc given by circle and points
    3, 1, 53,              //  82 geometric slope of each straight object
    3, 1, 54,              //  85 radius of each circle, interior or arc
    0, 55,                 //  88 ratio of two segments or three points
    4, 1, 1, 2, 1, 73,     //  90 abscissa of each point
    4, 1, 1, 2, 1, 74,     //  96 ordinate of each point
    0, 44,                 // 102 distance between two points
    4, 2, 1, 57,           // 104 rectangular coordinates of each point
    5, 0, 80,              // 108 point plotted at (x, y)
    5, 0, 84,              // 111 point plotted at (r, theta)
    4, 2, 1, 88,           // 114 polar coordinates of each point
    4, 3, 54, 86,          // 118 plot of each function
    1, 3, 0, 91,           // 122 arc on a circle
    0, 92,                 // 126 arc about a centre point
    0, 93,                 // 128 arc through three points
    kGap, kGap, kGap, kGap, kGap, kGap,  // 130
    4, 0, 102,             // 136 coordinate distance of two points
    4, 3, 7, 103,          // 139 analytic slope of each straight object
    2, 15, 19,             // 143 terminal point of each iterated image
    0, 105,                // 146 table of the selected values
    1, 2, 0, 107,          // 148 first intersection of a ray with a polygon
    1, 1, 2, 1, 109,       // 152 value of each point on the path
    6, 28, 9, 28, 110,     // 157 plot each value on the path
    6, 28, 9, 5, 110,      // 162 plot the value on each path
    7, 4, 8, 63,           // 167 angle of two straight objects sharing an end point
    7, 4, 8, 35,           // 171 angle bisector of two such straight objects
    2, 18, 49,             // 175 angle measured by each angle marker
    4, 1, 1, 2, 1, 75,     // 178 polar distance of each point
    4, 1, 1, 2, 1, 76,     // 184 polar direction of each point
};
static_assert(sizeof kRecipes == 190, "the last recipe ends at 190");
static_assert(kRecipes[136] == kStepCoordSys && kRecipes[184] == kStepCoordSys, "recipes sit at their offsets");

constexpr uint64_t kOffsetMask = (uint64_t{1} << 30) - 1;

// ---- The working list ----------------------------------------------------------------------

Bool Matches(GObjRef obj, Bool byKind, uint32_t code) {
    return byKind ? obj->d.kind == code : Genus_IsA(obj->d.genus, code);
}

// Moves the first matching item to the front, keeping the others' order.
void MoveToFront(GObjListHandle list, Bool byKind, uint32_t code) {
    uint32_t n = 0;
    GObjRef* items = GObjList_GetItemsAndCount(list, &n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!Matches(items[i], byKind, code)) continue;
        GObjRef found = items[i];
        std::memmove(items + 1, items, i * sizeof(GObjRef));
        items[0] = found;
        return;
    }
}

// Plans one object from a copy of the whole list.
Bool PlanOne(UIC_Plan* plan, uint32_t relation, GObjListHandle list) {
    GObjListHandle copy = 0;
    if (GObjList_Count(list) > 0 && !GObjList_Copy(list, &copy)) return 0;
    return UIC_PlanAdd(plan, relation, copy, 0);
}

// The plan of a "for each" step; false without memory.
Bool PlanEach(UIC_Plan* plan, uint32_t relation, GObjListHandle list, Bool byKind, uint32_t code,
              uint32_t* matchCount, uint32_t* firstMatch) {
    uint32_t n = 0;
    GObjRef* items = GObjList_GetItemsAndCount(list, &n);
    uint32_t m = 0;
    *firstMatch = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!Matches(items[i], byKind, code)) continue;
        if (m == 0) *firstMatch = i;
        ++m;
    }
    *matchCount = m;
    if (m < 2) return PlanOne(plan, relation, list);
    auto* matches = static_cast<GObjRef*>(Mem_Allocate(size_t{m} * sizeof(GObjRef), 0));
    Bool ok = matches && UIC_PlanReserve(plan, m);
    if (ok) {
        // The matches after the first leave the list.
        uint32_t k = 0;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (Matches(items[i], byKind, code)) {
                matches[k] = items[i];
                if (k++ > 0) continue;
            }
            items[kept++] = items[i];
        }
        GObjList_SetCount(list, kept);
        for (uint32_t i = 0; i < m && ok; ++i) {
            GObjListHandle copy = 0;
            ok = GObjList_Copy(list, &copy);
            if (ok) GObjList_Items(copy)[*firstMatch] = matches[i];
            ok = ok && UIC_PlanAdd(plan, relation, copy, 0);
        }
    }
    Mem_Free(matches);
    return ok;
}

// Step 9: the value at the front is plotted on the path after it.
Bool CanPlotVariant(GObjListHandle parents) {
    return GObjList_Count(parents) >= 2 &&
           Graph_CanPlotValueOnPath(GObjList_GetItem(parents, 1), GObjList_GetItem(parents, 0), 0.0);
}

// The alerts of step 9; false when the user declines (or the plan fails).
Bool CheckValues(const UIC_Plan& plan, uint32_t matchCount, uint32_t firstMatch) {
    if (plan.count < 1) return 0;
    if (matchCount < 2) return CanPlotVariant(plan.objects[0].parents) || TnqErr_Ask(152, 0, 1);
    for (int32_t i = 0; i < plan.count; ++i)
        if (CanPlotVariant(plan.objects[i].parents)) return 1;
    return TnqErr_Ask(firstMatch == 1 ? 153 : 154, 0, 1);
}

// Steps 4 and 5: the coordinate system found or made.
GObjRef CoordSysFor(uint8_t step, GObjListHandle list, const UIC_ConstructOptions* options) {
    if (step == kStepCoordSysOfValues) {
        double first = 0, second = 0;
        GObjRef a = GObjList_GetItem(list, 0), b = GObjList_GetItem(list, 1);
        if (a && b && Point_ReadFiniteValue(a, &first) && Point_ReadFiniteValue(b, &second)) {
            const double x = std::fabs(first);
            return Role_FindCoordSys(0, 0, 1, 1, nullptr, &x, &second);
        }
        return Role_FindCoordSys(0, 0, 1, 1, nullptr, nullptr, nullptr);
    }
    if (options) return Role_FindCoordSys(options->flag1, options->flag2, options->count, 1, nullptr, nullptr, nullptr);
    return Role_FindCoordSys(0, 0, 1, 1, nullptr, nullptr, nullptr);
}

void RemoveGenus(GObjListHandle list, uint32_t genus) {
    uint32_t n = 0;
    GObjRef* items = GObjList_GetItemsAndCount(list, &n);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (Genus_IsA(items[i]->d.genus, genus))
            Sel_DeselectObject(items[i]);
        else
            items[kept++] = items[i];
    }
    GObjList_SetCount(list, kept);
}

// Runs the steps from the offset over the list; the list may be replaced
// (step 8).
void RunSteps(const uint8_t* area, size_t size, size_t at, GObjListHandle* list, const UIC_ConstructOptions* options) {
    // Each step moves on, except step 8, which jumps: bound the jumps so
    // that a recipe that jumps back cannot loop.
    uint32_t jumps = 0;
    while (at < size) {
        const uint8_t step = area[at];
        const size_t left = size - at - 1;
        switch (step) {
            case kStepConstruct: {
                if (left < 1) return;
                UIC_Plan plan;
                if (PlanOne(&plan, area[at + 1], *list)) UIC_PlanBuild(&plan);
                UIC_PlanDispose(&plan);
                return;
            }
            case kStepKindToFront:
            case kStepGenusToFront:
                if (left < 1) return;
                MoveToFront(*list, step == kStepKindToFront, area[at + 1]);
                at += 2;
                break;
            case kStepEachKind:
            case kStepEachGenus:
            case kStepEachValue: {
                if (left < 2) return;
                UIC_Plan plan;
                uint32_t m = 0, first = 0;
                if (PlanEach(&plan, area[at + 2], *list, step == kStepEachKind, area[at + 1], &m, &first) &&
                    (step != kStepEachValue || CheckValues(plan, m, first)))
                    UIC_PlanBuild(&plan);
                UIC_PlanDispose(&plan);
                return;
            }
            case kStepCoordSys:
            case kStepCoordSysOfValues: {
                GObjRef system = CoordSysFor(step, *list, options);
                if (system && !GObjList_Append(list, system)) return;
                at += 1;
                break;
            }
            case kStepRemoveGenus:
                if (left < 1) return;
                RemoveGenus(*list, area[at + 1]);
                at += 2;
                break;
            case kStepAnglePoints: {
                if (left < 1 || ++jumps > 8) return;
                const size_t next = area[at + 1];
                if (!UIC_BuildAnglePoints()) return;
                GObjList_Dispose(list);
                uint32_t count = 0;
                if (!Sel_GetList(&count, list, 2)) return;
                at = next;
                break;
            }
            default:
                at += 1;
                break;
        }
    }
}

}  // namespace

const uint8_t* UIC_RecipeArea(size_t* size) {
    if (size) *size = sizeof kRecipes;
    return kRecipes;
}

void UIC_RunRecipeBytes(const uint8_t* area, size_t size, size_t offset, const UIC_ConstructOptions* options) {
    if (!Sketch_GetCurrent() || !area || offset >= size) return;
    uint32_t count = 0;
    GObjListHandle list = 0;
    // Room for the coordinate systems steps 4 and 5 may append.
    if (!Sel_GetList(&count, &list, 2)) return;
    RunSteps(area, size, offset, &list, options);
    GObjList_Dispose(&list);
}

void UIC_RunConstructRecipe(uint64_t offset, const UIC_ConstructOptions* options) {
    UIC_RunRecipeBytes(kRecipes, sizeof kRecipes, static_cast<size_t>(offset & kOffsetMask), options);
}

void UIC_Construct_actionProc(uint64_t argument) { UIC_RunConstructRecipe(argument, nullptr); }

void UIC_ConstructWithOptions(uint32_t count, Bool flag1, Bool flag2) {
    const UIC_ConstructOptions options = {count, flag1, flag2};
    UIC_RunConstructRecipe(118, &options);
}

Bool UIC_RecipeIsAvailable(uint64_t argument) {
    const size_t offset = static_cast<size_t>(argument & kOffsetMask);
    size_t at = offset;
    uint32_t jumps = 0;
    while (at < sizeof kRecipes) {
        const uint8_t step = kRecipes[at];
        const size_t left = sizeof kRecipes - at - 1;
        switch (step) {
            case kGap:
                return 0;  // between recipes: no recipe starts here
            case kStepConstruct:
                return left >= 1 && Construct_GetComputeProc(kRecipes[at + 1]) != nullptr;
            case kStepEachKind:
            case kStepEachGenus:
            case kStepEachValue:
                return left >= 2 && Construct_GetComputeProc(kRecipes[at + 2]) != nullptr;
            case kStepKindToFront:
            case kStepGenusToFront:
            case kStepRemoveGenus:
                at += 2;
                break;
            case kStepAnglePoints:
                if (left < 1 || ++jumps > 8) return 0;
                at = kRecipes[at + 1];
                break;
            default:
                at += 1;
                break;
        }
    }
    return 0;
}

// ---- The points of an angle ------------------------------------------------------------

namespace {

// A point at one end of a straight object: its defining point when it is
// built on two points, else a point constructed on it at that end.
GObjRef PointAtEnd(GObjListHandle* made, GObjRef straight, uint32_t end) {
    const uint32_t relation = straight->d.relation;
    if (relation == kConstraintSegment || relation == kConstraintRay || relation == kConstraintLine) {
        GObjRef point = GObjList_GetItem(straight->parents, end);
        if (point && Genus_IsA(point->d.genus, kGenusPoint)) return point;
    }
    GObjListHandle parents = 0;
    if (!GObjList_Append(&parents, straight)) return nullptr;
    const double t = end;
    GObjRef word;
    std::memcpy(&word, &t, sizeof word);
    GObjListHandle thread = 0;
    if (!GObjList_Append(&thread, word)) {
        GObjList_Dispose(&parents);
        return nullptr;
    }
    uint16_t status = 0;
    GObjRef point = GObj_Construct(kConstraintPointOnPath, nullptr, parents, thread, 1, 0, &status);
    if (!point || !Construct_AddCreated(made, &point, status)) return nullptr;
    return point;
}

}  // namespace

Bool UIC_BuildAnglePoints() {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return 0;
    // The first two straight objects in selection order, and one other object.
    uint32_t count = 0;
    GObjListHandle selection = 0;
    if (!Sel_GetList(&count, &selection, 0)) return 0;
    GObjRef straights[2] = {nullptr, nullptr};
    GObjRef extra = nullptr;
    uint32_t found = 0;
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef obj = GObjList_GetItem(selection, i);
        if (Genus_IsA(obj->d.genus, kGenusStraight)) {
            if (found < 2) straights[found++] = obj;
        } else if (!extra) {
            extra = obj;
        }
    }
    GObjList_Dispose(&selection);
    if (found < 2) return 0;
    GeomLine lines[2];
    int32_t shapes[2];
    for (int i = 0; i < 2; ++i)
        if (!Straight_GetLine(straights[i], &lines[i], &shapes[i], nullptr)) return 0;
    RealPoint far1, shared, far2;
    if (!Geom_LinesShareEndpoint(&lines[0], shapes[0], &lines[1], shapes[1], &far1, &shared, &far2)) return 0;
    auto endOf = [](const GeomLine& line, RealPoint at) -> uint32_t {
        return at.x == line.p0.x && at.y == line.p0.y ? 0 : 1;
    };
    GObjListHandle made = Construct_NewCreatedList();
    GObjRef vertex = PointAtEnd(&made, straights[0], endOf(lines[0], shared));
    GObjRef end1 = vertex ? PointAtEnd(&made, straights[0], endOf(lines[0], far1)) : nullptr;
    GObjRef end2 = end1 ? PointAtEnd(&made, straights[1], endOf(lines[1], far2)) : nullptr;
    if (!end2) {
        Construct_RollBackCreated(&made, 0);
        return 0;
    }
    if (!Construct_CommitCreated(&made)) return 0;
    for (GObjRef obj : {straights[0], straights[1], extra, end1, vertex, end2})
        if (obj) Sel_DeselectObject(obj);
    // In selection order the vertex is the middle one: first end, vertex,
    // second end.
    Sel_SelectObject(end1);
    Sel_SelectObject(vertex);
    Sel_SelectObject(end2);
    return 1;
}
