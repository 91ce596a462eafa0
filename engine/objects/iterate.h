// Iteration: the iteration rule (object kind 14, relations 16 and 17) re-runs
// the sketch's own construction with its pre-images set to successive
// values, and each iterated image (kind 15, relation 18, parents [source,
// rule]) records the states its source takes as samples.
//
//   pre-images ── construction ── source ──┐
//        └──────────── rule (kind 14) ─────┴── iterated image (kind 15)
//
// A run of a one-map rule leaves, in each image of a point, the source
// point's final state (IteratedImageData: sourceExists, sourcePosition),
// which the end point of an iteration (relation 19) takes over.
//
// So far only what that end point asks is here; the runs, the limits and
// the record come with the kinds.
#pragma once

#include "engine/base/types.h"

// Whether the object is an iterated image of a point under a one-map rule:
// kind 15 whose source (first parent) is a point and whose rule (second
// parent) is a rule of one map.
Bool Iterate_IsPointChainImage(GObjRef obj);

// The final iterated point of a point-chain image: true and its location
// when the last run left the source point existing; false, and nothing
// written, when it did not or when the object is no point-chain image.
Bool Iterate_GetFinalPoint(GObjRef image, RealPoint* at);

// Whether the object can be a pre-image of an iteration: a point of
// relation 0 or 15, or a calculation of expression kind 4.
Bool Iterate_IsIterable(GObjRef obj);

// Whether the selection holds an iteration to a depth that can change: of
// depth 2 or more, or any depth when acceptDepth1.
Bool Iterate_SelectionHasIteration(Bool acceptDepth1);
