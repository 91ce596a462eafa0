// Emphasis: the short animations that draw attention to objects (the
// pulse of a completed mark, fades, the flash of a pressed action button)
// and the feedback shapes of the trackers (marquee, text frame, merge star).
//
// Running emphasis records are kept in the sketch's
// SketchIdleTaskState.stageBossAppearances and advanced by its idle pass.
// Until emphasis is in, no animation runs, a fade only changes nothing, and
// the marquee and the merge star draw nothing; the text frame and the
// shapes of angle markers draw.
#pragma once

#include "engine/base/types.h"

struct EmphasisRecord;
struct GCtx;

// Starts the pulse of a completed mark: the objects of the marked group (a
// proxy such as the text showing a measured value comes first) and the
// event, which is the completing slot of the group.  The record, or null
// when nothing is shown (out of memory; until emphasis is in, always).
EmphasisRecord* Emphasis_Start(GObjRef const* objects, uint32_t count, uint32_t event);

// Advances every record from the first; true while something runs.
Bool Emphasis_StageTick(EmphasisRecord* first);

// Fades a nextArg chain of objects (mode 3 in from level 7, 0 out from
// level 1), running to completion before it returns.
void Emphasis_FadeObjects(GObjRef chain, uint32_t mode, Bool fast);

// A flash record at the head of the sketch's list (an action button while
// it is pressed), disposed by the caller.
EmphasisRecord* Emphasis_NewFlash(uint32_t kind, GObjRef chain);
void Emphasis_DisposeFlash(EmphasisRecord* record);

// The arrow tool's selection rectangle and the frame of a caption being
// drawn (with its resize handle).
void Emphasis_DrawMarquee(const INT_Rect* rect, Sketch* sketch, GCtx* context);
void Emphasis_DrawTextFrame(const INT_Rect* rect, Sketch* sketch, GCtx* context, Bool withHandle);
// The star that marks the target of a point dragged to merge: centred on
// the target, as large as the rectangle allows, at a phase in [0, 1).
void Emphasis_DrawMergeStar(GCtx* context, const INT_Rect* rect, RealPoint centre, double phase);

// The shapes of angle markers, drawn by the marker kinds and by arc
// tracking: an arc of a radius about a centre from a start to an end angle,
// and the right-angle square of four corners (its quadrilateral filled, its
// two outer sides stroked), with an arrow mode, the stroke and fill
// colours, drawing flags, a pen width and a fill opacity.
void Mark_DrawArcShape(GCtx* context, RealPoint centre, double radius, double start, double end, uint32_t arrowMode,
                       const RGBColorStruct* stroke, const RGBColorStruct* fill, uint32_t flags, double width,
                       double fillAlpha);
void Mark_DrawRightAngleShape(GCtx* context, const RealPoint corners[4], uint32_t arrowMode,
                              const RGBColorStruct* stroke, const RGBColorStruct* fill, uint32_t flags, double width,
                              double fillAlpha);
