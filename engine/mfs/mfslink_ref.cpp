// The references of captions: reference nodes, the caption's entry list
// and its refresh from the objects it names.
#include <cstdint>

#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/mfs.h"
#include "engine/mfs/mfs_kinds.h"
#include "engine/mfs/mfslink.h"
#include "engine/objects/classdata.h"

namespace {

constexpr uint32_t kPositionMask = 0xFFFF;

enum : uint32_t {
    kWalkCount = 0,
    kWalkReset = 1,
    kWalkEntries = 2,
    kWalkNodes = 3,
};

// Items 0, 1 and 3 of an entry are plain integers kept in pointer bits, so they must not be
// dereferenced as objects.
GObjRef Word(uint64_t value) { return reinterpret_cast<GObjRef>(static_cast<uintptr_t>(value)); }
uint64_t WordValue(GObjRef word) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(word)); }

uint32_t PositionOf(const MFS_NodeStruct* node) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node->s.clientRefCon) & kPositionMask);
}
// A refCon of 0x20003 holds position 3 and aspect 2.
uint32_t AspectOf(const MFS_NodeStruct* node) {
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(node->s.clientRefCon) >> 16) & 0xFFFF);
}

// Pre-order over the children; choice nodes are visited, never entered
// (their alternatives are not children).  Trees are at most the template
// reader's nesting deep.
void Visit(MFS_NodeStruct* n, MFSLinkVisitProc proc, void* client) {
    for (; n; n = n->s.nextSibling) {
        if (n->s.type == kMFSChoice) {
            proc(n, client);
            continue;
        }
        Visit(n->s.firstChild, proc, client);
    }
}

struct EntryWalk {
    uint32_t mode;
    uint32_t parentCount;
    GObjListHandle entries;
    uint32_t count;
};

void WalkVisit(MFS_NodeStruct* node, void* client) {
    auto* w = static_cast<EntryWalk*>(client);
    const uint32_t position = PositionOf(node);
    if (position == 0 || position > w->parentCount) return;
    // A reference takes its index even when its entry does not fit below, so the numbering agrees
    // between modes. kWalkNodes relies on this: it must meet the same references in the same order
    // as the walk that wrote the entries.
    const uint32_t index = w->count++;
    if (w->mode == kWalkCount) return;
    // The node is emptied before the room check, so this happens even when no entry is written for
    // it.
    if (w->mode == kWalkReset)
        while (MFS_Choice_GetCount(node) > 0) MFS_Choice_RemoveAlternative(node, 1);
    // The third reference has index 2, so its entry starts at item 8 and needs a list of at least
    // 12 items.
    const uint64_t first = uint64_t{index} * kMFSLinkEntryItems;
    if (first + kMFSLinkEntryItems > GObjList_Count(w->entries)) return;
    GObjRef* items = GObjList_Items(w->entries) + first;
    items[2] = reinterpret_cast<GObjRef>(node);
    // Position, aspect and stamp stay, so a new layout does not make references look stale.
    if (w->mode == kWalkNodes) return;
    items[0] = Word(position);
    items[1] = Word(AspectOf(node));
    items[3] = Word(0);
}

const GObjNamingProvider* NamingOf(GObjRef obj) {
    const GObjNamingProvider* provider = GObj_KindRow(obj->d.kind).namingProvider;
    return provider ? provider : &kDescDefaultNaming;
}

// A provider without aspectFlags leaves all three at 0: the aspect is then neither tracked,
// renewed nor undefined.
void AspectFlags(GObjRef obj, uint32_t aspect, uint32_t* track, uint32_t* renew, uint32_t* undefined) {
    *track = *renew = *undefined = 0;
    const GObjNamingProvider* provider = NamingOf(obj);
    if (provider->aspectFlags) provider->aspectFlags(obj, aspect, track, renew, undefined);
}

}  // namespace

void MFSLink_ForEachReference(MFS_NodeStruct* tree, MFSLinkVisitProc proc, void* client) {
    if (!tree || !proc) return;
    // The root is tested here because Visit would go on to its siblings, which are outside the
    // tree asked for.
    if (tree->s.type == kMFSChoice) {
        proc(tree, client);
        return;
    }
    Visit(tree->s.firstChild, proc, client);
}

uint32_t MFSLink_WalkEntries(uint32_t mode, MFS_NodeStruct* tree, GObjListHandle parents, GObjListHandle entries) {
    EntryWalk walk{mode, GObjList_Count(parents), entries, 0};
    MFSLink_ForEachReference(tree, WalkVisit, &walk);
    return walk.count;
}

uint32_t MFSLink_CountEntryWords(MFS_NodeStruct* tree, GObjListHandle parents) {
    return MFSLink_WalkEntries(kWalkCount, tree, parents, 0) * kMFSLinkEntryItems;
}

uint32_t MFSLink_ResetReferences(MFS_NodeStruct* tree, GObjListHandle parents, GObjListHandle entries) {
    return MFSLink_WalkEntries(kWalkReset, tree, parents, entries);
}

void MFSLink_UpdateEntryNodes(MFS_NodeStruct* tree, GObjListHandle parents, GObjListHandle entries) {
    MFSLink_WalkEntries(kWalkNodes, tree, parents, entries);
}

// Gets a tree this function owns, wraps it in a style node if asked, then swaps it in. Old
// alternatives go only after the new one was added, so a failure before that leaves the old
// content in place.
Bool MFSLink_SetReferenceContent(MFS_NodeStruct* node, GObjRef obj, uint32_t aspect, Bool reveal) {
    if (!node || node->s.type != kMFSChoice || !obj) return 0;
    const GObjNamingProvider* provider = NamingOf(obj);
    if (!provider->newReference) return 0;
    Bool dropFontAndSize = 0, writeFlag = 0, wrapInStyle = 0, fresh = 0;
    MFS_Style style{};
    MFS_NodeStruct* tree =
        provider->newReference(obj, aspect, &dropFontAndSize, &writeFlag, &wrapInStyle, &style, &fresh, reveal);
    if (!tree) return 0;
    // A tree that belongs to the object (not fresh) is always copied; a
    // fresh one only when the flags change what it holds.  The write flag
    // shows choices as their selected alternative.
    if (!(fresh && !dropFontAndSize && !writeFlag)) {
        MFS_NodeStruct* copy =
            MFSTemplate_RoundTripCopy(tree, dropFontAndSize, writeFlag ? uint16_t{kMFSWriteSelectedChoices} : uint16_t{0});
        // When the object's own tree cannot be copied there is nothing to dispose of; a fresh tree
        // that could not be copied is used unchanged. After this block the tree is owned here.
        if (!fresh) {
            if (!copy) return 0;
        } else if (copy) {
            MFS_DisposeNode(tree);
        }
        if (copy) tree = copy;
    }
    if (wrapInStyle) {
        MFS_NodeStruct* wrapper = MFS_NewNode(kMFSStyleNode, nullptr, nullptr);
        if (!wrapper) {
            MFS_DisposeNode(tree);
            return 0;
        }
        reinterpret_cast<MFS_StyleNode*>(wrapper)->style = style;
        MFS_AppendChild(wrapper, tree);
        tree = wrapper;
    }
    const uint32_t count = MFS_Choice_AddAlternative(node, tree);
    if (count == 0) {
        MFS_DisposeNode(tree);
        return 0;
    }
    // The new alternative is the last, so taking out the first count - 1 times leaves only it:
    // with a count of 3, two removals make it alternative 1.
    for (uint32_t old = count; old > 1; --old) MFS_Choice_RemoveAlternative(node, 1);
    MFS_Choice_Select(node, 1);
    MFS_MarkDirty(node);
    return 1;
}

MFS_NodeStruct* MFSLink_NewReference(GObjRef obj, uint32_t aspect, GObjListHandle* parents) {
    if (!obj || !parents) return nullptr;
    int64_t index = GObjList_IndexOf(*parents, obj);
    const Bool appended = index < 0;
    if (appended) {
        // Checked before appending: with 65535 parents the next position would no longer fit in 16
        // bits.
        if (GObjList_Count(*parents) >= kPositionMask || !GObjList_Append(parents, obj)) return nullptr;
        index = GObjList_Count(*parents) - 1;
    }
    const auto refCon = reinterpret_cast<void*>(MFSLink_ReferenceRefCon(static_cast<uint32_t>(index + 1), aspect));
    MFS_NodeStruct* node = MFS_NewNode(kMFSChoice, nullptr, refCon);
    if (node && MFSLink_SetReferenceContent(node, obj, aspect, 1)) return node;
    MFS_DisposeNode(node);
    // The appended object is the last item, so cutting the count by one takes it out; an object
    // found earlier stays.
    if (appended) GObjList_SetCount(*parents, GObjList_Count(*parents) - 1);
    return nullptr;
}

void MFSLink_RefreshCaptionReferences(GObjRef caption, Bool onlyStale) {
    if (!caption || caption->d.kind != kKindText) return;
    TextObjData* t = TextObj_Data(caption);
    // Stays set until the references and the layout are done. A referenced text that has it set is
    // either this caption itself or one still being refreshed, and ends the loop as a cycle.
    t->refreshing = 1;
    caption->geomExists = 1;
    Bool rebuilt = 0, cycle = 0;
    const uint32_t entries = GObjList_Count(t->links) / kMFSLinkEntryItems;
    for (uint32_t e = 0; e < entries; ++e) {
        GObjRef* item = GObjList_Items(t->links) + uint64_t{e} * kMFSLinkEntryItems;
        const uint64_t position = WordValue(item[0]);
        const auto aspect = static_cast<uint32_t>(WordValue(item[1]));
        auto* node = reinterpret_cast<MFS_NodeStruct*>(item[2]);
        GObjRef obj = position >= 1 ? GObjList_GetItem(caption->parents, static_cast<int64_t>(position - 1)) : nullptr;
        if (!obj || !node) continue;
        uint32_t track = 0, renew = 0, undefined = 0;
        AspectFlags(obj, aspect, &track, &renew, &undefined);
        if (undefined) {
            // The loop stops at the first such object; entries already rebuilt still get their
            // layout below.
            caption->geomExists = 0;
            break;
        }
        if (obj->d.kind == kKindText && TextObj_Data(obj)->refreshing) {
            cycle = 1;
            break;
        }
        const Bool hasContent = MFS_Choice_GetCount(node) > 0;
        // With onlyStale, a node with content is rebuilt only if its aspect is tracked and the
        // stamp differs: stamp 7 against a constraintStability of 9 rebuilds and stores 9. Without
        // it, only renewing aspects are. An empty node is rebuilt either way. A failed rebuild
        // keeps the old stamp.
        const Bool upToDate =
            hasContent && onlyStale && (!track || WordValue(item[3]) == obj->constraintStability);
        const Bool rebuild = !hasContent || (!onlyStale && renew) || (onlyStale && !upToDate);
        if (rebuild && MFSLink_SetReferenceContent(node, obj, aspect, 0)) {
            // The list does not move while the entries are rebuilt.
            GObjList_Items(t->links)[uint64_t{e} * kMFSLinkEntryItems + 3] = Word(obj->constraintStability);
            rebuilt = 1;
        }
    }
    // The layout runs before refreshing is cleared, so a refresh reached from within it that names
    // this caption still sees the cycle.
    if (rebuilt) GObj_RelayoutText(caption, 0);
    t->refreshing = 0;
    t->stale = cycle;
}

// Emptying a node is enough to force its rebuild, since a refresh rebuilds empty nodes in both
// modes; the entries and stamps are kept. No layout is done here.
void MFSLink_ClearVolatileReferences(GObjRef caption) {
    if (!caption || caption->d.kind != kKindText) return;
    TextObjData* t = TextObj_Data(caption);
    const uint32_t entries = GObjList_Count(t->links) / kMFSLinkEntryItems;
    for (uint32_t e = 0; e < entries; ++e) {
        GObjRef* item = GObjList_Items(t->links) + uint64_t{e} * kMFSLinkEntryItems;
        const uint64_t position = WordValue(item[0]);
        auto* node = reinterpret_cast<MFS_NodeStruct*>(item[2]);
        GObjRef obj = position >= 1 ? GObjList_GetItem(caption->parents, static_cast<int64_t>(position - 1)) : nullptr;
        if (!obj || !node) continue;
        uint32_t track = 0, renew = 0, undefined = 0;
        AspectFlags(obj, static_cast<uint32_t>(WordValue(item[1])), &track, &renew, &undefined);
        if (!renew) continue;
        while (MFS_Choice_GetCount(node) > 0) MFS_Choice_RemoveAlternative(node, 1);
    }
    // Set even when no entry was emptied; the next refresh that meets no cycle clears it.
    t->stale = 1;
}
