#include "engine/core/depend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/base/mem.h"
#include "tests/engine/core/graph_fixture.h"
#include "tests/support/test_support.h"

namespace {

using graph_fixture::ComputeLog;
using graph_fixture::GraphTest;
using testing_support::FailAllocations;

// Two free points P and Q, the segment S on them, the midpoint M of S, and
// a free point R apart.
class DependTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        P = Free(0, 0);
        Q = Free(10, 0);
        S = Make(kConstraintSegment, {P, Q});
        M = Make(kConstraintMidpoint, {S});
        R = Free(50, 50);
    }
    GObjRef P = nullptr, Q = nullptr, S = nullptr, M = nullptr, R = nullptr;
};

struct Recorder {
    std::vector<GObjRef> seen;
    uint32_t mark = 0;
};

Bool RecordVisit(GObjRef obj, void* refcon) {
    auto* rec = static_cast<Recorder*>(refcon);
    rec->seen.push_back(obj);
    return Depend_MarkVisitor(obj, Depend_MarkRefcon(rec->mark));
}

TEST_F(DependTest, CollectDescendantsGivesSketchOrderAndTheOddCount) {
    struct Case {
        std::vector<GObjRef> given;
        Bool single;
        std::vector<GObjRef> expected;
        int64_t count;
    };
    const Case cases[] = {
        {{P}, 1, {P, S, M}, 3},
        {{P, R}, 1, {P, S, M}, 3},          // single ignores the rest of the chain
        {{S}, 0, {S, M}, 2},                // one object without a successor
        {{R, P}, 0, {P, S, M, R}, 5},       // several: sketch order, length + 1
        {{M, Q}, 0, {Q, S, M}, 4},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.given.size(); ++i)
            c.given[i]->nextArg = i + 1 < c.given.size() ? c.given[i + 1] : nullptr;
        GObjRef chain = c.given[0];
        EXPECT_EQ(Depend_CollectDescendants(&chain, c.single), c.count);
        EXPECT_EQ(ChainOf(chain), c.expected);
    }
}

TEST_F(DependTest, DescendantsArrayIsNullTerminated) {
    GObjRef* array = Depend_DescendantsArray(P);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0], P);
    EXPECT_EQ(array[1], S);
    EXPECT_EQ(array[2], M);
    EXPECT_EQ(array[3], nullptr);
    Mem_Free(array);
    {
        FailAllocations fail(0);
        EXPECT_EQ(Depend_DescendantsArray(P), nullptr);
    }
}

TEST_F(DependTest, UpdateDescendantsRecomputesEachDescendantOnceInOrder) {
    struct Case {
        GObjRef moved;
        std::vector<GObjRef> recomputed;
    };
    const Case cases[] = {{P, {P, S, M}}, {Q, {Q, S, M}}, {M, {M}}, {R, {R}}};
    for (const Case& c : cases) {
        ComputeLog().clear();
        Depend_UpdateDescendants(c.moved);
        EXPECT_EQ(ComputeLog(), c.recomputed);
    }
}

TEST_F(DependTest, BuildChainLinksDriverToDependent) {
    GObjRef T = Make(kConstraintMidpoint, {P, R});  // depends on P, not on S
    struct Case {
        GObjRef driver;
        GObjRef dependent;
        GObjRef excluded;
        Bool checkExcluded;
        Bool answer;
        std::vector<GObjRef> chain;
    };
    const Case cases[] = {
        {P, M, nullptr, 0, 1, {P, S, M}},
        {P, Q, nullptr, 0, 0, {}},   // Q does not depend on P
        {Q, M, nullptr, 0, 1, {Q, S, M}},
        {P, T, nullptr, 0, 1, {P, T}},
        {P, M, T, 1, 0, {}},         // the excluded object depends on P
        {P, M, R, 1, 1, {P, S, M}},
        {P, P, nullptr, 0, 1, {P}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Depend_BuildChain(c.driver, c.dependent, c.excluded, c.checkExcluded), c.answer);
        if (c.answer) {
            EXPECT_EQ(ChainOf(c.driver), c.chain);
        }
    }
}

TEST_F(DependTest, BuildChainDoesNotEnterALocusTracingBack) {
    // A locus of M driven by P, and a point on that locus.  Seen from the
    // chain P to M the locus is M's trace, not something P moves.
    GObjRef locus = Make(kConstraintGeomLocus, {M, S, P});
    GObjRef onLocus = Make(kConstraintMidpoint, {locus});
    EXPECT_TRUE(Depend_BuildChain(P, M, onLocus, 1));
    EXPECT_TRUE(Depend_BuildChain(P, M, locus, 1));
    EXPECT_EQ(ChainOf(P), (std::vector<GObjRef>{P, S, M}));
    // For any other dependent the locus is downstream of P.
    EXPECT_FALSE(Depend_BuildChain(P, S, onLocus, 1));
    EXPECT_TRUE(Depend_BuildChain(P, onLocus, nullptr, 0));
    EXPECT_EQ(ChainOf(P), (std::vector<GObjRef>{P, S, M, locus, onLocus}));
}

TEST_F(DependTest, WalksVisitDepthFirstLastLinkFirst) {
    GObjRef N = Make(kConstraintMidpoint, {M, P});
    struct Case {
        Bool parents;
        Bool includeSelf;
        GObjRef start;
        std::vector<GObjRef> order;
    };
    const Case cases[] = {
        {0, 1, P, {P, N, S, M}},  // children of P are S, N: last first
        {0, 0, P, {S, M, N}},     // first level in list order
        {1, 1, N, {N, P, M, S, Q}},
        {1, 0, N, {M, S, Q, P}},
    };
    for (const Case& c : cases) {
        Recorder rec;
        rec.mark = Depend_NewMark();
        if (c.parents) {
            Depend_WalkParents(c.includeSelf, c.start, RecordVisit, &rec);
        } else {
            Depend_WalkChildren(c.includeSelf, c.start, RecordVisit, &rec);
        }
        std::vector<GObjRef> visitedOnce;
        for (GObjRef obj : rec.seen) {
            if (obj->affectUs == rec.mark && std::find(visitedOnce.begin(), visitedOnce.end(), obj) == visitedOnce.end())
                visitedOnce.push_back(obj);
        }
        EXPECT_EQ(visitedOnce, c.order);
    }
}

// A visitor that starts a walk in the same direction from every object it
// visits, with a visitor and refcon of its own.
struct Nesting {
    Recorder outer;
    int innerVisits = 0;
};

Bool CountInner(GObjRef, void* refcon) {
    ++*static_cast<int*>(refcon);
    return 1;
}

Bool NestingVisit(GObjRef obj, void* refcon) {
    auto* nesting = static_cast<Nesting*>(refcon);
    nesting->outer.seen.push_back(obj);
    Depend_WalkChildren(1, obj, CountInner, &nesting->innerVisits);
    Depend_WalkParents(0, obj, CountInner, &nesting->innerVisits);
    return 1;
}

TEST_F(DependTest, WalkStartedFromAVisitorLeavesTheOuterWalkIntact) {
    Nesting nesting;
    Depend_WalkChildren(1, P, NestingVisit, &nesting);
    EXPECT_EQ(nesting.outer.seen, (std::vector<GObjRef>{P, S, M}));
    // Inner children walks: from P 3, from S 2, from M 1; parent walks:
    // P none, S two (P, Q), M three (S, P, Q).
    EXPECT_EQ(nesting.innerVisits, 3 + 2 + 1 + 0 + 2 + 3);
}

TEST_F(DependTest, MarkVisitorAnswersOnceAMark) {
    uint32_t mark = Depend_NewMark();
    EXPECT_TRUE(Depend_MarkVisitor(P, Depend_MarkRefcon(mark)));
    EXPECT_FALSE(Depend_MarkVisitor(P, Depend_MarkRefcon(mark)));
    EXPECT_TRUE(Depend_MarkVisitor(P, Depend_MarkRefcon(Depend_NewMark())));
}

TEST_F(DependTest, FreshMarksSurviveTheCounterWrapping) {
    P->affectUs = UINT32_MAX - 1;
    Q->affectUs = 1;
    sketch->maxAffectValue = UINT32_MAX - 2;
    uint32_t mark = Depend_NewMarks(2);
    EXPECT_NE(mark, P->affectUs);
    EXPECT_NE(mark + 1, P->affectUs);
    EXPECT_EQ(Q->affectUs, 0u);
    EXPECT_EQ(mark, 1u);
    EXPECT_EQ(sketch->maxAffectValue, 2u);
}

TEST_F(DependTest, WalksFollowChainsDeeperThanTheMachineStack) {
    constexpr int kDepth = 100000;
    GObjRef last = P;
    for (int i = 0; i < kDepth; ++i) last = Make(kConstraintMidpoint, {last});
    int visits = 0;
    Depend_WalkChildren(1, P, CountInner, &visits);
    EXPECT_EQ(visits, kDepth + 3);  // P, S, M and the chain
    visits = 0;
    Depend_WalkParents(1, last, CountInner, &visits);
    EXPECT_EQ(visits, kDepth + 1);
    {
        // Without heap for the walk stack the walk still finishes.
        FailAllocations fail(0);
        visits = 0;
        GObjRef mid = last;
        for (int i = 0; i < kDepth - 2000; ++i) mid = GObjList_GetItem(mid->parents, 0);
        Depend_WalkParents(1, mid, CountInner, &visits);
        EXPECT_EQ(visits, 2001);
    }
}

TEST_F(DependTest, RecomputeChainSkipsNestedCurvesNothingReads) {
    GObjRef locus = Make(kConstraintGeomLocus, {M, S, P});
    GObjRef after = Make(kConstraintMidpoint, {locus});
    GObjRef reader = Make(kConstraintInterApproxPathStitchedPath_C, {locus, S});
    ASSERT_EQ(locus->d.kind, static_cast<uint32_t>(kKindSampledCurve));
    struct Case {
        std::vector<GObjRef> items;
        GObjRef last;
        int64_t first;
        std::vector<GObjRef> recomputed;
    };
    const Case cases[] = {
        {{P, S, M, locus, after}, after, 0, {P, S, M, after}},
        {{P, S, M, locus, reader}, reader, 1, {S, M, locus, reader}},
        {{P, S, locus, reader}, locus, 0, {P, S, locus}},        // last is always recomputed
        {{P, S, locus, after, reader}, after, 0, {P, S, after}},  // the reader is past last
    };
    for (const Case& c : cases) {
        GObjListHandle list = 0;
        for (GObjRef obj : c.items) ASSERT_TRUE(GObjList_Append(&list, obj));
        locus->geomExists = 0;
        ComputeLog().clear();
        Depend_RecomputeChain(list, c.last, c.first);
        EXPECT_EQ(ComputeLog(), c.recomputed);
        EXPECT_TRUE(locus->geomExists);  // its parents exist
        GObjList_Dispose(&list);
    }
}

TEST_F(DependTest, MarkDescendantsRecordsGivenAndDescendantsOnce) {
    // A diamond lattice 2 wide and 40 deep under P: without a visited test
    // its paths number 2^40.
    GObjRef a = P;
    GObjRef b = Q;
    for (int i = 0; i < 40; ++i) {
        GObjRef na = Make(kConstraintMidpoint, {a, b});
        GObjRef nb = Make(kConstraintMidpoint, {a, b});
        a = na;
        b = nb;
    }
    P->nextArg = S;
    S->nextArg = nullptr;
    GObjRecordedEntry* entries = nullptr;
    ASSERT_TRUE(Construct_MarkDescendants(P, &entries));
    ASSERT_NE(entries, nullptr);
    int64_t n = 0;
    for (; entries[n].obj != nullptr; ++n) {
        GObjRef obj = entries[n].obj;
        uint16_t expected = obj == P ? kRecordedGiven : obj == S ? (kRecordedGiven | kRecordedDescendant)
                                                                 : kRecordedDescendant;
        EXPECT_EQ(entries[n].flags, expected);
    }
    EXPECT_EQ(n, 1 + 1 + 1 + 80);  // P, S, M, the lattice
    Mem_Free(entries);
    for (GObjRef obj = sketch->firstGObj; obj != nullptr; obj = obj->nextGObj) EXPECT_EQ(obj->bap.record, nullptr);

    P->nextArg = nullptr;
    {
        FailAllocations fail(0);
        EXPECT_FALSE(Construct_MarkDescendants(P, &entries));
        EXPECT_EQ(entries, nullptr);
    }
    for (GObjRef obj = sketch->firstGObj; obj != nullptr; obj = obj->nextGObj) EXPECT_EQ(obj->bap.record, nullptr);
}

}  // namespace
