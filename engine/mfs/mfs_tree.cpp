// The formula tree's kind table, its services, recovery frames, and the
// structural operations: creating, linking, dirty states and disposal.
#include <cstdio>
#include <cstdlib>

#include "engine/base/mem.h"
#include "engine/mfs/mfs_kinds.h"

namespace {

constexpr uint32_t kFlagsContainer = kMFSDescendForCaret | kMFSWordRunMember | kMFSInlineGroup;

// A row with its size, flags, measuresOwnChildren and tag; no procedures.
constexpr MFS_NodeKindTable Row(uint32_t size, uint32_t flags, Bool ownChildren, char tag) {
    MFS_NodeKindTable row{};
    row.nodeSize = size;
    row.flags = flags;
    row.measuresOwnChildren = ownChildren;
    row.tag = tag;
    return row;
}

constexpr MFS_NodeKindTable kKindDefaults[kMFSNodeKindCount] = {
    Row(sizeof(MFS_NodeStruct), kFlagsContainer, 0, 'H'),      //  0 row
    Row(sizeof(MFS_VStackNode), kMFSDescendForCaret, 1, 'V'),  //  1 vertical stack
    Row(sizeof(MFS_BracketNode), 0, 0, '('),                   //  2 parentheses
    Row(sizeof(MFS_BracketNode), 0, 0, '['),                   //  3 square brackets
    Row(sizeof(MFS_BracketNode), 0, 0, '{'),                   //  4 braces
    Row(sizeof(MFS_BracketNode), 0, 0, '|'),                   //  5 vertical bars
    Row(sizeof(MFS_BracketNode), 0, 0, 'R'),                   //  6 root sign
    Row(sizeof(MFS_TextNode), kMFSWordRunMember, 0, 'T'),      //  7 text
    Row(sizeof(MFS_FractionNode), 0, 0, '/'),                  //  8 fraction
    Row(sizeof(MFS_StyleNode), kFlagsContainer, 0, 'S'),       //  9 style node
    Row(sizeof(MFS_NodeStruct), 0, 0, '+'),                    // 10 superscript
    Row(sizeof(MFS_SymbolNode), kMFSWordRunMember, 0, '!'),    // 11 symbol
    Row(sizeof(MFS_NodeStruct), 0, 0, '-'),                    // 12 subscript
    Row(sizeof(MFS_TextNode), 0, 0, '0'),                      // 13 empty node
    Row(0, 0, 0, '%'),                                         // 14 placeholder (markup only)
    Row(sizeof(MFS_ChoiceNode), 0, 0, '?'),                    // 15 choice
    Row(sizeof(MFS_TextNode), 0, 0, 'F'),                      // 16 skipped markup
    Row(sizeof(MFS_ClientBoxNode), 0, 0, '0'),                 // 17 client box
    Row(sizeof(MFS_BracketNode), 0, 0, 'O'),                   // 18 overbar
};

// The process-wide table: the fixed columns above, the procedure slots as
// the kinds' modules register them.  Main thread only.
MFS_NodeKindTable gKinds[kMFSNodeKindCount] = {
    kKindDefaults[0],  kKindDefaults[1],  kKindDefaults[2],  kKindDefaults[3],  kKindDefaults[4],
    kKindDefaults[5],  kKindDefaults[6],  kKindDefaults[7],  kKindDefaults[8],  kKindDefaults[9],
    kKindDefaults[10], kKindDefaults[11], kKindDefaults[12], kKindDefaults[13], kKindDefaults[14],
    kKindDefaults[15], kKindDefaults[16], kKindDefaults[17], kKindDefaults[18],
};

MFS_Services gServices{};

// The one exception of the formula tree: carries only the frame it is
// meant for and the outcome, so unwinding it frees nothing and leaks
// nothing.  Never leaves MFS_RunRecoveryFrame.
struct FrameJump {
    MFS_RecoveryFrame* frame;
    uint32_t outcome;
};

MFS_NodeStruct* LastChild(MFS_NodeStruct* parent) {
    MFS_NodeStruct* c = parent->s.firstChild;
    if (!c) return nullptr;
    while (c->s.nextSibling) c = c->s.nextSibling;
    return c;
}

// Frees one node whose children are gone: its kind's data, then the record.
void FreeNode(MFS_NodeStruct* n) {
    const MFS_NodeKindTable* kind = MFS_KindOf(n);
    if (kind && kind->dispose) kind->dispose(n);
    Mem_Free(n);
}

}  // namespace

// ---- The kind table ----------------------------------------------------------------------

const MFS_NodeKindTable* MFS_GetNodeKind(uint32_t kind) {
    return kind < kMFSNodeKindCount ? &gKinds[kind] : nullptr;
}

const MFS_NodeKindTable* MFS_KindOf(const MFS_NodeStruct* n) { return n ? MFS_GetNodeKind(n->s.type) : nullptr; }

Bool MFS_RegisterNodeKind(uint32_t kind, const MFS_NodeKindTable* procs) {
    if (kind >= kMFSNodeKindCount || !procs) return 0;
    MFS_NodeKindTable row = *procs;
    row.nodeSize = kKindDefaults[kind].nodeSize;
    row.flags = kKindDefaults[kind].flags;
    row.measuresOwnChildren = kKindDefaults[kind].measuresOwnChildren;
    row.tag = kKindDefaults[kind].tag;
    gKinds[kind] = row;
    return 1;
}

void MFS_ResetNodeKinds() {
    for (uint32_t k = 0; k < kMFSNodeKindCount; ++k) gKinds[k] = kKindDefaults[k];
}

void MFS_SetServices(const MFS_Services* services) { gServices = services ? *services : MFS_Services{}; }

const MFS_Services* MFS_GetServices() { return &gServices; }

// ---- Recovery frames ------------------------------------------------------------------

uint32_t MFS_RunRecoveryFrame(MFS_RecoveryFrame* frame, void (*body)(void* data), void* data) {
    Bool wasArmed = frame->armed;
    frame->armed = 1;
    uint32_t outcome = kMFSFrameFinished;
    try {
        body(data);
    } catch (const FrameJump& jump) {
        if (jump.frame != frame) {
            // Meant for an enclosing frame: pass it on.  The outermost frame
            // of a jump is always armed (MFS_JumpToFrame checks), so this
            // never leaves the outermost MFS_RunRecoveryFrame.
            frame->armed = wasArmed;
            throw;
        }
        outcome = jump.outcome;
    }
    frame->armed = wasArmed;
    return outcome;
}

void MFS_JumpToFrame(MFS_RecoveryFrame* frame, uint32_t outcome) {
    if (!frame || !frame->armed) {
        std::fprintf(stderr, "MFS_JumpToFrame: no armed recovery frame\n");
        std::abort();
    }
    throw FrameJump{frame, outcome == kMFSFrameFinished ? kMFSFrameDone : outcome};
}

// ---- Creation and linking ------------------------------------------------------------

MFS_NodeStruct* MFS_NewNode(uint32_t kind, MFS_NodeStruct* parent, void* clientRefCon) {
    const MFS_NodeKindTable* row = MFS_GetNodeKind(kind);
    if (!row || row->nodeSize < sizeof(MFS_NodeStruct)) return nullptr;
    auto* n = static_cast<MFS_NodeStruct*>(Mem_Allocate(row->nodeSize, kMemZeroFill));
    if (!n) return nullptr;
    n->s.type = kind;
    n->s.clientRefCon = clientRefCon;
    n->s.needsReintegration = 1;
    if (row->init && !row->init(n)) {
        Mem_Free(n);
        return nullptr;
    }
    if (parent) MFS_AppendChild(parent, n);
    MFS_MarkDirty(n);
    return n;
}

MFS_NodeStruct* MFS_AppendChild(MFS_NodeStruct* parent, MFS_NodeStruct* child) {
    if (!parent) return child;
    if (!child) return parent;
    child->s.parent = parent;
    child->s.nextSibling = nullptr;
    MFS_NodeStruct* last = LastChild(parent);
    if (last)
        last->s.nextSibling = child;
    else
        parent->s.firstChild = child;
    return parent;
}

void MFS_MarkDirty(MFS_NodeStruct* n) {
    if (!n) return;
    n->s.metricsStatus = kMFSMetricsDirty;
    for (MFS_NodeStruct* a = n->s.parent; a && a->s.metricsStatus == kMFSMetricsClean; a = a->s.parent)
        a->s.metricsStatus = kMFSMetricsDescendantDirty;
}

void MFS_MarkTreeDirty(MFS_NodeStruct* n) {
    if (!n) return;
    // Post-order without recursion, so that deep trees cannot exhaust the stack.
    MFS_NodeStruct* cur = n;
    for (;;) {
        while (cur->s.firstChild) cur = cur->s.firstChild;
        for (;;) {
            MFS_MarkDirty(cur);
            if (cur == n) return;
            if (cur->s.nextSibling) {
                cur = cur->s.nextSibling;
                break;
            }
            cur = cur->s.parent;
        }
    }
}

void MFS_InvalidateLayout(MFS_NodeStruct* n) {
    for (; n; n = n->s.parent) n->s.needsReintegration = 1;
}

void MFS_WrapNode(MFS_NodeStruct* n, MFS_NodeStruct* newParent) {
    if (!n || !newParent) return;
    MFS_NodeStruct* parent = n->s.parent;
    newParent->s.parent = parent;
    newParent->s.nextSibling = n->s.nextSibling;
    if (parent) {
        if (parent->s.firstChild == n) {
            parent->s.firstChild = newParent;
        } else {
            MFS_NodeStruct* prev = parent->s.firstChild;
            while (prev && prev->s.nextSibling != n) prev = prev->s.nextSibling;
            if (prev) prev->s.nextSibling = newParent;
        }
    }
    n->s.parent = newParent;
    n->s.nextSibling = nullptr;
    newParent->s.firstChild = n;
    MFS_MarkDirty(parent);
    MFS_MarkDirty(newParent);
    MFS_MarkDirty(n);
}

void MFS_ReplaceChild(MFS_NodeStruct* parent, MFS_NodeStruct* child, MFS_NodeStruct* replacement) {
    if (!parent || !child) return;
    MFS_NodeStruct** link = &parent->s.firstChild;
    while (*link && *link != child) link = &(*link)->s.nextSibling;
    if (!*link) return;
    MFS_NodeStruct* next = child->s.nextSibling;
    child->s.parent = nullptr;
    child->s.nextSibling = nullptr;
    if (replacement) {
        replacement->s.parent = parent;
        replacement->s.nextSibling = next;
        *link = replacement;
    } else {
        *link = next;
    }
    MFS_InvalidateLayout(parent);
    MFS_MarkDirty(parent);
}

void MFS_UnwrapNode(MFS_NodeStruct* n) {
    if (!n) return;
    MFS_NodeStruct* parent = n->s.parent;
    MFS_NodeStruct* first = n->s.firstChild;
    n->s.firstChild = nullptr;
    if (!parent) {
        for (MFS_NodeStruct* c = first; c;) {
            MFS_NodeStruct* next = c->s.nextSibling;
            c->s.parent = nullptr;
            c->s.nextSibling = nullptr;
            c = next;
        }
        MFS_DisposeNode(n);
        return;
    }
    if (first) {
        // parent: ... prev -> [first .. last] -> n -> n.next ...
        MFS_NodeStruct** link = &parent->s.firstChild;
        while (*link && *link != n) link = &(*link)->s.nextSibling;
        if (!*link) return;  // not linked where it claims to be
        MFS_NodeStruct* last = first;
        for (MFS_NodeStruct* c = first; c; c = c->s.nextSibling) {
            c->s.parent = parent;
            last = c;
        }
        last->s.nextSibling = n;
        *link = first;
        for (MFS_NodeStruct* c = first; c != n; c = c->s.nextSibling) MFS_MarkDirty(c);
    }
    MFS_DisposeNode(n);
}

void MFS_DisposeNode(MFS_NodeStruct* n) {
    if (!n) return;
    // Only the top node's removal can be seen from outside the subtree;
    // everything below it is freed, so it is taken apart in place.
    MFS_MarkDirty(n);
    if (n->s.parent) MFS_ReplaceChild(n->s.parent, n, nullptr);
    MFS_NodeStruct* cur = n;
    for (;;) {
        while (cur->s.firstChild) cur = cur->s.firstChild;
        MFS_NodeStruct* parent = cur->s.parent;
        MFS_NodeStruct* next = cur->s.nextSibling;
        const bool top = cur == n;
        FreeNode(cur);
        if (top) return;
        parent->s.firstChild = next;
        cur = next ? next : parent;
    }
}

Bool MFS_NeedsParentheses(MFS_NodeStruct* n) {
    const MFS_NodeKindTable* kind = MFS_KindOf(n);
    return kind && kind->needsParentheses ? kind->needsParentheses(n) : 0;
}
