// Command state: the entries of the menu items, their refresh groups, the
// refresh job, executing an entry and the context-menu offers.
#include "engine/commands/uic.h"

#include <bit>

#include "engine/base/err.h"
#include "engine/base/job.h"
#include "engine/base/mem.h"
#include "engine/commands/uic_local.h"
#include "engine/core/sketch.h"
#include "engine/interact/track.h"
#include "platform/os.h"

namespace {

constexpr int32_t kRefreshJobPriority = 20;
// Links hold index + 1 in 16 bits: index 65534 is the last one a link reaches.
constexpr uint64_t kMaxEntries = 0xFFFF;

// The per-command cache: 0 no entry registered, 1 stale (search the group),
// n + 2 entry n.
constexpr int32_t kCacheNone = 0;
constexpr int32_t kCacheStale = 1;

// An entry within the capacity is on one list at a time, a group's or the free one. Lists use
// links rather than pointers because growing the array can move it.
struct CommandState {
    UIC_CommandEntry* entries = nullptr;
    uint16_t capacity = 0;
    uint16_t freeHead = 0;
    uint16_t groupHeads[kUICGroupCount] = {};
    int32_t cache[kUICCommandCount] = {};
    uint32_t dirty = 0;
    Bool shiftDown = 0;
    JobStruct refreshJob = {};
};

CommandState gState;

// A registered entry: within the array and not on the free list (free
// entries carry no command).
UIC_CommandEntry* EntryAt(int32_t entry) {
    if (entry < 0 || static_cast<uint64_t>(entry) >= gState.capacity || !gState.entries) return nullptr;
    UIC_CommandEntry* e = &gState.entries[entry];
    // Free entries hold command 149, which is kUICCommandCount, so this one comparison rejects
    // them.
    return e->command < kUICCommandCount ? e : nullptr;
}

// Index 65534 gives link 65535; index 65535 would wrap to 0, the end-of-list mark.
uint16_t LinkOf(uint32_t index) { return static_cast<uint16_t>(index + 1); }

void QueueRefreshJob() {
    if (!gState.refreshJob.active) Job_Queue(&gState.refreshJob, &UIC_RefreshDirtyGroup, kRefreshJobPriority);
}

// The groups whose refresh starts with an analysis of the selection.
Bool GroupAnalysesSelection(uint32_t group, Sketch* sketch) {
    switch (group) {
        case kUICGroupSelection:
        case kUICGroupSelectionShift:
        case kUICGroupMotion:
            return 1;
        case kUICGroupTextEdit:
            // During an in-place edit this group is refreshed without a new analysis of the
            // selection.
            return !UIC_EditActive(sketch);
        default:
            return 0;
    }
}

// The front sketch current for a refresh of a group, with the selection
// analysed when the group reads it; the previous sketch comes back after.
class RefreshScope {
public:
    // The guard is built before the body runs, so the current sketch asked for here is the one the
    // guard has set.
    explicit RefreshScope(uint32_t group) : guard_(Sketch_GetFront()) {
        if (GroupAnalysesSelection(group, Sketch_GetCurrent())) UIC_AnalyseSelection();
    }

private:
    SketchCurrentGuard guard_;
};

// Stores new values in the entry and tells its menu item what changed.
void StoreAndPush(UIC_CommandEntry* e, Bool enabled, uint32_t titleId, uint32_t format, uint32_t slot,
                  uint64_t argument) {
    // A format other than 0, old or new, counts as a title change even when the id is the same,
    // because the expanded text can differ. A new entry holds kUICFormatNone, so its first update
    // pushes the title too.
    const Bool titleChanged = format != 0 || e->titleFormat != 0 || titleId != e->titleId;
    if (titleChanged)
        OS_Menu_UpdateCommandItem(e->refcon, titleId, format, e->titleFormat, enabled, 1);
    else if (enabled != e->enabled)
        OS_Menu_UpdateCommandItem(e->refcon, titleId, format, e->titleFormat, enabled, 0);
    // The stored values are replaced after the push because the menu call also receives the old
    // format.
    e->titleId = static_cast<uint16_t>(titleId);
    e->titleFormat = static_cast<uint16_t>(format);
    e->enabled = enabled;
    e->actionSlot = static_cast<uint16_t>(slot);
    e->argument = argument;
}

void UnlinkFromGroup(uint32_t group, uint16_t link) {
    if (group >= kUICGroupCount) return;
    // Here at points to the link field itself, a group head or an entry's next, so removing the
    // first entry needs no special case. A link that is not in the list ends the walk at 0 and
    // nothing changes.
    uint16_t* at = &gState.groupHeads[group];
    while (*at && *at != link) at = &gState.entries[*at - 1].next;
    if (*at == link) *at = gState.entries[link - 1].next;
}

// The menu codes 0..145 of the menu resource: commands, 149 for none.
struct MenuCodeTable {
    uint8_t command[146] = {};
    uint32_t count = 0;

    // Both ends are included. The position in the array is the menu code, so the order of the
    // calls is the mapping: 0..16 fill codes 0..16, then 19..55 fill codes 17..53, which makes
    // code 17 command 19. A range too many would write past the array and fail to compile.
    constexpr void Add(uint32_t first, uint32_t last) {
        for (uint32_t c = first; c <= last; ++c) command[count++] = static_cast<uint8_t>(c);
    }
};

constexpr MenuCodeTable BuildMenuCodes() {
    MenuCodeTable t;
    t.Add(0, 16);
    t.Add(19, 55);
    t.Add(57, 61);
    t.Add(64, 67);
    t.Add(69, 86);
    t.Add(88, 88);
    t.Add(91, 92);
    // These three calls fill codes 84 to 86, which stand for no command and keep the later codes
    // in place.
    t.Add(kUICNoCommand, kUICNoCommand);
    t.Add(kUICNoCommand, kUICNoCommand);
    t.Add(kUICNoCommand, kUICNoCommand);
    t.Add(98, 98);
    t.Add(100, 103);
    t.Add(105, 118);
    t.Add(104, 104);
    t.Add(119, 119);
    t.Add(99, 99);
    t.Add(120, 122);
    t.Add(124, 126);
    t.Add(123, 123);
    t.Add(68, 68);
    t.Add(127, 127);
    t.Add(56, 56);
    t.Add(128, 135);
    t.Add(89, 89);
    t.Add(87, 87);
    t.Add(93, 93);
    t.Add(90, 90);
    t.Add(94, 97);
    t.Add(136, 139);
    t.Add(17, 17);
    t.Add(146, 146);
    t.Add(63, 63);
    t.Add(62, 62);
    t.Add(147, 148);
    t.Add(18, 18);
    return t;
}

constexpr MenuCodeTable kMenuCodes = BuildMenuCodes();
static_assert(kMenuCodes.count == 146, "the menu resource has codes 0..145");
static_assert(kMenuCodes.command[139] == 17, "code 139 is the first online service");

// The online services are offered only where the resource's feature flags
// say so: command 17 by flag 0, command 18 by flag 2.
constexpr uint32_t kFirstOnlineService = 17;
constexpr uint32_t kSecondOnlineService = 18;

}  // namespace

// ---- Groups -------------------------------------------------------------------------

void UIC_InvalidateGroup(uint32_t group) { UIC_InvalidateGroups(UIC_GroupMask(group)); }

void UIC_InvalidateGroups(uint32_t mask) {
    // With 0x180 already marked, mask 0x80 adds nothing and returns here; mask 0x82 makes the
    // marks 0x182 and goes on to the job.
    if ((gState.dirty | mask) == gState.dirty) return;
    gState.dirty |= mask;
    QueueRefreshJob();
}

uint32_t UIC_DirtyGroups() { return gState.dirty; }

void UIC_ClearDirtyGroups() {
    gState.dirty = 0;
    if (gState.refreshJob.active) Job_Stop(&gState.refreshJob);
}

Bool UIC_RefreshDirtyGroup(JobStruct*, Bool) {
    // This test also protects the shift below: with no bit set countr_zero answers 32, too far to
    // shift a 32-bit value.
    if (gState.dirty == 0) return 0;
    const uint32_t group = static_cast<uint32_t>(std::countr_zero(gState.dirty));
    // Marks 0x180 pick group 7 and leave 0x100 for the next run. The bit goes before the entries
    // are updated, so a mark set during the updates is kept for another run.
    gState.dirty &= ~(uint32_t{1} << group);
    // Groups beyond 16 may be marked but hold no commands.
    if (group < kUICGroupCount && gState.groupHeads[group]) {
        RefreshScope scope(group);
        for (uint16_t link = gState.groupHeads[group]; link;) {
            // The next link is read before the update, so the walk does not depend on what the
            // update does to this entry. The array is indexed afresh each time rather than held by
            // pointer.
            const uint16_t next = gState.entries[link - 1].next;
            UIC_UpdateEntry(link - 1);
            link = next;
        }
    }
    return gState.dirty != 0;
}

void UIC_FlushPendingUpdates() {
    if (gState.dirty != 0 && gState.refreshJob.active) Job_RunToCompletion(&gState.refreshJob);
}

// ---- Entries ------------------------------------------------------------------------

Bool UIC_ReserveEntries(uint32_t n) {
    uint32_t free = 0;
    // Counting stops at n, since more free entries than asked for make no difference.
    for (uint16_t link = gState.freeHead; link && free < n; link = gState.entries[link - 1].next) ++free;
    if (gState.entries && free >= n) return 1;
    // The sums are done in 64 bits so that a large n cannot wrap past the limit test. With
    // capacity 10, 2 entries free and n 5, 3 are missing and the new capacity is 13.
    const uint64_t missing = uint64_t{n} - free;
    const uint64_t capacity = uint64_t{gState.capacity} + missing;
    if (capacity > kMaxEntries) return 0;
    // The block is handled through a local, and the shared state is written after the allocation
    // or resize has succeeded.
    void* block = gState.entries;
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(UIC_CommandEntry);
    if (!block) {
        // Reserving 0 entries with no array yet still allocates room for one, so the array pointer
        // is set while the capacity stays 0.
        block = Mem_Allocate(bytes == 0 ? sizeof(UIC_CommandEntry) : bytes, kMemZeroFill);
        if (!block) return 0;
    } else if (!Mem_Resize(&block, bytes, 1)) {
        return 0;
    }
    auto* entries = static_cast<UIC_CommandEntry*>(block);
    if (!gState.entries)
        for (uint16_t& head : gState.groupHeads) head = 0;
    // The new entries, in index order, go in front of the old free list.
    uint16_t head = gState.freeHead;
    // Going down makes the lowest new index the head. Growing from 10 to 13 visits 12, 11 and 10,
    // so the free list starts 10, 11, 12 and then the old free entries. The loop needs the old
    // capacity, which is why that is stored afterwards.
    for (uint64_t i = capacity; i-- > gState.capacity;) {
        entries[i] = UIC_CommandEntry{};
        entries[i].command = kUICNoCommand;
        entries[i].next = head;
        head = LinkOf(static_cast<uint32_t>(i));
    }
    gState.entries = entries;
    gState.freeHead = head;
    gState.capacity = static_cast<uint16_t>(capacity);
    return 1;
}

int32_t UIC_RegisterEntry(uint64_t refcon, uint32_t command) {
    const UIC_CommandDescriptor* d = UIC_GetDescriptor(command);
    // Without a free entry the registration fails: the menu builder reserves
    // what it registers, so this is its mistake, not a missing head to take.
    if (!d || !gState.freeHead) return -1;
    const uint16_t link = gState.freeHead;
    UIC_CommandEntry* e = &gState.entries[link - 1];
    // The free list moves on before the entry is cleared, since clearing wipes its next link.
    gState.freeHead = e->next;
    *e = UIC_CommandEntry{};
    e->refcon = refcon;
    e->command = command;
    e->titleFormat = kUICFormatNone;
    // The entry goes in front, so a group list runs from the newest registration to the oldest.
    e->next = gState.groupHeads[d->group];
    gState.groupHeads[d->group] = link;
    // A slot that already names an entry keeps it, so a second menu item for the same command does
    // not take over the lookup. Entry 5 is stored as 7, clear of the two special values.
    if (gState.cache[command] < 2) gState.cache[command] = link - 1 + 2;
    UIC_InvalidateGroup(d->group);
    return link - 1;
}

void UIC_UnregisterEntry(int32_t entry) {
    UIC_CommandEntry* e = EntryAt(entry);
    if (!e) return;
    // Another entry may drive the same command, so the slot becomes stale rather than empty and
    // the next lookup searches the group. This has to happen while the entry still holds its
    // command.
    if (gState.cache[e->command] == entry + 2) gState.cache[e->command] = kCacheStale;
    const uint16_t link = LinkOf(static_cast<uint32_t>(entry));
    // Unlinking comes before the clearing because it reads the entry's next link.
    UnlinkFromGroup(UIC_GetDescriptor(e->command)->group, link);
    *e = UIC_CommandEntry{};
    e->command = kUICNoCommand;
    e->next = gState.freeHead;
    // The freed entry is the first to be handed out again, so an index kept after this call can
    // later name another menu item.
    gState.freeHead = link;
}

// The dirty marks and the refresh job are left as they are; with every group head at 0, a later
// run just clears the marks.
void UIC_DisposeEntries() {
    Mem_Free(gState.entries);
    gState.entries = nullptr;
    gState.capacity = 0;
    gState.freeHead = 0;
    for (uint16_t& head : gState.groupHeads) head = 0;
    for (int32_t& c : gState.cache) c = kCacheNone;
}

Bool UIC_FindEntryForCommand(uint32_t command, int32_t* entry) {
    if (entry) *entry = -1;
    // 149 (no command) and anything beyond has no cache slot.
    if (command >= kUICCommandCount) return 0;
    int32_t& cache = gState.cache[command];
    if (cache == kCacheStale) {
        // The slot is set to none before the search, so a failed search is remembered and not
        // repeated until the command is registered again. The search takes the newest entry of the
        // command, as the list runs newest first.
        cache = kCacheNone;
        const uint32_t group = UIC_GetDescriptor(command)->group;
        for (uint16_t link = gState.groupHeads[group]; link; link = gState.entries[link - 1].next) {
            if (gState.entries[link - 1].command == command) {
                cache = link - 1 + 2;
                break;
            }
        }
    }
    if (cache < 2) return 0;
    if (entry) *entry = cache - 2;
    return 1;
}

// The pointer goes into the growable array, so it must not be kept across UIC_ReserveEntries,
// which can move the array.
const UIC_CommandEntry* UIC_GetEntry(int32_t entry) { return EntryAt(entry); }

uint32_t UIC_GetEntryCommand(int32_t entry) {
    const UIC_CommandEntry* e = EntryAt(entry);
    return e ? e->command : kUICNoCommand;
}

// Nothing is refreshed here. An entry that was registered but not yet updated answers format
// kUICFormatNone and disabled. Null outputs are skipped.
Bool UIC_GetEntryState(int32_t entry, uint32_t* titleId, uint32_t* format, Bool* enabled, uint64_t* argument) {
    const UIC_CommandEntry* e = EntryAt(entry);
    if (!e) return 0;
    if (titleId) *titleId = e->titleId;
    if (format) *format = e->titleFormat;
    if (enabled) *enabled = e->enabled;
    if (argument) *argument = e->argument;
    return 1;
}

// ---- Updating -----------------------------------------------------------------------

void UIC_UpdateEntry(int32_t entry) {
    UIC_CommandEntry* e = EntryAt(entry);
    if (!e) return;
    const UIC_CommandDescriptor* d = UIC_GetDescriptor(e->command);
    const UIC_UpdateProc proc = d->updateProc < kUICUpdateProcCount ? UIC_UpdateProcTable[d->updateProc] : nullptr;
    if (!proc) {
        // The procedure's owner is not in yet: the item keeps the title the
        // menu gave it and stays disabled.
        if (e->enabled || e->titleFormat == kUICFormatNone)
            OS_Menu_UpdateCommandItem(e->refcon, e->titleId, 0, e->titleFormat, 0, 0);
        e->enabled = 0;
        // Format 0 replaces the never-updated mark, so further updates of this disabled entry make
        // no menu call.
        e->titleFormat = 0;
        e->actionSlot = 0;
        e->argument = 0;
        return;
    }
    uint32_t titleId = 0;
    uint32_t format = 0;
    uint32_t slot = 0;
    uint64_t argument = 0;
    Bool enabled = proc(entry, d->param, &titleId, &format, &slot, &argument) ? 1 : 0;
    // A command whose action cannot run yet is never offered.
    if (enabled && !UIC_ActionAvailable(slot, argument)) enabled = 0;
    StoreAndPush(e, enabled, titleId, format, slot, argument);
}

void UIC_SetEntryState(int32_t entry, Bool enabled, uint32_t titleId, uint32_t format, uint32_t slot,
                       uint64_t argument) {
    UIC_CommandEntry* e = EntryAt(entry);
    if (!e) return;
    if (enabled && !UIC_ActionAvailable(slot, argument)) enabled = 0;
    // The state is reduced to 0 or 1 because StoreAndPush compares it with the stored one; a 2
    // against a stored 1 would look like a change.
    StoreAndPush(e, enabled ? 1 : 0, titleId, format, slot, argument);
}

void UIC_RefreshEntry(int32_t entry) {
    const UIC_CommandEntry* e = EntryAt(entry);
    if (!e) return;
    // The group's dirty mark stays set, so the refresh job still updates its other entries later.
    RefreshScope scope(UIC_GetDescriptor(e->command)->group);
    UIC_UpdateEntry(entry);
}

// ---- Executing ----------------------------------------------------------------------

Bool UIC_CommandMayRun(uint32_t command) {
    const UIC_CommandDescriptor* d = UIC_GetDescriptor(command);
    if (!d) return 0;
    // The memory reserve is not checked for commands that carry the flag. Tracking comes last, so
    // a command refused for memory leaves it alone.
    if (!(d->flags & kUICFlagRunsWhenMemoryShort) && Mem_CheckReserve()) return 0;
    if (d->flags & kUICFlagRunsWhileTracking) return 1;
    return Track_EnsureIdle();
}

Bool UIC_RunEntryAction(int32_t entry) {
    const UIC_CommandEntry* e = EntryAt(entry);
    if (!e) return 0;
    // The three values are copied before the edit is cancelled, so the action gets what the entry
    // held on the call even if ending the edit updates the entry.
    const uint32_t command = e->command;
    const uint32_t slot = e->actionSlot;
    const uint64_t argument = e->argument;
    if (!(UIC_GetDescriptor(command)->flags & kUICFlagRunsWhileEditing) && UIC_EditActive(Sketch_GetFront()))
        Track_CancelMode(kModalTextEdit);
    if (!UIC_CommandMayRun(command)) return 0;
    // The front sketch is asked for again after the edit has ended, and stays current while the
    // action runs.
    SketchCurrentGuard front(Sketch_GetFront());
    return UIC_RunAction(slot, argument);
}

Bool UIC_ExecuteEntry(int32_t entry) {
    if (!EntryAt(entry)) return 0;
    UIC_RefreshEntry(entry);
    // The entry is looked up again because the refresh runs update procedures, and a pointer from
    // before it might no longer hold.
    const UIC_CommandEntry* e = EntryAt(entry);
    if (!e || !e->enabled) return 0;
    return UIC_RunEntryAction(entry);
}

Bool UIC_ContextMenuOffers(int32_t entry, Bool includeSketchContext, Bool includeObjectContext) {
    const UIC_CommandEntry* e = EntryAt(entry);
    if (!e || !e->enabled) return 0;
    const uint8_t flags = UIC_GetDescriptor(e->command)->flags;
    // For these commands the last update decides, not the descriptor's own context flags. An
    // argument of 0x80000003 has bit 31 set and bit 30 clear, so it is offered for the sketch
    // context and not for the object context.
    if (flags & kUICFlagContextFromArgument)
        return ((e->argument & kUICArgSketchContext) && includeSketchContext) ||
                       ((e->argument & kUICArgObjectContext) && includeObjectContext)
                   ? 1
                   : 0;
    return ((flags & kUICFlagSketchContext) && includeSketchContext) ||
                   ((flags & kUICFlagObjectContext) && includeObjectContext)
               ? 1
               : 0;
}

// ---- Menu codes and the Shift key -----------------------------------------------------

Bool UIC_CommandForMenuCode(uint32_t code, uint32_t* command) {
    // A code of 146 or more becomes 149 and so answers false, like the codes without a command.
    uint32_t c = code < kMenuCodes.count ? kMenuCodes.command[code] : kUICNoCommand;
    if (c == kFirstOnlineService && !OS_GetResourceFlag(0)) c = kUICNoCommand;
    if (c == kSecondOnlineService && !OS_GetResourceFlag(2)) c = kUICNoCommand;
    if (command) *command = c;
    return c != kUICNoCommand ? 1 : 0;
}

Bool UIC_MenuCodeForCommand(uint32_t command, uint32_t* code) {
    // The lowest matching code wins. Without the test for 149, asking for no command would answer
    // code 84. Commands 140 to 145 are not in the table and answer false, with the output left
    // unwritten.
    for (uint32_t c = 0; c < kMenuCodes.count; ++c)
        if (kMenuCodes.command[c] == command && command != kUICNoCommand) {
            if (code) *code = c;
            return 1;
        }
    return 0;
}

void UIC_SetShiftState(Bool down) {
    // Any nonzero value becomes 1, so a repeated key-down given as another number is not taken for
    // a change. A real change marks groups 3, 5, 6, 7 and 12, together 0x10E8.
    down = down ? 1 : 0;
    if (down == gState.shiftDown) return;
    gState.shiftDown = down;
    for (uint32_t group : {kUICGroupUndo, kUICGroupSelectionShift, kUICGroupShiftFile, kUICGroupHidden,
                           kUICGroupPasteboard})
        UIC_InvalidateGroup(group);
}

Bool UIC_IsShiftDown() { return gState.shiftDown; }
