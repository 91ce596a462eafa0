#include "engine/core/undo.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/base/err.h"
#include "engine/base/kindname.h"
#include "engine/base/mem.h"
#include "engine/base/ustr.h"
#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/depend.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "engine/interact/motion.h"
#include "engine/interact/track.h"
#include "engine/objects/point.h"
#include "platform/os.h"

namespace {

// Command groups the history touches.
constexpr uint32_t kGroupDocumentChanged = 4;
constexpr uint32_t kGroupUndoTitles = 6;

void MarkGroup(uint32_t group) { UIC_InvalidateGroups(uint32_t{1} << (group % 32)); }

// ---- Item words, read and written byte-wise (items are not aligned) ------------

uint64_t ReadWord(const uint8_t* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

void WriteWord(uint8_t* at, uint64_t word) { std::memcpy(at, &word, sizeof word); }

uint32_t WordKind(uint64_t word) { return static_cast<uint32_t>((word >> 24) & 0xFF); }
uint32_t WordLength(uint64_t word) { return static_cast<uint32_t>(word & kUndoItemMaxLength); }

uint8_t* RecordBytes(const UndoRecord* record) {
    return reinterpret_cast<uint8_t*>(const_cast<UndoRecord*>(record));
}

// The first of the caller's items: after the header and the text item.
uint8_t* FirstItem(const UndoRecord* record) {
    uint8_t* at = RecordBytes(record) + sizeof(UndoRecord);
    uint64_t word = ReadWord(at);
    if (WordKind(word) == kUndoItemText) at += 8 + WordLength(word);
    return at;
}

// Walks the caller's items; stops at the end item.
template <typename Visit>
uint32_t WalkItems(const UndoRecord* record, Visit visit) {
    uint32_t index = 0;
    for (uint8_t* at = FirstItem(record);; ++index) {
        uint64_t word = ReadWord(at);
        uint32_t kind = WordKind(word);
        if (kind == kUndoItemEnd) return index;
        UndoItem item{kind, WordLength(word), at + 8};
        if (!visit(index, item)) return index + 1;
        at += 8 + item.length;
    }
}

// ---- The registry -------------------------------------------------------------------

UndoItemKindProcs gKinds[kUndoItemKindCount];

// The generic kinds, defined with the steps below.
TnqErr ApplyConstruct(Bool isUndo, const UndoItem* items, uint32_t count);
TnqErr ApplyDelete(Bool isUndo, const UndoItem* items, uint32_t count);
TnqErr PrepareConstruct(Bool isUndo, const UndoItem* items, uint32_t count);
TnqErr PrepareDelete(Bool isUndo, const UndoItem* items, uint32_t count);
TnqErr ApplyHide(Bool isUndo, const UndoItem* items, uint32_t count);
TnqErr ApplyShow(Bool isUndo, const UndoItem* items, uint32_t count);
TnqErr ApplyMove(Bool isUndo, const UndoItem* items, uint32_t count);
uint32_t SpanMove(const UndoItem* items, uint32_t remaining);
TnqErr ApplySelect(Bool isUndo, const UndoItem* items, uint32_t count);
TnqErr ApplyCallback(Bool isUndo, const UndoItem* items, uint32_t count);
TnqErr ApplySelection(Bool isUndo, const UndoItem* items, uint32_t count);

void DisposeConstructItem(const UndoItem* item, Bool redoSide) {
    // Undone constructions are out of the sketch and only the record holds them.
    if (redoSide) Undo_DisposeObjects(item->payload, item->length);
}

void DisposeDeleteItem(const UndoItem* item, Bool redoSide) {
    // Done deletions hold the deleted objects.
    if (!redoSide) Undo_DisposeObjects(item->payload, item->length);
}

// The payload of a callback item: {callback record, dispatcher}.
Bool ReadCallback(const UndoItem* item, void** callbackRecord, UndoDispatcher* dispatcher) {
    if (item->length < 2 * sizeof(void*)) return 0;
    std::memcpy(callbackRecord, item->payload, sizeof *callbackRecord);
    std::memcpy(dispatcher, item->payload + sizeof(void*), sizeof *dispatcher);
    return *dispatcher != nullptr;
}

void DisposeCallbackItem(const UndoItem* item, Bool redoSide) {
    void* callbackRecord = nullptr;
    UndoDispatcher dispatcher = nullptr;
    if (ReadCallback(item, &callbackRecord, &dispatcher)) dispatcher(callbackRecord, redoSide ? 0 : 1, nullptr);
}

// The objects of an item made of object references.
void ObjectItemObjects(const UndoItem* item, Bool, UndoObjectVisitor visit, void* refcon) {
    for (uint32_t offset = 0; offset + 8 <= item->length; offset += 8) {
        GObjRef obj;
        std::memcpy(&obj, item->payload + offset, sizeof obj);
        if (obj) visit(obj, refcon);
    }
}

// A saved data thread names its object first.
void SavedThreadObjects(const UndoItem* item, Bool, UndoObjectVisitor visit, void* refcon) {
    if (item->length < 8) return;
    GObjRef obj;
    std::memcpy(&obj, item->payload, sizeof obj);
    if (obj) visit(obj, refcon);
}

// {parameter, value} pairs ended by a null parameter.
void ParamValueObjects(const UndoItem* item, Bool, UndoObjectVisitor visit, void* refcon) {
    for (uint32_t offset = 0; offset + 16 <= item->length; offset += 16) {
        GObjRef parameter;
        std::memcpy(&parameter, item->payload + offset, sizeof parameter);
        if (!parameter) return;
        visit(parameter, refcon);
    }
}

// One row a line, in kind order; rows not listed are empty.
struct CoreKindRow {
    uint32_t kind;
    UndoItemKindProcs procs;
};
constexpr CoreKindRow kCoreKinds[] = {
    {kUndoItemConstruct, {ApplyConstruct, DisposeConstructItem, nullptr, PrepareConstruct, ObjectItemObjects}},
    {kUndoItemDelete, {ApplyDelete, DisposeDeleteItem, nullptr, PrepareDelete, ObjectItemObjects}},
    {kUndoItemHide, {ApplyHide, nullptr, nullptr, nullptr, ObjectItemObjects}},
    {kUndoItemShow, {ApplyShow, nullptr, nullptr, nullptr, ObjectItemObjects}},
    {kUndoItemMove, {ApplyMove, nullptr, SpanMove, nullptr, ObjectItemObjects}},
    {kUndoItemMoveAlt, {ApplyMove, nullptr, SpanMove, nullptr, ObjectItemObjects}},
    // Consumed by the moves; only their objects are read here.
    {kUndoItemSavedThread, {nullptr, nullptr, nullptr, nullptr, SavedThreadObjects}},
    {kUndoItemParamValues, {nullptr, nullptr, nullptr, nullptr, ParamValueObjects}},
    {kUndoItemSelect, {ApplySelect, nullptr, nullptr, nullptr, ObjectItemObjects}},
    {kUndoItemCallback, {ApplyCallback, DisposeCallbackItem, nullptr, nullptr, nullptr}},
    {kUndoItemSelection, {ApplySelection, nullptr, nullptr, nullptr, ObjectItemObjects}},
};

void InstallCoreKinds() {
    for (UndoItemKindProcs& row : gKinds) row = UndoItemKindProcs{};
    for (const CoreKindRow& row : kCoreKinds) gKinds[row.kind] = row.procs;
}

struct CoreKindsInstaller {
    CoreKindsInstaller() { InstallCoreKinds(); }
} gInstallCoreKinds;

UndoCommandHooks gCommandHooks{};
UndoParameterExchangeProc gParameterExchange = nullptr;

// The row of a kind read from a record; null for kinds outside the table.
const UndoItemKindProcs* KindProcs(uint32_t kind) {
    if (kind == 0 || kind >= kUndoItemEnd) return nullptr;
    return &gKinds[kind];
}

uint16_t NameOfGenus(uint32_t genus, Bool plural) {
    if (genus == 0 || !Genus_IsKnown(genus)) return kUndoNameNone;
    return static_cast<uint16_t>(2 * genus - 2 + (plural ? 1 : 0));
}

}  // namespace

// ---- Building and committing -------------------------------------------------------

UndoRecord* Undo_BeginRecord(const UndoDescriptor* descriptor, uint32_t itemCount, size_t payloadBytes,
                             uint8_t** cursorOut) {
    *cursorOut = nullptr;
    size_t textUnits = 0;
    if (descriptor->textName)
        while (descriptor->textName[textUnits]) ++textUnits;
    size_t textBytes = descriptor->textName ? textUnits * 2 + 2 : 0;
    if (textBytes > kUndoItemMaxLength) return nullptr;
    // Sizes stay far below overflow: at most 2^32 item headers and a payload
    // the caller could allocate anyway.
    uint64_t size = sizeof(UndoRecord) + (descriptor->textName ? 8 + textBytes : 0) + uint64_t{itemCount} * 8 +
                    uint64_t{payloadBytes} + 8;
    if (payloadBytes > (uint64_t{1} << 40) || size > SIZE_MAX / 2) return nullptr;
    auto* record = static_cast<UndoRecord*>(Mem_Allocate(static_cast<size_t>(size), kMemZeroFill));
    if (!record) return nullptr;

    record->itemWord = Undo_ItemWord(kUndoItemHeader, 24);
    record->newer = nullptr;
    record->older = nullptr;
    if (descriptor->textName) {
        record->action = 0;
        record->nameIndex = 0;
    } else {
        record->action = static_cast<uint16_t>((descriptor->action & 0x7FFF) |
                                               (descriptor->specialTitle ? kUndoActionSpecialTitle : 0));
        uint16_t name = descriptor->nameIndex;
        if (name == kUndoNameFromSelection) {
            uint32_t genus = 0;
            uint32_t count = 0;
            if (Sketch* sketch = Sketch_GetCurrent())
                for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj, ++count)
                    genus = Genus_CommonSuper(obj->d.genus, genus);
            name = genus == 0 ? 0 : NameOfGenus(genus, count != 1);
        }
        record->nameIndex = name;
    }
    record->zero = 0;

    uint8_t* at = RecordBytes(record) + sizeof(UndoRecord);
    if (descriptor->textName) {
        WriteWord(at, Undo_ItemWord(kUndoItemText, static_cast<uint32_t>(textBytes)));
        std::memcpy(at + 8, descriptor->textName, textUnits * 2);  // the zero fill terminates it
        at += 8 + textBytes;
    }
    WriteWord(RecordBytes(record) + size - 8, Undo_ItemWord(kUndoItemEnd, 0));
    *cursorOut = at;
    return record;
}

Bool Undo_AddItem(uint8_t** cursor, uint32_t kind, uint32_t length) {
    if (length > kUndoItemMaxLength || kind > 0xFF) return 0;
    WriteWord(*cursor, Undo_ItemWord(kind, length));
    *cursor += 8;
    return 1;
}

Bool Undo_AddObjectItem(uint8_t** cursor, uint32_t count, GObjRef chain, uint32_t kind) {
    // A count beyond 21 bits would not fit the item's length: refuse it
    // rather than write a record whose items no longer line up.
    if (count > kUndoItemMaxObjects) return 0;
    uint32_t have = 0;
    for (GObjRef obj = chain; obj && have < count; obj = obj->nextArg) ++have;
    if (have < count) return 0;
    if (!Undo_AddItem(cursor, kind, count * 8)) return 0;
    GObjRef obj = chain;
    for (uint32_t i = 0; i < count; ++i, obj = obj->nextArg) {
        std::memcpy(*cursor, &obj, sizeof obj);
        *cursor += 8;
    }
    return 1;
}

TnqErr Undo_CommitRecord(UndoRecord* record, Bool performNow) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !record) return 0;
    Undo_DropRedo(sketch, nullptr);
    record->older = sketch->currentUndo;
    if (sketch->currentUndo) sketch->currentUndo->newer = record;
    record->newer = nullptr;

    TnqErr err = 0;
    if (performNow) {
        sketch->currentRedo = record;
        err = Undo_ApplyRecord(record, 0);
        if (err == 0) {
            UndoRecord* before = sketch->currentUndo;
            sketch->currentUndo = record;
            sketch->currentRedo = record->newer;
            if (before == sketch->lastSavedUndo || record == sketch->lastSavedUndo) MarkGroup(kGroupDocumentChanged);
        }
    } else {
        if (sketch->currentUndo == sketch->lastSavedUndo || record == sketch->lastSavedUndo)
            MarkGroup(kGroupDocumentChanged);
        sketch->currentUndo = record;
    }
    if (Sketch_CurrentIsFront()) MarkGroup(kGroupUndoTitles);
    return err;
}

GObjRef Undo_RecordNewObject(GObjRef obj, Bool unlinkOnFailure, uint16_t status) {
    if (!obj) return nullptr;
    Bool reuse = ConstructStatus_IsReuse(status);
    // A reused object existed before this step: undoing the step must not
    // take it out of the sketch, and dropping the record must not free it.
    // Only its showing again is a change of its own.
    if (reuse && !ConstructStatus_WasShownAgain(status)) return obj;
    uint32_t kind = reuse ? kUndoItemShow : kUndoItemConstruct;

    UndoDescriptor descriptor{kind, NameOfGenus(obj->d.genus, 0), 0, nullptr};
    uint32_t selected = Sel_Count();
    uint8_t* cursor = nullptr;
    UndoRecord* record =
        Undo_BeginRecord(&descriptor, selected ? 2 : 1, 8 + size_t{selected} * 8, &cursor);
    if (!record) {
        if (!reuse) GObj_Dispose(obj, unlinkOnFailure, 1);
        return nullptr;
    }
    obj->nextArg = nullptr;
    Undo_AddObjectItem(&cursor, 1, obj, kind);
    if (selected) Undo_AddObjectItem(&cursor, selected, Sel_ChainSelection(), kUndoItemSelection);
    Undo_CommitRecord(record, 0);
    return obj;
}

// A change of one object's visibility by the user, as one step named Hide
// or Show after the object's genus.  Without memory the change stays and
// goes unrecorded.
void GObj_RecordHiddenChange(GObjRef obj, Bool shown) {
    if (!obj) return;
    uint32_t kind = shown ? kUndoItemShow : kUndoItemHide;
    UndoDescriptor descriptor{kind, NameOfGenus(obj->d.genus, 0), 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record = Undo_BeginRecord(&descriptor, 1, 8, &cursor);
    if (!record) return;
    obj->nextArg = nullptr;
    Undo_AddObjectItem(&cursor, 1, obj, kind);
    Undo_CommitRecord(record, 0);
}

// ---- Reading records -----------------------------------------------------------------

uint32_t Undo_ItemCount(const UndoRecord* record) {
    return WalkItems(record, [](uint32_t, const UndoItem&) { return true; });
}

Bool Undo_GetItem(const UndoRecord* record, uint32_t index, UndoItem* out) {
    Bool found = 0;
    WalkItems(record, [&](uint32_t i, const UndoItem& item) {
        if (i != index) return true;
        *out = item;
        found = 1;
        return false;
    });
    return found;
}

const UniChar* Undo_GetTextName(const UndoRecord* record) {
    uint8_t* at = RecordBytes(record) + sizeof(UndoRecord);
    if (WordKind(ReadWord(at)) != kUndoItemText) return nullptr;
    return reinterpret_cast<const UniChar*>(at + 8);
}

size_t Undo_RecordSize(const UndoRecord* record) {
    uint8_t* at = FirstItem(record);
    for (;;) {
        uint64_t word = ReadWord(at);
        if (WordKind(word) == kUndoItemEnd) break;
        at += 8 + WordLength(word);
    }
    return static_cast<size_t>(at + 8 - RecordBytes(record));
}

GObjRef Undo_ItemObject(const UndoItem* item, uint32_t index) {
    if (uint64_t{index} * 8 + 8 > item->length) return nullptr;
    GObjRef obj;
    std::memcpy(&obj, item->payload + size_t{index} * 8, sizeof obj);
    return obj;
}

namespace {

// A record's items indexed in one forward pass (items are of variable
// length), and where each group starts, so that the reverse walk applies
// each group once, from its first item.
struct StepPlan {
    UndoItem* items = nullptr;
    uint32_t* groupStart = nullptr;
    uint32_t count = 0;
    uint32_t groups = 0;
};

void FreePlan(StepPlan* plan) {
    Mem_Free(plan->items);
    Mem_Free(plan->groupStart);
    *plan = StepPlan{};
}

TnqErr PlanRecord(const UndoRecord* record, StepPlan* plan) {
    *plan = StepPlan{};
    uint32_t count = Undo_ItemCount(record);
    if (count == 0) return 0;
    plan->items = static_cast<UndoItem*>(Mem_Allocate(sizeof(UndoItem) * count, kMemZeroFill));
    plan->groupStart = static_cast<uint32_t*>(Mem_Allocate(sizeof(uint32_t) * count, kMemZeroFill));
    if (!plan->items || !plan->groupStart) {
        FreePlan(plan);
        return 100;
    }
    plan->count = count;
    WalkItems(record, [&](uint32_t i, const UndoItem& item) {
        plan->items[i] = item;
        return true;
    });
    for (uint32_t i = 0; i < count;) {
        const UndoItemKindProcs* procs = KindProcs(plan->items[i].kind);
        uint32_t span = procs && procs->span ? procs->span(&plan->items[i], count - i) : 1;
        if (span < 1) span = 1;
        if (span > count - i) span = count - i;
        plan->groupStart[plan->groups++] = i;
        i += span;
    }
    return 0;
}

// Group g, in plan order, applied (or prepared) in direction isUndo.
TnqErr RunGroup(const StepPlan& plan, uint32_t g, Bool isUndo, Bool prepare) {
    uint32_t start = plan.groupStart[g];
    uint32_t end = g + 1 < plan.groups ? plan.groupStart[g + 1] : plan.count;
    // The kind is checked before its procedure is looked up: a kind no row
    // has, or whose row is empty, is ignored.
    const UndoItemKindProcs* procs = KindProcs(plan.items[start].kind);
    if (!procs) return 0;
    auto proc = prepare ? procs->prepare : procs->apply;
    return proc ? proc(isUndo, &plan.items[start], end - start) : 0;
}

// The group applied k-th: forward for undo, backward for redo.
uint32_t GroupInOrder(const StepPlan& plan, uint32_t k, Bool isUndo) { return isUndo ? k : plan.groups - 1 - k; }

TnqErr PreparePlan(const StepPlan& plan, Bool isUndo) {
    TnqErr err = 0;
    for (uint32_t k = 0; k < plan.groups && err == 0; ++k) err = RunGroup(plan, GroupInOrder(plan, k, isUndo), isUndo, 1);
    // Room one group secured may have been trimmed by the next group's
    // (a list block that does not fit trims every list first): the groups
    // before the last are prepared once more, which costs nothing where the
    // room still holds.
    for (uint32_t k = 0; k + 1 < plan.groups && err == 0; ++k)
        err = RunGroup(plan, GroupInOrder(plan, k, isUndo), isUndo, 1);
    return err;
}

// Applies the groups; when one fails, the groups applied before it are
// applied the other way, last first.
TnqErr RunPlan(const StepPlan& plan, Bool isUndo) {
    for (uint32_t k = 0; k < plan.groups; ++k) {
        TnqErr err = RunGroup(plan, GroupInOrder(plan, k, isUndo), isUndo, 0);
        if (err == 0) continue;
        for (uint32_t j = k; j-- > 0;) RunGroup(plan, GroupInOrder(plan, j, isUndo), !isUndo, 0);
        return err;
    }
    return 0;
}

}  // namespace

TnqErr Undo_ApplyRecord(UndoRecord* record, Bool isUndo) {
    StepPlan plan;
    TnqErr err = PlanRecord(record, &plan);
    if (err == 0) err = PreparePlan(plan, isUndo);
    if (err == 0) err = RunPlan(plan, isUndo);
    FreePlan(&plan);
    return err;
}

// ---- Dropping records -------------------------------------------------------------------

void Undo_DisposeObjects(const uint8_t* payload, uint32_t length) {
    for (uint32_t offset = 0; offset + 8 <= length; offset += 8) {
        GObjRef obj;
        std::memcpy(&obj, payload + offset, sizeof obj);
        if (!obj) continue;
        // The object left its parents' children lists when it was unlinked
        // but kept its own parents list: drop that first so that disposing
        // does not detach it from parents that no longer list it.
        GObjList_Dispose(&obj->parents);
        GObj_Dispose(obj, 0, 1);
    }
}

void Undo_FreeRecord(UndoRecord** recordPtr, uint64_t* accumulator, int32_t direction, Bool redoSide) {
    UndoRecord* record = *recordPtr;
    if (!record) return;
    WalkItems(record, [&](uint32_t, const UndoItem& item) {
        const UndoItemKindProcs* procs = KindProcs(item.kind);
        if (procs && procs->dispose) procs->dispose(&item, redoSide);
        return true;
    });
    if (accumulator) *accumulator += Undo_RecordSize(record);
    UndoRecord* older = record->older;
    UndoRecord* newer = record->newer;
    if (older) older->newer = newer;
    if (newer) newer->older = older;
    Mem_Free(record);
    *recordPtr = direction == 0 ? older : newer;
}

void Undo_DropRedo(Sketch* sketch, uint64_t* accumulator) {
    if (!sketch) return;
    UndoRecord* record = sketch->currentUndo ? sketch->currentUndo->newer : sketch->currentRedo;
    if (record) {
        while (record->newer) record = record->newer;
        while (record && record != sketch->currentUndo) {
            if (record == sketch->lastSavedUndo) sketch->lastSavedUndo = kUndoSavedStateLost;
            Undo_FreeRecord(&record, accumulator, 0, 1);
        }
    }
    sketch->currentRedo = nullptr;
}

void Undo_FreeHistory(Sketch* sketch) {
    if (!sketch) return;
    Undo_DropRedo(sketch, nullptr);
    Bool markerCurrent = sketch->lastSavedUndo == sketch->currentUndo || sketch->lastSavedUndo == nullptr;
    UndoRecord* record = sketch->currentUndo;
    if (record) {
        while (record->older) record = record->older;
        while (record) Undo_FreeRecord(&record, nullptr, 1, 0);
    }
    sketch->currentUndo = nullptr;
    // The freed records can no longer be the saved state: a sketch that was
    // saved as it stands stays unchanged, any other stays changed.
    sketch->lastSavedUndo = markerCurrent ? nullptr : kUndoSavedStateLost;
    if (markerCurrent) MarkGroup(kGroupDocumentChanged);
}

Bool Undo_JoinNewest() {
    Sketch* sketch = Sketch_GetCurrent();
    UndoRecord* newest = sketch ? sketch->currentUndo : nullptr;
    if (!newest || newest->newer || sketch->currentRedo || !newest->older) return 0;
    UndoRecord* older = newest->older;
    // The newest's header and text, its items, the older's items, one end.
    const size_t head = static_cast<size_t>(FirstItem(newest) - RecordBytes(newest));
    const size_t newestItems = Undo_RecordSize(newest) - head - 8;
    const size_t olderItems = Undo_RecordSize(older) - static_cast<size_t>(FirstItem(older) - RecordBytes(older)) - 8;
    auto* joined = static_cast<UndoRecord*>(Mem_Allocate(head + newestItems + olderItems + 8, 0));
    if (!joined) return 0;
    uint8_t* at = RecordBytes(joined);
    std::memcpy(at, RecordBytes(newest), head + newestItems);
    std::memcpy(at + head + newestItems, FirstItem(older), olderItems);
    WriteWord(at + head + newestItems + olderItems, Undo_ItemWord(kUndoItemEnd, 0));
    joined->newer = nullptr;
    joined->older = older->older;
    if (joined->older) joined->older->newer = joined;
    sketch->currentUndo = joined;
    // The state between the two steps is gone.
    if (sketch->lastSavedUndo == newest) {
        sketch->lastSavedUndo = joined;
    } else if (sketch->lastSavedUndo == older) {
        sketch->lastSavedUndo = kUndoSavedStateLost;
    }
    // What the two records owned is the joined one's now.
    Mem_Free(newest);
    Mem_Free(older);
    return 1;
}

// ---- Registry -------------------------------------------------------------------------

Bool Undo_RegisterItemKind(uint32_t kind, const UndoItemKindProcs& procs) {
    if (kind == 0 || kind >= kUndoItemEnd) return 0;
    UndoItemKindProcs& row = gKinds[kind];
    if (procs.apply) row.apply = procs.apply;
    if (procs.dispose) row.dispose = procs.dispose;
    if (procs.span) row.span = procs.span;
    if (procs.prepare) row.prepare = procs.prepare;
    if (procs.objects) row.objects = procs.objects;
    return 1;
}

void Undo_ResetItemKinds() { InstallCoreKinds(); }

void Undo_VisitHistoryObjects(Sketch* sketch, UndoObjectVisitor visit, void* refcon) {
    if (!sketch || !visit) return;
    UndoRecord* record = sketch->currentUndo ? sketch->currentUndo : sketch->currentRedo;
    if (!record) return;
    while (record->older) record = record->older;
    // The records up to currentUndo are done; the newer ones are undone.
    Bool redoSide = sketch->currentUndo == nullptr;
    for (; record; record = record->newer) {
        WalkItems(record, [&](uint32_t, const UndoItem& item) {
            const UndoItemKindProcs* procs = KindProcs(item.kind);
            if (procs && procs->objects) procs->objects(&item, redoSide, visit, refcon);
            return true;
        });
        if (record == sketch->currentUndo) redoSide = 1;
    }
}

// ---- Object items ----------------------------------------------------------------------

namespace {

constexpr uint32_t kHiddenByUser = 1;
constexpr int kPassesBeforeOrdering = 3;
constexpr uint16_t kActionDelete = 2;
constexpr uint32_t kUndoAllTicks = 3;
constexpr uint32_t kAbortMask = 7;  // any key, a mouse press, Escape
constexpr uint32_t kStringListMenus = 1;
constexpr uint32_t kStringListActions = 7;
constexpr uint16_t kActionHiddenTitle = 0;  // " Hidden"
constexpr uint32_t kMenuTitleUndo = 69;
constexpr size_t kTitleArgumentUnits = 256;

uint32_t ObjectCount(const UndoItem* item) { return item->length / 8; }

GObjRef ObjectAt(const UndoItem* item, uint32_t i) {
    GObjRef obj;
    std::memcpy(&obj, item->payload + size_t{i} * 8, sizeof obj);
    return obj;
}

Bool IsShownAndExists(GObjRef obj) { return obj->d.hidden == 0 && obj->geomExists ? 1 : 0; }

// What undo selects of the objects it brings back: shown, existing, linked, no grid.
Bool IsSelectable(GObjRef obj) {
    return obj && GObj_IsLinked(obj) && IsShownAndExists(obj) && obj->d.kind != kKindGrid ? 1 : 0;
}

// Registers the object with each of its parents again.  Unlike
// GObj_SetParents a failure keeps the object's parents list: the history
// still needs it to bring the object back later.
Bool RegisterWithParents(GObjRef obj) {
    if (Sketch* sketch = Sketch_GetCurrent()) ++sketch->SketchGraphStability;
    const uint32_t count = GObjList_Count(obj->parents);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef parent = GObjList_GetItem(obj->parents, i);
        if (GObjList_Append(&parent->children, obj)) continue;
        for (uint32_t j = i; j-- > 0;) GObjList_RemoveLast(GObjList_GetItem(obj->parents, j)->children, obj);
        return 0;
    }
    return 1;
}


// Before objects come back: room in each parent's children list for the
// objects of the item that will register with it, so that relinking does
// not run out of memory half-way.
TnqErr ReserveForRelink(const UndoItem* item) {
    uint32_t objects = ObjectCount(item);
    uint64_t links = 0;
    for (uint32_t i = 0; i < objects; ++i)
        if (GObjRef obj = ObjectAt(item, i)) links += GObjList_Count(obj->parents);
    if (links == 0) return 0;
    if (links > SIZE_MAX / sizeof(GObjRef)) return 100;
    auto* parents = static_cast<GObjRef*>(Mem_Allocate(static_cast<size_t>(links) * sizeof(GObjRef), 0));
    if (!parents) return 100;
    size_t n = 0;
    for (uint32_t i = 0; i < objects; ++i) {
        GObjRef obj = ObjectAt(item, i);
        if (!obj) continue;
        uint32_t count = 0;
        GObjRef* items = GObjList_GetItemsAndCount(obj->parents, &count);
        for (uint32_t k = 0; k < count; ++k) parents[n++] = items[k];
    }
    const TnqErr err = Undo_ReserveChildRoom(parents, n);
    Mem_Free(parents);
    return err;
}

// Disposes whatever children the object still has, each after its own
// descendants (leaves first), without recursion.
void DisposeChildren(GObjRef obj) {
    while (GObjList_Count(obj->children) > 0) {
        GObjRef leaf = GObjList_GetItem(obj->children, GObjList_Count(obj->children) - 1);
        while (GObjList_Count(leaf->children) > 0) leaf = GObjList_GetItem(leaf->children, GObjList_Count(leaf->children) - 1);
        Sel_DeselectObject(leaf);
        Sketch_InvalObject(leaf);
        GObj_Dispose(leaf, 1, 1);
    }
}

// Takes the item's linked objects out, children before parents whatever
// the item's order: from the end of the object list, where every object
// stands after its parents.
void UnlinkItemObjects(const UndoItem* item, uint32_t message) {
    Sketch* sketch = Sketch_GetCurrent();
    uint32_t objects = ObjectCount(item);
    if (!sketch || objects == 0) return;
    uint32_t mark = Depend_NewMark();
    uint32_t pending = 0;
    for (uint32_t i = 0; i < objects; ++i) {
        GObjRef obj = ObjectAt(item, i);
        if (!obj || !GObj_IsLinked(obj) || obj->affectUs == mark) continue;
        obj->affectUs = mark;
        ++pending;
    }
    for (GObjRef obj = sketch->lastGObj; obj && pending > 0;) {
        GObjRef before = obj->prevGObj;
        if (obj->affectUs == mark) {
            GObj_UnlinkForUndo(obj, message);
            --pending;
        }
        obj = before;
    }
}

// The order in which the item's objects come back: they go in passes over
// the item from its last object to its first, each pass bringing back
// every object whose parents among the waiting ones are back by then
// (deletion chains list children first, so their parents come back first;
// an item in construction order comes back in the same order).  An object
// is brought back in the first pass that finds its parents back: in the
// pass of the latest of them when it stands before that parent in the
// item, the pass after otherwise; objects whose parents never come back
// stay out.  order receives the item indexes of the objects to bring back,
// in that order; the answer is their number.  Scratch memory runs out, or
// an object listed twice: false, and the passes must be walked instead.
struct RelinkOrderScratch {
    GObjRef* sorted = nullptr;     // the waiting objects by address
    uint32_t* indexOf = nullptr;   // their item indexes, in the same order
    uint32_t* pass = nullptr;      // per item index
    uint32_t* waitingFor = nullptr;  // per item index: waiting parents not yet ordered
    uint32_t* firstChild = nullptr;  // per item index + 1: start of its children in children
    uint32_t* children = nullptr;
    ~RelinkOrderScratch() {
        Mem_Free(sorted);
        Mem_Free(indexOf);
        Mem_Free(pass);
        Mem_Free(waitingFor);
        Mem_Free(firstChild);
        Mem_Free(children);
    }
};

template <typename Waiting>
Bool OrderRelink(const UndoItem* item, Waiting waiting, uint32_t pending, uint32_t* order, uint32_t* ordered) {
    const uint32_t objects = ObjectCount(item);
    RelinkOrderScratch s;
    auto scratch = [](size_t count, size_t size) { return Mem_Allocate(count * size, kMemZeroFill | kMemNoReserve); };
    s.sorted = static_cast<GObjRef*>(scratch(pending, sizeof(GObjRef)));
    s.indexOf = static_cast<uint32_t*>(scratch(pending, sizeof(uint32_t)));
    s.pass = static_cast<uint32_t*>(scratch(objects, sizeof(uint32_t)));
    s.waitingFor = static_cast<uint32_t*>(scratch(objects, sizeof(uint32_t)));
    s.firstChild = static_cast<uint32_t*>(scratch(size_t{objects} + 1, sizeof(uint32_t)));
    if (!s.sorted || !s.indexOf || !s.pass || !s.waitingFor || !s.firstChild) return 0;

    // The waiting objects by address, to find a parent's item index.
    uint32_t count = 0;
    for (uint32_t i = 0; i < objects; ++i) {
        GObjRef obj = ObjectAt(item, i);
        if (!obj || !waiting(obj)) continue;
        if (count == pending) return 0;
        s.sorted[count++] = obj;
    }
    if (count != pending) return 0;
    std::sort(s.sorted, s.sorted + count);
    if (std::adjacent_find(s.sorted, s.sorted + count) != s.sorted + count) return 0;  // listed twice
    auto position = [&](GObjRef obj) {
        return static_cast<uint32_t>(std::lower_bound(s.sorted, s.sorted + count, obj) - s.sorted);
    };
    for (uint32_t i = 0; i < objects; ++i) {
        GObjRef obj = ObjectAt(item, i);
        if (obj && waiting(obj)) s.indexOf[position(obj)] = i;
    }

    // Each waiting parent link, as the parent's children among the item.
    uint64_t links = 0;
    auto eachWaitingParent = [&](uint32_t i, auto visit) {
        GObjRef obj = ObjectAt(item, i);
        if (!obj || !waiting(obj)) return;
        uint32_t n = 0;
        GObjRef* parents = GObjList_GetItemsAndCount(obj->parents, &n);
        for (uint32_t k = 0; k < n; ++k)
            if (parents[k] != obj && waiting(parents[k])) visit(s.indexOf[position(parents[k])]);
    };
    for (uint32_t i = 0; i < objects; ++i)
        eachWaitingParent(i, [&](uint32_t parent) {
            ++s.firstChild[parent + 1];
            ++s.waitingFor[i];
            ++links;
        });
    if (links > UINT32_MAX) return 0;
    s.children = static_cast<uint32_t*>(scratch(links ? links : 1, sizeof(uint32_t)));
    if (!s.children) return 0;
    for (uint32_t i = 0; i < objects; ++i) s.firstChild[i + 1] += s.firstChild[i];
    {
        // pass doubles as the fill cursor here; it is set again below.
        for (uint32_t i = 0; i < objects; ++i) s.pass[i] = s.firstChild[i];
        for (uint32_t i = 0; i < objects; ++i)
            eachWaitingParent(i, [&](uint32_t parent) { s.children[s.pass[parent]++] = i; });
    }

    // Parents before children: order is the queue of the objects whose
    // waiting parents all have their pass.
    uint32_t head = 0, tail = 0;
    for (uint32_t i = 0; i < objects; ++i) {
        s.pass[i] = 1;
        GObjRef obj = ObjectAt(item, i);
        if (obj && waiting(obj) && s.waitingFor[i] == 0) order[tail++] = i;
    }
    while (head < tail) {
        const uint32_t parent = order[head++];
        for (uint32_t c = s.firstChild[parent]; c < s.firstChild[parent + 1]; ++c) {
            const uint32_t child = s.children[c];
            const uint32_t needed = s.pass[parent] + (child > parent ? 1 : 0);
            if (needed > s.pass[child]) s.pass[child] = needed;
            if (--s.waitingFor[child] == 0) order[tail++] = child;
        }
    }
    std::sort(order, order + tail, [&](uint32_t a, uint32_t b) { return s.pass[a] != s.pass[b] ? s.pass[a] < s.pass[b] : a > b; });
    *ordered = tail;
    return 1;
}

// Brings the item's objects back at the end of the object list in the
// order above.  When an object cannot come back, those brought back so far
// go out again.
TnqErr RelinkItemObjects(const UndoItem* item) {
    Sketch* sketch = Sketch_GetCurrent();
    uint32_t objects = ObjectCount(item);
    if (!sketch || objects == 0) return 0;
    // The objects held out of the sketch are marked afresh: a mark they kept
    // from an earlier walk must not count as this walk's.
    for (uint32_t i = 0; i < objects; ++i) {
        GObjRef obj = ObjectAt(item, i);
        if (obj && !GObj_IsLinked(obj)) obj->affectUs = 0;
    }
    uint32_t mark = Depend_NewMark();
    uint32_t pending = 0;
    for (uint32_t i = 0; i < objects; ++i) {
        GObjRef obj = ObjectAt(item, i);
        if (!obj || GObj_IsLinked(obj) || obj->affectUs == mark) continue;
        obj->affectUs = mark;
        ++pending;
    }
    auto waiting = [mark](GObjRef obj) { return !GObj_IsLinked(obj) && obj->affectUs == mark; };
    auto parentsBack = [&](GObjRef obj) {
        uint32_t count = 0;
        GObjRef* parents = GObjList_GetItemsAndCount(obj->parents, &count);
        for (uint32_t k = 0; k < count; ++k)
            if (parents[k] != obj && waiting(parents[k])) return false;
        return true;
    };
    GObjRef broughtBack = nullptr;  // latest first, through nextArg
    TnqErr err = 0;
    auto bringBack = [&](GObjRef obj) {
        obj->u.deleted.relinkAfter = sketch->lastGObj;
        err = GObj_ResetRestoredState(obj);
        if (err) return;
        --pending;
        obj->nextArg = broughtBack;
        broughtBack = obj;
        if (IsSelectable(obj)) Sel_SelectObject(obj);
    };
    // One pass from the last object to the first; false when it brought
    // nothing back (what is left waits for parents that never come back).
    auto pass = [&]() {
        const uint32_t before = pending;
        for (uint32_t i = objects; i-- > 0 && err == 0;) {
            GObjRef obj = ObjectAt(item, i);
            if (obj && waiting(obj) && parentsBack(obj)) bringBack(obj);
        }
        return pending != before;
    };
    // Most items are done in a few passes; deeper ones (a chain in
    // construction order takes a pass per object) go on in their order.
    Bool blocked = 0;
    for (int k = 0; k < kPassesBeforeOrdering && pending > 0 && err == 0 && !blocked; ++k) blocked = !pass();
    if (pending > 0 && err == 0 && !blocked) {
        auto* order = static_cast<uint32_t*>(Mem_Allocate(size_t{pending} * sizeof(uint32_t), kMemNoReserve));
        uint32_t ordered = 0;
        if (order && OrderRelink(item, waiting, pending, order, &ordered)) {
            for (uint32_t k = 0; k < ordered && err == 0; ++k) {
                GObjRef obj = ObjectAt(item, order[k]);
                if (waiting(obj) && parentsBack(obj)) bringBack(obj);
            }
        }
        Mem_Free(order);
        // Without the order (or for what it left out) the passes themselves.
        while (pending > 0 && err == 0 && pass()) {
        }
    }
    if (err) {
        for (GObjRef obj = broughtBack; obj;) {
            GObjRef next = obj->nextArg;
            GObj_UnlinkForUndo(obj, kRoleObjectUnlinked);
            obj = next;
        }
        return err;
    }
    return 0;
}

// Kind 1 undone and kind 2 redone take the objects out; kind 1 redone and
// kind 2 undone bring them back.
TnqErr ApplyObjectsOutOrIn(Bool bringBack, Bool isUndo, const UndoItem* item) {
    if (bringBack) return RelinkItemObjects(item);
    UnlinkItemObjects(item, isUndo ? kRoleObjectUnlinked : kRoleObjectParentUnlinked);
    if (isUndo) {
        // Undoing a construction selects what it was built on.
        for (uint32_t i = 0; i < ObjectCount(item); ++i) {
            GObjRef obj = ObjectAt(item, i);
            if (!obj) continue;
            uint32_t count = GObjList_Count(obj->parents);
            for (uint32_t k = 0; k < count; ++k) {
                GObjRef parent = GObjList_GetItem(obj->parents, k);
                if (IsSelectable(parent)) Sel_SelectObject(parent);
            }
        }
    }
    return 0;
}

TnqErr ApplyConstruct(Bool isUndo, const UndoItem* items, uint32_t) {
    return ApplyObjectsOutOrIn(!isUndo, isUndo, &items[0]);
}

TnqErr ApplyDelete(Bool isUndo, const UndoItem* items, uint32_t) {
    return ApplyObjectsOutOrIn(isUndo, isUndo, &items[0]);
}

TnqErr PrepareConstruct(Bool isUndo, const UndoItem* items, uint32_t) {
    return isUndo ? 0 : ReserveForRelink(&items[0]);
}

TnqErr PrepareDelete(Bool isUndo, const UndoItem* items, uint32_t) {
    return isUndo ? ReserveForRelink(&items[0]) : 0;
}

// Shows the objects and selects those that exist, or deselects and hides them.
void ShowOrHide(const UndoItem* item, Bool show) {
    for (uint32_t i = 0; i < ObjectCount(item); ++i) {
        GObjRef obj = ObjectAt(item, i);
        if (!obj) continue;
        if (show) {
            GObj_ChangeHiddenState(obj, 0, 0);
            if (obj->geomExists && GObj_IsLinked(obj)) Sel_SelectObject(obj);
        } else {
            Sel_DeselectObject(obj);
            GObj_ChangeHiddenState(obj, kHiddenByUser, 0);
        }
    }
}

TnqErr ApplyHide(Bool isUndo, const UndoItem* items, uint32_t) {
    ShowOrHide(&items[0], isUndo);
    return 0;
}

TnqErr ApplyShow(Bool isUndo, const UndoItem* items, uint32_t) {
    ShowOrHide(&items[0], !isUndo);
    return 0;
}

// Selects the listed objects that are in the sketch, exist and are shown,
// the first listed ending up the most recent.
void SelectListed(const UndoItem* item) {
    for (uint32_t i = ObjectCount(item); i-- > 0;) {
        GObjRef obj = ObjectAt(item, i);
        if (obj && GObj_IsLinked(obj) && IsShownAndExists(obj)) Sel_SelectObject(obj);
    }
}

TnqErr ApplySelect(Bool, const UndoItem* items, uint32_t) {
    SelectListed(&items[0]);
    return 0;
}

TnqErr ApplySelection(Bool isUndo, const UndoItem* items, uint32_t) {
    if (!isUndo) return 0;
    Sel_DeselectAll();
    SelectListed(&items[0]);
    return 0;
}

TnqErr ApplyCallback(Bool isUndo, const UndoItem* items, uint32_t) {
    void* callbackRecord = nullptr;
    UndoDispatcher dispatcher = nullptr;
    if (ReadCallback(&items[0], &callbackRecord, &dispatcher)) dispatcher(callbackRecord, isUndo ? 2 : 3, nullptr);
    return 0;
}

// ---- Moves -------------------------------------------------------------------------------
//
//   [17 or 22] objects        the moved objects
//   [snapshot]                their class data, one record after another
//   [24] ...                  {object, saved data-thread words}
//   [25]                      {parameter, value} pairs ended by a null parameter
//
// Every part is an exchange, so undo and redo are the same operation.

uint32_t SpanMove(const UndoItem* items, uint32_t remaining) {
    if (remaining < 2) return remaining;
    uint32_t span = 2;
    while (span < remaining && items[span].kind == kUndoItemSavedThread) ++span;
    if (span < remaining && items[span].kind == kUndoItemParamValues) ++span;
    return span;
}

void ExchangeThreadWords(const UndoItem* item) {
    if (item->length < 8) return;
    GObjRef obj;
    std::memcpy(&obj, item->payload, sizeof obj);
    if (!obj) return;
    Motion_StopForObject(obj, 1, 0);
    uint32_t saved = (item->length - 8) / 8;
    uint32_t count = 0;
    GObjRef* words = GObjList_GetItemsAndCount(obj->dataThread, &count);
    uint32_t n = std::min(saved, count);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* at = item->payload + 8 + size_t{i} * 8;
        GObjRef word;
        std::memcpy(&word, at, sizeof word);
        std::memcpy(at, &words[i], sizeof word);
        words[i] = word;
    }
}

void ExchangeParameterValues(const UndoItem* item) {
    for (uint32_t offset = 0; offset + 16 <= item->length; offset += 16) {
        GObjRef parameter;
        std::memcpy(&parameter, item->payload + offset, sizeof parameter);
        if (!parameter) return;
        if (!gParameterExchange) continue;
        double value;
        std::memcpy(&value, item->payload + offset + 8, sizeof value);
        gParameterExchange(parameter, &value);
        std::memcpy(item->payload + offset + 8, &value, sizeof value);
    }
}

// Whether a saved data thread of the group (kind 24) belongs to obj.
Bool ThreadWasExchanged(const UndoItem* items, uint32_t count, GObjRef obj) {
    for (uint32_t i = 2; i < count; ++i) {
        if (items[i].kind != kUndoItemSavedThread || items[i].length < 8) continue;
        GObjRef owner;
        std::memcpy(&owner, items[i].payload, sizeof owner);
        if (owner == obj) return 1;
    }
    return 0;
}

TnqErr ApplyMove(Bool, const UndoItem* items, uint32_t count) {
    for (uint32_t i = 2; i < count; ++i) {
        if (items[i].kind == kUndoItemSavedThread) ExchangeThreadWords(&items[i]);
        if (items[i].kind == kUndoItemParamValues) ExchangeParameterValues(&items[i]);
    }
    Bool haveSnapshot = count >= 2;
    CodecSide snapshot{};
    if (haveSnapshot) snapshot = Codec_BufferSide(kCodecSnapshot, items[1].payload, items[1].length, nullptr);
    GObjRef chain = nullptr;
    GObjRef tail = nullptr;
    for (uint32_t i = 0; i < ObjectCount(&items[0]); ++i) {
        GObjRef obj = ObjectAt(&items[0], i);
        if (!obj) continue;
        Motion_StopForObject(obj, 1, 0);
        Sketch_InvalObject(obj);
        const GObjKindRow& row = GObj_KindRow(obj->d.kind);
        if (haveSnapshot && row.classRecord) {
            CodecTransfer transfer;
            Codec_InitTransfer(&transfer, kCodecExchange, 1, Codec_LiveSide(obj), snapshot);
            row.classRecord(&transfer, obj);
            snapshot = transfer.destination;  // the next object's record follows
        }
        if (obj->d.kind == kKindPoint) {
            // A point whose path parameters came back with it already stands
            // where they put it; placing it again from its location would
            // only round them anew, so that undo and redo drift.
            if (Construct_HasFlag(obj->d.relation, kConstraintFlagPointsLast) && !ThreadWasExchanged(items, count, obj))
                Point_ConstrainUnitPoint(obj);
            // The bounds follow the exchanged location, saturated rather
            // than wrapped at the 16-bit range.
            Point_RefreshBounds(obj);
        }
        ++obj->constraintStability;
        if (row.textCategory >= 1 && row.textCategory <= 5 && row.restyle) row.restyle(obj);
        obj->nextArg = nullptr;
        if (tail) {
            tail->nextArg = obj;
        } else {
            chain = obj;
        }
        tail = obj;
    }
    Undo_RecomputeChanged(chain);
    return 0;
}

}  // namespace

Bool Undo_RecomputeChanged(GObjRef chain) {
    if (!chain) return 1;
    GObjRecordedEntry* entries = nullptr;
    if (!Construct_MarkDescendants(chain, &entries)) {
        Sketch_RecomputeAll(1);
        return 0;
    }
    GObj_RecomputeRecordedList(entries, nullptr, 0);
    Mem_Free(entries);
    return 1;
}

void Undo_SetParameterExchangeProc(UndoParameterExchangeProc proc) { gParameterExchange = proc; }

TnqErr Undo_ReserveChildRoom(GObjRef* parents, size_t count) {
    if (count == 0) return 0;
    std::sort(parents, parents + count);
    // Making room may trim other lists (a list block that does not fit
    // trims every list first), so the rooms are checked again until they
    // all hold.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        Bool held = 1;
        for (size_t i = 0; i < count;) {
            size_t j = i;
            while (j < count && parents[j] == parents[i]) ++j;
            if (j - i > UINT32_MAX) return 100;
            uint32_t have = 0;
            uint32_t capacity = GObjList_GetCount(parents[i]->children, &have);
            if (uint64_t{capacity} < uint64_t{have} + (j - i)) {
                held = 0;
                if (!GObjList_EnsureRoom(&parents[i]->children, static_cast<uint32_t>(j - i))) return 100;
            }
            i = j;
        }
        if (held) return 0;
    }
    return 100;  // the rooms kept trimming each other: rather refuse the step than fail half-way
}

// ---- Deletion and re-integration ----------------------------------------------------------

void GObj_UnlinkForUndo(GObjRef obj, uint32_t roleMessage) {
    if (!obj) return;
    DisposeChildren(obj);
    Sel_DeselectObject(obj);
    Sketch_InvalObject(obj);
    GObj_DetachFromParents(obj);
    if (GObj_IsLinked(obj)) {
        GObjRef before = obj->prevGObj;
        GObj_Unlink(obj);
        obj->u.deleted.relinkAfter = before;
    }
    Role_NoteObjectState(obj, roleMessage);
}

TnqErr GObj_ResetRestoredState(GObjRef obj) {
    if (!obj || !Sketch_GetCurrent()) return 0;
    if (GObj_IsLinked(obj)) return 0;
    GObjRef after = obj->u.deleted.relinkAfter;
    // Registered before it is linked, so that a failure leaves it out as it was.
    if (!RegisterWithParents(obj)) return 100;
    obj->u.layer.previous = kNotListed;
    obj->u.layer.next = kNotListed;
    obj->affectUs = 0;
    GObj_Link(obj, after);
    if (const GObjOptionalMethods* methods = GObj_KindRow(obj->d.kind).optionalMethods) {
        if (methods->procs[3]) {
            auto needsReset = reinterpret_cast<Bool (*)(GObjRef, int32_t)>(methods->procs[3]);
            const Bool reset = needsReset(obj, 1) || needsReset(obj, 2);
            if (reset && methods->procs[4]) reinterpret_cast<void (*)(GObjRef)>(methods->procs[4])(obj);
        }
    }
    if (obj->l.state == 2 || obj->l.state == 4) obj->l.state = 0;
    Sketch_InvalObject(obj);
    return 0;
}

namespace {

// The deleted object itself, and the companions deleted with it, leave their
// marks in the "deleted" state; the dependents of the cascade in the
// "a parent was deleted" state.
void UnlinkForDeletion(GObjRef obj, GObjRef* head, GObjRef* tail, uint32_t roleState) {
    if (!obj) return;
    while (GObjList_Count(obj->children) > 0) {
        GObjRef child = GObjList_GetItem(obj->children, 0);
        UnlinkForDeletion(child, head, tail, kRoleObjectParentUnlinked);
        // A child that was not in the sketch cannot take itself out of the
        // list: drop it so that the cascade goes on.
        if (GObjList_Count(obj->children) > 0 && GObjList_GetItem(obj->children, 0) == child)
            GObjList_Remove(obj->children, child, 1);
    }
    if (GObj_IsLinked(obj)) {
        GObj_UnlinkForUndo(obj, roleState);
        obj->nextArg = nullptr;
        if (*tail) {
            (*tail)->nextArg = obj;
        } else {
            *head = obj;
        }
        *tail = obj;
    }
    auto alone = [](GObjRef parent) {
        return parent && GObj_IsLinked(parent) && GObjList_Count(parent->children) == 0;
    };
    switch (Construct_DeleteCompanions(obj->d.relation)) {
    case kDeleteCompanionsAllParents:
        for (uint32_t i = 0; i < GObjList_Count(obj->parents); ++i) {
            GObjRef parent = GObjList_GetItem(obj->parents, i);
            if (parent && GObj_IsLinked(parent)) UnlinkForDeletion(parent, head, tail, kRoleObjectUnlinked);
        }
        break;
    case kDeleteCompanionsParent0:
    case kDeleteCompanionsParent1:
    case kDeleteCompanionsParents01: {
        uint32_t rule = Construct_DeleteCompanions(obj->d.relation);
        GObjRef first = GObjList_GetItem(obj->parents, rule == kDeleteCompanionsParent1 ? 1 : 0);
        if (alone(first)) UnlinkForDeletion(first, head, tail, kRoleObjectUnlinked);
        if (rule == kDeleteCompanionsParents01) {
            GObjRef second = GObjList_GetItem(obj->parents, 1);
            if (second && GObj_IsLinked(second)) UnlinkForDeletion(second, head, tail, kRoleObjectUnlinked);
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace

void GObj_UnlinkForDeletion(GObjRef obj, GObjRef* head, GObjRef* tail) {
    UnlinkForDeletion(obj, head, tail, kRoleObjectUnlinked);
}

namespace {

// The common genus of a chain and its length.
uint32_t ChainGenus(GObjRef chain, uint32_t* countOut) {
    uint32_t genus = 0;
    uint32_t count = 0;
    for (GObjRef obj = chain; obj; obj = obj->nextArg, ++count) genus = Genus_CommonSuper(obj->d.genus, genus);
    *countOut = count;
    return genus;
}

void FlushDirtyArea(Sketch* sketch) {
    if (auto flush = Sketch_PlatformProcs().flushInvalRect) flush(sketch, !Sketch_CurrentIsFront());
}

}  // namespace

TnqErr Undo_DeleteSelection() {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch || !sketch->firstSelGObj) return 0;
    uint32_t count = 0;
    uint32_t genus = 0;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj, ++count)
        genus = Genus_CommonSuper(obj->d.genus, genus);
    UndoDescriptor descriptor{kActionDelete, genus == 0 ? uint16_t{0} : NameOfGenus(genus, count != 1), 0, nullptr};
    GObjRef head = nullptr;
    GObjRef tail = nullptr;
    while (GObjRef first = sketch->firstSelGObj) {
        GObj_UnlinkForDeletion(first, &head, &tail);
        if (sketch->firstSelGObj == first) Sel_DeselectObject(first);  // was not in the sketch
    }
    TnqErr err = head ? Undo_RecordObjectChain(&descriptor, head, 0) : 0;
    if (err) {
        // Nothing is deleted: the objects come back, parents first.  Their
        // parents' children lists kept their room, so registering them
        // again needs no memory.
        GObj_ReverseArgChain(&head);
        for (GObjRef obj = head; obj;) {
            GObjRef next = obj->nextArg;
            obj->u.deleted.relinkAfter = sketch->lastGObj;
            GObj_ResetRestoredState(obj);
            obj = next;
        }
    }
    FlushDirtyArea(sketch);
    return err;
}

// ---- Recorders ---------------------------------------------------------------------------

namespace {

TnqErr RecordChain(UndoDescriptor descriptor, GObjRef chain, uint32_t count, Bool performNow) {
    if (count > kUndoItemMaxObjects || descriptor.action > 0xFF) return 100;
    uint8_t* cursor = nullptr;
    UndoRecord* record = Undo_BeginRecord(&descriptor, 1, size_t{count} * 8, &cursor);
    if (!record) return 100;
    if (!Undo_AddObjectItem(&cursor, count, chain, descriptor.action)) {
        Mem_Free(record);  // never committed: it owns nothing yet
        return 100;
    }
    return Undo_CommitRecord(record, performNow);
}

// A closure's block: the header, then the caller's data.
struct ClosureBlock {
    UndoClosureProc callback;
    uint32_t titleCode;
    uint32_t reserved;
};

void* ClosureData(void* block) { return static_cast<uint8_t*>(block) + sizeof(ClosureBlock); }

Bool ClosureDispatcher(void* callbackRecord, int32_t operation, void* arguments) {
    auto* block = static_cast<ClosureBlock*>(callbackRecord);
    if (!block) return 0;
    switch (operation) {
    case 0:
    case 1:
        Mem_Free(block);
        return 1;
    case 2:
    case 3:
        if (block->callback) block->callback(ClosureData(block), operation == 2 ? 1 : 0);
        return 1;
    case 4:
        if (arguments)
            static_cast<MsgArg*>(arguments)[0] = MsgArg_StringRes(kStringListActions, static_cast<uint16_t>(block->titleCode));
        return 1;
    default:
        return 0;
    }
}

}  // namespace

TnqErr Undo_RecordObjectChain(const UndoDescriptor* descriptor, GObjRef chain, Bool performNow) {
    if (!descriptor) return 100;
    uint32_t count = 0;
    uint32_t genus = ChainGenus(chain, &count);
    UndoDescriptor d = *descriptor;
    if (!d.textName && d.nameIndex == kUndoNameFromSelection) d.nameIndex = genus == 0 ? 0 : NameOfGenus(genus, count >= 2);
    return RecordChain(d, chain, count, performNow);
}

TnqErr Undo_RecordSingleObject(const UndoDescriptor* descriptor, GObjRef obj, Bool performNow) {
    if (!descriptor || !obj) return 100;
    UndoDescriptor d = *descriptor;
    if (!d.textName && d.nameIndex == kUndoNameFromSelection) d.nameIndex = NameOfGenus(obj->d.genus, 0);
    obj->nextArg = nullptr;
    return RecordChain(d, obj, 1, performNow);
}

Bool Undo_RecordCallback(void* callbackRecord, UndoDispatcher dispatcher, Bool performNow) {
    if (!dispatcher) return 0;
    UndoDescriptor descriptor{0, kUndoNameNone, 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record = Undo_BeginRecord(&descriptor, 1, 2 * sizeof(void*), &cursor);
    if (!record) {
        dispatcher(callbackRecord, 1, nullptr);
        return 0;
    }
    Undo_AddItem(&cursor, kUndoItemCallback, 2 * sizeof(void*));
    std::memcpy(cursor, &callbackRecord, sizeof callbackRecord);
    std::memcpy(cursor + sizeof(void*), &dispatcher, sizeof dispatcher);
    return Undo_CommitRecord(record, performNow) == 0 ? 1 : 0;
}

Bool Undo_RecordClosure(const void* data, size_t size, UndoClosureProc callback, uint16_t titleCode,
                        Bool performNow) {
    if (size > SIZE_MAX - sizeof(ClosureBlock)) return 0;
    auto* block = static_cast<ClosureBlock*>(Mem_Allocate(sizeof(ClosureBlock) + size, kMemZeroFill));
    if (!block) return 0;
    block->callback = callback;
    block->titleCode = titleCode;
    if (size && data) std::memcpy(ClosureData(block), data, size);
    return Undo_RecordCallback(block, ClosureDispatcher, performNow);
}

// ---- Steps ----------------------------------------------------------------------------------

namespace {

// The selection as it stood, most recent first, to put back when a step fails.
struct SavedSelection {
    GObjRef* objects = nullptr;
    uint32_t count = 0;
};

Bool SaveSelection(SavedSelection* saved) {
    *saved = SavedSelection{};
    Sketch* sketch = Sketch_GetCurrent();
    uint32_t count = Sel_Count();
    if (!sketch || count == 0) return 1;
    saved->objects = static_cast<GObjRef*>(Mem_Allocate(size_t{count} * sizeof(GObjRef), 0));
    if (!saved->objects) return 0;
    for (GObjRef obj = sketch->firstSelGObj; obj; obj = obj->nextSelGObj) saved->objects[saved->count++] = obj;
    return 1;
}

void RestoreSelection(const SavedSelection& saved) {
    Sel_DeselectAll();
    for (uint32_t i = saved.count; i-- > 0;)
        if (GObj_IsLinked(saved.objects[i])) Sel_SelectObject(saved.objects[i]);
}

}  // namespace

TnqErr Undo_Step(Bool isUndo) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return 101;
    UndoRecord* record = isUndo ? sketch->currentUndo : sketch->currentRedo;
    if (!record) return 101;

    // Everything that needs memory is secured before anything changes.
    StepPlan plan;
    SavedSelection saved;
    TnqErr err = PlanRecord(record, &plan);
    if (err == 0 && !SaveSelection(&saved)) err = 100;
    if (err == 0) err = PreparePlan(plan, isUndo);
    if (err == 0) {
        Sel_DeselectAll();
        err = RunPlan(plan, isUndo);
        if (err) RestoreSelection(saved);
    }
    FreePlan(&plan);
    Mem_Free(saved.objects);
    if (err) return err;

    if (Sketch_CurrentIsFront()) MarkGroup(kGroupUndoTitles);
    UndoRecord* before = sketch->currentUndo;
    if (isUndo) {
        sketch->currentRedo = record;
        sketch->currentUndo = record->older;
    } else {
        sketch->currentUndo = record;
        sketch->currentRedo = record->newer;
    }
    if (before == sketch->lastSavedUndo || sketch->currentUndo == sketch->lastSavedUndo)
        MarkGroup(kGroupDocumentChanged);
    return 0;
}

UndoCommandHooks& Undo_CommandHooks() { return gCommandHooks; }

void Undo_ResetCommandHooks() { gCommandHooks = UndoCommandHooks{}; }

void UIC_Undo_actionProc(uint32_t refcon) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) return;
    const Bool isUndo = (refcon & kUndoRefconRedo) == 0;
    const Bool all = (refcon & kUndoRefconAll) != 0;
    if (sketch->mfsSession && gCommandHooks.editSessionStep && gCommandHooks.editSessionStep(sketch, isUndo))
        return;
    Track_CancelModesExcept(14);
    uint64_t deadline = 0;
    OS_SetTickDeadline(&deadline, kUndoAllTicks);
    TnqErr err = Undo_Step(isUndo);
    while (all && err == 0 && (isUndo ? sketch->currentUndo : sketch->currentRedo)) {
        // Each intermediate state is shown for at least the deadline.
        Sel_DeselectAll();
        FlushDirtyArea(sketch);
        while (!OS_TickDeadlinePassed(deadline)) {
            if (gCommandHooks.whileWaiting) {
                gCommandHooks.whileWaiting();
            } else {
                std::this_thread::yield();
            }
        }
        if (gCommandHooks.userAborted && gCommandHooks.userAborted(kAbortMask)) break;
        OS_SetTickDeadline(&deadline, kUndoAllTicks);
        err = Undo_Step(isUndo);
    }
    // 101 (nothing left) is no failure; anything else is shown.
    if (err != 0 && err != 101) TnqErr_Report(err, 0);
}

// ---- The menu title ------------------------------------------------------------------------

void Undo_GetMenuTitle(UniChar* buffer, size_t capacity, uint32_t which) {
    if (!buffer || capacity == 0) return;
    Sketch* sketch = Sketch_GetCurrent();
    const UndoRecord* record = nullptr;
    if (sketch) record = which == kMenuTitleUndo ? sketch->currentUndo : sketch->currentRedo;

    static const UniChar kEmpty[1] = {0};
    UniChar noun[kTitleArgumentUnits];
    noun[0] = 0;
    MsgArg args[3] = {MsgArg_UString(kEmpty), MsgArg_UString(kEmpty), MsgArg_UString(kEmpty)};
    UndoItem first{};
    if (record && Undo_GetItem(record, 0, &first) && first.kind == kUndoItemCallback) {
        void* callbackRecord = nullptr;
        UndoDispatcher dispatcher = nullptr;
        if (ReadCallback(&first, &callbackRecord, &dispatcher)) dispatcher(callbackRecord, 4, args);
    } else if (record && Undo_GetTextName(record)) {
        args[0] = MsgArg_UString(Undo_GetTextName(record));
    } else if (record) {
        args[0] = MsgArg_StringRes(kStringListActions, static_cast<uint16_t>(record->action & 0x7FFF));
        if (record->action & kUndoActionSpecialTitle) args[1] = MsgArg_StringRes(kStringListActions, kActionHiddenTitle);
        if (record->nameIndex != kUndoNameNone) {
            KindName_Get(record->nameIndex / 2u + 1u, (record->nameIndex & 1) ? 1 : 0, 0, noun, kTitleArgumentUnits);
            args[2] = MsgArg_UString(noun);
        }
    }

    // The template is read from the buffer the title is written to.
    size_t length = 0;
    while (length + 1 < capacity && buffer[length]) ++length;
    UniChar local[kTitleArgumentUnits];
    UniChar* tmpl = length < kTitleArgumentUnits
                        ? local
                        : static_cast<UniChar*>(Mem_Allocate((length + 1) * sizeof(UniChar), 0));
    if (!tmpl) return;
    std::memcpy(tmpl, buffer, length * sizeof(UniChar));
    tmpl[length] = 0;
    UStr_FormatCaretMessage(tmpl, buffer, args, 3, capacity);
    if (tmpl != local) Mem_Free(tmpl);
}

// ---- The saved marker ----------------------------------------------------------------------

Bool Undo_SketchIsUnchanged(const Sketch* sketch) {
    return sketch && sketch->currentUndo == sketch->lastSavedUndo ? 1 : 0;
}

void Undo_MarkSaved(Sketch* sketch) {
    if (!sketch) return;
    if (sketch->lastSavedUndo != sketch->currentUndo) MarkGroup(kGroupDocumentChanged);
    sketch->lastSavedUndo = sketch->currentUndo;
}
