#include "engine/core/undo.h"

#include <cstring>

#include "engine/commands/uic.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/mem.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"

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

void DisposeConstructItem(const UndoItem* item, Bool redoSide) {
    // Undone constructions are out of the sketch and only the record holds them.
    if (redoSide) Undo_DisposeObjects(item->payload, item->length);
}

void DisposeDeleteItem(const UndoItem* item, Bool redoSide) {
    // Done deletions hold the deleted objects.
    if (!redoSide) Undo_DisposeObjects(item->payload, item->length);
}

void DisposeCallbackItem(const UndoItem* item, Bool redoSide) {
    if (item->length < 2 * sizeof(void*)) return;
    void* callbackRecord;
    UndoDispatcher dispatcher;
    std::memcpy(&callbackRecord, item->payload, sizeof callbackRecord);
    std::memcpy(&dispatcher, item->payload + sizeof(void*), sizeof dispatcher);
    if (dispatcher) dispatcher(callbackRecord, redoSide ? 0 : 1, nullptr);
}

void InstallCoreKinds() {
    for (UndoItemKindProcs& row : gKinds) row = UndoItemKindProcs{};
    gKinds[kUndoItemConstruct].dispose = DisposeConstructItem;
    gKinds[kUndoItemDelete].dispose = DisposeDeleteItem;
    gKinds[kUndoItemCallback].dispose = DisposeCallbackItem;
}

struct CoreKindsInstaller {
    CoreKindsInstaller() { InstallCoreKinds(); }
} gInstallCoreKinds;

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

TnqErr Undo_ApplyRecord(UndoRecord* record, Bool isUndo) {
    uint32_t count = Undo_ItemCount(record);
    if (count == 0) return 0;
    // Items are of variable length: index them in one forward pass, and
    // mark where each group starts, so that the reverse walk applies each
    // group once, from its first item.
    auto* items = static_cast<UndoItem*>(Mem_Allocate(sizeof(UndoItem) * count, kMemZeroFill));
    auto* groupStart = static_cast<uint32_t*>(Mem_Allocate(sizeof(uint32_t) * count, kMemZeroFill));
    if (!items || !groupStart) {
        Mem_Free(items);
        Mem_Free(groupStart);
        return 100;
    }
    WalkItems(record, [&](uint32_t i, const UndoItem& item) {
        items[i] = item;
        return true;
    });
    uint32_t groups = 0;
    for (uint32_t i = 0; i < count;) {
        const UndoItemKindProcs* procs = KindProcs(items[i].kind);
        uint32_t span = procs && procs->span ? procs->span(&items[i], count - i) : 1;
        if (span < 1) span = 1;
        if (span > count - i) span = count - i;
        groupStart[groups++] = i;
        i += span;
    }
    TnqErr err = 0;
    for (uint32_t g = 0; g < groups && err == 0; ++g) {
        uint32_t group = isUndo ? g : groups - 1 - g;
        uint32_t start = groupStart[group];
        uint32_t end = group + 1 < groups ? groupStart[group + 1] : count;
        const UndoItemKindProcs* procs = KindProcs(items[start].kind);
        if (procs && procs->apply) err = procs->apply(isUndo, &items[start], end - start);
    }
    Mem_Free(items);
    Mem_Free(groupStart);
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

// ---- Registry -------------------------------------------------------------------------

Bool Undo_RegisterItemKind(uint32_t kind, const UndoItemKindProcs& procs) {
    if (kind == 0 || kind >= kUndoItemEnd) return 0;
    UndoItemKindProcs& row = gKinds[kind];
    if (procs.apply) row.apply = procs.apply;
    if (procs.dispose) row.dispose = procs.dispose;
    if (procs.span) row.span = procs.span;
    return 1;
}

void Undo_ResetItemKinds() { InstallCoreKinds(); }
