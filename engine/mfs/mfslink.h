// Object links in text: the references that captions and descriptions
// carry to the objects they name.
//
// A reference is a choice node (kind 15) whose clientRefCon holds it: bits
// 0..15 the 1-based position of the referenced object in the owning
// caption's parent list, bits 16..31 the aspect (0 the object's name).  Its
// one alternative is the tree that shows the object now; a refresh adds a
// new alternative, removes the old one and selects alternative 1.
//
// A referencing caption (relations 87 and 104) keeps one entry of four
// list items per reference in its link list:
//
//   item 4i      position (as a word)
//   item 4i + 1  aspect
//   item 4i + 2  the reference node
//   item 4i + 3  stamp: the object's constraintStability at the last rebuild
//
// Declared here so far: the references of captions (their binding, their
// refresh and the building of a reference); what mouse tracking asks while
// a caption is edited, and the rebinding of a balloon's links, stay in
// their least form: no object is offered and nothing is rebound.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"

struct MFS_NodeStruct;

// ---- References of captions ----------------------------------------------------------

inline constexpr uint32_t kMFSLinkEntryItems = 4;

inline constexpr uintptr_t MFSLink_ReferenceRefCon(uint32_t position, uint32_t aspect) {
    return (uintptr_t{aspect & 0xFFFF} << 16) | (position & 0xFFFF);
}

// Calls proc (node, client) for every choice node of the tree in pre-order,
// not descending into choice nodes.
using MFSLinkVisitProc = void (*)(MFS_NodeStruct* node, void* client);
void MFSLink_ForEachReference(MFS_NodeStruct* tree, MFSLinkVisitProc proc, void* client);

// The walks over the reference nodes whose position lies in the parent
// list: mode 0 counts them; 1 removes every alternative of each and writes
// its entry {position, aspect, node, stamp 0}; 2 only writes the entries; 3
// only stores each node into its entry.  Entries beyond the list's count
// are not written.  Answers the count.
uint32_t MFSLink_WalkEntries(uint32_t mode, MFS_NodeStruct* tree, GObjListHandle parents, GObjListHandle entries);
// Four items a reference, for sizing the entry list.
uint32_t MFSLink_CountEntryWords(MFS_NodeStruct* tree, GObjListHandle parents);
// Mode 1: when a caption's text is set up.
uint32_t MFSLink_ResetReferences(MFS_NodeStruct* tree, GObjListHandle parents, GObjListHandle entries);
// Mode 3: after the caption's tree was laid out again.
void MFSLink_UpdateEntryNodes(MFS_NodeStruct* tree, GObjListHandle parents, GObjListHandle entries);

// Builds the tree of the object's aspect (its kind's naming method 2) and
// puts it in as the node's alternative 1, the old one removed.  False, the
// node as it was, when no tree could be built.
Bool MFSLink_SetReferenceContent(MFS_NodeStruct* node, GObjRef obj, uint32_t aspect, Bool reveal);

// A reference to obj: the object is found in *parents (appended when
// absent) and a new choice node shows it.  Null, with nothing left over,
// when the list cannot grow or the content cannot be built.
MFS_NodeStruct* MFSLink_NewReference(GObjRef obj, uint32_t aspect, GObjListHandle* parents);

// Refreshes the caption's references from the objects they name (all, or
// with onlyStale those whose object changed since), clearing geomExists
// when an object cannot be shown now, and lays the caption out again when
// an entry was rebuilt.  A reference cycle leaves the caption stale.
void MFSLink_RefreshCaptionReferences(GObjRef caption, Bool onlyStale);

// Every entry whose aspect has the renew flag loses its alternatives; then
// the caption is stale.
void MFSLink_ClearVolatileReferences(GObjRef caption);

// ---- Editing and balloons ---------------------------------------------------------------

// The object under the point that the edited text may refer to, or none.
GObjRef MFSLink_PickReferenceTarget(INT_Point point, uint16_t modifiers);

// The formula text of item index (from 1) of the object's text-variants
// popup, a new tree the caller disposes of; null when the object offers
// fewer variants.  Until links are in, an object offers none.
MFS_NodeStruct* MFSLink_NewAspectMenuItemMFS(uint32_t index, GObjRef obj);

// Binds each link of the list to its node in the re-laid-out tree and drops
// the links whose node is gone.
void MFSLink_RebindList(MFS_NodeStruct* tree, void** list);
