// Listener lists and the intrusive queue.  Removal and nested broadcasts are
// checked under AddressSanitizer: a walk that met a freed node would fail.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/listener.h"
#include "engine/base/queue.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

// Global because ProbeProc is a plain function that knows only its probe. Each call adds the name,
// then the argument or "x", then a space, as in "C7 " or "Cx ".
std::string gLog;

// One listener: its name in the log, and what it does when called.
struct Probe {
    char name;
    std::function<void(void* sender, intptr_t arg)> action;
    ListenerNode* node = nullptr;
};

// A null sender marks the notice that the listener is being removed. The action is skipped then,
// so a removal made by an action does not start that action again. The entry is logged before the
// action runs, which is why a probe removing itself reads "B1 Bx ".
void ProbeProc(void* sender, void* refcon, intptr_t arg) {
    auto* probe = static_cast<Probe*>(refcon);
    gLog += probe->name;
    gLog += sender ? std::to_string(arg) : std::string("x");
    gLog += ' ';
    if (sender && probe->action) probe->action(sender, arg);
}

class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
    // Live nodes are told of their removal here, after the test body has returned. The actions may
    // hold references to that body's locals, which are gone by now, but ProbeProc runs no action
    // for a removal notice.
    void TearDown() override {
        Listener_RemoveAll(&list_);
        EXPECT_EQ(list_, nullptr);
    }
    // Adds probes in the order given, so the last is called first.  The
    // fixture keeps them alive until the list is emptied at tear-down.
    std::vector<Probe*> Add(const char* names) {
        std::vector<Probe*> added;
        for (const char* n = names; *n; ++n) {
            // The address of the probe becomes the node's refcon. Adding at the end of a deque
            // leaves references to its elements valid, where a growing vector would move them.
            Probe& p = probes_.emplace_back(Probe{*n, {}, nullptr});
            p.node = Listener_Add(&list_, &p, &ProbeProc);
            EXPECT_NE(p.node, nullptr);
            added.push_back(&p);
        }
        return added;
    }
    // Walks the links directly and does not look at the removed mark, so nodes that are removed
    // but not yet purged still appear.
    std::string Names() const {
        std::string s;
        for (ListenerNode* n = list_; n; n = n->next) s += static_cast<Probe*>(n->refcon)->name;
        return s;
    }
    // Only its address is used, as a sender that is not null.
    int sender_ = 0;
    std::deque<Probe> probes_;
    ListenerNode* list_ = nullptr;
};

TEST_F(ListenerTest, BroadcastCallsTheMostRecentFirst) {
    auto probes = Add("ABC");
    Listener_Broadcast(&list_, &sender_, 7);
    EXPECT_EQ(gLog, "C7 B7 A7 ");
    EXPECT_EQ(Names(), "CBA");
}

TEST_F(ListenerTest, RemovalDuringABroadcast) {
    // Probe `remover` removes `target` when it is called; C is called first.
    struct Case {
        char remover;
        char target;
        const char* log;
        const char* left;
    } cases[] = {
        {'B', 'B', "C1 B1 Bx A1 ", "CA"},  // itself
        {'C', 'A', "C1 Ax B1 ", "CB"},     // a later node: never called
        {'A', 'C', "C1 B1 A1 Cx ", "BA"},  // an earlier node
        {'C', 'C', "C1 Cx B1 A1 ", "BA"},  // the head
    };
    for (const Case& c : cases) {
        gLog.clear();
        auto probes = Add("ABC");
        Probe& remover = *probes[c.remover - 'A'];
        Probe& target = *probes[c.target - 'A'];
        // When remover and target differ, the remover is still listed for the second broadcast and
        // its action runs again. By then the target's node has been freed, so the pointer must be
        // null, which Listener_Remove accepts and ignores.
        remover.action = [&](void*, intptr_t) {
            Listener_Remove(&list_, target.node);
            target.node = nullptr;  // freed by the purge
        };
        // For the pair C and A, C logs "C1 " and removes A, whose notice "Ax " comes at once. The
        // walk goes on to B and passes over A.
        Listener_Broadcast(&list_, &sender_, 1);
        EXPECT_EQ(gLog, c.log) << c.remover << c.target;
        EXPECT_EQ(Names(), c.left) << "removed nodes are purged when the broadcast ends";
        gLog.clear();
        Listener_Broadcast(&list_, &sender_, 2);
        EXPECT_EQ(gLog.find(c.target), std::string::npos) << "a removed node is never called again";
        // The next round adds three new probes and expects them alone in the list. The notices
        // sent here are wiped when that round clears the log.
        Listener_RemoveAll(&list_);
    }
}

TEST_F(ListenerTest, RemoveOutsideABroadcastWaitsForThePurge) {
    auto probes = Add("AB");
    Listener_Remove(&list_, probes[0]->node);
    Listener_Remove(&list_, probes[0]->node);  // told only once
    Listener_Remove(&list_, nullptr);
    EXPECT_EQ(gLog, "Ax ");
    EXPECT_EQ(Names(), "BA");
    // The node may still be read here because it is only marked. The broadcast that follows frees
    // it, and the pointer must not be used after that.
    EXPECT_TRUE(probes[0]->node->removed);
    Listener_Broadcast(&list_, &sender_, 3);
    EXPECT_EQ(gLog, "Ax B3 ");
    EXPECT_EQ(Names(), "B");
}

TEST_F(ListenerTest, NestedBroadcastPurgesOnlyWhenTheOutermostEnds) {
    auto probes = Add("ABCD");  // called D C B A
    // C, called by the outer broadcast, broadcasts again; inside, B removes
    // itself and A, and D removes C, all nodes the outer walk still needs.
    probes[2]->action = [&](void*, intptr_t arg) {
        if (arg == 1) Listener_Broadcast(&list_, &sender_, 2);
    };
    // The argument tells the two broadcasts apart: 1 is the outer, 2 the inner. This action and
    // D's do nothing in the outer one, so every removal happens while the outer walk stands at C.
    probes[1]->action = [&](void*, intptr_t arg) {
        if (arg != 2) return;
        Listener_Remove(&list_, probes[1]->node);
        Listener_Remove(&list_, probes[0]->node);
    };
    probes[3]->action = [&](void*, intptr_t arg) {
        if (arg == 2) Listener_Remove(&list_, probes[2]->node);
    };
    // The outer walk calls D and then C, which starts the inner one. There D removes C, which is
    // passed over, and B removes itself and A. Had the inner walk freed these nodes, the outer one
    // could not step on from C; instead it passes over B and A, and its end leaves only D.
    Listener_Broadcast(&list_, &sender_, 1);
    EXPECT_EQ(gLog, "D1 C1 D2 Cx B2 Bx Ax ");
    EXPECT_EQ(Names(), "D");
}

TEST_F(ListenerTest, BroadcastOnAnotherListInsideABroadcastPurgesThatList) {
    // The list and its probe are locals that the tear-down does not know of, so the broadcast
    // itself has to leave this list empty.
    ListenerNode* other = nullptr;
    Probe inner{'I', {}, nullptr};
    inner.action = [&](void*, intptr_t) { Listener_Remove(&other, inner.node); };
    inner.node = Listener_Add(&other, &inner, &ProbeProc);
    auto probes = Add("A");
    probes[0]->action = [&](void*, intptr_t) { Listener_Broadcast(&other, &sender_, 5); };
    // The inner broadcast is the outermost one for its own list, so its end purges that list
    // although a walk of another list is still under way.
    Listener_Broadcast(&list_, &sender_, 4);
    EXPECT_EQ(gLog, "A4 I5 Ix ");
    EXPECT_EQ(other, nullptr);
}

TEST_F(ListenerTest, RemoveAllTellsLiveNodesAndEmptiesTheList) {
    auto probes = Add("ABC");
    Listener_Remove(&list_, probes[1]->node);
    Listener_RemoveAll(&list_);
    // B was told when it was removed and is not told again. C and A follow from the head of the
    // list.
    EXPECT_EQ(gLog, "Bx Cx Ax ");
    EXPECT_EQ(list_, nullptr);
}

TEST_F(ListenerTest, RemoveAllDuringABroadcastDefersThePurge) {
    auto probes = Add("ABC");
    // B is told of its removal while its own call is still running. A gets its notice but no call
    // with 1, since the outer walk finds it removed.
    probes[1]->action = [&](void*, intptr_t) {
        Listener_RemoveAll(&list_);
        EXPECT_NE(list_, nullptr) << "the outer walk still needs the nodes";
    };
    Listener_Broadcast(&list_, &sender_, 1);
    EXPECT_EQ(gLog, "C1 B1 Cx Bx Ax ");
    EXPECT_EQ(list_, nullptr);
}

TEST_F(ListenerTest, AddFailsWithoutMemory) {
    auto probes = Add("A");
    // A local may serve as the listener because the add must fail and leave no node pointing to
    // it.
    Probe late{'Z', {}, nullptr};
    {
        FailAllocations fail(0);
        EXPECT_EQ(Listener_Add(&list_, &late, &ProbeProc), nullptr);
    }
    // A refused request can use up the memory reserve, so it is set up again for later tests. This
    // has to come after the block above, while requests are no longer being refused.
    Mem_Init(Mem_GetExitProc());
    EXPECT_EQ(Names(), "A");
}

TEST_F(ListenerTest, TheShutdownListIsAnOrdinaryList) {
    Probe p{'S', {}, nullptr};
    // The list is global and may hold listeners of others. It is detached first, so that
    // Listener_RemoveAll reaches only the local probe, and put back at the end.
    ListenerNode* saved = Engine_ShutdownListeners;
    Engine_ShutdownListeners = nullptr;
    ASSERT_NE(Listener_Add(&Engine_ShutdownListeners, &p, &ProbeProc), nullptr);
    Listener_RemoveAll(&Engine_ShutdownListeners);
    EXPECT_EQ(gLog, "Sx ");
    EXPECT_EQ(Engine_ShutdownListeners, nullptr);
    Engine_ShutdownListeners = saved;
}

// ---- Queue ----------------------------------------------------------------------

struct Task {
    QueueNode link;  // first, so a node is its task
    char name;
};

// Empties the queue and answers the names in the order they came out. A popped node must have both
// links cleared, and an emptied queue must have neither head nor tail.
std::string Drain(Queue* q) {
    std::string s;
    while (QueueNode* n = Queue_PopFront(q)) {
        EXPECT_EQ(n->next, nullptr);
        EXPECT_EQ(n->previous, nullptr);
        s += reinterpret_cast<Task*>(n)->name;
    }
    EXPECT_EQ(q->head, nullptr);
    EXPECT_EQ(q->tail, nullptr);
    return s;
}

TEST(QueueTest, PushPopAndUnlinkAnywhere) {
    struct Case {
        const char* unlink;
        const char* left;
    } cases[] = {{"", "ABCD"}, {"A", "BCD"}, {"B", "ACD"}, {"D", "ABC"}, {"AD", "BC"}, {"ABCD", ""}, {"CB", "AD"}};
    for (const Case& c : cases) {
        Task tasks[4] = {{{}, 'A'}, {{}, 'B'}, {{}, 'C'}, {{}, 'D'}};
        Queue q{};
        for (Task& t : tasks) Queue_PushBack(&q, &t.link);
        // The letters are unlinked in the order written. "CB" takes out two neighbours from the
        // middle, so A and D must end up joined, and "ABCD" takes the head each time until nothing
        // is left.
        for (const char* p = c.unlink; *p; ++p) {
            QueueNode* n = &tasks[*p - 'A'].link;
            EXPECT_EQ(Queue_Unlink(&q, n), n);
        }
        EXPECT_EQ(Drain(&q), c.left) << c.unlink;
    }
}

TEST(QueueTest, UnlinkOfANodeOutsideTheQueueChangesNothing) {
    Task a{{}, 'A'}, b{{}, 'B'}, stray{{}, 'S'};
    Queue q{};
    EXPECT_EQ(Queue_PopFront(&q), nullptr);
    Queue_PushBack(&q, &a.link);
    Queue_PushBack(&q, &b.link);
    // The null answer tells the caller that the node was not queued, where a successful unlink
    // answers the node itself.
    EXPECT_EQ(Queue_Unlink(&q, &stray.link), nullptr);
    EXPECT_EQ(Drain(&q), "AB");
}

}  // namespace
