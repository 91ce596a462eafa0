// The formula tree's core: creating and linking nodes, dirty states,
// disposal, reintegration, incremental measuring, drawing, fitting, copies,
// wrapping, templates with subtree arguments and recovery frames.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/mfs/mfs_kinds.h"
#include "tests/engine/mfs/test_kinds.h"
#include "tests/support/test_support.h"

using namespace test_kinds;
using testing_support::FailAllocations;

namespace {

// GoogleTest constructs a new fixture object for each TEST_F, so a context changed by one test,
// its origin or running style for example, does not reach the next.
class MfsTree : public ::testing::Test {
protected:
    Kinds kinds;
    MFS_RenderingContext context{};
};

// Collects the direct children in sibling order by following nextSibling until it is null. A node
// without children gives an empty vector, so comparing the result with a literal list checks the
// order, the count and the end of the chain at once.
std::vector<MFS_NodeStruct*> Children(const MFS_NodeStruct* n) {
    std::vector<MFS_NodeStruct*> out;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) out.push_back(c);
    return out;
}

// Every child's parent is its parent, throughout the subtree.
bool LinksConsistent(const MFS_NodeStruct* n) {
    // The parent of the node passed in is not checked, only the links below it. The recursion goes
    // as deep as the tree, so this helper is unsuitable for the very deep chain used in the
    // disposal test.
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling)
        if (c->s.parent != n || !LinksConsistent(c)) return false;
    return true;
}

// The cast reads the node as a symbol node, so the caller must pass a node of that kind. The kind
// is not checked here.
uint32_t LeafCodeOf(const MFS_NodeStruct* n) { return reinterpret_cast<const MFS_SymbolNode*>(n)->code; }

}  // namespace

// ---- The kind table ----------------------------------------------------------------------

TEST(MfsKindTable, TagsFlagsAndSizesFollowTheKinds) {
    // One character per kind, in the order of the kind numbers. The character '0' stands at two
    // places, so a tag alone does not always identify a kind.
    const char tags[] = "HV([{|RT/S+!-0%?F0O";
    // A new kind needs an entry at the same place in both tables. The flags array is padded with
    // zeros when an entry is left out, while the tag lookup would then reach the string's
    // terminating NUL.
    const uint32_t flags[kMFSNodeKindCount] = {7, 1, 0, 0, 0, 0, 0, 2, 0, 7, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < kMFSNodeKindCount; ++k) {
        const MFS_NodeKindTable* row = MFS_GetNodeKind(k);
        // Must be an ASSERT: the lines below dereference the row, and an EXPECT would carry on
        // with a null pointer.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->tag, tags[k]) << k;
        EXPECT_EQ(row->flags, flags[k]) << k;
        EXPECT_EQ(row->measuresOwnChildren, k == kMFSVStack) << k;
        // A placeholder has no node size because MFS_NewNode refuses to make one. The other kinds
        // need at least the common node header.
        if (k == kMFSPlaceholder)
            EXPECT_EQ(row->nodeSize, 0u);
        else
            EXPECT_GE(row->nodeSize, sizeof(MFS_NodeStruct)) << k;
    }
    // The count is the first number out of range, so this checks the boundary itself.
    EXPECT_EQ(MFS_GetNodeKind(kMFSNodeKindCount), nullptr);
    EXPECT_EQ(MFS_GetNodeKind(kMFSText)->nodeSize, sizeof(MFS_TextNode));
    EXPECT_EQ(MFS_GetNodeKind(kMFSVStack)->nodeSize, sizeof(MFS_VStackNode));
}

TEST(MfsKindTable, RegistrationFillsOnlyTheProcedureSlots) {
    MFS_NodeKindTable procs{};
    // The descriptive fields get values that differ from the text kind's own, so if registration
    // copied any of them the expectations below would show it.
    procs.nodeSize = 3;
    procs.flags = 0xFF;
    procs.tag = 'x';
    procs.measuresOwnChildren = 1;
    // A lambda without captures converts to a plain function pointer, which lets the test compare
    // the slot with it by address.
    procs.recountTokens = [](MFS_NodeStruct* n) { n->m.numTokens = 9; };
    ASSERT_TRUE(MFS_RegisterNodeKind(kMFSText, &procs));
    const MFS_NodeKindTable* row = MFS_GetNodeKind(kMFSText);
    EXPECT_EQ(row->nodeSize, sizeof(MFS_TextNode));
    EXPECT_EQ(row->flags, uint32_t{kMFSWordRunMember});
    EXPECT_EQ(row->tag, 'T');
    EXPECT_EQ(row->measuresOwnChildren, 0);
    EXPECT_EQ(row->recountTokens, procs.recountTokens);
    EXPECT_FALSE(MFS_RegisterNodeKind(kMFSNodeKindCount, &procs));
    // The kind table outlives this test and there is no fixture here, so the procedure has to be
    // taken out again before other tests use the text kind.
    MFS_ResetNodeKinds();
    EXPECT_EQ(MFS_GetNodeKind(kMFSText)->recountTokens, nullptr);
}

// ---- Creation and linking ------------------------------------------------------------

TEST_F(MfsTree, NewNodeStartsDirtyUnlinkedAndAppendsInOrder) {
    // Only the address of this variable matters: the node stores the pointer, and the value is not
    // read.
    int refCon = 0;
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, &refCon);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->s.type, uint32_t{kMFSRow});
    EXPECT_EQ(row->s.clientRefCon, &refCon);
    // A new node counts as changed in both respects: it has to be measured, and it has to go
    // through reintegration.
    EXPECT_EQ(row->s.metricsStatus, uint32_t{kMFSMetricsDirty});
    EXPECT_EQ(row->s.needsReintegration, 1);
    EXPECT_EQ(row->s.parent, nullptr);
    MFS_NodeStruct* a = NewLeaf(row, 1, 1, 1);
    MFS_NodeStruct* b = NewLeaf(row, 1, 1, 1);
    MFS_NodeStruct* c = NewRow(row);
    EXPECT_EQ(Children(row), (std::vector<MFS_NodeStruct*>{a, b, c}));
    EXPECT_TRUE(LinksConsistent(row));
    EXPECT_EQ(c->m.numTokens, 0);
    EXPECT_EQ(c->s.numChildrenAtLastMetricsRecalculation, 0);
    // Disposing the root also frees the nodes linked below it, so a, b and c need no calls of
    // their own.
    MFS_DisposeNode(row);
}

TEST_F(MfsTree, NewNodeRefusesKindsThatAreNeverMadeAndRefusedInits) {
    EXPECT_EQ(MFS_NewNode(kMFSPlaceholder, nullptr, nullptr), nullptr);
    EXPECT_EQ(MFS_NewNode(kMFSNodeKindCount, nullptr, nullptr), nullptr);
    // A zeroed table is enough here because registration takes only the procedures. The text kind
    // keeps its own size and flags.
    MFS_NodeKindTable refusing{};
    refusing.init = [](MFS_NodeStruct*) -> Bool { return 0; };
    MFS_RegisterNodeKind(kMFSText, &refusing);
    MFS_NodeStruct* row = NewRow(nullptr);
    // A new row starts dirty, which would hide an unwanted mark. Setting it clean first makes the
    // check after the refused creation meaningful.
    row->s.metricsStatus = kMFSMetricsClean;
    EXPECT_EQ(MFS_NewNode(kMFSText, row, nullptr), nullptr);  // freed: ASan reports a leak otherwise
    EXPECT_EQ(row->s.firstChild, nullptr);
    EXPECT_EQ(row->s.metricsStatus, uint32_t{kMFSMetricsClean});
    MFS_DisposeNode(row);
}

TEST_F(MfsTree, NewNodeOutOfMemoryLeavesTheParentAlone) {
    MFS_NodeStruct* row = NewRow(nullptr);
    row->s.metricsStatus = kMFSMetricsClean;
    {
        // The number is how many allocations still succeed, so 0 makes the very first one fail.
        // The inner block ends the failure mode before the test goes on to its other checks.
        FailAllocations fail(0);
        EXPECT_EQ(NewLeaf(row, 1, 1, 1), nullptr);
    }
    EXPECT_EQ(row->s.firstChild, nullptr);
    EXPECT_EQ(row->s.metricsStatus, uint32_t{kMFSMetricsClean});
    MFS_DisposeNode(row);
}

TEST_F(MfsTree, AppendChildWithoutParentAnswersTheChild) {
    MFS_NodeStruct* leaf = NewLeaf(nullptr, 1, 1, 1);
    // Without a parent the function returns the child itself; with one, as below, it returns the
    // parent. Callers can therefore treat the result as the top of what they have just linked.
    EXPECT_EQ(MFS_AppendChild(nullptr, leaf), leaf);
    MFS_NodeStruct* row = NewRow(nullptr);
    row->s.metricsStatus = kMFSMetricsClean;
    // The leaf is still dirty while the row stays clean. MFS_NewNode with a parent does mark the
    // ancestors, so code that links with MFS_AppendChild has to mark the parent itself if it must
    // be measured.
    EXPECT_EQ(MFS_AppendChild(row, leaf), row);
    EXPECT_EQ(leaf->s.parent, row);
    EXPECT_EQ(row->s.metricsStatus, uint32_t{kMFSMetricsClean});  // appending marks nothing
    MFS_DisposeNode(row);
}

// A chain root > a > b with given states; a new node under b.
TEST_F(MfsTree, DirtyPropagationStopsAtTheFirstAncestorThatIsNotClean) {
    // The states are 0 for clean, 1 for dirty itself and 2 for clean itself with something dirty
    // below. The walk up may stop early because a node that is not clean normally has ancestors
    // that are already marked. Some rows break that rule on purpose, to make the stopping point
    // visible.
    struct Case {
        uint32_t root, a, b;            // states before
        uint32_t rootAfter, aAfter, bAfter;
    } cases[] = {
        {0, 0, 0, 2, 2, 2},  // all clean: every ancestor becomes 2
        {0, 0, 2, 0, 0, 2},  // b already 2: nothing above it changes
        {0, 1, 0, 0, 1, 2},  // a dirty: b becomes 2, a stays 1, the root stays clean
        {0, 0, 1, 0, 0, 1},  // b dirty itself
        {2, 0, 0, 2, 2, 2},
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* root = NewRow(nullptr);
        MFS_NodeStruct* a = NewRow(root);
        MFS_NodeStruct* b = NewRow(a);
        // The states are written only after the whole chain exists, because creating a and b marks
        // the nodes above them.
        root->s.metricsStatus = c.root;
        a->s.metricsStatus = c.a;
        b->s.metricsStatus = c.b;
        // Creating the leaf is the step under test. With states 0, 1, 0 for root, a and b, the
        // walk turns b into 2, meets a at 1 and stops, so the root remains 0.
        MFS_NodeStruct* leaf = NewLeaf(b, 1, 1, 1);
        EXPECT_EQ(leaf->s.metricsStatus, 1u);
        EXPECT_EQ(b->s.metricsStatus, c.bAfter) << c.root << c.a << c.b;
        EXPECT_EQ(a->s.metricsStatus, c.aAfter) << c.root << c.a << c.b;
        EXPECT_EQ(root->s.metricsStatus, c.rootAfter) << c.root << c.a << c.b;
        MFS_DisposeNode(root);
    }
}

TEST_F(MfsTree, MarkTreeDirtyAndInvalidateLayout) {
    // This extra level above the marked subtree shows the difference between the two marks: nodes
    // inside the subtree become 1, while the ancestor becomes 2.
    MFS_NodeStruct* top = NewRow(nullptr);
    MFS_NodeStruct* root = NewRow(top);
    MFS_NodeStruct* a = NewRow(root);
    MFS_NodeStruct* l1 = NewLeaf(a, 1, 1, 1);
    MFS_NodeStruct* l2 = NewLeaf(root, 1, 1, 1);
    for (MFS_NodeStruct* n : {top, root, a, l1, l2}) {
        n->s.metricsStatus = 0;
        n->s.needsReintegration = 0;
    }
    MFS_MarkTreeDirty(root);
    for (MFS_NodeStruct* n : {root, a, l1, l2}) EXPECT_EQ(n->s.metricsStatus, 1u);
    EXPECT_EQ(top->s.metricsStatus, 2u);
    // Invalidating sets the flag on the node and on its ancestors up to the top. The sibling
    // branch l2 keeps its flag at 0, so reintegration can leave it alone.
    MFS_InvalidateLayout(l1);
    for (MFS_NodeStruct* n : {top, root, a, l1}) EXPECT_EQ(n->s.needsReintegration, 1);
    EXPECT_EQ(l2->s.needsReintegration, 0);
    MFS_DisposeNode(top);
}

TEST_F(MfsTree, WrapNodePutsTheNewParentInPlace) {
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_NodeStruct* a = NewLeaf(root, 1, 1, 1);
    MFS_NodeStruct* b = NewLeaf(root, 1, 1, 1);
    MFS_NodeStruct* c = NewLeaf(root, 1, 1, 1);
    MFS_NodeStruct* wrapper = NewRow(nullptr);
    // All five nodes are set clean after they are linked, since creating the leaves has already
    // marked the root.
    for (MFS_NodeStruct* n : {root, a, b, c, wrapper}) n->s.metricsStatus = 0;
    MFS_WrapNode(b, wrapper);
    EXPECT_EQ(Children(root), (std::vector<MFS_NodeStruct*>{a, wrapper, c}));
    EXPECT_EQ(Children(wrapper), (std::vector<MFS_NodeStruct*>{b}));
    EXPECT_TRUE(LinksConsistent(root));
    // The root is 1 and not 2 because its own list of children has changed, not merely something
    // further down.
    EXPECT_EQ(root->s.metricsStatus, 1u);
    EXPECT_EQ(wrapper->s.metricsStatus, 1u);
    EXPECT_EQ(b->s.metricsStatus, 1u);
    // The siblings keep their state: wrapping b gives no reason to measure a again.
    EXPECT_EQ(a->s.metricsStatus, 0u);
    MFS_DisposeNode(root);
}

TEST_F(MfsTree, ReplaceChildLinksTheReplacementOrClosesTheGap) {
    // The three positions need different link repairs. Replacing the first child changes the
    // parent's firstChild, the others change the previous sibling's nextSibling, and the last has
    // no sibling after it.
    for (int position = 0; position < 3; ++position) {
        for (bool withReplacement : {true, false}) {
            MFS_NodeStruct* top = NewRow(nullptr);
            MFS_NodeStruct* root = NewRow(top);
            std::vector<MFS_NodeStruct*> kids = {NewLeaf(root, 1, 1, 1), NewLeaf(root, 1, 1, 1),
                                                 NewLeaf(root, 1, 1, 1)};
            // Both ancestors are cleared after the children exist, so the marks checked below can
            // come only from the replacement.
            for (MFS_NodeStruct* n : {top, root}) {
                n->s.metricsStatus = 0;
                n->s.needsReintegration = 0;
            }
            MFS_NodeStruct* old = kids[position];
            // The replacement is made without a parent, because MFS_ReplaceChild does the linking.
            // A null replacement means that the old child is simply taken out.
            MFS_NodeStruct* replacement = withReplacement ? NewLeaf(nullptr, 2, 2, 2) : nullptr;
            MFS_ReplaceChild(root, old, replacement);
            if (withReplacement)
                kids[position] = replacement;
            else
                kids.erase(kids.begin() + position);
            EXPECT_EQ(Children(root), kids);
            EXPECT_TRUE(LinksConsistent(top));
            // The old child comes back detached but not freed. It belongs to the caller from then
            // on, which is why it is disposed separately below.
            EXPECT_EQ(old->s.parent, nullptr);
            EXPECT_EQ(old->s.nextSibling, nullptr);
            // The parent whose list changed is dirty itself, and the node above it only has
            // something dirty below.
            EXPECT_EQ(root->s.metricsStatus, 1u);
            EXPECT_EQ(top->s.metricsStatus, 2u);
            EXPECT_EQ(root->s.needsReintegration, 1);
            EXPECT_EQ(top->s.needsReintegration, 1);
            MFS_DisposeNode(old);
            MFS_DisposeNode(top);
        }
    }
}

TEST_F(MfsTree, ReplaceChildOfAnotherParentChangesNothing) {
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_NodeStruct* stranger = NewLeaf(nullptr, 1, 1, 1);
    MFS_NodeStruct* kid = NewLeaf(root, 1, 1, 1);
    // The stranger has no parent, so it is not in the root's list. The call must neither alter the
    // list nor take over the stranger, and the test still disposes both trees.
    MFS_ReplaceChild(root, stranger, nullptr);
    EXPECT_EQ(Children(root), std::vector<MFS_NodeStruct*>{kid});
    MFS_DisposeNode(stranger);
    MFS_DisposeNode(root);
}

TEST_F(MfsTree, UnwrapNodeSplicesTheChildrenInPlace) {
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_NodeStruct* a = NewLeaf(root, 1, 1, 1);
    MFS_NodeStruct* mid = Named(NewRow(root), "mid");
    MFS_NodeStruct* m1 = NewLeaf(mid, 1, 1, 1);
    MFS_NodeStruct* m2 = NewLeaf(mid, 1, 1, 1);
    MFS_NodeStruct* z = NewLeaf(root, 1, 1, 1);
    // The children start clean so that the marks after unwrapping can be told apart from their
    // initial state. They were laid out relative to mid and need placing again in the root.
    m1->s.metricsStatus = m2->s.metricsStatus = 0;
    // The call also disposes of the unwrapped node, as the log entry below shows, so mid must not
    // be used after this line.
    MFS_UnwrapNode(mid);
    EXPECT_EQ(Children(root), (std::vector<MFS_NodeStruct*>{a, m1, m2, z}));
    EXPECT_TRUE(LinksConsistent(root));
    EXPECT_EQ(m1->s.metricsStatus, 1u);
    EXPECT_EQ(m2->s.metricsStatus, 1u);
    EXPECT_EQ(callLog.back(), "dispose mid");

    // A childless node goes; a parentless one leaves its children as roots.
    MFS_NodeStruct* empty = NewRow(root);
    MFS_UnwrapNode(empty);
    // Removing the empty row closes its gap, and the count goes back from five to four.
    EXPECT_EQ(Children(root).size(), 4u);
    MFS_NodeStruct* lone = NewRow(nullptr);
    MFS_NodeStruct* r1 = NewLeaf(lone, 1, 1, 1);
    MFS_NodeStruct* r2 = NewLeaf(lone, 1, 1, 1);
    // With no parent to take them over, the two children become separate trees. Their sibling link
    // is cut as well, so each has to be disposed by itself.
    MFS_UnwrapNode(lone);
    EXPECT_EQ(r1->s.parent, nullptr);
    EXPECT_EQ(r1->s.nextSibling, nullptr);
    EXPECT_EQ(r2->s.parent, nullptr);
    MFS_DisposeNode(r1);
    MFS_DisposeNode(r2);
    MFS_DisposeNode(root);
}

TEST_F(MfsTree, DisposeFreesChildrenBeforeParentsAndUnlinks) {
    MFS_NodeStruct* top = Named(NewRow(nullptr), "top");
    MFS_NodeStruct* keep = Named(NewLeaf(top, 1, 1, 1), "keep");
    MFS_NodeStruct* root = Named(NewRow(top), "root");
    MFS_NodeStruct* a = Named(NewRow(root), "a");
    Named(NewLeaf(a, 1, 1, 1), "a1");
    Named(NewLeaf(a, 1, 1, 1), "a2");
    Named(NewLeaf(root, 1, 1, 1), "b");
    // The marks from building are cleared, so that the state seen after the disposal is its own
    // effect on the parent.
    top->s.metricsStatus = 0;
    top->s.needsReintegration = 0;
    callLog.clear();
    MFS_DisposeNode(root);
    // Children go before their parent and siblings go from first to last. A kind's dispose
    // procedure can therefore still count on the node's parent, but not on its children.
    EXPECT_EQ(callLog, (std::vector<std::string>{"dispose a1", "dispose a2", "dispose a", "dispose b", "dispose root"}));
    EXPECT_EQ(Children(top), std::vector<MFS_NodeStruct*>{keep});
    EXPECT_EQ(top->s.metricsStatus, 1u);
    EXPECT_EQ(top->s.needsReintegration, 1);
    // Disposing null does nothing, so callers need no check of their own.
    MFS_DisposeNode(nullptr);
    MFS_DisposeNode(top);
}

TEST_F(MfsTree, DisposeOfADeepTreeDoesNotRecurse) {
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_NodeStruct* n = root;
    // Each new row goes under the previous one, which is still dirty, so marking stops at the
    // first step and building the chain does not take quadratic time.
    for (int i = 0; i < 200000; ++i) n = NewRow(n);
    // The chain has 200001 nodes. Marking and copying run on it too, so they must also cope with a
    // depth that would overflow the stack if each level took a call.
    MFS_MarkTreeDirty(root);
    MFS_NodeStruct* copy = MFS_CopyTree(root);
    ASSERT_NE(copy, nullptr);
    MFS_DisposeNode(copy);
    MFS_DisposeNode(root);
}

// ---- Measuring ------------------------------------------------------------------------

TEST_F(MfsTree, MeasuringLaysOutAndCleansTheTree) {
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_NodeStruct* a = NewLeaf(root, 10, 8, 2);
    MFS_NodeStruct* b = NewRow(root);
    NewLeaf(b, 5, 12, 1, 3);
    NewLeaf(b, 7, 4, 6);
    MFS_Measure(root, &context);
    // The widths add up, 10 + 5 + 7 = 22, while ascent and descent are the largest among the
    // leaves, 12 and 6. Tokens add up as well: 1 + 3 + 1 = 5, where a leaf made without a count
    // has one.
    EXPECT_EQ(root->m.nativePixelWidth, 22);
    EXPECT_EQ(root->m.pixelEffectiveAscent, 12);
    EXPECT_EQ(root->m.pixelDescent, 6);
    EXPECT_EQ(root->m.numTokens, 5);
    // The inner row starts where the first leaf ends, at that leaf's width of 10.
    EXPECT_EQ(b->p.originInParent.x, 10);
    EXPECT_EQ(a->p.originInParent.x, 0);
    // Counts direct children only. Later measuring compares this number with the actual list to
    // notice a child that was added.
    EXPECT_EQ(root->s.numChildrenAtLastMetricsRecalculation, 2);
    for (MFS_NodeStruct* n : {root, a, b}) EXPECT_EQ(n->s.metricsStatus, 0u);
    // Two rows and three leaves, each measured exactly once.
    EXPECT_EQ(TotalMeasureCalls(), 5);
    MFS_Measure(nullptr, &context);
    MFS_DisposeNode(root);
}

// root { a { l1 l2 } b { l3 } }: what each change makes measuring visit.
TEST_F(MfsTree, IncrementalMeasuringOnlyVisitsDirtyPaths) {
    // A parent is measured again only if a child's box or token count differs from before, or if
    // its own list of children has changed. The counts below are calls per node for one pass.
    struct Case {
        const char* change;
        int rootCalls, aCalls, bCalls, l1Calls, l3Calls;
    } cases[] = {
        {"nothing", 0, 0, 0, 0, 0},
        {"l3 dirty, same box", 0, 0, 0, 0, 1},
        {"l3 wider", 1, 0, 1, 0, 1},
        {"l3 native ascent only", 0, 0, 0, 0, 1},
        {"child added to a", 1, 1, 0, 0, 0},
        {"a dirty itself", 0, 1, 0, 0, 0},
        {"tree dirty", 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        MFS_NodeStruct* root = NewRow(nullptr);
        MFS_NodeStruct* a = NewRow(root);
        MFS_NodeStruct* l1 = NewLeaf(a, 3, 3, 3);
        NewLeaf(a, 4, 4, 4);
        MFS_NodeStruct* b = NewRow(root);
        MFS_NodeStruct* l3 = NewLeaf(b, 5, 5, 5);
        // The first pass makes everything clean, and the record is then emptied, so that only the
        // calls caused by the change are counted.
        MFS_Measure(root, &context);
        measureCalls.clear();
        const std::string change = c.change;
        if (change == "l3 dirty, same box") MFS_MarkDirty(l3);
        // The width goes from 5 to 9, so b is measured again. That makes b wider, and the root has
        // to follow, while a and its leaves are not visited.
        if (change == "l3 wider") SetLeaf(l3, 9, 5, 5);
        if (change == "l3 native ascent only") {
            // The box is the same; only the native ascent would change.
            MFS_MarkDirty(l3);
            // The stored value is altered instead of the leaf, so the next measurement gives a
            // different native ascent. The comparison ignores that field, and b is therefore not
            // measured.
            l3->m.pixelNativeAscent = 1;
        }
        if (change == "child added to a") {
            // The extra leaf has an empty box but one token. That is enough to change the metrics
            // of a, whose token count goes from 2 to 3, and so the root is measured too.
            MFS_NodeStruct* extra = NewLeaf(nullptr, 0, 0, 0, 1);
            // Measuring the new child beforehand makes it clean. Only the number of children, 3
            // against the 2 recorded last time, is left to tell that a needs work.
            MFS_Measure(extra, &context);
            MFS_AppendChild(a, extra);
            MFS_MarkDirty(a);
            a->s.metricsStatus = kMFSMetricsDescendantDirty;  // as if only the new child were dirty
            root->s.metricsStatus = kMFSMetricsDescendantDirty;
            measureCalls.clear();
        }
        // Here a is measured once and gets the same metrics as before, so the change ends there
        // and the root is not measured.
        if (change == "a dirty itself") MFS_MarkDirty(a);
        if (change == "tree dirty") MFS_MarkTreeDirty(root);
        MFS_Measure(root, &context);
        EXPECT_EQ(MeasureCalls(root), c.rootCalls) << c.change;
        EXPECT_EQ(MeasureCalls(a), c.aCalls) << c.change;
        EXPECT_EQ(MeasureCalls(b), c.bCalls) << c.change;
        EXPECT_EQ(MeasureCalls(l1), c.l1Calls) << c.change;
        EXPECT_EQ(MeasureCalls(l3), c.l3Calls) << c.change;
        EXPECT_EQ(root->s.metricsStatus, 0u) << c.change;
        MFS_DisposeNode(root);
    }
}

TEST_F(MfsTree, MeasuringPassesImposedStylesDownAndRestoresThem) {
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_Style big{};
    big.attr[kMFSStyleSize] = 24;
    MFS_NodeStruct* styled = NewStyle(root, big);
    MFS_NodeStruct* inner = NewLeaf(styled, 12, 1, 1);
    // This leaf comes after the styled subtree and shows whether the outer style is back in force
    // once that subtree has been left.
    MFS_NodeStruct* after = NewLeaf(root, 12, 1, 1);
    context.m.runningStyle.attr[kMFSStyleSize] = 12;
    MFS_Measure(root, &context);
    EXPECT_EQ(leafPointSize[inner], 24);
    EXPECT_EQ(leafPointSize[after], 12);
    // The leaf's width is given for 12 points. At the imposed 24 points it doubles from 12 to 24.
    EXPECT_EQ(inner->m.nativePixelWidth, 24);
    EXPECT_EQ(context.m.runningStyle.attr[kMFSStyleSize], 12);  // the caller's context is not touched
    MFS_DisposeNode(root);
}

TEST_F(MfsTree, RecountTokensCountsDirtyNodesWithoutMeasuring) {
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_NodeStruct* a = NewRow(root);
    NewLeaf(a, 1, 1, 1, 4);
    NewLeaf(a, 1, 1, 1, 2);
    NewLeaf(root, 1, 1, 1, 1);
    // Only the token counts are brought up to date. The nodes stay dirty, because their boxes are
    // still unknown and a later measurement must not skip them.
    MFS_RecountTokens(root);
    EXPECT_EQ(a->m.numTokens, 6);
    EXPECT_EQ(root->m.numTokens, 7);
    EXPECT_EQ(TotalMeasureCalls(), 0);
    EXPECT_EQ(root->s.metricsStatus, 1u);
    // A clean node is left as it is.
    root->s.metricsStatus = 0;
    // A value that counting could not produce here: if the clean root were counted again, 99 would
    // turn back into 7.
    root->m.numTokens = 99;
    MFS_RecountTokens(root);
    EXPECT_EQ(root->m.numTokens, 99);
    MFS_DisposeNode(root);
}

TEST(MfsMetrics, DifferIgnoresOnlyTheNativeAscent) {
    const MFS_NodeMetrics base{10, 1, 8, 9, 3, 4};
    for (int field = 0; field < 6; ++field) {
        MFS_NodeMetrics other = base;
        (&other.nativePixelWidth)[field] += 1;
        // Index 2 is the native ascent, the one field whose change must not count as a difference.
        // A parent's layout does not depend on it, as the incremental test shows.
        EXPECT_EQ(MFS_MetricsDiffer(&base, &other), field != 2) << field;
    }
    EXPECT_FALSE(MFS_MetricsDiffer(&base, &base));
}

// ---- Drawing ----------------------------------------------------------------------------

TEST_F(MfsTree, DrawMeasuresFirstAndSkipsWhatTheClipMisses) {
    MFS_NodeStruct* root = Named(NewRow(nullptr), "root");
    Named(NewLeaf(root, 10, 5, 5), "a");
    Named(NewLeaf(root, 10, 5, 5), "b");
    // The point is 50 across and 100 down. The log prints the horizontal value first.
    context.origin = {100, 50};  // y, x
    // Rectangles are given as top, left, bottom, right. The leaves are 10 wide and reach 5 above
    // and below the baseline, so a covers 50 to 60 across, b covers 60 to 70, and both cover 95 to
    // 105 down. A clip from 62 to 65 across therefore meets only b. When the clip misses the root,
    // the children are not drawn either.
    struct Case {
        bool clip;
        INT_Rect rect;
        std::vector<std::string> drawn;
    } cases[] = {
        {false, {}, {"draw root at 50,100", "draw a at 50,100", "draw b at 60,100"}},
        {true, {0, 0, 10, 10}, {}},
        {true, {90, 62, 110, 65}, {"draw root at 50,100", "draw b at 60,100"}},
        {true, {104, 40, 200, 55}, {"draw root at 50,100", "draw a at 50,100"}},
    };
    for (const Case& c : cases) {
        callLog.clear();
        MFS_Draw(root, &context, c.clip ? &c.rect : nullptr);
        std::vector<std::string> drawn;
        // The log also receives other entries, such as disposals, so only lines that begin with
        // "draw" are kept.
        for (const std::string& line : callLog)
            if (line.rfind("draw", 0) == 0) drawn.push_back(line);
        EXPECT_EQ(drawn, c.drawn);
    }
    // The root and its two leaves are measured in the first pass of the loop. After that the tree
    // is clean, and the later drawings use the stored metrics.
    EXPECT_EQ(TotalMeasureCalls(), 3);  // measured once, before the first drawing
    MFS_DisposeNode(root);
}

// ---- Fitting, centring and bounds ------------------------------------------------------

TEST_F(MfsTree, ShrinkToFitRaisesTheReductionLevelStepByStep) {
    struct Case {
        int32_t maxWidth, maxSteps;
        bool fits;
        int measurements;  // of the leaf
        int16_t level;     // reduction level left in the context
    } cases[] = {
        {100, 0, true, 1, 0},   // fits at once
        {50, 0, false, 1, 0},   // 0 steps: one measurement
        {50, 3, false, 4, 3},   // n steps: n + 1 measurements, n raises
        {90, 3, true, 2, 1},    // 100 * round(12 * 0.86) / 12 = 83
        {80, 5, true, 3, 2},    // round(12 * 0.86^2) = 9: 75
        {10, -1, false, 0, 0},  // negative: false at once
    };
    for (const Case& c : cases) {
        measureCalls.clear();
        // The level reached stays in the context after the call, so a context shared between the
        // cases would start the next one already reduced.
        MFS_RenderingContext ctx{};
        MFS_NodeStruct* leaf = NewLeaf(nullptr, 100, 10, 0);
        // The limit is inclusive: a width of 100 fits in 100. For a limit of 80 the widths tried
        // are 100, 83 and 75, so two raises suffice. For 50 with three steps the last width is
        // about 67, so the answer is false and the level stays at 3.
        EXPECT_EQ(MFS_ShrinkToFit(leaf, &ctx, c.maxWidth, 10, c.maxSteps), c.fits) << c.maxWidth << " " << c.maxSteps;
        EXPECT_EQ(MeasureCalls(leaf), c.measurements) << c.maxWidth << " " << c.maxSteps;
        EXPECT_EQ(ctx.m.runningStyle.attr[kMFSStyleReduction], c.level) << c.maxWidth << " " << c.maxSteps;
        MFS_DisposeNode(leaf);
    }
}

TEST_F(MfsTree, CenterInRectCentresTheBox) {
    MFS_NodeStruct* leaf = NewLeaf(nullptr, 21, 7, 3);
    const INT_Rect rect{10, 20, 40, 100};  // top, left, bottom, right
    MFS_CenterInRect(leaf, &context, &rect);
    // The spare width is 80 - 21 = 59. Integer division gives 29, so the box starts at 49 and the
    // odd pixel is left on the right.
    EXPECT_EQ(context.origin.x, 20 + (80 - 21) / 2);
    // The origin lies on the baseline, so the ascent is added to the top edge of the box. The
    // result is 10 + 7 + 10 = 27, which places the box from 20 to 30 with 10 pixels free above and
    // below.
    EXPECT_EQ(context.origin.y, 10 + 7 + (30 - 10) / 2);
    MFS_DisposeNode(leaf);
}

TEST_F(MfsTree, NodeBoundsInRootSumTheOriginsAndNeedACleanPath) {
    MFS_NodeStruct* root = NewRow(nullptr);
    NewLeaf(root, 10, 4, 4);
    MFS_NodeStruct* inner = NewRow(root);
    NewLeaf(inner, 6, 2, 2);
    MFS_NodeStruct* target = NewLeaf(inner, 5, 9, 3);
    INT_Rect out{1, 1, 1, 1};
    // The tree has not been measured yet, so its origins mean nothing and the function refuses.
    EXPECT_FALSE(MFS_GetNodeBoundsInRoot(target, &out));
    MFS_Measure(root, &context);
    // Rows leave their children on the baseline here, so a vertical offset is put in by hand to
    // show that both coordinates are summed.
    inner->p.originInParent.y = -4;
    ASSERT_TRUE(MFS_GetNodeBoundsInRoot(target, &out));
    // The inner row starts at 10 and the target at 6 within it, which gives 16. Adding the
    // target's width of 5 gives the right edge, 21.
    EXPECT_EQ(out.left, 16);
    EXPECT_EQ(out.right, 21);
    // Upwards is negative: from the summed baseline of -4, the top lies one ascent higher at -13
    // and the bottom one descent lower at -1.
    EXPECT_EQ(out.top, -4 - 9);
    EXPECT_EQ(out.bottom, -4 + 3);
    // The target itself is still clean, but a node on its way to the root is not. Its origin may
    // be out of date, so the sum cannot be trusted.
    MFS_MarkDirty(inner);
    EXPECT_FALSE(MFS_GetNodeBoundsInRoot(target, &out));
    EXPECT_FALSE(MFS_GetNodeBoundsInRoot(nullptr, &out));
    MFS_DisposeNode(root);
}

TEST(MfsPointSize, FollowsSizeReductionAndPrinting) {
    // A size of 0 counts as 12 as soon as a reduction or printing applies. The factor 0.8 comes in
    // only for sizes of 18 or more with a level above 0, each level multiplies by 0.86, and the
    // rounded result is at least 2 unless no size is set at all.
    struct Case {
        int16_t size, level;
        bool printing;
        double scale;
        int32_t expected;
    } cases[] = {
        {0, 0, false, 1, 0},      // no size set
        {0, 0, true, 2, 24},      // printing: 12 points scaled
        {1, 0, false, 1, 2},      // at least 2
        {14, 0, false, 1, 14},
        {0, 1, false, 1, 10},     // 12 * 0.86 = 10.32
        {18, 1, false, 1, 12},    // 18 * 0.8 * 0.86 = 12.38
        {17, 1, false, 1, 15},    // 17 * 0.86 = 14.62: no 0.8 below 18
        {24, 2, false, 1, 14},    // 24 * 0.8 * 0.7396 = 14.2
        {24, 0, true, 1.5, 36},   // no 0.8 without reduction
        {10, 0, true, 0.01, 2},
        {12, -3, false, 1, 12},   // negative levels do not shrink
    };
    for (const Case& c : cases) {
        MFS_Style style{};
        style.attr[kMFSStyleSize] = c.size;
        style.attr[kMFSStyleReduction] = c.level;
        EXPECT_EQ(MFS_Style_GetPointSizePrinting(&style, c.printing, c.scale), c.expected)
            << c.size << " " << c.level << " " << c.printing;
    }
    MFS_Style plain{};
    plain.attr[kMFSStyleSize] = 9;
    EXPECT_EQ(MFS_Style_GetPointSize(&plain), 9);
}

// ---- Reintegration --------------------------------------------------------------------

TEST_F(MfsTree, ReintegrateReturnsTheReplacementOfARoot) {
    EnableRowUnwrapping();
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_NodeStruct* inner = NewRow(root);
    MFS_NodeStruct* leaf = NewLeaf(inner, 1, 1, 1);
    // The inner row unwraps to its leaf, then the root has one child and
    // unwraps too: the leaf stands in the root's place.
    MFS_NodeStruct* result = MFS_Reintegrate(root, nullptr);
    EXPECT_EQ(result, leaf);
    EXPECT_EQ(leaf->s.parent, nullptr);
    EXPECT_EQ(leaf->s.needsReintegration, 0);
    MFS_DisposeNode(result);
}

TEST_F(MfsTree, ReintegrateRelinksChildrenAndMarksChangesDirty) {
    EnableRowUnwrapping();
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_NodeStruct* a = NewLeaf(root, 1, 1, 1);
    MFS_NodeStruct* wrapper = NewRow(root);
    MFS_NodeStruct* b = NewLeaf(wrapper, 1, 1, 1);
    MFS_NodeStruct* c = NewLeaf(root, 1, 1, 1);
    // Measuring first makes all nodes clean, so a dirty root afterwards can come only from the
    // replacement of a child.
    MFS_Measure(root, &context);
    // The flags are set as invalidating the wrapper would leave them: the node and its ancestor
    // need work, while the siblings a and c do not.
    wrapper->s.needsReintegration = 1;
    root->s.needsReintegration = 1;
    a->s.needsReintegration = 0;
    c->s.needsReintegration = 0;
    MFS_NodeStruct* result = MFS_Reintegrate(root, nullptr);
    EXPECT_EQ(result, root);
    EXPECT_EQ(Children(root), (std::vector<MFS_NodeStruct*>{a, b, c}));
    EXPECT_TRUE(LinksConsistent(root));
    // The clean wrapper was replaced by its clean child, laid out in the
    // wrapper's coordinates: the root must place it again.
    EXPECT_EQ(root->s.metricsStatus, 1u);
    EXPECT_EQ(root->s.needsReintegration, 0);
    MFS_DisposeNode(root);

    // Nothing to do: the tree stays clean.
    MFS_NodeStruct* clean = NewRow(nullptr);
    // Two children keep this row from being unwrapped, so reintegration finds nothing to replace.
    NewLeaf(clean, 1, 1, 1);
    NewLeaf(clean, 1, 1, 1);
    MFS_Measure(clean, &context);
    // The nodes still carry the flag they were created with, so they are visited. A visit that
    // changes nothing must not make the tree dirty and cost a new measurement.
    EXPECT_EQ(MFS_Reintegrate(clean, nullptr), clean);
    EXPECT_EQ(clean->s.metricsStatus, 0u);
    MFS_DisposeNode(clean);
}

TEST_F(MfsTree, ReintegrateHandsEachKindItsRunningStyle) {
    // Static, because a lambda without captures can still reach it and the procedure slot takes
    // only a plain function pointer. It is cleared on the next line, since it would keep its
    // values if the test ran again in the same process.
    static std::vector<int16_t> seen;
    seen.clear();
    // Starting from the current row keeps the symbol kind's other procedures. An empty table would
    // have replaced them with null.
    MFS_NodeKindTable leaf = *MFS_GetNodeKind(kMFSSymbol);
    leaf.reintegrate = [](MFS_NodeStruct* n, const MFS_Style* style) -> MFS_NodeStruct* {
        seen.push_back(style->attr[kMFSStyleSize]);
        return n;
    };
    MFS_RegisterNodeKind(kMFSSymbol, &leaf);
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_Style big{};
    big.attr[kMFSStyleSize] = 30;
    NewLeaf(NewStyle(root, big), 1, 1, 1);
    NewLeaf(root, 1, 1, 1);
    MFS_Style outer{};
    outer.attr[kMFSStyleSize] = 10;
    MFS_Reintegrate(root, &outer);
    // The leaf under the style node sees the imposed 30. The leaf after it sees 10 again, so the
    // outer style is restored when the walk leaves the style node.
    EXPECT_EQ(seen, (std::vector<int16_t>{30, 10}));
    MFS_DisposeNode(root);
}

// ---- Copies ------------------------------------------------------------------------------

TEST_F(MfsTree, CopiesAreDeepAndIndependent) {
    int refCon = 0;
    MFS_NodeStruct* root = MFS_NewNode(kMFSRow, nullptr, &refCon);
    MFS_NodeStruct* a = NewRow(root);
    NewLeaf(a, 1, 2, 3);
    NewLeaf(a, 4, 5, 6, 2);
    NewLeaf(root, 7, 8, 9);
    MFS_Measure(root, &context);
    MFS_NodeStruct* copy = MFS_CopyTree(root);
    ASSERT_NE(copy, nullptr);
    // The client's pointer is carried over as it is, so the original and the copy refer to the
    // same client data.
    EXPECT_EQ(copy->s.clientRefCon, &refCon);
    EXPECT_TRUE(LinksConsistent(copy));
    std::vector<MFS_NodeStruct*> kids = Children(copy);
    ASSERT_EQ(kids.size(), 2u);
    ASSERT_EQ(Children(kids[0]).size(), 2u);
    // The code of a leaf encodes its box and token count, so comparing codes shows that the kind's
    // own data was copied along with the links.
    EXPECT_EQ(LeafCodeOf(Children(kids[0])[1]), LeafCode(4, 5, 6, 2));
    EXPECT_EQ(LeafCodeOf(kids[1]), LeafCode(7, 8, 9));
    EXPECT_NE(kids[0], a);
    // Independent: changing and freeing the original leaves the copy whole.
    SetLeaf(a->s.firstChild, 50, 1, 1);
    MFS_DisposeNode(root);
    // The original is already freed at this point. If the copy shared any node with it, this pass
    // would read freed memory or find the width of 50 set above.
    MFS_Measure(copy, &context);
    EXPECT_EQ(copy->m.nativePixelWidth, 1 + 4 + 7);
    // The leaves carry 1, 2 and 1 tokens.
    EXPECT_EQ(copy->m.numTokens, 4);
    MFS_DisposeNode(copy);
    EXPECT_EQ(MFS_CopyTreeOrNull(nullptr), nullptr);
}

TEST_F(MfsTree, CopiesFailCleanlyAtEveryAllocation) {
    MFS_NodeStruct* root = NewRow(nullptr);
    MFS_NodeStruct* a = NewRow(root);
    for (int i = 0; i < 3; ++i) NewLeaf(a, 1, 1, 1);
    NewLeaf(root, 1, 1, 1);
    bool succeeded = false;
    // Each round lets one more allocation succeed, so the copy fails once at each of its
    // allocations. The limit of 20 only ends the loop in case the copy never succeeds.
    for (long allowed = 0; allowed < 20 && !succeeded; ++allowed) {
        MFS_NodeStruct* copy = nullptr;
        uint32_t err;
        {
            FailAllocations fail(allowed);
            err = MFS_CopyTreeStatus(root, &copy);
        }
        if (err == 0) {
            ASSERT_NE(copy, nullptr);
            // Two rows and four leaves take one allocation each, so the copy needs no memory
            // beyond its nodes.
            EXPECT_EQ(allowed, 6);  // six nodes
            succeeded = true;
            MFS_DisposeNode(copy);
        } else {
            EXPECT_EQ(err, uint32_t(kMFSParseOutOfMemory));
            EXPECT_EQ(copy, nullptr);  // the partial copy was freed (ASan would see a leak)
        }
    }
    EXPECT_TRUE(succeeded);
    // Starts as a valid pointer so that the check below can see it being overwritten. Copying null
    // is a success whose result is null, not an error.
    MFS_NodeStruct* none = root;
    EXPECT_EQ(MFS_CopyTreeStatus(nullptr, &none), 0u);
    EXPECT_EQ(none, nullptr);
    MFS_DisposeNode(root);
}

TEST_F(MfsTree, CopyFailsWhenTheKindCannotCopyItsData) {
    MFS_NodeKindTable leaf = *MFS_GetNodeKind(kMFSSymbol);
    // Refuses just one particular leaf. It is the last to be reached, so most of the tree has been
    // copied by then and has to be disposed before null is returned.
    leaf.copy = [](MFS_NodeStruct*, const MFS_NodeStruct* old) -> Bool {
        return reinterpret_cast<const MFS_SymbolNode*>(old)->code != LeafCode(9, 9, 9);
    };
    MFS_RegisterNodeKind(kMFSSymbol, &leaf);
    MFS_NodeStruct* root = NewRow(nullptr);
    NewLeaf(root, 1, 1, 1);
    NewLeaf(NewRow(root), 9, 9, 9);
    EXPECT_EQ(MFS_CopyTree(root), nullptr);
    MFS_DisposeNode(root);
}

// Style nodes with overbar attributes around one leaf; what the expanding copy gives.
TEST_F(MfsTree, CopyExpandingOverlinesMakesBarsExplicit) {
    // The expected shape is spelled with the kinds' tags: S for the style node, O for the bar and
    // ! for the leaf. A value of 1 in force means that no bar is drawn, and 0 means that the value
    // from above applies.
    struct Case {
        int16_t overbar;      // the style node's overbar attribute
        int16_t otherSize;    // its size attribute (0: only the overbar is set)
        int16_t above;        // the overbar value in force above
        const char* shape;    // the copy's kinds, outside in
        uint32_t barShape;
    } cases[] = {
        {1, 0, 0, "!", 0},    // only an overbar of 1: the child alone
        {2, 0, 0, "O!", 2},   // only an overbar: the style node goes, a bar node comes
        {3, 12, 0, "SO!", 3}, // other attributes: the style node stays without the bar
        {0, 12, 4, "SO!", 4}, // no overbar here: the one above holds
        {0, 12, 1, "S!", 0},
    };
    for (const Case& c : cases) {
        MFS_Style style{};
        style.attr[kMFSStyleOverbar] = c.overbar;
        style.attr[kMFSStyleSize] = c.otherSize;
        MFS_NodeStruct* styled = NewStyle(nullptr, style);
        NewLeaf(styled, 3, 3, 3);
        MFS_NodeStruct* copy = MFS_CopyExpandingOverlines(styled, c.above);
        ASSERT_NE(copy, nullptr);
        std::string shape;
        uint32_t barShape = 0;
        // Each node in these copies has at most one child, so following firstChild visits the
        // whole tree.
        for (MFS_NodeStruct* n = copy; n; n = n->s.firstChild) {
            shape += MFS_KindOf(n)->tag;
            // Once the bar is a node of its own, a style node that still carried the attribute
            // would ask for it a second time.
            if (n->s.type == kMFSStyleNode) {
                EXPECT_EQ(reinterpret_cast<MFS_StyleNode*>(n)->style.attr[kMFSStyleOverbar], 0);
            }
            if (n->s.type == kMFSOverbar) barShape = reinterpret_cast<MFS_BracketNode*>(n)->overbarShape;
        }
        EXPECT_EQ(shape, c.shape) << c.overbar << " " << c.otherSize << " " << c.above;
        EXPECT_EQ(barShape, c.barShape);
        // Expanding works on the copy alone, so the source must still have its attribute.
        EXPECT_EQ(reinterpret_cast<MFS_StyleNode*>(styled)->style.attr[kMFSStyleOverbar], c.overbar);
        MFS_DisposeNode(copy);
        MFS_DisposeNode(styled);
    }
}

TEST_F(MfsTree, CopyExpandingOverlinesFailsCleanly) {
    MFS_Style style{};
    style.attr[kMFSStyleOverbar] = 2;
    MFS_NodeStruct* root = NewRow(nullptr);
    NewLeaf(NewStyle(root, style), 1, 1, 1);
    NewLeaf(root, 1, 1, 1);
    // The result has four nodes: the row, the bar that takes the style node's place, and two
    // leaves. With fewer than four allocations it cannot be completed, so 0 to 3 must all give
    // null.
    for (long allowed = 0; allowed < 4; ++allowed) {
        FailAllocations fail(allowed);
        EXPECT_EQ(MFS_CopyExpandingOverlines(root, 0), nullptr) << allowed;
    }
    MFS_NodeStruct* copy = MFS_CopyExpandingOverlines(root, 0);
    ASSERT_NE(copy, nullptr);
    MFS_DisposeNode(copy);
    MFS_DisposeNode(root);
}

// ---- Wrapping -----------------------------------------------------------------------------

namespace {
// The value -99 is no possible column width, so it shows whether the service was called at all.
int32_t gColumnsWidth = -99;
// Only records the width and leaves the tree as it is, so the test can look at the width chosen
// without any real line breaking.
void RecordColumns(MFS_NodeStruct**, int32_t width, uint32_t) { gColumnsWidth = width; }
}  // namespace

TEST_F(MfsTree, WrapBalancedChoosesTheAspectByTokenCount) {
    MFS_Services services{};
    services.vstackSetColumns = RecordColumns;
    MFS_SetServices(&services);
    // The row has either 401 or 400 tokens, one on each side of the point where the aspect
    // changes: 400 still uses 5, more than that uses 4.
    struct Case {
        uint32_t lastTokens;  // the row holds leaves of 200 and 200 tokens and one more
        double k;
    } cases[] = {{1, 4.0}, {0, 5.0}};
    for (const Case& c : cases) {
        MFS_NodeStruct* root = NewRow(nullptr);
        NewLeaf(root, 200, 10, 4, 200);
        NewLeaf(root, 200, 10, 4, 200);
        if (c.lastTokens) NewLeaf(root, 100, 10, 4, c.lastTokens);
        MFS_Measure(root, &context);
        const double area = double(root->m.pixelEffectiveAscent + root->m.pixelDescent) * root->m.nativePixelWidth;
        // The first row is 500 wide and 14 high, so the area is 7000: sqrt(7000 / 4) * 4 = 167.3,
        // which rounds to 167. The second is 400 wide with k = 5 and also gives 167. The wrong k
        // would give about 187 for the first row and 150 for the second.
        const int32_t expected = static_cast<int32_t>(std::floor(std::sqrt(area / c.k) * c.k + 0.5));
        gColumnsWidth = -99;
        // The root is passed by address because wrapping may put another node in its place.
        MFS_WrapBalanced(&root, &context);
        EXPECT_EQ(gColumnsWidth, expected) << root->m.numTokens;
        MFS_DisposeNode(root);
    }
    gColumnsWidth = -99;
    MFS_NodeStruct* leaf = NewLeaf(nullptr, 1, 1, 1);
    MFS_WrapToWidth(&leaf, &context, 0);
    EXPECT_EQ(gColumnsWidth, 1);  // width 0 wraps at 1
    MFS_DisposeNode(leaf);
}

// ---- Templates with subtree arguments ------------------------------------------------

namespace {
// A stand-in reader: a row whose children are the placeholders named by the
// text's characters; '#' stops with a syntax error after what was read.
uint32_t FakeParse(MFS_NodeStruct** out, const void* text, MFS_ParseContext* context) {
    const char* p = static_cast<const char*>(text);
    *out = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!*out) return kMFSParseOutOfMemory;
    for (; *p; ++p) {
        // The row read so far stays in *out. The caller has to dispose of it, together with the
        // trees already linked into it.
        if (*p == '#') return kMFSParseSyntaxError;
        MFS_NodeStruct* node = nullptr;
        // The name is a single character and the row is passed as the parent, so the placeholder
        // procedure does the linking. Nothing is appended here.
        uint32_t status = context->placeholderProc(&node, p, 1, *out, context);
        if (status >= kMFSParseOutOfMemory) return status;
    }
    return kMFSParseOK;
}
}  // namespace

TEST_F(MfsTree, TemplateTreesAreUsedOnceAndLeftoversDisposed) {
    MFS_Services services{};
    services.templateParse = FakeParse;
    MFS_SetServices(&services);
    struct Case {
        const char* text;
        const char* kinds;  // the result's children, or null for no result
    } cases[] = {
        {"AB", "!H"},
        {"AA", "!0"},    // a used tree gives an empty node
        {"B", "H"},      // A unused: disposed
        {"C", nullptr},  // beyond the array: syntax error
        {"AB#", nullptr},  // a failed parse disposes the trees it took
        {"", ""},
    };
    for (const Case& c : cases) {
        // A stands for a leaf with the tag ! and B for a row with the tag H, so the expected
        // string tells which tree went where.
        MFS_NodeStruct* trees[2] = {NewLeaf(nullptr, 1, 1, 1), NewRow(nullptr)};
        MFS_NodeStruct* result = MFSTemplate_ParseWithTrees(c.text, 0, trees, 2);
        // The call takes over the trees whatever the outcome: both slots are cleared after
        // success, after an error and when a tree was not used. The caller must not dispose of
        // them.
        EXPECT_EQ(trees[0], nullptr);
        EXPECT_EQ(trees[1], nullptr);
        // A null string means that no result is expected. The empty string is different: an empty
        // text gives a row without children.
        if (!c.kinds) {
            EXPECT_EQ(result, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(result, nullptr) << c.text;
        std::string kinds;
        for (MFS_NodeStruct* n : Children(result)) kinds += MFS_KindOf(n)->tag;
        EXPECT_EQ(kinds, c.kinds) << c.text;
        EXPECT_TRUE(LinksConsistent(result));
        MFS_DisposeNode(result);
    }
}

TEST_F(MfsTree, TemplateTreesAreDisposedWithoutAReader) {
    MFS_NodeStruct* trees[1] = {NewLeaf(nullptr, 1, 1, 1)};
    // No reader is set in this test, so nothing can be parsed. The call still takes over the tree
    // and clears its slot, as it does after a failed parse.
    EXPECT_EQ(MFSTemplate_ParseWithTrees("A", 0, trees, 1), nullptr);
    EXPECT_EQ(trees[0], nullptr);
}

TEST_F(MfsTree, TreeArgumentNamesReadAsUnitsOfTheEncoding) {
    MFS_NodeStruct* tree = NewLeaf(nullptr, 1, 1, 1);
    // The procedure receives only the address of the base part and reaches the tree array through
    // it, so the base it is given must belong to a context of this type.
    MFS_TreeArgumentContext args{};
    args.base.encoding = 8;
    args.trees = &tree;
    args.count = 1;
    // Remembers the address, since a successful call clears the variable that the slot refers to.
    MFS_NodeStruct* const given = tree;
    MFS_NodeStruct* out = nullptr;
    const char16_t wrong[] = u"\u0141";  // low byte 'A', but not 'A'
    // A refused name must leave the slot as it was, because the next call still has to find the
    // tree there.
    EXPECT_EQ(MFSTemplate_TreeArgumentProc(&out, wrong, 1, nullptr, &args.base), 3u);
    const char16_t name[] = u"A";
    EXPECT_EQ(MFSTemplate_TreeArgumentProc(&out, name, 1, nullptr, &args.base), 0u);
    EXPECT_EQ(out, given);
    EXPECT_EQ(tree, nullptr);  // the slot is cleared: the tree is used once
    const char16_t two[] = u"AB";
    MFS_NodeStruct* other = nullptr;
    // A name is exactly one unit long. With two units the call is refused even though the first
    // unit is a valid name.
    EXPECT_EQ(MFSTemplate_TreeArgumentProc(&other, two, 2, nullptr, &args.base), 3u);
    MFS_DisposeNode(out);
}

// ---- Recovery frames ------------------------------------------------------------------

namespace {
// A walk that copies leaves into a partial tree kept in its state and gives
// up through the frame when an allocation fails, as the kinds' walks do.
struct CopyWalk {
    MFS_RecoveryFrame frame{};
    MFS_NodeStruct* partial = nullptr;
    const MFS_NodeStruct* source = nullptr;
};

void CopyLeaves(CopyWalk* walk, const MFS_NodeStruct* n) {
    for (const MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        // Only nodes without children are copied. The rows between them are passed through, so the
        // leaves from all levels end up side by side under the partial row.
        if (c->s.firstChild) {
            CopyLeaves(walk, c);
            continue;
        }
        MFS_NodeStruct* copy = MFS_CopyNode(c);
        // The jump does not return, so the line below runs only with a valid copy. It works from
        // any depth of the recursion without passing a status back up.
        if (!copy) MFS_JumpToFrame(&walk->frame, kMFSFrameFailed);
        MFS_AppendChild(walk->partial, copy);
    }
}

void CopyWalkBody(void* data) {
    auto* walk = static_cast<CopyWalk*>(data);
    // Stored in the walk before any leaf is copied, so that the owner can find the tree however
    // early the walk fails.
    walk->partial = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!walk->partial) MFS_JumpToFrame(&walk->frame, kMFSFrameFailed);
    CopyLeaves(walk, walk->source);
}
}  // namespace

TEST_F(MfsTree, AFrameThatFailsMidWalkLeavesThePartialTreeToItsOwner) {
    MFS_NodeStruct* root = NewRow(nullptr);
    for (int i = 0; i < 3; ++i) NewLeaf(NewRow(root), 1, 1, 1);
    bool finished = false;
    for (long allowed = 0; allowed < 10 && !finished; ++allowed) {
        // A new walk for each round, so the frame and the partial tree start empty.
        CopyWalk walk;
        walk.source = root;
        uint32_t outcome;
        {
            FailAllocations fail(allowed);
            outcome = MFS_RunRecoveryFrame(&walk.frame, CopyWalkBody, &walk);
        }
        // The frame must be disarmed on both ways out, since a jump to it after the run has ended
        // would have nowhere to land.
        EXPECT_EQ(walk.frame.armed, 0);
        if (outcome == kMFSFrameFinished) {
            // One allocation for the partial row and one for each of the three leaves.
            EXPECT_EQ(allowed, 4);
            ASSERT_NE(walk.partial, nullptr);
            EXPECT_EQ(Children(walk.partial).size(), 3u);
            finished = true;
        } else {
            EXPECT_EQ(outcome, uint32_t{kMFSFrameFailed});
            if (allowed > 0) {
                // The first allocation goes to the row and the others to leaves. With 2 allowed,
                // for example, the tree is left with one leaf.
                EXPECT_EQ(Children(walk.partial).size(), size_t(allowed - 1));
            }
        }
        // When not even the row could be made, the pointer is still null, which MFS_DisposeNode
        // accepts.
        MFS_DisposeNode(walk.partial);  // the owner frees what the walk left (ASan checks)
    }
    EXPECT_TRUE(finished);
    MFS_DisposeNode(root);
}

namespace {
struct Nested {
    MFS_RecoveryFrame outer{}, inner{};
    // Stands for "the inner run has not returned": the value stays 99 if a jump passes over the
    // assignment.
    uint32_t innerOutcome = 99;
    bool jumpOuter = false;
    std::vector<std::string> trace;
};
// Its destructor writes to the trace, so the trace shows whether a jump runs the destructors of
// the calls it leaves, and in what order.
struct Tracer {
    Nested* n;
    const char* name;
    ~Tracer() { n->trace.push_back(std::string("unwound ") + name); }
};
void InnerBody(void* data) {
    auto* n = static_cast<Nested*>(data);
    Tracer t{n, "inner"};
    // The jump is made from the inner body in both cases, and only the frame it names differs. The
    // tracer above is still alive here, so its entry can come only from unwinding.
    MFS_JumpToFrame(n->jumpOuter ? &n->outer : &n->inner, kMFSFrameDone);
}
void OuterBody(void* data) {
    auto* n = static_cast<Nested*>(data);
    Tracer t{n, "outer"};
    // When the jump names the outer frame, this call does not return. The outcome is not stored,
    // and the next line does not run.
    n->innerOutcome = MFS_RunRecoveryFrame(&n->inner, InnerBody, n);
    n->trace.push_back("after inner");
}
}  // namespace

TEST(MfsRecoveryFrame, JumpsReachTheFrameTheyNameAndUnwindDestructors) {
    for (bool jumpOuter : {false, true}) {
        Nested n;
        n.jumpOuter = jumpOuter;
        uint32_t outcome = MFS_RunRecoveryFrame(&n.outer, OuterBody, &n);
        if (jumpOuter) {
            EXPECT_EQ(outcome, uint32_t{kMFSFrameDone});
            EXPECT_EQ(n.innerOutcome, 99u);
            // The entry "after inner" is absent because the jump went straight through the outer
            // body, and the destructors ran from the inside out.
            EXPECT_EQ(n.trace, (std::vector<std::string>{"unwound inner", "unwound outer"}));
        } else {
            // A jump caught by the inner frame is an ordinary return for the outer body. That body
            // runs to its end, so the outer frame reports finished and not done.
            EXPECT_EQ(outcome, uint32_t{kMFSFrameFinished});
            EXPECT_EQ(n.innerOutcome, uint32_t{kMFSFrameDone});
            EXPECT_EQ(n.trace, (std::vector<std::string>{"unwound inner", "after inner", "unwound outer"}));
        }
        EXPECT_EQ(n.outer.armed, 0);
        // This also holds when the jump went past the inner frame to the outer one: leaving the
        // inner run by unwinding disarms its frame too.
        EXPECT_EQ(n.inner.armed, 0);
    }
}
