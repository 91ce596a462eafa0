// A seeded random session of tool use, arrow drags, undo and redo, checked
// after every action against a simple model of the free points and
// segments it should leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "engine/core/construct.h"
#include "tests/engine/interact/interact_fixture.h"
#include "tests/support/test_support.h"

namespace {

using interact_testing::InteractTest;
using testing_support::At;

// Plays a seeded run of up to 400 random actions on a sketch and keeps a plain parallel model of
// what should be there, comparing the two after each action that is carried out. Points, segments
// and drags are tried on the model first, and a choice whose clicks could hit or snap to something
// else is skipped, so the model never has to predict snapping. Undo and redo are two stacks of
// whole models: an edit pushes the state before it and empties the redo stack, just as the
// engine's own history is expected to behave.
struct Model {
    std::vector<std::pair<int, int>> points;
    std::vector<std::pair<size_t, size_t>> segments;  // indexes of points
};

double DistanceToSegment(std::pair<int, int> p, std::pair<int, int> a, std::pair<int, int> b) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double length2 = dx * dx + dy * dy;
    // A segment of zero length would divide by zero here, so t stays 0 and the result is the
    // distance to a.
    double t = length2 > 0 ? ((p.first - a.first) * dx + (p.second - a.second) * dy) / length2 : 0;
    // Clamping keeps the nearest spot between the ends: a point beyond b gives t above 1 and is
    // measured to b itself, not to the endless line.
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p.first - (a.first + t * dx), p.second - (a.second + t * dy));
}

// A cell is free when no point is on it and no segment passes near it.
bool IsFree(const Model& m, std::pair<int, int> cell) {
    for (const auto& p : m.points) {
        if (p == cell) return false;
    }
    for (const auto& s : m.segments) {
        // Half the 60-unit grid step. A segment from (60, 60) to (180, 120) passes (120, 60) with
        // t = 0.4, nearest spot (108, 84) and distance about 26.8, so that cell is not free.
        if (DistanceToSegment(cell, m.points[s.first], m.points[s.second]) < 30) return false;
    }
    return true;
}

class SessionTest : public InteractTest {
protected:
    std::vector<std::pair<int, int>> SketchPoints() const {
        std::vector<std::pair<int, int>> out;
        for (GObjRef obj = sketch->firstGObj; obj; obj = obj->nextGObj) {
            if (obj->d.kind != kKindPoint || obj->isToolplayTentativeMatch) continue;
            // A point that had snapped to something would carry another relation, so this catches
            // a click landing on more than empty space.
            EXPECT_EQ(obj->d.relation, uint32_t{kConstraintFree});
            const RealPoint p = At(obj);
            out.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
            // Rounding alone would hide a drift such as 120.4, so the coordinates must already be
            // whole.
            EXPECT_EQ(p.x, std::round(p.x));
            EXPECT_EQ(p.y, std::round(p.y));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    void Expect(const Model& m, int action) {
        auto expected = m.points;
        // Only the copy is sorted. Segments refer to points by index, so reordering the model's
        // own list would break them.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SketchPoints(), expected) << "after action " << action;
        EXPECT_EQ(Count(kKindStraight, kConstraintSegment), static_cast<int>(m.segments.size())) << action;
    }
};

TEST_F(SessionTest, RandomToolsDragsAndUndoAgreeWithAModel) {
    std::mt19937 random(20240611);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Nine columns from 60 to 540 and five rows from 60 to 300.
    auto randomCell = [&] { return std::make_pair(60 + 60 * pick(9), 60 + 60 * pick(5)); };
    Model model;
    std::vector<Model> undo;
    std::vector<Model> redo;
    auto commit = [&](const Model& before) {
        undo.push_back(before);
        redo.clear();
    };
    int done[5] = {0, 0, 0, 0, 0};
    for (int action = 0; action < 400; ++action) {
        const int kind = pick(10);
        // Of ten draws, three add a point, two a segment, two drag, two undo and one redoes.
        const int bucket = kind < 3 ? 0 : kind < 5 ? 1 : kind < 7 ? 2 : kind < 9 ? 3 : 4;
        if (kind < 3) {
            const auto cell = randomCell();
            if (!IsFree(model, cell)) continue;
            Tool_SetCurrentTool(kToolPoint);
            MoveTo(cell.first, cell.second);
            Click(cell.first, cell.second);
            commit(model);
            model.points.push_back(cell);
        } else if (kind < 5) {
            const auto a = randomCell();
            const auto b = randomCell();
            Model next = model;
            if (a == b || !IsFree(model, a)) continue;
            next.points.push_back(a);
            // Tested against next, which already holds a, so b must keep off the new point too.
            if (!IsFree(next, b)) continue;
            next.points.push_back(b);
            // The two points just added are the last ones: after three earlier points they are 3
            // and 4.
            next.segments.emplace_back(next.points.size() - 2, next.points.size() - 1);
            Tool_SetCurrentTool(kToolSegment);
            MoveTo(a.first, a.second);
            // Two clicks and a single press and drag must give the same segment, and each counts
            // as one undo step.
            if (pick(2)) {
                Click(a.first, a.second);
                MoveTo(b.first, b.second);
                Click(b.first, b.second);
            } else {
                DragLine(a.first, a.second, b.first, b.second, 3);
            }
            commit(model);
            model = next;
        } else if (kind < 7) {
            if (model.points.empty()) continue;
            const size_t which = static_cast<size_t>(pick(static_cast<int>(model.points.size())));
            const auto to = randomCell();
            Model next = model;
            next.points[which] = to;
            // The point's own cell is occupied in the model, so a drag to where it already lies is
            // skipped.
            bool ok = IsFree(model, to);
            // The moved segments must stay clear of the other points.
            for (const auto& s : next.segments) {
                for (size_t i = 0; i < next.points.size() && ok; ++i) {
                    if (i == s.first || i == s.second) continue;
                    if (DistanceToSegment(next.points[i], next.points[s.first], next.points[s.second]) < 30) ok = false;
                }
            }
            // The press must find this point, not a segment over it.
            for (const auto& s : model.segments) {
                // This looks at the old position. A new segment may have been drawn across an
                // older point, and dragging that point away would pass the check above although
                // the press is still ambiguous.
                if (s.first == which || s.second == which) continue;
                if (DistanceToSegment(model.points[which], model.points[s.first], model.points[s.second]) < 30) ok = false;
            }
            if (!ok) continue;
            Tool_SetCurrentTool(kToolArrowTranslate);
            // The model moves one point, so nothing else may be selected when the drag begins.
            Sel_DeselectAll();
            const auto from = model.points[which];
            DragLine(from.first, from.second, to.first, to.second, 1 + pick(4));
            commit(model);
            model = next;
        } else if (kind < 9) {
            if (undo.empty()) continue;
            Tool_SetCurrentTool(kToolArrowTranslate);
            ASSERT_EQ(Undo_Step(1), 0u) << action;
            // The current model goes to the redo stack before it is overwritten by the one undone
            // to.
            redo.push_back(model);
            model = undo.back();
            undo.pop_back();
        } else {
            if (redo.empty()) continue;
            Tool_SetCurrentTool(kToolArrowTranslate);
            ASSERT_EQ(Undo_Step(0), 0u) << action;
            undo.push_back(model);
            model = redo.back();
            redo.pop_back();
        }
        ++done[bucket];
        // Going back to the arrow ends any toolplay, so its tentative objects are gone before the
        // comparison.
        Tool_SetCurrentTool(kToolArrowTranslate);
        Expect(model, action);
        // After one mismatch the later actions would start from a wrong state, so only the first
        // is reported.
        if (HasFailure()) return;
    }
    // Every kind of action took part.
    for (int n : done) EXPECT_GE(n, 8);
}

}  // namespace
