// Building the objects of a command as one undoable step.
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/commands/uic_local.h"
#include "engine/core/construct.h"
#include "engine/mfs/label.h"

namespace {

// Callback for Sketch_ConstructObjects: refcon is the plan, and index picks the entry to
// construct.
GObjRef CreatePlanned(int32_t index, void* refcon, uint16_t* status) {
    auto* plan = static_cast<UIC_Plan*>(refcon);
    UIC_PlannedObject& planned = plan->objects[index];
    // The constructor takes the lists over whatever happens.
    GObjRef obj = GObj_Construct(planned.relation, nullptr, planned.parents, planned.thread, 1, 0, status);
    // The constructor now owns both lists, so the entry must forget them before any return, or
    // UIC_PlanDispose would release them a second time.
    planned.parents = 0;
    planned.thread = 0;
    if (!obj) return nullptr;
    // A reused object is returned as it stands, without recomputing or labelling it again.
    if (!ConstructStatus_IsReuse(*status)) {
        GObj_Recompute(obj, nullptr, 1);
        SketchPrefStruct* prefs = Sketch_GetPrefs();
        if (prefs && prefs->text.autoLabelMeasureParents &&
            (Genus_IsA(obj->d.genus, kGenusAnalyticMeasure) || Genus_IsA(obj->d.genus, kGenusMeasurement)))
            Label_ShowParentLabels(obj);
        Label_AutoLabelNewPoint(obj);
    }
    return obj;
}

}  // namespace

// Makes room for n more entries without changing count. Growth is exact, so reserving the total
// first spares UIC_PlanAdd a resize per entry.
Bool UIC_PlanReserve(UIC_Plan* plan, uint32_t n) {
    if (n <= static_cast<uint32_t>(plan->capacity - plan->count)) return 1;
    // The sum is 64-bit so it cannot wrap: count 5 with n 0xFFFFFFFF gives 0x100000004, which the
    // next test refuses.
    const uint64_t capacity = uint64_t{static_cast<uint32_t>(plan->count)} + n;
    if (capacity > 0x7FFFFFFF) return 0;
    void* block = plan->objects;
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(UIC_PlannedObject);
    if (!block) {
        block = Mem_Allocate(bytes, kMemZeroFill);
        if (!block) return 0;
    } else if (!Mem_Resize(&block, bytes, 1)) {
        return 0;
    }
    plan->objects = static_cast<UIC_PlannedObject*>(block);
    plan->capacity = static_cast<int32_t>(capacity);
    return 1;
}

// Takes over both lists even on failure, so the caller must not dispose of them afterwards.
Bool UIC_PlanAdd(UIC_Plan* plan, uint32_t relation, GObjListHandle parents, GObjListHandle thread) {
    if (!UIC_PlanReserve(plan, 1)) {
        GObjList_Dispose(&parents);
        GObjList_Dispose(&thread);
        return 0;
    }
    plan->objects[plan->count++] = {relation, parents, thread};
    return 1;
}

Bool UIC_PlanAddParents(UIC_Plan* plan, uint32_t relation, std::initializer_list<GObjRef> parents,
                        GObjListHandle thread) {
    GObjListHandle list = 0;
    const auto n = static_cast<uint32_t>(parents.size());
    // With no parents the handle stays 0 and no list is allocated.
    if (n > 0 && !GObjList_New(n, n, &list)) {
        GObjList_Dispose(&thread);
        return 0;
    }
    if (n > 0) std::memcpy(GObjList_Items(list), parents.begin(), n * sizeof(GObjRef));
    return UIC_PlanAdd(plan, relation, list, thread);
}

// Consumes the plan whether or not anything was built; an empty plan yields null.
GObjRef UIC_PlanBuild(UIC_Plan* plan, Bool hideFirstParents) {
    GObjRef last = nullptr;
    if (plan->count > 0)
        last = Sketch_ConstructObjects(1, hideFirstParents, plan->count, CreatePlanned, Sketch_DefaultUnconstruct,
                                       plan, -1);
    UIC_PlanDispose(plan);
    return last;
}

// Entries that CreatePlanned reached hold 0 handles by now, so only unbuilt ones still have lists
// to release. The final reset leaves an empty plan that can be filled again.
void UIC_PlanDispose(UIC_Plan* plan) {
    for (int32_t i = 0; i < plan->count; ++i) {
        GObjList_Dispose(&plan->objects[i].parents);
        GObjList_Dispose(&plan->objects[i].thread);
    }
    Mem_Free(plan->objects);
    *plan = UIC_Plan{};
}
