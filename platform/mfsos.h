// The formula-text typesetting back end: the font-dependent primitives that
// the formula tree's layout and drawing ask of the platform.  The tree lays
// out rows, fractions, roots, brackets and scripts itself; it asks here for
// the metrics, width, caret index and drawing of text runs, symbols,
// stretched brackets and overbar decorations, for colours and rectangles,
// and for the blinking text caret.
//
// How the tree's contexts call it.  A measuring context holds the view that
// measures or draws (its MfsOS_Ptr, an opaque owner) and the running style;
// a rendering context adds the pen position (baseline y, left x) and the
// opacity.  The tree's wrappers (named as below, taking those contexts)
// resolve the graphics context once per measure or draw pass and hand it on
// with the running style:
//
//   GCtx* gc = MFS_OS_ContextFor(m->MfsOS_Ptr, measuring);  // null: skip
//   MFS_OS_BeginMeasure(gc);                  MFS_OS_BeginDraw(gc);
//   MFS_OS_SetColor(gc, &m->runningStyle);    MFS_OS_SetColor(gc, &style);
//   MFS_OS_GetFontMetrics(gc, &m->runningStyle, &a, &d, &l);
//   MFS_OS_DrawTextRun(cache, gc, &r->m.runningStyle, r->origin, r->opacity,
//                      text, length);
//   MFS_OS_EndMeasure(gc);                    MFS_OS_EndDraw(gc);
//
// Fonts.  The font of a style is made from attributes 0 (family, through
// the font registry), 2 (bold when 2), 3 (italic when 2) and 6 (condensed
// when 2, expanded when 3) at the style's effective size in pixels (the
// point-size procedure, below; hinting off), and kept in a cache of 40 fonts,
// the most recently used last.  Fonts are keyed by attributes 0..6 and 10
// and the effective size, so colour does not count.  All metrics come from
// the reference device (GCtx_Reference), whatever context draws, so layout
// is the same on the screen, offscreen and in print.  A style whose family
// has no font measures and draws in the last font made.
//
// Every procedure here does nothing without a graphics context (measures
// answer zeros).  Main thread only: off the main thread no font is made, so
// measures answer zeros.
//
// Rectangles are INT_Rect pixel areas from (left, top) to (right, bottom):
// right - left pixels wide.
#pragma once

#include "engine/base/types.h"
#include "platform/gctx.h"

struct MFS_Style;
class QFont;

// Symbol codes: the Symbol font's codes 0..255 and the engine's shapes.
inline constexpr int32_t kMfsOSSymbolCount = 260;
inline constexpr int32_t kMfsOSSymbolRing = 256;        // an engine shape glyph
inline constexpr int32_t kMfsOSSymbolDoubleBar = 257;
inline constexpr int32_t kMfsOSSymbolTriangle = 258;    // an engine shape glyph
inline constexpr int32_t kMfsOSSymbolEnDash = 259;
inline constexpr UniChar kMfsOSNoCharacter = 0xFFFF;

// Fonts the cache keeps.
inline constexpr int32_t kMfsOSFontCacheSize = 40;

// Largest font size made, in pixels; larger effective sizes draw at it.
inline constexpr int32_t kMfsOSMaxFontPixels = 4096;

// ---- Contexts and state ------------------------------------------------------------

// The graphics context of a measuring context (its view's, see
// MFS_OS_ContextFor), for callers that hold a measuring context.
struct MFS_MeasuringContext;
GCtx* cgContextFromMFSCtx(const MFS_MeasuringContext* context, Bool allowOffscreen);

// The graphics context a formula-text context measures or draws with: the
// view's own while it paints (the current context, when the view is its
// owner); else, when allowOffscreen (measuring), the reference device; else,
// while printing, the print context (the one set below, or the current
// sketch's draw record's); else none.  In the last case the view
// is asked to redisplay itself and a note is logged, each at most once a
// second for the same view, so that a view that never supplies a context
// does not redraw without end.
GCtx* MFS_OS_ContextFor(void* view, Bool allowOffscreen);

// How a view is asked to redisplay itself (the shell installs it; null: no
// request is made).
using MfsOSRedisplayProc = void (*)(void* view);
void MFS_OS_SetRedisplayProc(MfsOSRedisplayProc proc);

// The context drawing goes to while printing (null when not printing).
void MFS_OS_SetPrintContext(GCtx* context);

// The view a sketch's formula text is measured with, for a measuring
// context opened outside drawing: the sketch view its draw record's
// container draws in (null while the sketch has no canvas, which measures
// on the reference device); and its release (nothing to do here).
struct Sketch;
void* OS_MfsBeginMeasuring(Sketch* sketch);
void OS_MfsEndMeasuring(Sketch* sketch, int32_t unused, void* view);

// Installs this back end's part of the formula-text services: the brackets
// around measuring and drawing, the colour of the running style and the
// selection fill, each on the context MFS_OS_ContextFor gives (measuring
// may fall back to the reference device, drawing never does), and the
// print scale while a page is printed.
void MFS_OS_InstallServices();

// The effective size of a style in pixels.  The engine installs its
// MFS_Style_GetPointSize (which knows printing and the global zoom); until
// then, and when proc is null, the screen rule MFS_OS_ScreenPointSize is
// used.  A size of 0 or less is taken as 12.
using MfsOSPointSizeProc = int32_t (*)(const MFS_Style* style);
void MFS_OS_SetPointSizeProc(MfsOSPointSizeProc proc);
// Size s (attribute 1) and reduction level r (attribute 10): 0 when both
// are 0; else base = s or 12; with r = 0, max(base, 2); else base x 0.8 when
// base >= 18, x 0.86 for each level r >= 1, rounded (floor(f + 0.5)), at
// least 2.
int32_t MFS_OS_ScreenPointSize(const MFS_Style* style);
int32_t MFS_OS_EffectivePointSize(const MFS_Style* style);

// Save the context's graphics state / restore it.  (Qt's text is drawn the
// right way up in y-down coordinates, so no text matrix is flipped.)
void MFS_OS_BeginMeasure(GCtx* gc);
void MFS_OS_EndMeasure(GCtx* gc);
void MFS_OS_BeginDraw(GCtx* gc);
void MFS_OS_EndDraw(GCtx* gc);

// Hook before an edit session draws; nothing on this platform.
void MFS_OS_SetDrawOrigin(void* session, INT_Point origin);

// Forgets a text node's cached platform text (nothing is cached here, so
// the slot is cleared).
void MFS_OS_ResetContext(void** platformTextCache, int32_t reason);

// Brackets are drawn with MFS_OS_DrawFenceGlyph; nothing calls this.
void MFS_OS_RenderParen(GCtx* gc, const INT_Rect* rect, Bool flag, int32_t kind);

// Draws a formula tree into a context (measuring it first when it is
// dirty) with the style as its running style and its origin (baseline,
// left) at origin, at the opacity: the context is made current for the
// drawing with itself as the measuring view.  Nothing when the tree's box
// misses the clip (null: none).
struct MFS_NodeStruct;
void MFS_OS_DrawTreeInContext(GCtx* gc, MFS_NodeStruct* tree, const MFS_Style* style, INT_Point origin,
                              float opacity, const INT_Rect* clip);
// Measures the tree the same way (gc null: on the reference device).
void MFS_OS_MeasureTreeInContext(GCtx* gc, MFS_NodeStruct* tree, const MFS_Style* style);

// ---- Text ----------------------------------------------------------------------------

// The running style's font's ascent, descent and leading, each truncated to
// whole pixels; all 0 without a font.
void MFS_OS_GetFontMetrics(GCtx* gc, const MFS_Style* style, int32_t* ascent, int32_t* descent,
                           int32_t* leading);

// *width = the typographic width of the run, truncated.  textCache is
// accepted and not used.
void MFS_OS_MeasureTextWidth(void* textCache, GCtx* gc, const MFS_Style* style, const UniChar* text,
                             int32_t count, int32_t* width);

// *index = the index of the character boundary of the run nearest to x
// pixels from its start (0..count); *after = 0.  0 when the run cannot be
// laid out.
void MFS_OS_TextIndexAtOffset(void* textCache, const UniChar* text, int32_t count, GCtx* gc,
                              const MFS_Style* style, int32_t x, int32_t* index, Bool* after);

// Draws the run with its baseline at origin in the style's font and colour
// (each colour attribute minus 1, over 255) at the opacity; with attribute 4
// at 2, underlined at the font's underline position and thickness along the
// run's width.
void MFS_OS_DrawTextRun(void* textCache, GCtx* gc, const MFS_Style* style, INT_Point origin, float opacity,
                        const UniChar* text, int32_t count);

// The character a symbol code stands for; kMfsOSNoCharacter for a code the
// table does not map and for any code outside 0..259.
UniChar MFS_OS_SymbolCharacter(int32_t code);

// Symbols.  size is the symbol node's ascent.  The shape codes 256 and 258
// are the engine's own glyphs: the symbol node measures and draws them
// itself (MFS_Symbol_MeasureShapeGlyph, MFS_Symbol_DrawShapeGlyph) before
// it asks here, and here 258 is its character and 256 unmapped.
//   257 (double bar): width 7 size / 8; two vertical strokes.
//   259 (en dash): the dash's width + 2 (size / 32) + 2, drawn shifted right
//       by size / 32 + 1.
//   other codes: their character's width and drawing, "?" for a code
//       without one (any code outside 0..259 among them).
// Divisions are of integers.  value is accepted and not used.
int32_t MFS_OS_MeasureSpecialGlyph(GCtx* gc, const MFS_Style* style, int32_t code, int32_t size,
                                   int32_t value);
void MFS_OS_DrawSpecialGlyph(GCtx* gc, const MFS_Style* style, INT_Point origin, float opacity, int32_t code,
                             int32_t size, int32_t value);

// Brackets stretched to a height h: with the font's ascent a and descent d,
// s = h / (a + d).  Both widths are the opening character's width; *top =
// -(a s) and *bottom = d s, each truncated.  close is accepted and not used.
void MFS_OS_MeasureFenceGlyph(GCtx* gc, const MFS_Style* style, UniChar open, UniChar close, int32_t height,
                              int32_t* openWidth, int32_t* closeWidth, int32_t* top, int32_t* bottom);
// Draws the opening character stretched vertically by s with its top at
// origin (the bracket's top left), then the closing one stretched the same
// way at the end of the first plus distance.
void MFS_OS_DrawFenceGlyph(GCtx* gc, const MFS_Style* style, INT_Point origin, float opacity, UniChar open,
                           UniChar close, int32_t height, int32_t distance);

// Overbar decorations (attribute 5): 2 bar, 3 ray (bar with a right
// arrowhead), 4 line (arrowheads at both ends), 5 arc, 6 caret; other values
// none.  With p = effective size / 13 and w the node's width the
// decoration is p (2), 5 p + 2 (3, 4), 0.20710678 w + p (5) or 0.25 w + p (6)
// high; measuring adds that, rounded up, to *ascent, the node's ascent of
// its whole box.
void MFS_OS_MeasureDecoration(GCtx* gc, const MFS_Style* style, int32_t width, int32_t* ascent);
// Draws the decoration above the node whose box starts at origin.y - ascent
// (the ascent measuring gave), in the style's colour at the opacity;
// italic text moves it right by ascent / 9.
void MFS_OS_DrawDecoration(GCtx* gc, const MFS_Style* style, INT_Point origin, float opacity, int32_t width,
                           int32_t ascent);

// ---- Colour and shapes ---------------------------------------------------------------

// Fill and stroke colour = attributes 7..9 over 256, opaque; the back end's
// last font becomes stale.  The tree calls it after every change of the
// running style.
void MFS_OS_SetColor(GCtx* gc, const MFS_Style* style);
// The same at the opacity.
void MFS_OS_ApplyColor(GCtx* gc, const MFS_Style* style, float opacity);

// Fills the rectangle with the current sketch's selection colour (colour
// preference 6; the application's without a current sketch) at alpha 0.5.
void MFS_OS_FillSelectionRect(GCtx* gc, const INT_Rect* rect);

// Fill the rectangle in the fill colour / frame it in the stroke colour at
// the line width, the frame's lines through the centres of its edge pixels.
void MFS_OS_FillRect(GCtx* gc, const INT_Rect* rect);
void MFS_OS_FrameRect(GCtx* gc, const INT_Rect* rect);

// Line width = max(width, 1).
void MFS_OS_SetLineWidth(GCtx* gc, double width);
// Start a path / add a line, at (x + 0.5, y + 0.5), the pixel's centre;
// MFS_OS_LineTo strokes the path when stroke is set.
void MFS_OS_MoveTo(GCtx* gc, int32_t x, int32_t y);
void MFS_OS_LineTo(GCtx* gc, int32_t x, int32_t y, Bool stroke);

// Attributes 7..9 = each sRGB component (0..1) x 255, truncated, + 1.
void MFS_OS_SetStyleColor(MFS_Style* style, double red, double green, double blue);

// Every attribute 1, the system font's family, size 12, attribute 10 = 0,
// the control text colour.
void MFS_OS_InitControlStyle(MFS_Style* style);

// Font = the default platform font, size 10.
void MFS_OS_SetDefaultFont(MFS_Style* style);

// A formula field's background: with drawFrame, fills the rectangle with the
// control background (the back-clickable field colour when backClickable)
// and frames it in the field frame colour; with clip, saves the state and
// clips to the rectangle; then sets the style's colour to the control text
// colour.  MFS_OS_EndFieldDrawing with the same clip flag restores the
// state.
void MFS_OS_BeginFieldDrawing(GCtx* gc, MFS_Style* style, const INT_Rect* rect, Bool drawFrame, Bool clip,
                              Bool backClickable);
void MFS_OS_EndFieldDrawing(GCtx* gc, const INT_Rect* rect, Bool drawFrame, Bool clip);

// ---- The caret -------------------------------------------------------------------------
//
// One text caret for all views: a 1-pixel-wide black bar from its top point
// down to its bottom point, in the coordinates of the view that holds it.
// MfsCursorView keeps the caret's state as the platform sees it; the shell's
// view of each caret follows it through the view procedure and paints it
// with drawRect.  One instance is the global caret at a time; the class
// procedures act on it (a process-wide default instance until a view
// activates its own).

struct MfsCursorFrame {
    int32_t x, y, width, height;
};

class MfsCursorView {
public:
    // init: frame (0, 0, 5, 5), hidden.
    MfsCursorView();
    // initWithFrame: primalTop the frame's origin, primalBottom the origin
    // plus its height (same x).
    explicit MfsCursorView(const MfsCursorFrame& frame);
    ~MfsCursorView();
    MfsCursorView(const MfsCursorView&) = delete;
    MfsCursorView& operator=(const MfsCursorView&) = delete;

    // Fills the caret's bounds black (the bar, from the frame's origin).
    void drawRect(GCtx* context) const;
    // Turns the previous global caret off and makes this one the global caret.
    void activateAsGlobalMfsCursor();

    // The global caret's frame: x and y of primalTop, width 1, height
    // max(bottom y - top y + 1, 1).
    static void synchronizePosition();
    // Stores the points, synchronises and shows the caret.
    static void turnOnFrom(INT_Point top, INT_Point bottom);
    static void turnOff();
    // Hides the caret when it is shown at exactly these points; otherwise
    // turns it on there.
    static void blinkFrom(INT_Point top, INT_Point bottom);
    static MfsCursorView* global();

    INT_Point primalTop;
    INT_Point primalBottom;
    MfsCursorFrame frame;
    Bool hidden;

    // Told whenever a caret is shown, moved or hidden (the shell moves its
    // widget); null: nobody follows.
    using ViewProc = void (*)(const MfsCursorView* caret);
    static void setViewProc(ViewProc proc);
};

// The edit session's blink: MfsCursorView::blinkFrom(top, bottom).
void MFS_OS_BlinkCursor(void* session, INT_Point top, INT_Point bottom, int32_t value);

// ---- Qt side and tests -------------------------------------------------------------------

// The font of a style as the back end makes it (through the cache); false,
// leaving out alone, when it has none.
Bool MFS_OS_FontForStyle(const MFS_Style* style, QFont* out);

// Fonts in the cache, fonts made since the process started, and emptying
// the cache (the last font included).
int32_t MFS_OS_FontCacheCount();
uint32_t MFS_OS_FontsMade();
void MFS_OS_ClearFontCache();
