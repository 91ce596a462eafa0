// Editing sessions across merges: every undo gives back exactly the sketch
// before its step and every redo exactly the sketch after it, Undo All
// reaches the empty sketch and Redo All the end, and no walk mistakes a
// stale generation mark for a fresh one.
//
// A session is a list of steps run against a model: the snapshot of the
// sketch after every step of the history (states[0] the empty sketch) and
// the position in it.  After every step that makes a record the step is
// undone and redone at once; undo, redo, Undo All and Redo All are checked
// against the model.  The same sessions run again with the heap refusing
// each allocation of every undo and redo in turn: a refused step leaves
// the sketch as it was.  Last, single steps on a full arena show that the
// merge items secure their room before a step changes anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/depend.h"
#include "engine/core/merge.h"
#include "engine/core/role.h"
#include "engine/core/select.h"
#include "engine/core/undo.h"
#include "engine/documents/codec.h"
#include "tests/engine/core/merge_fixture.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

namespace merge_test {
namespace {

using testing_support::FailAllocations;
using testing_support::ListIsInDependencyOrder;
using testing_support::MarksAreFresh;
using testing_support::Numbers;
using testing_support::SameSketch;
using testing_support::SketchSnapshot;
using testing_support::TakeSnapshot;

// ---- Steps as the user makes them --------------------------------------------------

// A construction recorded as one step; null when construction fails.  A
// reuse of an equal object records nothing (or Show when it was hidden).
GObjRef Built(uint32_t relation, std::vector<GObjRef> parents, GObjListHandle thread = 0) {
    GObjListHandle list = 0;
    if (!parents.empty()) {
        const auto n = uint32_t(parents.size());
        if (!GObjList_New(n, n, &list)) return nullptr;
        std::memcpy(GObjList_Items(list), parents.data(), n * sizeof(GObjRef));
    }
    uint16_t status = 0;
    GObjRef obj = GObj_Construct(relation, nullptr, list, thread, 1, 1, &status);
    if (obj) GObj_Recompute(obj, nullptr, 1);
    return obj;
}

// The data thread of a point on the path where the user clicks: the path
// parameters of the closest point to (x, y).
GObjListHandle ThreadAt(GObjRef path, double x, double y) {
    const PathClassRow* row = Path_ClassRow(path);
    if (!row || !row->closestPoint || row->parameterItems == 0 || row->parameterItems > 4) return 0;
    const RealPoint to{x, y};
    RealPoint on{};
    double t = 0;
    double items[4] = {};
    row->closestPoint(path, &to, &on, &t, items);
    GObjListHandle thread = 0;
    if (!GObjList_New(row->parameterItems, row->parameterItems, &thread)) return 0;
    std::memcpy(GObjList_Items(thread), items, row->parameterItems * sizeof(double));
    return thread;
}

// A free point made as the user makes it: one Construct step.
GObjRef RecordedPoint(double x, double y) {
    uint16_t status = 0;
    GObjRef p = GObj_Construct(kConstraintFree, nullptr, 0, 0, 1, 1, &status);
    if (!p) return nullptr;
    Point_SetLocation(p, 1, nullptr, 0, x, y);
    GObj_Recompute(p, nullptr, 1);
    return p;
}

// A locus {traced, path, driver} recorded as one Construct step.  The
// engine does not build loci yet: the record is bare, linked at the end,
// and computed once as every later step will compute it; merging reads its
// parents as a locus's.
GObjRef RecordedLocus(GObjRef traced, GObjRef path, GObjRef driver) {
    GObjRef locus = testing_support::Bare(kKindSampledCurve, kConstraintGeomLocus, kGenusLocus, {traced, path, driver});
    if (!locus) return nullptr;
    GObj_Recompute(locus, nullptr, 1);
    return Undo_RecordNewObject(locus, 1, 0);
}

// A drag of a free point to (x, y), or of a point on a path to the place
// on its path closest to (x, y), recorded as the motion engine records it:
// the moved point, a snapshot of its class data before the move and, for a
// point on a path, its data-thread words before the move.
void RecordedDrag(GObjRef p, double x, double y) {
    const Bool onPath = p->d.relation == kConstraintPointOnPath;
    const uint32_t snapshot = Codec_GetClassDataSize(p);
    const uint32_t words = onPath ? GObjList_Count(p->dataThread) : 0;
    UndoDescriptor descriptor{27, uint16_t(2 * p->d.genus - 2), 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record = Undo_BeginRecord(&descriptor, onPath ? 3 : 2, 8 + snapshot + (onPath ? 8 + 8 * words : 0),
                                          &cursor);
    ASSERT_NE(record, nullptr);
    p->nextArg = nullptr;
    ASSERT_TRUE(Undo_AddObjectItem(&cursor, 1, p, kUndoItemMove));
    ASSERT_TRUE(Undo_AddItem(&cursor, 23, snapshot));
    CodecTransfer transfer;
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(p),
                       Codec_BufferSide(kCodecSnapshot, cursor, snapshot, nullptr));
    GObj_KindRow(p->d.kind).classRecord(&transfer, p);
    cursor += snapshot;
    if (onPath) {
        ASSERT_TRUE(Undo_AddItem(&cursor, kUndoItemSavedThread, 8 + 8 * words));
        std::memcpy(cursor, &p, 8);
        std::memcpy(cursor + 8, GObjList_Items(p->dataThread), 8 * words);
        cursor += 8 + 8 * words;
        GObjRef path = GObjList_GetItem(p->parents, 0);
        const PathClassRow* row = Path_ClassRow(path);
        ASSERT_TRUE(row && row->closestPoint && row->parameterItems <= 4);
        const RealPoint to{x, y};
        RealPoint on{};
        double t = 0;
        double items[4] = {};
        if (row->closestPoint(path, &to, &on, &t, items)) Point_SetThreadReals(p, items, row->parameterItems);
        GObj_Recompute(p, nullptr, 1);
        Depend_UpdateDescendants(p);
    } else {
        testing_support::Drag(p, x, y);
    }
    Undo_CommitRecord(record, 0);
}

void SelectOnly(std::vector<GObjRef> objects) {
    Sel_DeselectAll();
    for (GObjRef obj : objects) Sel_SelectObject(obj);
}

// Runs the Split/Merge command the menu offers for the selection (objects
// listed oldest first, so the last is the first of the selection); false
// when it offers none or another one.
bool RunMenuCommand(std::vector<GObjRef> selection, uint32_t slot, uint32_t arg) {
    SelectOnly(selection);
    uint32_t title = 0, format = 0, offeredSlot = 0, offeredArg = 0;
    if (!Merge_GetMenuStateForKeys(0, &title, &format, &offeredSlot, &offeredArg)) return false;
    if (offeredSlot != slot || offeredArg != arg) return false;
    if (slot == kMergeSlotMerge) {
        UIC_Merge_actionProc(arg);
    } else {
        UIC_Split_actionProc(arg);
    }
    return true;
}

// ---- The session ----------------------------------------------------------------------------

enum class Op {
    Point,         // x, y
    Segment,       // objects 0, 1
    Circle,        // centre, point on it
    Polygon,       // three or more corners
    Midpoint,      // of a segment
    Locus,         // traced object, path, driver (a bare record)
    Intersect,     // relation x of two paths
    OnPath,        // a path, where the user clicks (x, y)
    Drag,          // a free point to (x, y), a point on a path to its place nearest (x, y)
    Hide,
    Show,
    Delete,
    Merge,         // object 0 into object 1
    MergeOntoPath, // point 0 onto path 1
    Split,         // whatever the menu offers for the point
    Undo,
    Redo,
    UndoAll,
    RedoAll,
};

struct Step {
    Step(Op o, std::vector<int> objs = {}, double px = 0, double py = 0) : op(o), objects(std::move(objs)), x(px), y(py) {}

    Op op;
    std::vector<int> objects;  // indices into the objects the session made
    double x;
    double y;
};

class Session {
public:
    Session(Sketch* sketch, bool injectFailures) : sketch_(sketch), inject_(injectFailures) {
        states_.push_back(TakeSnapshot(sketch));
        counter_ = sketch->maxAffectValue;
    }

    std::vector<GObjRef> made;  // every object a construction step answered, in order
    int steps = 0;              // steps that made a record
    long refusedSteps = 0;      // undo and redo attempts the heap refused

    GObjRef Obj(const Step& s, size_t i) const { return made.at(size_t(s.objects.at(i))); }

    // The step in words, for the failure messages.
    std::string Describe(const Step& s) const {
        static const char* const kNames[] = {"point",  "segment", "circle", "polygon", "midpoint", "locus", "intersect",
                                             "onPath", "drag",    "hide",   "show",    "delete", "merge",
                                             "mergeOntoPath", "split", "undo", "redo", "undoAll", "redoAll"};
        std::string out = kNames[int(s.op)];
        for (int i : s.objects) {
            GObjRef obj = made.at(size_t(i));
            out += " #" + std::to_string(i) + "(kind " + std::to_string(obj->d.kind) + " relation " +
                   std::to_string(obj->d.relation);
            for (GObjRef parent : testing_support::Items(obj->parents))
                out += " on " + std::to_string(parent->d.kind) + "/" + std::to_string(parent->d.relation);
            out += ")";
        }
        if (s.op == Op::Point || s.op == Op::Drag || s.op == Op::OnPath || s.op == Op::Intersect)
            out += " " + std::to_string(s.x) + " " + std::to_string(s.y);
        return out;
    }

    void Run(const Step& s, const std::string& where) {
        SCOPED_TRACE(where + ": " + Describe(s) + ", history at " + std::to_string(at_));
        switch (s.op) {
        case Op::Undo:
            if (at_ == 0) {
                EXPECT_EQ(Undo_Step(1), 101u);
            } else {
                CheckedStep(1, at_ - 1);
                --at_;
            }
            break;
        case Op::Redo:
            if (at_ + 1 >= states_.size()) {
                EXPECT_EQ(Undo_Step(0), 101u);
            } else {
                CheckedStep(0, at_ + 1);
                ++at_;
            }
            break;
        case Op::UndoAll:
            if (inject_) {
                for (; at_ > 0; --at_) CheckedStep(1, at_ - 1);
            } else {
                UIC_Undo_actionProc(kUndoRefconAll);
                at_ = 0;
            }
            EXPECT_TRUE(SameSketch(states_[0], TakeSnapshot(sketch_))) << "Undo All";
            EXPECT_EQ(sketch_->firstGObj, nullptr) << "Undo All leaves an object";
            break;
        case Op::RedoAll:
            if (inject_) {
                for (; at_ + 1 < states_.size(); ++at_) CheckedStep(0, at_ + 1);
            } else {
                UIC_Undo_actionProc(kUndoRefconAll | kUndoRefconRedo);
                at_ = states_.size() - 1;
            }
            EXPECT_TRUE(SameSketch(states_.back(), TakeSnapshot(sketch_))) << "Redo All";
            break;
        default:
            Edit(s);
            break;
        }
        CheckInvariants();
    }

private:
    void Edit(const Step& s) {
        const SketchSnapshot before = TakeSnapshot(sketch_);
        UndoRecord* undoBefore = sketch_->currentUndo;
        Perform(s);
        if (sketch_->currentUndo == undoBefore) {
            // Nothing recorded: nothing may have changed.
            EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch_))) << "a step changed the sketch without a record";
            return;
        }
        ++steps;
        states_.resize(at_ + 1);
        labels_.resize(at_ + 1);
        states_.push_back(TakeSnapshot(sketch_));
        labels_.push_back(Describe(s));
        ++at_;
        CheckInvariants();
        // Undo gives back the sketch before the step, redo the sketch after it.
        CheckedStep(1, at_ - 1);
        CheckedStep(0, at_);
    }

    void Perform(const Step& s) {
        switch (s.op) {
        case Op::Point:
            made.push_back(RecordedPoint(s.x, s.y));
            break;
        case Op::Segment:
            made.push_back(Built(kConstraintSegment, {Obj(s, 0), Obj(s, 1)}));
            break;
        case Op::Circle:
            made.push_back(Built(kConstraintCircleFromTwoPoints, {Obj(s, 0), Obj(s, 1)}));
            break;
        case Op::Polygon: {
            std::vector<GObjRef> corners;
            for (size_t i = 0; i < s.objects.size(); ++i) corners.push_back(Obj(s, i));
            made.push_back(Built(kConstraintPolygonFromPoints, corners));
            break;
        }
        case Op::Midpoint:
            made.push_back(Built(kConstraintMidpoint, {Obj(s, 0)}));
            break;
        case Op::Locus:
            made.push_back(RecordedLocus(Obj(s, 0), Obj(s, 1), Obj(s, 2)));
            break;
        case Op::Intersect:
            made.push_back(Built(uint32_t(s.x), {Obj(s, 0), Obj(s, 1)}));
            break;
        case Op::OnPath:
            made.push_back(Built(kConstraintPointOnPath, {Obj(s, 0)}, ThreadAt(Obj(s, 0), s.x, s.y)));
            break;
        case Op::Drag:
            RecordedDrag(Obj(s, 0), s.x, s.y);
            break;
        case Op::Hide:
            GObj_SetHiddenState(Obj(s, 0), 1, 1);
            break;
        case Op::Show:
            GObj_SetHiddenState(Obj(s, 0), 0, 1);
            break;
        case Op::Delete:
            SelectOnly({Obj(s, 0)});
            EXPECT_EQ(Undo_DeleteSelection(), 0u);
            break;
        case Op::Merge:
            // The target selected first, the mover last (the most recent).
            RunMenuCommand({Obj(s, 1), Obj(s, 0)}, kMergeSlotMerge, kMergeArgPoints);
            break;
        case Op::MergeOntoPath:
            RunMenuCommand({Obj(s, 1), Obj(s, 0)}, kMergeSlotMerge, kMergeArgOntoPath);
            break;
        case Op::Split:
            if (!RunMenuCommand({Obj(s, 0)}, kMergeSlotSplit, kSplitArgPoint))
                RunMenuCommand({Obj(s, 0)}, kMergeSlotSplit, kSplitArgFromParents);
            break;
        default:
            break;
        }
    }

    // One undo (isUndo) or redo, checked against the state the model
    // expects; with failures injected, first refused at each allocation in
    // turn, each refusal leaving the sketch as it was.
    void CheckedStep(Bool isUndo, size_t target) {
        const SketchSnapshot& expected = states_[target];
        const std::string what = std::string(isUndo ? "undo of " : "redo of ") + labels_[isUndo ? target + 1 : target];
        if (inject_) RefuseEachAllocation(isUndo, expected, what);
        ASSERT_EQ(Undo_Step(isUndo), 0u) << what;
        EXPECT_TRUE(SameSketch(expected, TakeSnapshot(sketch_))) << what;
        EXPECT_TRUE(ListIsInDependencyOrder(sketch_)) << what;
    }

    void RefuseEachAllocation(Bool isUndo, const SketchSnapshot& expected, const std::string& what) {
        const SketchSnapshot before = TakeSnapshot(sketch_);
        UndoRecord* undo = sketch_->currentUndo;
        UndoRecord* redo = sketch_->currentRedo;
        // Every list at its count and the arena without room, so that
        // whatever list the step grows asks the heap.
        auto squeeze = [] {
            GObjList_Trim(0);
            testing_support::FillArena();
        };
        // How many requests the step makes when the heap grants them all.
        long requests = 0;
        squeeze();
        {
            FailAllocations count(LONG_MAX);
            ASSERT_EQ(Undo_Step(isUndo), 0u) << what;
            requests = count.Requests();
        }
        ASSERT_EQ(Undo_Step(!isUndo), 0u) << what << " back";
        ASSERT_TRUE(SameSketch(before, TakeSnapshot(sketch_))) << what << " and back";
        for (long allowed = 0; allowed < requests; ++allowed) {
            TnqErr err = 0;
            squeeze();
            {
                FailAllocations fail(allowed);
                err = Undo_Step(isUndo);
            }
            if (err == 0) {
                // The refusals were all of requests the step can do without.
                EXPECT_TRUE(SameSketch(expected, TakeSnapshot(sketch_))) << what << " with " << allowed << " granted";
                ASSERT_EQ(Undo_Step(!isUndo), 0u) << what << " back";
            } else {
                ++refusedSteps;
                EXPECT_EQ(err, 100u) << what << " with " << allowed << " granted";
                EXPECT_EQ(sketch_->currentUndo, undo) << what << " with " << allowed << " granted";
                EXPECT_EQ(sketch_->currentRedo, redo) << what << " with " << allowed << " granted";
            }
            EXPECT_TRUE(SameSketch(before, TakeSnapshot(sketch_))) << what << " with " << allowed << " granted";
            EXPECT_TRUE(ListIsInDependencyOrder(sketch_)) << what << " with " << allowed << " granted";
            if (::testing::Test::HasFailure()) return;
        }
    }

    void CheckInvariants() {
        EXPECT_GE(sketch_->maxAffectValue, counter_) << "the mark counter moved back";
        counter_ = sketch_->maxAffectValue;
        EXPECT_TRUE(MarksAreFresh(sketch_));
        EXPECT_TRUE(ListIsInDependencyOrder(sketch_));
        EXPECT_EQ(Role_GetSlotState(kRoleSlotMerged), 0u);
    }

    Sketch* sketch_;
    bool inject_;
    std::vector<SketchSnapshot> states_;
    std::vector<std::string> labels_{"the empty sketch"};  // the step that led to each state
    size_t at_ = 0;
    uint32_t counter_ = 0;
};

// ---- The sessions of the table ----------------------------------------------------------------
//
// Object indices count the constructions of the session (every
// construction step answers one object, reused or new).

struct SessionCase {
    const char* what;
    std::vector<Step> steps;
    // Item kinds that one record of the history must hold together at the
    // end, so that the session is known to reach the step it is about.
    std::vector<uint32_t> oneRecordHolds = {};
};

const std::vector<SessionCase>& Sessions() {
    static const std::vector<SessionCase> cases = {
        {"the issue: build, merge, undo some, build more, Undo All, Redo All",
         {
             {Op::Point, {}, 0, 0},               // 0
             {Op::Point, {}, 60, 0},              // 1
             {Op::Point, {}, 30, 50},             // 2
             {Op::Segment, {0, 2}},               // 3
             {Op::Segment, {1, 2}},               // 4
             {Op::Midpoint, {3}},                 // 5
             {Op::Circle, {2, 1}},                // 6
             {Op::Intersect, {3, 6}, kConstraintIntersection1},  // 7
             {Op::Polygon, {0, 1, 2}},            // 8
             {Op::Point, {}, 90, 90},             // 9
             {Op::Merge, {9, 1}},
             {Op::Point, {}, 10, 70},             // 10
             {Op::Segment, {10, 1}},              // 11
             {Op::Undo},
             {Op::Undo},
             {Op::Midpoint, {4}},                 // 12
             {Op::Point, {}, 120, 20},            // 13
             {Op::Merge, {0, 13}},
             {Op::Segment, {13, 2}},              // 14: equal to 3 now
             {Op::Undo},
             {Op::Undo},
             {Op::Undo},
             {Op::Redo},
             {Op::Redo},
             {Op::Point, {}, 5, 5},               // 15
             {Op::UndoAll},
             {Op::RedoAll},
             {Op::UndoAll},
             {Op::RedoAll},
         }},
        {"a merge collapses a segment, its midpoint and the point on it go to the target",
         {
             {Op::Point, {}, 0, 0},       // 0
             {Op::Point, {}, 40, 0},      // 1
             {Op::Point, {}, 0, 40},      // 2
             {Op::Segment, {0, 1}},       // 3
             {Op::Midpoint, {3}},         // 4
             {Op::OnPath, {3}, 10, 5},    // 5
             {Op::Segment, {4, 2}},       // 6
             {Op::Circle, {0, 1}},        // 7: collapses too
             {Op::Merge, {0, 1}},
             {Op::Undo},
             {Op::Redo},
             {Op::Segment, {1, 2}},       // 8
             {Op::Undo},
             {Op::Undo},
             {Op::Drag, {0}, 10, 30},
             {Op::Merge, {0, 1}},
             {Op::UndoAll},
             {Op::RedoAll},
         }},
        {"a merged segment equals one that runs the other way: dependents flip",
         {
             {Op::Point, {}, 0, 0},       // 0
             {Op::Point, {}, 40, 0},      // 1
             {Op::Point, {}, 20, 40},     // 2
             {Op::Segment, {2, 0}},       // 3
             {Op::Segment, {1, 2}},       // 4
             {Op::OnPath, {3}, 5, 10},    // 5
             {Op::Point, {}, 10, 20},     // 6
             {Op::Point, {}, 10, 0},      // 7
             {Op::Circle, {6, 7}},        // 8
             {Op::Intersect, {3, 8}, kConstraintIntersection1},  // 9
             {Op::Intersect, {3, 8}, kConstraintIntersection2},  // 10
             {Op::Drag, {5}, 12, 28},
             {Op::Merge, {0, 1}},
             {Op::Drag, {1}, 50, 10},
             {Op::Undo},
             {Op::Undo},
             {Op::Redo},
             {Op::Redo},
             {Op::UndoAll},
             {Op::RedoAll},
         }},
        {"a polygon lists the target twice after the merge",
         {
             {Op::Point, {}, 0, 0},          // 0
             {Op::Point, {}, 40, 0},         // 1
             {Op::Point, {}, 40, 40},        // 2
             {Op::Point, {}, 0, 40},         // 3
             {Op::Polygon, {0, 1, 2, 3}},    // 4
             {Op::OnPath, {4}, 20, 45},      // 5
             {Op::Merge, {0, 1}},
             {Op::Hide, {4}},
             {Op::Undo},
             {Op::Undo},
             {Op::Redo},
             {Op::Redo},
             {Op::Show, {4}},
             {Op::Delete, {2}},
             {Op::Undo},
             {Op::UndoAll},
             {Op::RedoAll},
         }},
        {"split a shared point and split an intersection from its paths, across merges",
         {
             {Op::Point, {}, 0, 0},          // 0
             {Op::Point, {}, 50, 10},        // 1
             {Op::Point, {}, 10, 60},        // 2
             {Op::Segment, {0, 1}},          // 3
             {Op::Segment, {0, 2}},          // 4
             {Op::Circle, {0, 2}},           // 5
             {Op::Split, {0}},
             {Op::Undo},
             {Op::Redo},
             {Op::Point, {}, 80, 80},        // 6
             {Op::Segment, {6, 2}},          // 7
             {Op::Intersect, {3, 7}, kConstraintIntersection},  // 8
             {Op::Split, {8}},
             {Op::Merge, {8, 2}},
             {Op::Undo},
             {Op::Undo},
             {Op::Merge, {6, 1}},
             {Op::Split, {1}},
             {Op::Undo},
             {Op::UndoAll},
             {Op::RedoAll},
         }},
        {"a merge takes several children from the points they share: relinking them needs room again",
         {
             {Op::Point, {}, 0, 0},          // 0: A
             {Op::Point, {}, 100, 0},        // 1: B
             {Op::Point, {}, 20, 80},        // 2
             {Op::Point, {}, 40, 80},        // 3
             {Op::Point, {}, 60, 80},        // 4
             {Op::Point, {}, 80, 80},        // 5
             {Op::Segment, {0, 2}},          // 6
             {Op::Segment, {0, 3}},          // 7
             {Op::Segment, {0, 4}},          // 8
             {Op::Segment, {0, 5}},          // 9
             {Op::Segment, {1, 2}},          // 10
             {Op::Segment, {1, 3}},          // 11
             {Op::Segment, {1, 4}},          // 12
             {Op::Segment, {1, 5}},          // 13
             {Op::Midpoint, {6}},            // 14
             {Op::Midpoint, {7}},            // 15
             {Op::OnPath, {8}, 30, 40},      // 16
             {Op::Midpoint, {10}},           // 17
             {Op::Merge, {0, 1}},
             {Op::Undo},
             {Op::Redo},
             {Op::Point, {}, 50, 50},        // 18
             {Op::Merge, {18, 1}},
             {Op::Undo},
             {Op::Undo},
             {Op::UndoAll},
             {Op::RedoAll},
         }},
        {"merge a point onto a path, then merge and delete around it",
         {
             {Op::Point, {}, 0, 0},          // 0
             {Op::Point, {}, 100, 0},        // 1
             {Op::Segment, {0, 1}},          // 2
             {Op::Point, {}, 30, 40},        // 3
             {Op::Point, {}, 70, 60},        // 4
             {Op::Segment, {3, 4}},          // 5
             {Op::MergeOntoPath, {3, 2}},
             {Op::Drag, {4}, 60, 80},
             {Op::Point, {}, 0, 90},         // 6
             {Op::Merge, {6, 4}},
             {Op::Delete, {2}},
             {Op::Undo},
             {Op::Undo},
             {Op::Undo},
             {Op::Redo},
             {Op::UndoAll},
             {Op::RedoAll},
         }},
        // The merge's record holds the attach and the loci it deleted, and a
        // redo does the attach last.  Seven loci leave the path's children
        // list, which the attach's first new list then trims, and the
        // target's list has no room for the point once it has left it: an
        // attach that ran out of memory then would leave the loci gone, the
        // room to bring them back trimmed away.
        {"a merge onto a path deletes the loci that would now drive themselves",
         {
             {Op::Point, {}, 0, 0},          // 0: the point merged onto the path
             {Op::Point, {}, 60, 40},        // 1
             {Op::Segment, {0, 1}},          // 2: the loci's path, built on 0
             {Op::Point, {}, 100, 0},        // 3: a driver of loci
             {Op::Point, {}, 100, 80},       // 4: another
             {Op::Segment, {3, 4}},          // 5: the path 0 goes onto, built on the drivers
             {Op::Midpoint, {5}},            // 6: what else stands on 5, 6 to 9
             {Op::OnPath, {5}, 110, 20},     // 7
             {Op::OnPath, {5}, 110, 40},     // 8
             {Op::OnPath, {5}, 110, 60},     // 9
             {Op::Midpoint, {2}},            // 10: the traced points, 10 to 16
             {Op::OnPath, {2}, 6, 4},        // 11
             {Op::OnPath, {2}, 12, 8},       // 12
             {Op::OnPath, {2}, 18, 12},      // 13
             {Op::OnPath, {2}, 24, 16},      // 14
             {Op::OnPath, {2}, 36, 24},      // 15
             {Op::OnPath, {2}, 42, 28},      // 16
             {Op::Locus, {10, 2, 3}},        // 17: the loci, 17 to 23
             {Op::Locus, {11, 2, 3}},        // 18
             {Op::Locus, {12, 2, 3}},        // 19
             {Op::Locus, {13, 2, 3}},        // 20
             {Op::Locus, {14, 2, 4}},        // 21
             {Op::Locus, {15, 2, 4}},        // 22
             {Op::Locus, {16, 2, 4}},        // 23
             {Op::MergeOntoPath, {0, 5}},    // 2 now depends on 3 and 4 through 0: the loci go
             {Op::Undo},
             {Op::Redo},
             {Op::Drag, {0}, 90, 60},
             {Op::Undo},
             {Op::Undo},
             {Op::Redo},
             {Op::Redo},
             {Op::UndoAll},
             {Op::RedoAll},
         },
         {kUndoItemAttach, kUndoItemReplacements}},
    };
    return cases;
}

// Whether a record of the history holds items of every kind listed.
bool SomeRecordHolds(Sketch* sketch, const std::vector<uint32_t>& kinds) {
    for (UndoRecord* record = sketch->currentUndo; record; record = record->older) {
        std::vector<uint32_t> held;
        UndoItem item{};
        for (uint32_t i = 0; Undo_GetItem(record, i, &item); ++i) held.push_back(item.kind);
        bool all = true;
        for (uint32_t kind : kinds) all = all && std::find(held.begin(), held.end(), kind) != held.end();
        if (all) return true;
    }
    return false;
}

void RunSession(Sketch* sketch, const SessionCase& k, bool inject) {
    Session session(sketch, inject);
    for (size_t i = 0; i < k.steps.size(); ++i) {
        session.Run(k.steps[i], std::string(k.what) + ", step " + std::to_string(i));
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Every session ends at both ends of its history.
    session.Run({Op::UndoAll}, std::string(k.what) + ", final Undo All");
    session.Run({Op::RedoAll}, std::string(k.what) + ", final Redo All");
    EXPECT_GT(session.steps, 5) << k.what;
    if (!k.oneRecordHolds.empty()) {
        EXPECT_TRUE(SomeRecordHolds(sketch, k.oneRecordHolds)) << k.what;
    }
    if (inject) {
        EXPECT_GT(session.refusedSteps, session.steps) << k.what;
    }
}

using UndoSession = MergeFixture;

TEST_F(UndoSession, EveryUndoAndRedoGivesBackTheSketchExactly) {
    for (const SessionCase& k : Sessions()) {
        RunSession(sketch, k, false);
        TearDown();
        SetUp();
    }
}

TEST_F(UndoSession, ARefusedAllocationLeavesTheSketchAsItWas) {
    for (const SessionCase& k : Sessions()) {
        RunSession(sketch, k, true);
        TearDown();
        SetUp();
    }
}

// ---- A randomised session -------------------------------------------------------------------

// Steps drawn from a fixed seed over whatever the sketch holds.
class RandomSession {
public:
    RandomSession(Sketch* sketch, bool inject, uint32_t seed) : sketch_(sketch), session_(sketch, inject), rng_(seed) {}

    Session& session() { return session_; }

    void Run(int count) {
        for (int i = 0; i < count && !::testing::Test::HasFatalFailure(); ++i) {
            Step s = Draw();
            session_.Run(s, "random step " + std::to_string(i) + " (op " + std::to_string(int(s.op)) + ")");
        }
        session_.Run({Op::UndoAll}, "random session, Undo All");
        session_.Run({Op::RedoAll}, "random session, Redo All");
    }

private:
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : uint32_t(rng_() % n); }
    double Coordinate() { return double(Below(400)); }

    // The linked objects that pass the test, and an index for each in the
    // session's objects (appended when the session never answered it, as
    // for the points a split makes).
    template <typename Test>
    std::vector<int> Linked(Test test) {
        std::vector<int> out;
        for (GObjRef obj = sketch_->firstGObj; obj; obj = obj->nextGObj) {
            if (!test(obj)) continue;
            auto& made = session_.made;
            auto it = std::find(made.begin(), made.end(), obj);
            if (it == made.end()) {
                made.push_back(obj);
                it = made.end() - 1;
            }
            out.push_back(int(it - made.begin()));
        }
        return out;
    }

    int Pick(const std::vector<int>& from) { return from.empty() ? -1 : from[Below(uint32_t(from.size()))]; }

    // Two different ones; false when there are not two.
    bool PickTwo(const std::vector<int>& a, const std::vector<int>& b, int* x, int* y) {
        *x = Pick(a);
        *y = Pick(b);
        for (int tries = 0; tries < 8 && *x == *y; ++tries) *y = Pick(b);
        return *x >= 0 && *y >= 0 && *x != *y;
    }

    Step Draw() {
        auto isPoint = [](GObjRef o) { return o->d.kind == kKindPoint; };
        auto isFree = [](GObjRef o) { return o->d.kind == kKindPoint && o->d.relation == kConstraintFree; };
        auto isPath = [](GObjRef o) {
            return o->d.kind == kKindStraight || o->d.kind == kKindCircle || o->d.kind == kKindPolygon;
        };
        auto isCurve = [](GObjRef o) { return o->d.kind == kKindStraight || o->d.kind == kKindCircle; };
        auto isSegment = [](GObjRef o) { return o->d.relation == kConstraintSegment; };
        auto any = [](GObjRef) { return true; };
        auto shown = [](GObjRef o) { return o->d.hidden == 0; };
        auto userHidden = [](GObjRef o) { return o->d.hidden == 1; };
        auto draggable = [](GObjRef o) {
            return o->d.kind == kKindPoint && (o->d.relation == kConstraintFree || o->d.relation == kConstraintPointOnPath);
        };

        for (;;) {
            const uint32_t roll = Below(100);
            int a = -1, b = -1;
            if (roll < 14) return {Op::Point, {}, Coordinate(), Coordinate()};
            if (roll < 24) {
                if (PickTwo(Linked(isPoint), Linked(isPoint), &a, &b)) return {Op::Segment, {a, b}};
                continue;
            }
            if (roll < 30) {
                if (PickTwo(Linked(isPoint), Linked(isPoint), &a, &b)) return {Op::Circle, {a, b}};
                continue;
            }
            if (roll < 33) {
                const auto points = Linked(isPoint);
                int c = Pick(points);
                if (PickTwo(points, points, &a, &b) && c != a && c != b && c >= 0) return {Op::Polygon, {a, b, c}};
                continue;
            }
            if (roll < 37) {
                if ((a = Pick(Linked(isSegment))) >= 0) return {Op::Midpoint, {a}};
                continue;
            }
            if (roll < 42) {
                const auto curves = Linked(isCurve);
                if (!PickTwo(curves, curves, &a, &b)) continue;
                GObjRef x = session_.made[size_t(a)];
                GObjRef y = session_.made[size_t(b)];
                if (x->d.kind == kKindCircle && y->d.kind == kKindStraight) std::swap(a, b), std::swap(x, y);
                uint32_t relation = kConstraintIntersection;
                if (x->d.kind == kKindStraight && y->d.kind == kKindCircle)
                    relation = Below(2) ? kConstraintIntersection1 : kConstraintIntersection2;
                if (x->d.kind == kKindCircle)
                    relation = Below(2) ? kConstraintIntersection1OfCurves : kConstraintIntersection2OfCurves;
                return {Op::Intersect, {a, b}, double(relation)};
            }
            if (roll < 45) {
                if ((a = Pick(Linked(isPath))) >= 0) return {Op::OnPath, {a}, Coordinate(), Coordinate()};
                continue;
            }
            if (roll < 52) {
                if ((a = Pick(Linked(draggable))) >= 0) return {Op::Drag, {a}, Coordinate(), Coordinate()};
                continue;
            }
            if (roll < 55) {
                if ((a = Pick(Linked(shown))) >= 0) return {Op::Hide, {a}};
                continue;
            }
            if (roll < 58) {
                if ((a = Pick(Linked(userHidden))) >= 0) return {Op::Show, {a}};
                continue;
            }
            if (roll < 63) {
                if ((a = Pick(Linked(any))) >= 0) return {Op::Delete, {a}};
                continue;
            }
            if (roll < 72) {
                if (PickTwo(Linked(isFree), Linked(isPoint), &a, &b)) return {Op::Merge, {a, b}};
                continue;
            }
            if (roll < 75) {
                a = Pick(Linked(isFree));
                b = Pick(Linked(isPath));
                if (a >= 0 && b >= 0) return {Op::MergeOntoPath, {a, b}};
                continue;
            }
            if (roll < 80) {
                if ((a = Pick(Linked(isPoint))) >= 0) return {Op::Split, {a}};
                continue;
            }
            if (roll < 91) return {Op::Undo};
            return {Op::Redo};
        }
    }

    Sketch* sketch_;
    Session session_;
    std::mt19937 rng_;
};

constexpr uint32_t kSeed = 10;

TEST_F(UndoSession, ARandomSessionFromAFixedSeedKeepsTheHistoryExact) {
    RandomSession run(sketch, false, kSeed);
    run.Run(400);
    EXPECT_GT(run.session().steps, 150);
}

TEST_F(UndoSession, ARandomSessionWithRefusedAllocationsLeavesEachRefusedStepUndone) {
    RandomSession run(sketch, true, kSeed);
    run.Run(200);
    EXPECT_GT(run.session().steps, 60);
    EXPECT_GT(run.session().refusedSteps, run.session().steps);
}

// ---- The generation marks ----------------------------------------------------------------------

// The fault of issue 10: a merge numbered the list from 0 and set the mark
// counter back to the object count, while an object the history held kept
// a larger mark.  Later walks (here the menu asking whether one point
// depends on the other) climbed back to that mark, and the relink of the
// undo then took the object for one it was already relinking.
TEST_F(UndoSession, AnObjectHeldByTheHistoryComesBackAfterAMerge) {
    GObjRef a = RecordedPoint(0, 0);
    GObjRef b = RecordedPoint(40, 0);
    GObjRef x = RecordedPoint(80, 80);
    ASSERT_TRUE(a && b && x);
    for (int i = 0; i < 40; ++i) testing_support::Drag(x, 80 + i, 80);  // each drag marks x afresh
    SelectOnly({x});
    ASSERT_EQ(Undo_DeleteSelection(), 0u);
    ASSERT_FALSE(GObj_IsLinked(x));
    const uint32_t held = x->affectUs;
    const uint32_t counter = sketch->maxAffectValue;

    ASSERT_EQ(Merge_MergePoints(a, b, 1, nullptr), 0u);
    EXPECT_GE(sketch->maxAffectValue, counter) << "the mark counter moved back";
    EXPECT_TRUE(MarksAreFresh(sketch));
    ASSERT_EQ(Undo_Step(1), 0u);  // the merge
    // The menu is asked again and again while the user looks at it.
    SelectOnly({a, b});
    for (int guard = 0; sketch->maxAffectValue + 1 < held && guard < 1000; ++guard)
        Merge_GetMenuStateForKeys(0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(Undo_Step(1), 0u);  // the deletion
    EXPECT_TRUE(GObj_IsLinked(x)) << "the deleted point did not come back";
    EXPECT_TRUE(GraphIsConsistent(sketch));
}

// Numbering the list takes its positions as fresh marks: the counter never
// moves back and a walk after it gets a mark above every position.
TEST_F(UndoSession, ListPositionsAreFreshMarksAboveEveryOther) {
    GObjRef a = FreePoint(0, 0);
    GObjRef b = FreePoint(40, 0);
    GObjRef s = Segment(a, b);
    for (int i = 0; i < 30; ++i) Depend_UpdateDescendants(a);
    const uint32_t counter = sketch->maxAffectValue;
    Depend_NumberInListOrder();
    EXPECT_EQ(b->affectUs, a->affectUs + 1);
    EXPECT_EQ(s->affectUs, b->affectUs + 1);
    EXPECT_GT(a->affectUs, counter);
    EXPECT_EQ(sketch->maxAffectValue, s->affectUs);
    const uint32_t mark = Depend_NewMark();
    EXPECT_GT(mark, s->affectUs);
    EXPECT_TRUE(MarksAreFresh(sketch));
}

// When the counter wraps, the reset reaches the objects the history holds
// out of the sketch (deleted ones, merged-away ones), not only the linked
// ones, so that the marks counted again from 1 meet no stale one.
TEST_F(UndoSession, TheWrapAroundResetReachesTheObjectsTheHistoryHolds) {
    GObjRef a = RecordedPoint(0, 0);
    GObjRef b = RecordedPoint(40, 0);
    GObjRef c = RecordedPoint(0, 40);
    GObjRef ac = Built(kConstraintSegment, {a, c});
    GObjRef x = RecordedPoint(80, 80);
    GObjRef bc = Built(kConstraintSegment, {b, c});
    ASSERT_TRUE(a && b && c && ac && x && bc);
    SelectOnly({x});
    ASSERT_EQ(Undo_DeleteSelection(), 0u);
    ASSERT_TRUE(RunMenuCommand({b, a}, kMergeSlotMerge, kMergeArgPoints));
    ASSERT_FALSE(GObj_IsLinked(a));
    ASSERT_FALSE(GObj_IsLinked(ac));  // equal to bc once a is b
    // Marks near the top, as after a long session.
    sketch->maxAffectValue = UINT32_MAX - 8;
    for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) obj->affectUs = UINT32_MAX - 9;
    a->affectUs = 3;  // held by the merge
    ac->affectUs = 4;
    x->affectUs = 5;  // held by the deletion
    ASSERT_TRUE(MarksAreFresh(sketch));
    const uint32_t first = Depend_NewMarks(16);  // wraps
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(a->affectUs, 0u);
    EXPECT_EQ(ac->affectUs, 0u);
    EXPECT_EQ(x->affectUs, 0u);
    EXPECT_EQ(b->affectUs, 0u);
    EXPECT_TRUE(MarksAreFresh(sketch));
    // The history still gives everything back.
    ASSERT_EQ(Undo_Step(1), 0u);
    ASSERT_EQ(Undo_Step(1), 0u);
    EXPECT_TRUE(GObj_IsLinked(a));
    EXPECT_TRUE(GObj_IsLinked(ac));
    EXPECT_TRUE(GObj_IsLinked(x));
    EXPECT_TRUE(GraphIsConsistent(sketch));
}

// The history names every object it holds, through each kind's objects
// procedure, on both sides.
TEST_F(UndoSession, TheHistoryNamesTheObjectsItHolds) {
    GObjRef a = RecordedPoint(0, 0);
    GObjRef b = RecordedPoint(40, 0);
    GObjRef c = RecordedPoint(0, 40);
    GObjRef ac = Built(kConstraintSegment, {a, c});
    GObjRef bc = Built(kConstraintSegment, {b, c});
    GObjRef on = Built(kConstraintPointOnPath, {ac}, Numbers({0.5}));
    ASSERT_TRUE(a && b && c && ac && bc && on);
    ASSERT_TRUE(RunMenuCommand({b, a}, kMergeSlotMerge, kMergeArgPoints));
    SelectOnly({on});
    ASSERT_EQ(Undo_DeleteSelection(), 0u);
    ASSERT_EQ(Undo_Step(1), 0u);  // the deletion, now on the redo side
    std::vector<GObjRef> named;
    Undo_VisitHistoryObjects(
        sketch, [](GObjRef obj, void* refcon) { static_cast<std::vector<GObjRef>*>(refcon)->push_back(obj); },
        &named);
    for (GObjRef obj : {a, b, c, ac, bc, on})
        EXPECT_NE(std::find(named.begin(), named.end(), obj), named.end());
}

// GObj_MoveAfterParents moves an object without numbering the list; the
// descendants it then reorders are numbered afresh, not compared by stale
// marks.
TEST_F(UndoSession, MovingAnObjectAfterItsParentsReordersItsDescendantsOnFreshNumbers) {
    GObjRef a = FreePoint(0, 0);
    GObjRef b = FreePoint(40, 0);
    GObjRef m = Bare(kKindPoint, kConstraintMidpoint, kGenusMidpoint, {a, b});
    GObjRef k = Bare(kKindPoint, kConstraintMidpoint, kGenusMidpoint, {m});
    // k and m at the head of the list, before their parents: k, m, a, b.
    for (GObjRef obj : {m, k}) {
        GObj_Unlink(obj);
        GObj_Link(obj, nullptr);
    }
    Depend_NumberInListOrder();
    m->affectUs = 1;  // stale marks, below the counter, that order k after m
    k->affectUs = 5;
    GObj_MoveAfterParents(m);
    EXPECT_TRUE(GraphIsConsistent(sketch));
    EXPECT_EQ(sketch->lastGObj, k);
}

// ---- Room secured before a step changes anything ---------------------------------------------
//
// A step whose lists must grow asks the heap for more arena.  The steps
// below run on a full arena with every list at its count, so that each
// list they grow makes such a request, and the watch tells whether any
// request came after the step had begun to change the sketch.

class ArenaWatch {
public:
    // begun: whether the sketch already shows a change of the step.
    // refuse: the arena requests are refused.
    ArenaWatch(std::function<bool()> begun, bool refuse) : begun_(std::move(begun)), refuse_(refuse) {
        Mem_SetFailureProc(&ArenaWatch::Proc, this);
    }
    ~ArenaWatch() { Mem_SetFailureProc(nullptr, nullptr); }
    ArenaWatch(const ArenaWatch&) = delete;
    ArenaWatch& operator=(const ArenaWatch&) = delete;

    long requests = 0;  // requests for more arena
    long late = 0;      // of them, made once the step had begun

private:
    // The arena grows in steps of 16384 bytes: a request for its size and
    // that much more.  Everything else a small sketch's step asks for is
    // far smaller.
    static bool Proc(size_t size, void* refcon) {
        auto* self = static_cast<ArenaWatch*>(refcon);
        if (size != GObjList_ArenaBytes() + 16384) return false;
        ++self->requests;
        if (self->begun_()) ++self->late;
        return self->refuse_;
    }

    std::function<bool()> begun_;
    bool refuse_;
};

void Squeeze() {
    GObjList_Trim(0);
    testing_support::FillArena();
}

// One undo or redo from `from` to `to` on a squeezed arena: refused, it
// answers 100 and leaves the sketch and the history as they were; granted,
// it gives `to`.  Either way every request for arena comes before the step
// begins to change the sketch.
void ExpectRoomFirst(Sketch* sketch, Bool isUndo, const SketchSnapshot& from, const SketchSnapshot& to,
                     const std::function<bool()>& begun, const char* what) {
    SCOPED_TRACE(what);
    UndoRecord* undo = sketch->currentUndo;
    UndoRecord* redo = sketch->currentRedo;
    Squeeze();
    {
        ArenaWatch watch(begun, true);
        EXPECT_EQ(Undo_Step(isUndo), 100u);
        EXPECT_GT(watch.requests, 0) << "the step needs no room: the test does not reach what it is about";
        EXPECT_EQ(watch.late, 0) << "room asked for after the step began";
    }
    EXPECT_TRUE(SameSketch(from, TakeSnapshot(sketch)));
    EXPECT_TRUE(ListIsInDependencyOrder(sketch));
    EXPECT_EQ(sketch->currentUndo, undo);
    EXPECT_EQ(sketch->currentRedo, redo);
    Squeeze();
    {
        ArenaWatch watch(begun, false);
        ASSERT_EQ(Undo_Step(isUndo), 0u);
        EXPECT_GT(watch.requests, 0);
        EXPECT_EQ(watch.late, 0) << "room asked for after the step began";
    }
    EXPECT_TRUE(SameSketch(to, TakeSnapshot(sketch)));
    EXPECT_TRUE(ListIsInDependencyOrder(sketch));
}

// The replacements item reserves the room of all its entries before the
// first is applied.  Merging A into B: AC becomes BC, and M, the midpoint
// of AC, becomes the midpoint of BC.  Redoing, B takes AC (B has the room)
// before BC takes the three points on AC (BC has not); undoing, M comes
// back onto BC (which has the room) before AC comes back onto C (which has
// not).  Entry by entry, the room BC or C lacks would be asked for only
// after the entry before had changed the sketch.
TEST_F(UndoSession, TheMergeItemReservesTheRoomOfAllItsEntriesFirst) {
    GObjRef a = RecordedPoint(0, 0);
    GObjRef b = RecordedPoint(40, 0);
    GObjRef c = RecordedPoint(20, 40);
    GObjRef ac = Built(kConstraintSegment, {a, c});
    GObjRef bc = Built(kConstraintSegment, {b, c});
    GObjRef midBc = Built(kConstraintMidpoint, {bc});
    GObjRef onBc = Built(kConstraintPointOnPath, {bc}, Numbers({0.25}));
    GObjRef m = Built(kConstraintMidpoint, {ac});
    GObjRef onAc1 = Built(kConstraintPointOnPath, {ac}, Numbers({0.2}));
    GObjRef onAc2 = Built(kConstraintPointOnPath, {ac}, Numbers({0.8}));
    ASSERT_TRUE(a && b && c && ac && bc && midBc && onBc && m && onAc1 && onAc2);
    for (int i = 0; i < 4; ++i) {  // more children of C, so that its list is trimmed once AC has left it
        GObjRef d = RecordedPoint(60 + 10 * i, 80);
        ASSERT_NE(Built(kConstraintSegment, {c, d}), nullptr);
    }
    const SketchSnapshot before = TakeSnapshot(sketch);
    ASSERT_TRUE(RunMenuCommand({b, a}, kMergeSlotMerge, kMergeArgPoints));
    ASSERT_EQ(ac->inSketchMergedProxy, bc);
    ASSERT_EQ(m->inSketchMergedProxy, midBc);
    ASSERT_EQ(Items(onAc1->parents), (std::vector<GObjRef>{bc}));
    const SketchSnapshot after = TakeSnapshot(sketch);

    ExpectRoomFirst(sketch, 1, after, before, [=] { return GObj_IsLinked(m) || GObj_IsLinked(ac); }, "undo");
    ExpectRoomFirst(sketch, 0, before, after, [=] { return !GObj_IsLinked(a) || !GObj_IsLinked(ac); }, "redo");
}

// Redoing a merge onto a path runs its attach last, after the loci the
// merge deleted have gone again; the lists the attach adds are secured
// before any of that, so that a refusal finds the sketch unchanged.
TEST_F(UndoSession, TheAttachSecuresItsListsBeforeTheLociGo) {
    GObjRef x = RecordedPoint(0, 0);
    GObjRef path = Built(kConstraintSegment, {x, RecordedPoint(60, 40)});
    GObjRef driver = RecordedPoint(100, 0);
    GObjRef target = Built(kConstraintSegment, {driver, RecordedPoint(100, 80)});
    GObjRef traced = Built(kConstraintMidpoint, {path});
    GObjRef locus = RecordedLocus(traced, path, driver);
    ASSERT_TRUE(x && path && driver && target && traced && locus);
    // Four more children of the target: trimmed once x has left it, its
    // children list has no room for x.
    for (double y : {20.0, 40.0, 60.0, 70.0})
        ASSERT_NE(Built(kConstraintPointOnPath, {target}, ThreadAt(target, 100, y)), nullptr);
    const SketchSnapshot before = TakeSnapshot(sketch);
    ASSERT_TRUE(RunMenuCommand({target, x}, kMergeSlotMerge, kMergeArgOntoPath));
    ASSERT_EQ(x->d.relation, kConstraintPointOnPath);
    ASSERT_FALSE(GObj_IsLinked(locus));
    const SketchSnapshot after = TakeSnapshot(sketch);
    ASSERT_EQ(Undo_Step(1), 0u);
    ASSERT_TRUE(SameSketch(before, TakeSnapshot(sketch)));

    ExpectRoomFirst(sketch, 0, before, after,
                    [=] { return !GObj_IsLinked(locus) || x->d.relation != kConstraintFree; }, "redo");
}

}  // namespace
}  // namespace merge_test



