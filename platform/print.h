// Printing: the print settings a sketch keeps, and the drawing scale and
// offset that printing and export set for the kinds' scaled drawing.
//
// The print drawing globals are process-wide and main-thread only:
//
//   scale     real, 1.0 outside printing
//   offset    x and y, 16-bit sketch pixels, 0 outside printing
//   printing  set from OS_Print_SetScale with a page until OS_Print_EndPrinting
//
// A kind's scaled drawing (kind word 5) maps each stored coordinate v to
// (v + offset) x scale, and each length to length x scale, draws, and puts
// the stored values back.
#pragma once

#include "engine/base/types.h"

struct Sketch;

struct PrintPageInfo {
    int32_t percent;       // scale in percent
    Bool fitToPage;
    int32_t page;
    Bool border;
    Bool cropLargeObjects;
};

// 100 percent, not fit to page, page 0, border on, crop large objects on.
void OS_Print_InitSettings(PrintPageInfo* info);

// ---- The print drawing globals ----------------------------------------------------

double OS_Print_DrawScale();
int16_t OS_Print_DrawOffsetX();
int16_t OS_Print_DrawOffsetY();
// Whether a page is being printed (the renderer then strokes dashes at the
// print scale and clips straights to the area being drawn).
Bool OS_Print_IsPrinting();

// Printing: with a sketch and a page, the print scale becomes percent / 100
// (the page record keeps no device resolution yet, so a device pixel is
// taken as a sketch pixel), the drawing metrics are scaled by it and the
// printing flag is set; a percentage that is not above 0 keeps 100.  With
// no sketch or no page (engine start) the scale is 1.0 and nothing is
// printing.  The offset is left as it is.
void OS_Print_SetScale(Sketch* sketch, const PrintPageInfo* info);

// Sets scale and offset directly, for export and for drawing one sketch
// area into another place.  A scale that is not finite or not above 0 is
// refused (false, nothing changed).  The drawing metrics and the printing
// flag are left alone.
Bool OS_Print_SetDrawing(double scale, int16_t offsetX, int16_t offsetY);

// Ends printing: the flag cleared, scale 1.0, offset 0, the drawing metrics
// back at scale 1; then, with the sketch made current (null: none), every
// object's restyle procedure (kind word 6) runs and all objects are
// recomputed, so that geometry cached at the print scale is refreshed.
void OS_Print_EndPrinting(Sketch* sketch);
