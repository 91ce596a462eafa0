// Print settings and print scaling: the page settings each sketch keeps
// (Sketch.printInfo), and printing mode, which draws a page through the
// same renderer as the screen at the printer's resolution.
//
//   OS_Print_BeginPrinting ── scale s = printer / screen dots an inch
//     │                        x percentage / 100; metrics and engine
//     │                        pixel dimensions rescaled by s
//     ├─ the page is drawn (kind word 5 maps geometry by offset and scale)
//   OS_Print_EndPrinting ───── scale 1.0, everything back, every object
//                              restyled and recomputed
//
// A kind's print drawing maps each stored coordinate v to (v + offset) x
// scale and each length to length x scale, draws, and puts the stored
// values back.  The offset stays 0 while printing (OS_Print_SetDrawing
// sets it for drawing one sketch area at another place).
//
// A zero resolution (the screen's preference or the printer's) takes one
// device pixel for one sketch pixel, and fitting an empty content area
// keeps 100 percent, so no step divides by zero.
//
// Process-wide and main-thread only.
#pragma once

#include "engine/base/types.h"

struct Sketch;

struct PrintPageInfo {
    INT_Point printPagePixels;  // the printable page in device pixels (y then x)
    int32_t printDPI;           // the device's dots an inch
    INT_Rect hardwareMargin;
    double percentReduction;    // the user's scale in percent (100 = actual size)
    Bool fitToPage;
    uint32_t pageNum;           // the page being printed, 0 first
    INT_Point pageSize;         // the page in sketch pixels
    int16_t border;             // the border in sketch pixels
    Bool disableBorder;
    Bool cropLargeObjects;
    INT_Point topLeftOffset;    // centres the content on the grid of pages
};

// percentReduction 100.0, fitToPage 0, pageNum 0, disableBorder 0 (the
// border on), cropLargeObjects 1; the rest as it was.
void OS_Print_InitSettings(PrintPageInfo* info);

// Sets the printing flag and the caller's flag, then OS_Print_SetScale.
void OS_Print_BeginPrinting(Sketch* sketch, Bool flag, PrintPageInfo* info);

// With a sketch and its page: r = printDPI / screen resolution; the border
// b = printDPI / 4 (0 when disabled); fitting to the page sets
// percentReduction = min((page width - 2 b) x 100 / (r x content width),
// (page height - 2 b) x 100 / (r x content height)) for the sketch's
// significant domain; s = r x percentReduction / 100, then
// OS_Print_ScaleMetrics; border = floor(b / s), pageSize = ceil(page / s)
// and topLeftOffset = (pages x page - area) / 2 per axis, for the content
// grown by the border.  With a null sketch or page the scale is 1.0.
void OS_Print_SetScale(Sketch* sketch, PrintPageInfo* info);

// OS_ScaleDrawingMetrics(s), OS_ResetDrawingMetrics, then every engine
// pixel dimension rescaled (drawmetrics.h), the axis labels by dpi / the
// screen resolution.
void OS_Print_ScaleMetrics(int32_t dpi, double scale);

// Clears both flags, scale 1.0, the engine pixel dimensions reset and the
// metrics scaled by 1.0, offset 0; then, with the sketch made current
// (null: none), every object's style refresh (kind word 6) runs and every
// object is recomputed, so that geometry cached at the print scale is
// refreshed.
void OS_Print_EndPrinting(Sketch* sketch);

// ---- The print drawing globals ----------------------------------------------------

double OS_Print_DrawScale();
int16_t OS_Print_DrawOffsetX();
int16_t OS_Print_DrawOffsetY();
// Whether a page is being printed, and the caller's flag of
// OS_Print_BeginPrinting.
Bool OS_Print_IsPrinting();
Bool OS_Print_CallerFlag();

// Sets scale and offset directly, for drawing one sketch area into another
// place.  A scale that is not finite or not above 0 is refused (false,
// nothing changed).  The drawing metrics and the printing flag are left
// alone.
Bool OS_Print_SetDrawing(double scale, int16_t offsetX, int16_t offsetY);
