// Overlay hooks: transient feedback (mouse tracking, hover, marker strokes,
// emphasis, balloons, tool feedback) drawn on top of a sketch after all of
// its drawing layers.
//
// A hook is owned by its module and linked into one process-wide list,
// newest first; the drawing walks it oldest first so that newer hooks draw
// on top.  A hook with a sketch draws only while that sketch is current
// (the drawing tells which one is); one without draws on every sketch.
// Main thread only.
//
//   head -> [newest] -> ... -> [oldest] -> null
#pragma once

#include "engine/base/types.h"

struct OverlayHook;

// The drawing context is the graphics layer's current context, passed
// through opaquely until that layer's type exists.
using OverlayProc = void (*)(OverlayHook* hook, const INT_Rect* updateRect, void* context);

struct OverlayHook {
    OverlayProc proc;
    OverlayHook* next;
    Sketch* sketch;  // null: every sketch
};

// Fills the hook and pushes it at the head of the list.  A hook already
// listed is moved to the head rather than linked twice.
void Overlay_AddHook(OverlayHook* hook, OverlayProc proc, Sketch* sketch);

// Unlinks the hook; nothing happens when it is not listed.
void Overlay_RemoveHook(OverlayHook* hook);

// Calls every hook of the given sketch (the current one, as the sketch's
// drawing passes it) or of no sketch, oldest first; nothing is drawn for an
// empty update rectangle.  A hook removed by an earlier hook's procedure is
// not called; hooks added meanwhile wait for the next drawing.
void Overlay_DrawAll(const INT_Rect* updateRect, void* context, const Sketch* current);

// Which of the two hooks was added more recently (the first met from the
// head), or null when neither is listed.
OverlayHook* Overlay_NewerHook(OverlayHook* a, OverlayHook* b);
