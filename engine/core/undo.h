// Undo records and the sketch's history.
//
// Every change a user makes is one undo record: a single heap block of typed
// items (memory only, never written to files).  Each item is a 64-bit word
// {kind in bits 24-31, payload length in bytes in bits 0-23} followed by its
// payload; the next item starts right after the payload, so items are not
// aligned and are read and written byte-wise.
//
//   +0   header item   [32 | 24] newer, older (64-bit each),
//                      action (16), name index (16), 32 bits zero
//   +32  text item     [33 | 2n+2] the undo name, UTF-16, zero-terminated
//                      (only for a record named by text)
//        items         [kind | len] payload ...
//        end item      [31 | 0]   the last word of the block
//
// The records of a sketch form one list linked both ways (newer, older):
// Sketch.currentUndo is the newest record that is done, currentRedo the
// newest that is undone.  Objects removed by a step stay, unlinked and
// whole, in its record until the record is dropped: a Construct item (1) owns
// its objects while on the redo side, a Delete item (2) while on the undo
// side.
//
// Item kinds other than the generic ones belong to other modules, which
// register their apply and dispose procedures here; the core never names
// them, and a kind nobody registered is ignored.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobj.h"

// ---- Records ------------------------------------------------------------------------

enum : uint32_t {
    kUndoItemConstruct = 1,
    kUndoItemDelete = 2,
    kUndoItemHide = 7,
    kUndoItemShow = 8,
    kUndoItemMove = 17,
    kUndoItemMoveAlt = 22,
    kUndoItemSavedThread = 24,
    kUndoItemParamValues = 25,
    kUndoItemSelect = 27,
    kUndoItemCallback = 28,
    kUndoItemSelection = 29,
    kUndoItemEnd = 31,
    kUndoItemHeader = 32,
    kUndoItemText = 33,
    kUndoItemKindCount = 34,
};

inline constexpr uint32_t kUndoItemMaxLength = 0xFFFFFF;     // 24 bits
inline constexpr uint32_t kUndoItemMaxObjects = 0x1FFFFF;    // 21 bits of 8-byte references
inline constexpr uint16_t kUndoActionSpecialTitle = 0x8000;  // bit 15 of the action
inline constexpr uint16_t kUndoNameNone = 65534;
inline constexpr uint16_t kUndoNameFromSelection = 65535;    // descriptor only

// The header item.  The payload words are the struct's fields.
struct UndoRecord {
    uint64_t itemWord;  // kind 32, length 24
    UndoRecord* newer;
    UndoRecord* older;
    uint16_t action;     // entry of string list 7 in bits 0-14; bit 15 the special title
    uint16_t nameIndex;  // entry of string list 0: 2 x genus - 2 (+ 1 plural); 65534 none
    uint32_t zero;
};
static_assert(sizeof(UndoRecord) == 32, "the header item is 32 bytes");

struct UndoDescriptor {
    uint32_t action;
    uint16_t nameIndex;      // 65535: after the common genus of the selection
    uint8_t specialTitle;
    const UniChar* textName;  // null, or the record's name (action and name then 0)
};

// One item as read back from a record.
struct UndoItem {
    uint32_t kind;
    uint32_t length;
    uint8_t* payload;
};

// The item word of (kind, length).
inline constexpr uint64_t Undo_ItemWord(uint32_t kind, uint32_t length) {
    return (uint64_t{kind & 0xFF} << 24) | (length & kUndoItemMaxLength);
}

// ---- Building and committing --------------------------------------------------------------

// A record with room for the header, the text item if named by text, one
// item header per declared item, payloadBytes of payload and the end word.
// *cursorOut is placed after the header (and text); the caller writes
// exactly the declared items there.  Null when memory runs out.
UndoRecord* Undo_BeginRecord(const UndoDescriptor* descriptor, uint32_t itemCount, size_t payloadBytes,
                             uint8_t** cursorOut);

// Writes an item header and advances the cursor by 8; the caller writes the
// payload and advances the cursor past it.  False (nothing written) for a
// length beyond 24 bits or a kind beyond 8 bits.
Bool Undo_AddItem(uint8_t** cursor, uint32_t kind, uint32_t length);

// An item of `count` object references taken from a nextArg chain; the
// cursor ends after them.  False (nothing written) for more than 2^21 - 1
// objects or a chain shorter than count.
Bool Undo_AddObjectItem(uint8_t** cursor, uint32_t count, GObjRef chain, uint32_t kind);

// Drops the redo side, links the record after currentUndo and makes it the
// done record; with performNow the record is applied at once by its own redo
// (whose error is returned, the record then staying the next to redo).
// Marks the document-changed group when the saved marker is left, and the
// Undo and Redo titles when the sketch is in front.
TnqErr Undo_CommitRecord(UndoRecord* record, Bool performNow);

// Records a construction as one step named by the object's genus.  A new
// object (status 0) is recorded as Construct; a reuse shown again (status
// 3 or 7) as Show; any other reuse records nothing.  When the record cannot
// be made a new object is disposed (unlinked first when asked) and the
// answer is null; a reused object is left as it is, since it existed
// before, and the answer is null as well.
GObjRef Undo_RecordNewObject(GObjRef obj, Bool unlinkOnFailure, uint16_t status);

// ---- Reading records ------------------------------------------------------------------------

// The caller's items, from the first after the header (and text) to the
// last before the end item: their number, and item i (false past the end).
uint32_t Undo_ItemCount(const UndoRecord* record);
Bool Undo_GetItem(const UndoRecord* record, uint32_t index, UndoItem* out);

// The record's text name, or null for a record named by action.
const UniChar* Undo_GetTextName(const UndoRecord* record);

// Bytes of the record's block.
size_t Undo_RecordSize(const UndoRecord* record);

// Object reference i of an object item.
GObjRef Undo_ItemObject(const UndoItem* item, uint32_t index);

// Applies a record's items through the registry: forward for undo, from
// the last to the first for redo.  A group of items (a move and the items
// it consumes) is applied as one, and not again when walking backwards.
// Every group is prepared before the first is applied.  The first non-zero
// answer stops the walk and is returned, the groups applied before it
// having been applied the other way again.  (Undo_Step adds the selection
// and the history.)
TnqErr Undo_ApplyRecord(UndoRecord* record, Bool isUndo);

// ---- Dropping records -------------------------------------------------------------------------

// Releases what the record's items own (a Construct item's objects on the
// redo side, a Delete item's on the undo side, callbacks, and the owners'
// own kinds through their dispose procedures), adds the record's size to
// *accumulator (may be null), unlinks it from its neighbours, frees it, and
// moves *record to its older (direction 0) or newer neighbour.
void Undo_FreeRecord(UndoRecord** record, uint64_t* accumulator, int32_t direction, Bool redoSide);

// Frees the redo side from the newest record back to currentUndo and clears
// currentRedo.  A saved marker among the freed records becomes unreachable:
// the marker is set to kUndoSavedStateLost, which no record equals.
void Undo_DropRedo(Sketch* sketch, uint64_t* accumulator);

// Drops the whole history of a sketch that is being disposed: the redo side,
// then the undo side from the oldest record up.
void Undo_FreeHistory(Sketch* sketch);

// Disposes the objects of an object item: each one's parents list, then the
// object without unlinking.
void Undo_DisposeObjects(const uint8_t* payload, uint32_t length);

inline UndoRecord* const kUndoSavedStateLost = reinterpret_cast<UndoRecord*>(~uintptr_t{0});

// ---- Item kinds registry -----------------------------------------------------------------------
//
// apply (isUndo, items, count): items[0] is the item, items[1..count-1] the
//     ones its group spans; answers 0 or the error that stops the step.
// dispose (item, redoSide): releases what the item owns when its record is
//     dropped from that side.
// span (items, remaining): how many items, from this one on, form its group
//     (a move consumes its snapshot and saved-state items); 1 when null,
//     clamped to what remains.
// prepare (isUndo, items, count): called for every group before the step
//     changes anything; secures what apply will need (memory) so that apply
//     does not fail half-way; answers 0 or the error that cancels the step.
// objects (item, redoSide, visit, refcon): calls visit on every object the
//     item names, in the sketch or held out of it, its record being on the
//     redo side or not (Undo_VisitHistoryObjects); null for a kind that
//     names none.
//
// An apply that fails leaves its own items as they were; the step then
// applies the groups it already applied the other way, last first, so a
// failed step leaves the sketch as it found it.  Apply procedures are
// therefore each other's inverse for undo and redo.
using UndoObjectVisitor = void (*)(GObjRef obj, void* refcon);

struct UndoItemKindProcs {
    TnqErr (*apply)(Bool isUndo, const UndoItem* items, uint32_t count);
    void (*dispose)(const UndoItem* item, Bool redoSide);
    uint32_t (*span)(const UndoItem* items, uint32_t remaining);
    TnqErr (*prepare)(Bool isUndo, const UndoItem* items, uint32_t count) = nullptr;
    void (*objects)(const UndoItem* item, Bool redoSide, UndoObjectVisitor visit, void* refcon) = nullptr;
};

// Non-null procedures replace the row's.  False for kind 0 and for the
// structural kinds 31, 32 and 33 and beyond.
Bool Undo_RegisterItemKind(uint32_t kind, const UndoItemKindProcs& procs);

// Back to the core's own procedures: the generic kinds 1, 2, 7, 8, 17,
// 22, 27, 28 and 29 (kinds 24, 25 and the snapshot are consumed by the
// moves); every other row empty.
void Undo_ResetItemKinds();

// Calls visit on every object the records of the sketch's history name,
// on the undo and the redo side, through each kind's objects procedure
// (an object named by several items is visited once for each).  Every
// object a record names is alive while the record is in the history, so
// this reaches the objects the history holds out of the sketch.  A
// callback item's record is opaque and is not looked into.
void Undo_VisitHistoryObjects(Sketch* sketch, UndoObjectVisitor visit, void* refcon);

// The dispatcher of a callback item (kind 28), whose payload is
// {callback record, dispatcher}: operation 0 and 1 free the record (dropped
// from the redo or the undo side), 2 undo, 3 redo, 4 describe the title.
using UndoDispatcher = Bool (*)(void* callbackRecord, int32_t operation, void* arguments);

// ---- Recorders ---------------------------------------------------------------------------

// One step of a chain of objects (nextArg): one item whose kind is the
// descriptor's action, holding every object of the chain.  A name index of
// 65535 becomes the chain's common genus (plural for two or more).  100
// when the record cannot be made (nothing is recorded); otherwise what the
// commit answers.
TnqErr Undo_RecordObjectChain(const UndoDescriptor* descriptor, GObjRef chain, Bool performNow);

// As Undo_RecordObjectChain for one object; 65535 names its genus.
TnqErr Undo_RecordSingleObject(const UndoDescriptor* descriptor, GObjRef obj, Bool performNow);

// One step of a callback item (kind 28) {callbackRecord, dispatcher}.  When
// the record cannot be made the callback record is released through the
// dispatcher (operation 1) and the answer is false; false also when a
// performed step fails.
Bool Undo_RecordCallback(void* callbackRecord, UndoDispatcher dispatcher, Bool performNow);

// A closure: called with (data, true) to undo and (data, false) to redo.
using UndoClosureProc = void (*)(void* data, Bool isUndo);

// Copies size bytes of data into a block of its own and records it as a
// callback whose title is string list 7 entry titleCode.  Without memory
// nothing is recorded and the answer is false.
Bool Undo_RecordClosure(const void* data, size_t size, UndoClosureProc callback, uint16_t titleCode,
                        Bool performNow);

// Joins the newest done record and the one done before it into one step,
// named as the newest: undoing it undoes the newest's items and then the
// older's, redoing redoes them the other way round, and dropping it
// releases what both owned.  For a step that completes the one before it
// (a drag that ends in a merge).  False, and nothing changed, without two
// done records, with a redo side, or without memory.
Bool Undo_JoinNewest();

// ---- Steps ----------------------------------------------------------------------------------

// Undoes the newest done record (isUndo) or redoes the next undone one:
// the selection is emptied, the items are applied (Undo_ApplyRecord) and
// the history moves one record.  101 when there is nothing to undo or redo
// (nothing changes; callers do not report it).  Any other error leaves the
// sketch, its selection and the history as they were.
TnqErr Undo_Step(Bool isUndo);

// The Undo and Redo commands: bit 0 of the refcon redoes, bit 0x200 asks
// for every step (Undo All, Redo All), shown no faster than one every 3
// ticks and stopped when the user aborts.
inline constexpr uint32_t kUndoRefconRedo = 0x1;
inline constexpr uint32_t kUndoRefconAll = 0x200;
void UIC_Undo_actionProc(uint32_t refcon);

// What the commands reach outside the engine core; empty slots do nothing.
struct UndoCommandHooks {
    // The in-place text edit of the sketch undoes or redoes instead; true
    // when it did.
    Bool (*editSessionStep)(Sketch* sketch, Bool isUndo);
    // Whether the user asks to stop (mask: 1 any key, 2 a mouse press, 4
    // Escape).  Null: never.
    Bool (*userAborted)(uint32_t mask);
    // Called while waiting for a tick deadline (the platform processes
    // events).  Null: the thread yields.
    void (*whileWaiting)();
};
UndoCommandHooks& Undo_CommandHooks();
void Undo_ResetCommandHooks();

// Expands the title template in buffer (string list 1 entry 69 "Undo ^A^B
// ^C" for which = 69, entry 71 for any other) with the undo or redo
// record's name: ^A the action (string list 7) or the text name, ^B
// " Hidden" for a special title, ^C the kind name of the record's genus.  A
// record whose first item is a callback has its dispatcher fill ^A
// (operation 4, with the MsgArg array of the three arguments).  The result
// is cut at capacity - 1 units and terminated.
void Undo_GetMenuTitle(UniChar* buffer, size_t capacity, uint32_t which);

// ---- The saved marker ----------------------------------------------------------------------

// The sketch is unchanged exactly when its done record is the one that was
// done when it was saved.
Bool Undo_SketchIsUnchanged(const Sketch* sketch);

// The document writer's mark: the sketch as it stands is saved.
void Undo_MarkSaved(Sketch* sketch);

// ---- Deletion and re-integration ----------------------------------------------------------

// Unlinks the object for deletion with everything that goes with it: first
// its children, each with its own cascade; then the object (role message
// 1), appended to the chain *head .. *tail (nextArg); then the companions
// its relation's deletion field names: 1 every linked parent; 2, 3 the
// parent at position 0 (1) when linked and left without children; 4
// parent 0 so, and parent 1 whenever linked.  The chain lists children
// before their parents.
void GObj_UnlinkForDeletion(GObjRef obj, GObjRef* head, GObjRef* tail);

// Takes an object out of the sketch for the history: any child it still
// has is disposed (with its descendants); the object is deselected,
// invalidated, removed from its parents' children lists (it keeps its own
// parents list), unlinked, remembers its predecessor in the list
// (u.deleted.relinkAfter) and the marked-object roles are told (message).
void GObj_UnlinkForUndo(GObjRef obj, uint32_t roleMessage);

// Brings an object kept by the history back: registers it with its parents
// again, links it after u.deleted.relinkAfter (null: first; kNotListed: at
// the end) in fresh layer words, asks the fourth optional method of its
// kind with (obj, 1), then (obj, 2) when that answered false, and calls the
// fifth unless both answered false; resets a label state of 2 or 4 and
// invalidates it.  100, and the object left out as it
// was with its parents list, when its parents cannot register it.
TnqErr GObj_ResetRestoredState(GObjRef obj);

// Room in the children lists of the objects given (each as often as it
// will gain a child) for that many more children, so that registering the
// children later needs no memory.  The array is sorted in place.  100 when
// memory runs out, or when the rooms keep trimming each other (making room
// for one list may trim the others).
TnqErr Undo_ReserveChildRoom(GObjRef* parents, size_t count);

// Recomputes the objects of a chain (nextArg) changed in place and their
// descendants in sketch order; the chain's own objects only add their
// bounds to the redrawn area.  False when memory ran out, everything then
// being recomputed instead.
Bool Undo_RecomputeChanged(GObjRef chain);

// The core of the Delete command: unlinks the selection for deletion and
// records the chain as one Delete step named after the selection's common
// genus (plural unless one object); then flushes the dirty area.  When the
// step cannot be recorded every object comes back at the end of the
// object list, parents first, and the answer is 100.
TnqErr Undo_DeleteSelection();

// The value of a parameter exchanged by a move item (kind 25): swaps the
// parameter's value with *value, stopping its motions, recomputing and
// redrawing it.  Registered by the parameters' module; without it the
// values are left alone.
using UndoParameterExchangeProc = void (*)(GObjRef parameter, double* value);
void Undo_SetParameterExchangeProc(UndoParameterExchangeProc proc);

