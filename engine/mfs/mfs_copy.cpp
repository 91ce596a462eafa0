// The formula tree's copies, wrapping to a width, and templates whose
// placeholders take subtrees.
#include <cmath>

#include "engine/mfs/mfs_kinds.h"

namespace {

// True when the style sets the overbar attribute and nothing else.
Bool OnlyOverbarSet(const MFS_Style& style) {
    // The test fails in both directions: any other attribute that is not 0 fails it, and so does
    // an overbar of 0, so a style with nothing set answers false.
    for (int i = 0; i < kMFSStyleAttributes; ++i)
        if ((i == kMFSStyleOverbar) != (style.attr[i] != 0)) return 0;
    return 1;
}

// Recursive copy that carries the overbar value in force down to the texts and symbols, where it
// becomes an overbar box around each leaf. A style node that sets the attribute replaces the
// inherited value for its own subtree only, since the value is passed by copy. Null means failure,
// and the partial copy is disposed by then.
MFS_NodeStruct* CopyExpanding(const MFS_NodeStruct* n, int16_t overbar) {
    MFS_NodeStruct* copy = nullptr;
    switch (n->s.type) {
        case kMFSStyleNode: {
            const MFS_Style& style = reinterpret_cast<const MFS_StyleNode*>(n)->style;
            if (OnlyOverbarSet(style)) {
                // The style node only carried the bar: it goes, its child
                // is copied with the bar made explicit.
                if (!n->s.firstChild) return MFS_NewNode(kMFSEmpty, nullptr, nullptr);
                return CopyExpanding(n->s.firstChild, style.attr[kMFSStyleOverbar]);
            }
            // MFS_CopyNode leaves out the children; the loop after the switch adds them.
            copy = MFS_CopyNode(n);
            if (!copy) return nullptr;
            // The bar moves from the style to boxes around the leaves, so the attribute is cleared
            // in the copy; kept there, it would state the same bar twice. An attribute of 0 leaves
            // the inherited value in force.
            if (style.attr[kMFSStyleOverbar] != 0) {
                overbar = style.attr[kMFSStyleOverbar];
                reinterpret_cast<MFS_StyleNode*>(copy)->style.attr[kMFSStyleOverbar] = 0;
            }
            break;
        }
        case kMFSText:
        case kMFSSymbol: {
            copy = MFS_CopyTree(n);
            // Values below kMFSOverbarSegment get no box, so the plain leaf copy is the result.
            if (!copy || overbar < kMFSOverbarSegment) return copy;
            MFS_NodeStruct* bar = MFS_NewNode(kMFSOverbar, nullptr, nullptr);
            // The copy is not linked under the box yet and has to be disposed on its own.
            if (!bar) {
                MFS_DisposeNode(copy);
                return nullptr;
            }
            reinterpret_cast<MFS_BracketNode*>(bar)->overbarShape = static_cast<uint32_t>(overbar);
            MFS_AppendChild(bar, copy);
            MFS_MarkDirty(copy);
            return bar;
        }
        case kMFSChoice:
            // The alternatives are separate roots, not children, so the child loop below would
            // never reach them. The service carries the overbar into them; without it the choice
            // is copied with its overlines unexpanded.
            if (MFS_GetServices()->choiceCopyExpandingOverlines)
                return MFS_GetServices()->choiceCopyExpandingOverlines(n, overbar);
            return MFS_CopyTree(n);
        default:
            copy = MFS_CopyNode(n);
            if (!copy) return nullptr;
            break;
    }
    // Each child's copy is appended as soon as it exists, so a later failure leaves nothing
    // outside the partial copy.
    for (const MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        MFS_NodeStruct* cc = CopyExpanding(c, overbar);
        if (!cc) {
            MFS_DisposeNode(copy);
            return nullptr;
        }
        MFS_AppendChild(copy, cc);
    }
    return copy;
}

}  // namespace

// ---- Copies -------------------------------------------------------------------------------

MFS_NodeStruct* MFS_CopyNode(const MFS_NodeStruct* n) {
    // Null in gives null out, just as a failure does; callers that must tell the two apart use
    // MFS_CopyTreeStatus.
    if (!n) return nullptr;
    MFS_NodeStruct* copy = MFS_NewNode(n->s.type, nullptr, n->s.clientRefCon);
    if (!copy) return nullptr;
    const MFS_NodeKindTable* kind = MFS_KindOf(n);
    // The new node has only the type and the client value so far. The kind's own fields come from
    // its copy procedure, and a kind without one needs no further step.
    if (kind->copy && !kind->copy(copy, n)) {
        MFS_DisposeNode(copy);
        return nullptr;
    }
    return copy;
}

// For a root A with children B and C, and D under B, the copies are made in the order A, B, D, C.
// After D both pointers climb to B, and from there step to C.
MFS_NodeStruct* MFS_CopyTree(const MFS_NodeStruct* n) {
    MFS_NodeStruct* root = MFS_CopyNode(n);
    if (!root) return nullptr;
    // Pre-order over the source with the copy's node kept in step; no
    // recursion, so that deep trees cannot exhaust the stack.
    const MFS_NodeStruct* src = n;
    // At the top of each round dst is the copy of src; every move of one pointer is matched by the
    // same move of the other.
    MFS_NodeStruct* dst = root;
    for (;;) {
        if (src->s.firstChild) {
            src = src->s.firstChild;
            MFS_NodeStruct* c = MFS_CopyNode(src);
            if (!c) break;
            c->s.parent = dst;
            dst->s.firstChild = c;
            dst = c;
            continue;
        }
        // The climb ends at n, not at a null parent, so a subtree inside a larger tree can be
        // copied without running on into its siblings.
        while (src != n && !src->s.nextSibling) {
            src = src->s.parent;
            dst = dst->s.parent;
        }
        if (src == n) return root;
        src = src->s.nextSibling;
        MFS_NodeStruct* c = MFS_CopyNode(src);
        if (!c) break;
        // dst is still the previous sibling here, so its parent is the new node's parent too.
        c->s.parent = dst->s.parent;
        dst->s.nextSibling = c;
        dst = c;
    }
    // Reached only when a node could not be copied. All earlier copies are already linked below
    // root, so one call disposes them.
    MFS_DisposeNode(root);
    return nullptr;
}

MFS_NodeStruct* MFS_CopyTreeOrNull(const MFS_NodeStruct* n) { return n ? MFS_CopyTree(n) : nullptr; }

uint32_t MFS_CopyTreeStatus(const MFS_NodeStruct* n, MFS_NodeStruct** out) {
    *out = nullptr;
    // A null source is a success with a null copy; only a failed copy of a real tree reports out
    // of memory.
    if (!n) return kMFSParseOK;
    *out = MFS_CopyTree(n);
    return *out ? kMFSParseOK : kMFSParseOutOfMemory;
}

MFS_NodeStruct* MFS_CopyExpandingOverlines(const MFS_NodeStruct* n, int16_t overbarKind) {
    return n ? CopyExpanding(n, overbarKind) : nullptr;
}

// ---- Wrapping -------------------------------------------------------------------------

void MFS_WrapToWidth(MFS_NodeStruct** root, MFS_RenderingContext* context, int32_t width) {
    const MFS_Services* services = MFS_GetServices();
    if (!root || !*root || !context || !services->vstackSetColumns) return;
    // A stack width of 0 means no wrapping, so 0 is raised to 1 to keep wrapping on.
    services->vstackSetColumns(root, width != 0 ? width : 1, 1);
    // Measuring runs the wrapping, so it has to come before the reintegration that tidies the new
    // rows.
    MFS_Measure(*root, context);
    *root = MFS_Reintegrate(*root, &context->m.runningStyle);
    // Reintegration may answer another node, so the steps from here on read *root again.
    if (services->vstackShrinkWrapWidth) services->vstackShrinkWrapWidth(*root, context, 0);
    if (*root && (*root)->s.metricsStatus != kMFSMetricsClean) MFS_Measure(*root, context);
}

int32_t MFS_BalancedWidth(const MFS_NodeStruct* n) {
    // Widened to 64 bits before adding and multiplying, as the product of two pixel sizes can
    // exceed 32 bits.
    const int64_t area = (int64_t{n->m.pixelEffectiveAscent} + n->m.pixelDescent) * n->m.nativePixelWidth;
    const double k = n->m.numTokens < 401 ? 5.0 : 4.0;
    const double width = std::floor(std::sqrt(area > 0 ? static_cast<double>(area) / k : 0.0) * k + 0.5);
    // Capped before the cast, because converting a double outside the target's range is undefined.
    return width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
}

void MFS_WrapBalanced(MFS_NodeStruct** root, MFS_RenderingContext* context) {
    if (!root || !*root || !context) return;
    // The balanced width is computed from the root's stored metrics, so they must be current
    // first.
    if ((*root)->s.metricsStatus != kMFSMetricsClean) MFS_Measure(*root, context);
    MFS_WrapToWidth(root, context, MFS_BalancedWidth(*root));
}

// ---- Templates with subtree arguments ------------------------------------------------

uint32_t MFSTemplate_TreeArgumentProc(MFS_NodeStruct** out, const void* name, int32_t nameLength,
                                      MFS_NodeStruct* parent, MFS_ParseContext* context) {
    // The parser hands back the pointer to args.base it was given; the cast relies on base
    // standing at the start of the record.
    auto* args = reinterpret_cast<MFS_TreeArgumentContext*>(context);
    if (out) *out = nullptr;
    if (nameLength != 1 || !name) return kMFSParseSyntaxError;
    const uint32_t c = context->encoding == 8 ? static_cast<const uint16_t*>(name)[0]
                                              : static_cast<const uint8_t*>(name)[0];
    // With a count of 3 the names A, B and C are accepted and D is a syntax error; a count of 0 or
    // less accepts none.
    if (c < 'A' || c >= 'A' + static_cast<uint32_t>(args->count > 0 ? args->count : 0)) return kMFSParseSyntaxError;
    MFS_NodeStruct*& slot = args->trees[c - 'A'];
    MFS_NodeStruct* node = slot;
    if (node) {
        slot = nullptr;  // each tree is used once; the parse owns it now
        MFS_AppendChild(parent, node);
        if (parent) MFS_MarkDirty(node);
    } else {
        // A null slot, or a letter used a second time, yields an empty node and no error.
        node = MFS_NewNode(kMFSEmpty, parent, nullptr);
        if (!node) return kMFSParseOutOfMemory;
    }
    if (out) *out = node;
    return kMFSParseOK;
}

// Takes over the trees: on return every slot up to count is null, whether or not the parse
// succeeded.
MFS_NodeStruct* MFSTemplate_ParseWithTrees(const void* text, uint32_t encoding, MFS_NodeStruct** trees,
                                           int32_t count) {
    MFS_TreeArgumentContext args{};
    args.base.placeholderProc = MFSTemplate_TreeArgumentProc;
    args.base.encoding = encoding;
    args.trees = trees;
    args.count = trees ? count : 0;
    MFS_NodeStruct* tree = nullptr;
    uint32_t status = kMFSParseSyntaxError;
    if (text && MFS_GetServices()->templateParse) status = MFS_GetServices()->templateParse(&tree, text, &args.base);
    // A status below kMFSParseOutOfMemory keeps what the parse built; from there up the partial
    // tree is dropped.
    if (status >= kMFSParseOutOfMemory) {
        MFS_DisposeNode(tree);
        tree = nullptr;
    }
    // Disposes the arguments the template did not use. Slots that were used are null by now, so a
    // tree that went into the result is not disposed here.
    for (int32_t i = 0; i < args.count; ++i) {
        MFS_DisposeNode(trees[i]);
        trees[i] = nullptr;
    }
    return tree;
}
