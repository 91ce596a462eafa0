// The formula-text typesetting back end on Qt fonts.
//
// Text is measured with QFontMetricsF and laid out with a one-line
// QTextLayout on the reference device, and drawn with QPainter::drawText
// through the graphics context.  Fonts are pixel-sized with hinting off, so
// that a width measured on the reference device is the width drawn on any
// device.
#include "platform/mfsos.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <QTextLayout>
#include <QThread>

#include "engine/commands/prefs.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs.h"
#include "platform/fontregistry.h"
#include "platform/os.h"
#include "platform/print.h"
#include "platform/canvas.h"
#include "platform/hooks.h"

namespace {

// ---- The symbol table ----------------------------------------------------------------
//
// Symbol-font codes and the characters they stand for, in code order; every
// code not listed maps to none.

struct SymbolRow {
    // Used as an index into the table below, so it has to lie in 0..kMfsOSSymbolCount - 1.
    int32_t code;
    UniChar character;
};

constexpr SymbolRow kSymbolRows[] = {
    {0, 0x0000},    // none
    {32, 0x00A0},   // no-break space
    {34, 0x2200},   // ∀
    {36, 0x2203},   // ∃
    {40, 0x0028},   // (
    {41, 0x0029},   // )
    {63, 0x003F},   // ?
    {64, 0x2245},   // ≅
    {68, 0x0394},   // Δ
    {87, 0x03A9},   // Ω
    {91, 0x005B},   // [
    {92, 0x2234},   // ∴
    {93, 0x005D},   // ]
    {94, 0x22A5},   // ⊥
    {97, 0x03B1},   // α
    {98, 0x03B2},   // β
    {99, 0x03C7},   // χ
    {100, 0x03B4},  // δ
    {101, 0x03B5},  // ε
    {103, 0x03B3},  // γ
    {106, 0x03C6},  // φ
    {108, 0x03BB},  // λ
    {109, 0x03BC},  // μ
    {110, 0x03BD},  // ν
    {112, 0x03C0},  // π
    {113, 0x03B8},  // θ
    {115, 0x03C3},  // σ
    {119, 0x03C9},  // ω
    {123, 0x007B},  // {
    {125, 0x007D},  // }
    {126, 0x223C},  // ∼
    {163, 0x2264},  // ≤
    {165, 0x221E},  // ∞
    {174, 0x2192},  // →
    {176, 0x00B0},  // °
    {177, 0x00B1},  // ±
    {179, 0x2265},  // ≥
    {180, 0x2202},  // ∂
    {183, 0x2022},  // •
    {184, 0x00F7},  // ÷
    {185, 0x2260},  // ≠
    {186, 0x2261},  // ≡
    {187, 0x2248},  // ≈
    {194, 0x221D},  // ∝
    {198, 0x2205},  // ∅
    {199, 0x2229},  // ∩
    {200, 0x222A},  // ∪
    {206, 0x2208},  // ∈
    {208, 0x2220},  // ∠
    {213, 0x220F},  // ∏
    {215, 0x2219},  // ∙
    {222, 0x21D2},  // ⇒
    {229, 0x2211},  // ∑
    {242, 0x222B},  // ∫
    {258, 0x25B3},  // △
    {259, 0x2013},  // en dash
};

// Wraps the array because a function cannot return a bare array, and MakeSymbolTable has to hand
// one back at compile time.
struct SymbolTable {
    UniChar character[kMfsOSSymbolCount];
};

// Marks every code as having no character first and then lets the rows overwrite their own places.
// Because this is evaluated at compile time, a row whose code is outside the table stops the build
// instead of writing past the array.
constexpr SymbolTable MakeSymbolTable() {
    SymbolTable table{};
    for (UniChar& c : table.character) c = kMfsOSNoCharacter;
    for (const SymbolRow& row : kSymbolRows) table.character[row.code] = row.character;
    return table;
}

constexpr SymbolTable kSymbols = MakeSymbolTable();

// ---- Fonts ---------------------------------------------------------------------------

// A font of the cache: a copy of the style's attributes and the font made
// from them.  Its identity is attributes 0..6 and 10 and, beyond them, the
// effective size, which the attributes alone do not fix while printing or
// zoomed (a font made at the screen size must not serve a printed page);
// the colour does not count.
class CachedFont {
public:
    // The font for the style at the size: the family of attribute 0, bold
    // (2 = 2), italic (3 = 2), condensed or expanded (6 = 2, 3); no font
    // when the family has no name.
    void initFromStyle(const MFS_Style* style, int32_t size);
    // The size is compared as well as the attributes: the same style asked for at 12 pixels and
    // then at 24 must give two entries, since the point size proc can change the answer while the
    // style stays the same.
    bool equalsStyle(const MFS_Style* style, int32_t size) const {
        for (int i = 0; i <= int{kMFSStyleWidth}; ++i)
            if (attributes_.attr[i] != style->attr[i]) return false;
        return attributes_.attr[kMFSStyleReduction] == style->attr[kMFSStyleReduction] && size_ == size;
    }
    // False for an entry whose family had no name. Check this before font() or metrics(), as
    // metrics() dereferences an optional that is then empty.
    bool hasFont() const { return hasFont_; }
    const QFont& font() const { return font_; }
    // Font, metrics and flag change together here, so hasFont() implies that metrics() may be
    // read. The metrics are tied to the reference image, not to the device being drawn on.
    void setFont(const QFont& font) {
        font_ = font;
        metrics_.emplace(font_, GCtx_Image(GCtx_Reference()));
        hasFont_ = true;
    }
    // On the reference device.
    const QFontMetricsF& metrics() const { return *metrics_; }

private:
    MFS_Style attributes_{};
    int32_t size_ = 0;
    bool hasFont_ = false;
    QFont font_;
    // Optional because QFontMetricsF has no default constructor, while an entry without a font and
    // the cache's initial last entry must still be constructible.
    std::optional<QFontMetricsF> metrics_;
};

// The last font is a full copy rather than a pointer into entries, so reordering, evicting or
// growing the vector cannot leave it dangling.
struct FontCache {
    std::vector<CachedFont> entries;  // least recently used first
    CachedFont last;                  // the last font a run used
    bool haveLast = false;
    // Counts each entry built, including those that turn out to have no font. Clearing the cache
    // does not reset it.
    uint32_t made = 0;
};

// Made on first use inside the GUI application and emptied as it ends, so
// no font outlives the font system.
FontCache& Fonts() {
    static FontCache cache;
    return cache;
}

void ClearFontsAtExit() { MFS_OS_ClearFontCache(); }

// No colour change, so no change of the running style, since the last font
// was found.
bool gLastFontValid = false;

// While null, sizes follow the screen rule of MFS_OS_ScreenPointSize.
MfsOSPointSizeProc gPointSizeProc = nullptr;
MfsOSRedisplayProc gRedisplayProc = nullptr;
// A context for drawing when the view has no current one. It is only borrowed: nothing here frees
// it.
GCtx* gPrintContext = nullptr;

// Casting a null instance gives null, so this is also false before the application exists and in
// one without a GUI. The font cache has no lock and relies on this check to stay on a single
// thread.
bool OnMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

QPaintDevice* ReferenceDevice() { return GCtx_Image(GCtx_Reference()); }

// The size fonts are made and cached at, always 1 or more, as QFont takes no pixel size of 0 or
// less. A style with size 0 and reduction 0 has a screen size of 0 and so becomes 12 here; very
// large sizes are cut to kMfsOSMaxFontPixels.
int32_t PixelSize(const MFS_Style* style) {
    int32_t size = MFS_OS_EffectivePointSize(style);
    if (size <= 0) size = 12;
    return std::min(size, kMfsOSMaxFontPixels);
}

}  // namespace

void CachedFont::initFromStyle(const MFS_Style* style, int32_t size) {
    ++Fonts().made;
    // Key and size are stored before the family is looked up. An entry that ends without a font
    // therefore still matches its style next time, and the failed lookup is not repeated for as
    // long as the entry is cached.
    attributes_ = *style;
    size_ = size;
    hasFont_ = false;
    UniChar name[256];
    size_t length = FontRegistry_FamilyNameFromPlatformFontID(style->attr[kMFSStyleFont], name, std::size(name));
    if (length == 0) return;  // no family: the entry holds no font
    // At most 255 units are read, so a larger answered length cannot run past the buffer.
    QFont font(QString::fromUtf16(name, static_cast<qsizetype>(std::min(length, std::size(name) - 1))));
    font.setPixelSize(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setBold(style->attr[kMFSStyleWeight] == kMFSStyleOn);
    font.setItalic(style->attr[kMFSStyleSlant] == kMFSStyleOn);
    if (style->attr[kMFSStyleWidth] == kMFSStyleExpanded) {
        font.setStretch(QFont::Expanded);
    } else if (style->attr[kMFSStyleWidth] == kMFSStyleCondensed) {
        font.setStretch(QFont::Condensed);
    }
    setFont(font);
}

namespace {

// The font of the running style: the last font while it still fits, else
// the cache's entry (the last entry first, then from the end), else a new
// entry, the least recently used one evicted when the cache is full.  Null
// when neither the style nor any earlier run has a font.
const CachedFont* FindFont(const MFS_Style* style) {
    static bool registered = false;
    // The clearing routine needs registering once only; each further registration would add
    // another call at exit.
    if (!registered) {
        qAddPostRoutine(ClearFontsAtExit);
        registered = true;
    }
    FontCache& cache = Fonts();
    const int32_t size = PixelSize(style);
    // This shortcut leaves the order of the entries alone. After a colour change the search below
    // runs even for the same font, which also moves its entry to the recently used end.
    if (gLastFontValid && cache.haveLast && cache.last.equalsStyle(style, size)) return &cache.last;

    const CachedFont* found = nullptr;
    auto& entries = cache.entries;
    // Counts down with an unsigned index: the test comes before the decrement, so the loop ends
    // after index 0 and does not run at all for an empty cache.
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i].equalsStyle(style, size)) {
            if (i + 1 != entries.size()) {
                // The entry is copied out before the erase shifts its neighbours over it. With
                // entries A, B, C and a hit on B, the order becomes A, C, B.
                CachedFont hit = entries[i];
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                entries.push_back(hit);
            }
            found = &entries.back();
            break;
        }
    }
    if (!found) {
        // The front entry goes before the new one is added, so the vector never holds more than
        // kMfsOSFontCacheSize fonts.
        if (entries.size() >= static_cast<size_t>(kMfsOSFontCacheSize)) entries.erase(entries.begin());
        CachedFont entry;
        entry.initFromStyle(style, size);
        entries.push_back(entry);
        found = &entries.back();
    }
    // Only an entry with a font replaces the last one. A style whose family has no name is
    // therefore measured and drawn in the font of the previous successful lookup.
    if (found->hasFont()) {
        cache.last = *found;
        cache.haveLast = true;
        gLastFontValid = true;
    }
    // The pointer is to the shared last entry, which the next lookup may overwrite; callers must
    // finish with it before asking for another font.
    return cache.haveLast ? &cache.last : nullptr;
}

// The gate to the cache for all measuring and drawing. Callers treat null as "no font", which
// means zero measures and nothing drawn, so a missing application or reference device is not an
// error for them.
const CachedFont* FontFor(const MFS_Style* style) {
    if (!style || !OnMainThread() || !ReferenceDevice()) return nullptr;
    try {
        return FindFont(style);
    } catch (...) {
        return nullptr;  // out of memory: measured as no font
    }
}

QString TextOf(const UniChar* text, int32_t count) {
    // The check on count matters beyond saving work: given a negative size, fromUtf16 would read
    // on to a terminator that a run need not have.
    if (!text || count <= 0) return QString();
    return QString::fromUtf16(text, count);
}

// Maps a style attribute to a component in 0..1, clamping both ends. With offset 1 and scale 255,
// attribute 1 gives 0.0, 256 gives 1.0, and 0 would give -1/255 and is raised to 0.0.
double Channel(int16_t attribute, double offset, double scale) {
    double v = (attribute - offset) / scale;
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The style's colour as a text run draws it: (attribute - 1) / 255.
void SetRunColor(GCtx* gc, const MFS_Style* style, float opacity) {
    // This undoes MFS_OS_SetStyleColor, which stores components as 1..256. Fill and stroke both
    // get the colour, so lines drawn with a run, such as its underline, match the text.
    double r = Channel(style->attr[kMFSStyleRed], 1.0, 255.0);
    double g = Channel(style->attr[kMFSStyleGreen], 1.0, 255.0);
    double b = Channel(style->attr[kMFSStyleBlue], 1.0, 255.0);
    GCtx_SetFillRGB(gc, r, g, b, opacity);
    GCtx_SetStrokeRGB(gc, r, g, b, opacity);
}

// The point is the left end of the baseline, as QPainter::drawText takes it, not the top corner of
// the text.
void DrawString(GCtx* gc, const CachedFont* f, double x, double y, const QString& s) {
    QPainter* painter = GCtx_Painter(gc);
    painter->setFont(f->font());
    painter->drawText(QPointF(x, y), s);
}

// A line between two pixel centres.
void StrokeLine(GCtx* gc, double x0, double y0, double x1, double y1) {
    GCtx_BeginPath(gc);
    GCtx_MoveTo(gc, x0, y0);
    GCtx_LineTo(gc, x1, y1);
    GCtx_StrokePath(gc);
}

// The height a decoration adds above its content; p is the font's pixel size over 13, w the
// content's width. At 13 pixels and a width of 100, kind 2 adds 1, kinds 3 and 4 add 7, kind 5
// about 21.7 and kind 6 adds 26. For other kinds 0 means there is no decoration.
double DecorationHeight(int16_t kind, double p, double w) {
    switch (kind) {
        case 2: return p;
        case 3:
        case 4: return 5.0 * p + 2.0;
        case 5: return 0.20710678 * w + p;
        case 6: return 0.25 * w + p;
        default: return 0.0;
    }
}

// ---- Redisplay requests ----------------------------------------------------------------

constexpr int kRedisplayViews = 8;
constexpr uint64_t kRedisplayInterval = 60;  // ticks: once a second per view

// The view serves only as an identity to compare with; it is never dereferenced, so a note may
// outlast its view.
struct RedisplayNote {
    void* view;
    uint64_t tick;
};
RedisplayNote gRedisplayNotes[kRedisplayViews] = {};
int gNextRedisplayNote = 0;

// Whether the view may be asked again now; remembers the request.
bool MayAskRedisplay(void* view) {
    // A refusal leaves the remembered tick alone, so steady asking still gets through: after a
    // request at tick 100, one at 130 is refused and one at 160 is granted.
    uint64_t now = OS_TickCount();
    for (RedisplayNote& note : gRedisplayNotes) {
        if (note.view == view) {
            if (now - note.tick < kRedisplayInterval) return false;
            note.tick = now;
            return true;
        }
    }
    // A view without a note takes the next slot in turn, whatever that slot's age. With more than
    // eight views asking, the displaced ones lose their waiting time and may ask again at once.
    gRedisplayNotes[gNextRedisplayNote] = {view, now};
    gNextRedisplayNote = (gNextRedisplayNote + 1) % kRedisplayViews;
    return true;
}

// ---- The caret -----------------------------------------------------------------------

MfsCursorView::ViewProc gCaretViewProc = nullptr;
// Null stands for the default caret. The pointer does not own the caret; a caret that is destroyed
// removes itself from here.
MfsCursorView* gGlobalCaret = nullptr;

MfsCursorView& DefaultCaret() {
    static MfsCursorView caret;
    return caret;
}

// Called after the caret's fields are set, so the proc can read its final frame and hidden state.
void CaretChanged(const MfsCursorView* caret) {
    if (gCaretViewProc) gCaretViewProc(caret);
}

bool SamePoint(INT_Point a, INT_Point b) { return a.x == b.x && a.y == b.y; }

// Named colours of formula fields (components 0..1).
constexpr double kFieldFrame[3] = {0.6, 0.6, 0.6};               // "SimpleMFSView_Frame"
constexpr double kBackClickableFieldBackground[3] = {0.93, 0.95, 1.0};

}  // namespace

// ---- Contexts and state ------------------------------------------------------------

GCtx* MFS_OS_ContextFor(void* view, Bool allowOffscreen) {
    // The current context counts only if it belongs to the view asked for; otherwise a formula
    // could land in another view's drawing.
    if (view && GCtx_Current() && GCtx_CurrentOwner() == view) return GCtx_Current();
    // Measuring stops here whenever there is a reference context, even while printing, so widths
    // do not depend on the output device. Only drawing goes on to the print contexts below.
    if (allowOffscreen) {
        if (GCtx* reference = GCtx_Reference()) return reference;
    }
    if (gPrintContext) return gPrintContext;
    if (OS_Print_IsPrinting()) {
        Sketch* sketch = Sketch_GetCurrent();
        auto* record = sketch ? static_cast<CanvasDrawContext*>(sketch->SketchOS_ptr) : nullptr;
        if (record && record->graphicsContext) return record->graphicsContext;
    }
    // Nothing can be drawn outside a paint, so the view is asked to redraw itself later and the
    // caller gets null. The limit covers the warning too, which would otherwise appear for each
    // piece of a formula.
    if (MayAskRedisplay(view)) {
        qWarning("cgContextFromMFSCtx(NULL context) should be recoverable but not well understood outside of "
                 "CalcEdit---please report if not in Calc");
        if (gRedisplayProc && view) gRedisplayProc(view);
    }
    return nullptr;
}

GCtx* cgContextFromMFSCtx(const MFS_MeasuringContext* context, Bool allowOffscreen) {
    return context ? MFS_OS_ContextFor(context->MfsOS_Ptr, allowOffscreen) : nullptr;
}

namespace {

GCtx* MeasuringContext(MFS_MeasuringContext* m) { return cgContextFromMFSCtx(m, 1); }
// Drawing may not fall back to the reference context: what is drawn there would not appear in the
// view.
GCtx* DrawingContext(MFS_DrawingContext* dc) { return cgContextFromMFSCtx(&dc->r.m, 0); }

// The service functions adapt the engine's contexts to the MFS_OS calls and do nothing when no
// context is found. Begin and end each look the context up anew, so the same one must be in effect
// at both for the save and restore to pair.
void ServiceBeginMeasure(MFS_RenderingContext* r) {
    if (GCtx* gc = MeasuringContext(&r->m)) MFS_OS_BeginMeasure(gc);
}
void ServiceEndMeasure(MFS_RenderingContext* r) {
    if (GCtx* gc = MeasuringContext(&r->m)) MFS_OS_EndMeasure(gc);
}
void ServiceSetColor(MFS_MeasuringContext* m) {
    if (GCtx* gc = MeasuringContext(m)) MFS_OS_SetColor(gc, &m->runningStyle);
}
void ServiceBeginDraw(MFS_DrawingContext* dc) {
    if (GCtx* gc = DrawingContext(dc)) MFS_OS_BeginDraw(gc);
}
void ServiceEndDraw(MFS_DrawingContext* dc) {
    if (GCtx* gc = DrawingContext(dc)) MFS_OS_EndDraw(gc);
}
void ServiceFillSelectionRect(MFS_DrawingContext* dc, const INT_Rect* rect) {
    if (GCtx* gc = DrawingContext(dc)) MFS_OS_FillSelectionRect(gc, rect);
}

// Answers 0 and leaves the scale untouched when not printing.
Bool ServicePrintScale(double* scale) {
    if (!OS_Print_IsPrinting()) return 0;
    if (scale) *scale = OS_Print_DrawScale();
    return 1;
}

}  // namespace

// Null when the sketch has no canvas record, the record has no view, or the shell has not
// installed the hook.
void* OS_MfsBeginMeasuring(Sketch* sketch) {
    auto* record = sketch ? static_cast<CanvasDrawContext*>(sketch->SketchOS_ptr) : nullptr;
    auto primalView = OS_ShellHooks().primalViewOfCanvas;
    return record && record->view && primalView ? primalView(record->view) : nullptr;
}

// Beginning to measure acquires nothing, so there is nothing to release.
void OS_MfsEndMeasuring(Sketch*, int32_t, void*) {}

void MFS_OS_InstallServices() {
    // Starts from the services already installed, so that the entries not replaced below keep
    // their present functions.
    MFS_Services services = *MFS_GetServices();
    services.beginMeasure = ServiceBeginMeasure;
    services.endMeasure = ServiceEndMeasure;
    services.setColor = ServiceSetColor;
    services.beginDraw = ServiceBeginDraw;
    services.endDraw = ServiceEndDraw;
    services.fillSelectionRect = ServiceFillSelectionRect;
    services.printScale = ServicePrintScale;
    MFS_SetServices(&services);
}

void MFS_OS_DrawTreeInContext(GCtx* gc, MFS_NodeStruct* tree, const MFS_Style* style, INT_Point origin,
                              float opacity, const INT_Rect* clip) {
    if (!gc || !tree || !style) return;
    // The context is made current with itself as owner and is also stored as MfsOS_Ptr. That makes
    // the first test of MFS_OS_ContextFor succeed, so the tree draws into this context without any
    // view.
    GCtxCurrentScope current(gc, gc);
    MFS_RenderingContext r{};
    r.m.MfsOS_Ptr = gc;
    r.m.runningStyle = *style;
    r.origin = origin;
    r.opacity = opacity;
    MFS_Draw(tree, &r, clip);
}

void MFS_OS_MeasureTreeInContext(GCtx* gc, MFS_NodeStruct* tree, const MFS_Style* style) {
    if (!tree || !style) return;
    // Without a context the current one and its owner stay as they are; the null MfsOS_Ptr then
    // sends MFS_OS_ContextFor past its first test to the reference context.
    GCtxCurrentScope current(gc ? gc : GCtx_Current(), gc ? static_cast<void*>(gc) : GCtx_CurrentOwner());
    MFS_RenderingContext r{};
    r.m.MfsOS_Ptr = gc;
    r.m.runningStyle = *style;
    MFS_Measure(tree, &r);
}

void MFS_OS_SetRedisplayProc(MfsOSRedisplayProc proc) { gRedisplayProc = proc; }

void MFS_OS_SetPrintContext(GCtx* context) { gPrintContext = context; }

void MFS_OS_SetPointSizeProc(MfsOSPointSizeProc proc) { gPointSizeProc = proc; }

// The size in pixels on screen. Size 0 counts as 12 once there is a reduction, and 0 is answered
// only when both are 0. Reductions shrink by 0.86 per level, after a further 0.8 for bases of 18
// or more: 24 with one level is 24 * 0.8 * 0.86 = 16.5, rounded to 17; 12 with two levels is 8.9,
// rounded to 9. No other result is below 2.
int32_t MFS_OS_ScreenPointSize(const MFS_Style* style) {
    int32_t s = style->attr[kMFSStyleSize];
    int32_t r = style->attr[kMFSStyleReduction];
    if (s == 0 && r == 0) return 0;
    int32_t base = s != 0 ? s : 12;
    if (r == 0) return std::max(base, int32_t{2});
    double f = base;
    if (base >= 18) f *= 0.8;
    for (int32_t level = 0; level < r; ++level) f *= 0.86;
    double rounded = std::floor(f + 0.5);
    return rounded < 2.0 ? 2 : static_cast<int32_t>(rounded);
}

// An installed proc replaces the whole screen rule, reductions included, rather than scaling its
// result.
int32_t MFS_OS_EffectivePointSize(const MFS_Style* style) {
    return gPointSizeProc ? gPointSizeProc(style) : MFS_OS_ScreenPointSize(style);
}

void MFS_OS_BeginMeasure(GCtx* gc) { GCtx_SaveState(gc); }
void MFS_OS_EndMeasure(GCtx* gc) { GCtx_RestoreState(gc); }
void MFS_OS_BeginDraw(GCtx* gc) { GCtx_SaveState(gc); }
void MFS_OS_EndDraw(GCtx* gc) { GCtx_RestoreState(gc); }

// Does nothing, as each drawing call here is given its origin.
void MFS_OS_SetDrawOrigin(void*, INT_Point) {}

void MFS_OS_ResetContext(void** platformTextCache, int32_t) {
    if (platformTextCache) *platformTextCache = nullptr;
}

void MFS_OS_RenderParen(GCtx*, const INT_Rect*, Bool, int32_t) {}

// ---- Text ----------------------------------------------------------------------------

void MFS_OS_GetFontMetrics(GCtx* gc, const MFS_Style* style, int32_t* ascent, int32_t* descent,
                           int32_t* leading) {
    *ascent = *descent = *leading = 0;
    // The context only has to exist; the numbers come from the reference device. The results were
    // zeroed beforehand, so a caller without a font still reads defined values. Fractions are
    // dropped, so 11.9 becomes 11.
    const CachedFont* f = gc ? FontFor(style) : nullptr;
    if (!f) return;
    *ascent = static_cast<int32_t>(f->metrics().ascent());
    *descent = static_cast<int32_t>(f->metrics().descent());
    *leading = static_cast<int32_t>(f->metrics().leading());
}

// Measures the run as a whole. Kerning and the dropped fraction mean that the widths of its parts
// need not add up to this width.
void MFS_OS_MeasureTextWidth(void*, GCtx* gc, const MFS_Style* style, const UniChar* text, int32_t count,
                             int32_t* width) {
    *width = 0;
    const CachedFont* f = gc ? FontFor(style) : nullptr;
    if (!f || !text || count <= 0) return;
    *width = static_cast<int32_t>(f->metrics().horizontalAdvance(TextOf(text, count)));
}

void MFS_OS_TextIndexAtOffset(void*, const UniChar* text, int32_t count, GCtx* gc, const MFS_Style* style,
                              int32_t x, int32_t* index, Bool* after) {
    *index = 0;
    if (after) *after = 0;
    const CachedFont* f = gc ? FontFor(style) : nullptr;
    if (!f || !text || count <= 0) return;
    // Uses the same font and device as the width measurement, so a position found here agrees with
    // the measured text.
    QTextLayout layout(TextOf(text, count), f->font(), ReferenceDevice());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        // The layout was begun and has to be ended on this path as well.
        layout.endLayout();
        return;
    }
    // Allows the line as many columns as there are units, so the whole run stays on one line and
    // each offset can be found in it.
    line.setNumColumns(count);
    layout.endLayout();
    // Picks the gap between characters nearest to x, which is counted from the left end of the
    // run. Positions outside the text are held to 0 or count.
    int at = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    *index = std::clamp(at, 0, static_cast<int>(count));
}

void MFS_OS_DrawTextRun(void*, GCtx* gc, const MFS_Style* style, INT_Point origin, float opacity,
                        const UniChar* text, int32_t count) {
    const CachedFont* f = gc ? FontFor(style) : nullptr;
    if (!f || !text || count <= 0) return;
    QString s = TextOf(text, count);
    GCtx_SaveState(gc);
    SetRunColor(gc, style, opacity);
    DrawString(gc, f, origin.x, origin.y, s);
    if (style->attr[kMFSStyleUnderline] == kMFSStyleOn) {
        // The offset is added because y grows downwards and the underline lies below the baseline.
        double y = origin.y + f->metrics().underlinePos();
        GCtx_SetLineWidth(gc, f->metrics().lineWidth());
        GCtx_SetLineCap(gc, kGCtxCapButt);
        StrokeLine(gc, origin.x, y, origin.x + f->metrics().horizontalAdvance(s), y);
    }
    GCtx_RestoreState(gc);
}

UniChar MFS_OS_SymbolCharacter(int32_t code) {
    // Codes come from documents as 32-bit values; only 0..259 have a row.
    if (code < 0 || code >= kMfsOSSymbolCount) return kMfsOSNoCharacter;
    return kSymbols.character[code];
}

namespace {
// The character a symbol is measured and drawn as: its own, or "?".
UniChar SymbolGlyph(int32_t code) {
    // Measuring and drawing both come through here, so a code without a character takes exactly
    // the width of the "?" drawn for it.
    UniChar c = MFS_OS_SymbolCharacter(code);
    return c == kMfsOSNoCharacter ? UniChar{'?'} : c;
}
}  // namespace

// The double bar is drawn as lines, so its width comes from the size alone: 28 at size 32. The en
// dash gets size / 32 + 1 extra on each side, 6 in all at size 64.
int32_t MFS_OS_MeasureSpecialGlyph(GCtx* gc, const MFS_Style* style, int32_t code, int32_t size, int32_t) {
    if (!gc) return 0;
    size = std::max(size, int32_t{0});
    if (code == kMfsOSSymbolDoubleBar) return 7 * size / 8;
    UniChar c = SymbolGlyph(code);
    int32_t width = 0;
    MFS_OS_MeasureTextWidth(nullptr, gc, style, &c, 1, &width);
    if (code == kMfsOSSymbolEnDash) width += 2 * (size / 32) + 2;
    return width;
}

void MFS_OS_DrawSpecialGlyph(GCtx* gc, const MFS_Style* style, INT_Point origin, float opacity, int32_t code,
                             int32_t size, int32_t) {
    if (!gc) return;
    size = std::max(size, int32_t{0});
    if (code == kMfsOSSymbolDoubleBar) {
        // With size 32 the thickness is 2 and the bars stand at 9 and 19, evenly placed in the
        // width of 28 that MFS_OS_MeasureSpecialGlyph gives. They run from 2 above the baseline up
        // to 28 above it. Below size 32 the thickness is 1.
        int32_t w = size + 15 < 31 ? 1 : size / 16;
        int32_t left = origin.x + w + 7 * size / 32;
        int32_t right = origin.x + 7 * size / 8 - w - 7 * size / 32;
        int32_t y0 = origin.y - w;
        int32_t y1 = origin.y + 2 * w - size;
        GCtx_SaveState(gc);
        SetRunColor(gc, style, opacity);
        GCtx_SetLineWidth(gc, w);
        StrokeLine(gc, left + 0.5, y0 + 0.5, left + 0.5, y1 + 0.5);
        StrokeLine(gc, right + 0.5, y0 + 0.5, right + 0.5, y1 + 0.5);
        GCtx_RestoreState(gc);
        return;
    }
    UniChar c = SymbolGlyph(code);
    INT_Point at = origin;
    // Skips the left half of the extra width that measuring added, which centres the dash in its
    // space.
    if (code == kMfsOSSymbolEnDash) at.x = static_cast<INT_Coord>(at.x + size / 32 + 1);
    MFS_OS_DrawTextRun(nullptr, gc, style, at, opacity, &c, 1);
}

void MFS_OS_MeasureFenceGlyph(GCtx* gc, const MFS_Style* style, UniChar open, UniChar, int32_t height,
                              int32_t* openWidth, int32_t* closeWidth, int32_t* top, int32_t* bottom) {
    *openWidth = *closeWidth = *top = *bottom = 0;
    const CachedFont* f = gc ? FontFor(style) : nullptr;
    if (!f) return;
    double a = f->metrics().ascent();
    double d = f->metrics().descent();
    if (a + d <= 0.0) return;
    // Stretches the font's natural height to the height wanted. With ascent 12, descent 4 and
    // height 32 the factor is 2, so top is -24 and bottom 8, both relative to the baseline.
    double s = height / (a + d);
    int32_t width = static_cast<int32_t>(f->metrics().horizontalAdvance(QString(QChar(open))));
    *openWidth = *closeWidth = width;
    *top = static_cast<int32_t>(-(a * s));
    *bottom = static_cast<int32_t>(d * s);
}

// The origin is the top of the fence, unlike the baseline origin of a text run. The distance is
// the gap between the end of the opening character and the start of the closing one.
void MFS_OS_DrawFenceGlyph(GCtx* gc, const MFS_Style* style, INT_Point origin, float opacity, UniChar open,
                           UniChar close, int32_t height, int32_t distance) {
    const CachedFont* f = gc ? FontFor(style) : nullptr;
    if (!f) return;
    double a = f->metrics().ascent();
    double d = f->metrics().descent();
    // Guards the division below against a font with no height.
    if (a + d <= 0.0) return;
    double s = height / (a + d);
    QString first = QString(QChar(open));
    double advance = f->metrics().horizontalAdvance(first);
    GCtx_SaveState(gc);
    SetRunColor(gc, style, opacity);
    // The baseline at origin.y + a s; only y is stretched, so x advances as
    // unstretched text does.
    GCtx_Translate(gc, origin.x, origin.y + a * s);
    // Scaling comes after the move; the other way round, the vertical offset would be stretched by
    // s a second time.
    GCtx_Scale(gc, 1.0, s);
    DrawString(gc, f, 0.0, 0.0, first);
    DrawString(gc, f, advance + distance, 0.0, QString(QChar(close)));
    GCtx_RestoreState(gc);
}

// Adds to the ascent instead of setting it, so the caller must pass in the content's own ascent.
// The height is rounded up to whole pixels; kinds without a decoration add 0.
void MFS_OS_MeasureDecoration(GCtx* gc, const MFS_Style* style, int32_t width, int32_t* ascent) {
    if (!gc || !style) return;
    double p = PixelSize(style) / 13.0;
    double h = DecorationHeight(style->attr[kMFSStyleOverbar], p, width);
    *ascent += static_cast<int32_t>(std::ceil(h));
}

void MFS_OS_DrawDecoration(GCtx* gc, const MFS_Style* style, INT_Point origin, float opacity, int32_t width,
                           int32_t ascent) {
    if (!gc || !style) return;
    int16_t kind = style->attr[kMFSStyleOverbar];
    double p = PixelSize(style) / 13.0;
    double w = width;
    double h = DecorationHeight(kind, p, w);
    if (h <= 0.0) return;
    // Decorations hang down from the ascent line, so the ascent passed in has to include the
    // height added by MFS_OS_MeasureDecoration, or the decoration would run into the content.
    double top = origin.y - ascent;
    double x = origin.x;
    // Follows the slant of italic content: at an ascent of 36 the decoration moves 4 to the right.
    if (style->attr[kMFSStyleSlant] == kMFSStyleOn) x += ascent / 9.0;

    GCtx_SaveState(gc);
    SetRunColor(gc, style, opacity);
    if (kind >= 2 && kind <= 4) {
        // The pen is at least 1 wide: 1 at 13 pixels, 2 at 26.
        double t = std::max(std::round(p), 1.0);
        double boxTop = top + 1.0;
        double mid = boxTop + h / 2.0;
        // A line centred on a pixel boundary would be smeared over two rows; a middle at 11 moves
        // to 11.5.
        if (mid == std::floor(mid) && t <= 3.0) mid += 0.5;  // a thin bar on whole pixels
        double x0 = x;
        double x1 = x + w - 1.0;
        GCtx_SetLineWidth(gc, t);
        GCtx_SetLineCap(gc, kGCtxCapButt);
        // Kind 2 is a plain bar, kind 3 has an arrowhead at the right, and kind 4 one at each end.
        if (kind == 2) {
            StrokeLine(gc, x0, mid, x1, mid);
        } else {
            StrokeLine(gc, x0 + t / 2.0, mid, x1 - t / 2.0, mid);
            // Chevrons reaching back 2t and 2t up and down from each end.
            GCtx_BeginPath(gc);
            GCtx_MoveTo(gc, x1 - t / 2.0 - 2.0 * t, mid - 2.0 * t);
            GCtx_LineTo(gc, x1 - t / 2.0, mid);
            GCtx_LineTo(gc, x1 - t / 2.0 - 2.0 * t, mid + 2.0 * t);
            if (kind == 4) {
                GCtx_MoveTo(gc, x0 + t / 2.0 + 2.0 * t, mid - 2.0 * t);
                GCtx_LineTo(gc, x0 + t / 2.0, mid);
                GCtx_LineTo(gc, x0 + t / 2.0 + 2.0 * t, mid + 2.0 * t);
            }
            GCtx_StrokePath(gc);
        }
    } else if (kind == 5) {
        // A crescent: the top of the circle inscribed in a square of side
        // w √2 standing on the node's top, cut by a larger circle a little
        // lower.
        double side = w * 1.414213562731;
        // With w = 100 the radius is 70.7. The arc's ends, 45 degrees to either side of the top,
        // are then exactly 100 apart, so the crescent spans the content, and they lie 20.7 below
        // the top, which is the 0.20710678 * w of DecorationHeight.
        double r = side / 2.0;
        double cx = x + w / 2.0;
        double cy = top + r;
        constexpr double kQuarter = 0.78539816339745;  // 45 degrees
        GCtx_BeginPath(gc);
        GCtx_AddArc(gc, cx, cy, r, -kQuarter, -3.0 * kQuarter, 1);
        // Runs back the other way. Its angles are chosen so that its ends meet those of the first
        // arc, at about 0.707 r to each side and above the centre; changing one of the four
        // numbers alone would open the points of the crescent.
        GCtx_AddArc(gc, cx, cy + 0.21438 * r, 1.16152 * r, -2.22529, -0.9163, 0);
        GCtx_ClosePath(gc);
        GCtx_FillPath(gc);
    } else if (kind == 6) {
        // Content narrower than its ascent takes the height from the ascent: a width of 6 under an
        // ascent of 30 gives 10, not 1.5. Wider content gets a quarter of its width.
        double boxHeight = w < ascent ? ascent / 3.0 : w / 4.0;
        double boxTop = top + 1.0;
        double boxBottom = boxTop + boxHeight;
        GCtx_BeginPath(gc);
        GCtx_MoveTo(gc, x, boxBottom);
        GCtx_LineTo(gc, x + w / 2.0, boxTop);
        GCtx_LineTo(gc, x + w, boxBottom);
        // The notch halfway up turns the triangle into a hat with two tapering arms.
        GCtx_LineTo(gc, x + w / 2.0, boxTop + boxHeight / 2.0);
        GCtx_ClosePath(gc);
        GCtx_FillPath(gc);
    }
    GCtx_RestoreState(gc);
}

// ---- Colour and shapes ---------------------------------------------------------------

void MFS_OS_SetColor(GCtx* gc, const MFS_Style* style) {
    // A colour change is the sign that the running style may have changed, so the next font lookup
    // has to search the cache instead of taking the shortcut.
    gLastFontValid = false;
    MFS_OS_ApplyColor(gc, style, 1.0f);
}

void MFS_OS_ApplyColor(GCtx* gc, const MFS_Style* style, float opacity) {
    if (!gc || !style) return;
    // The scale differs from that of SetRunColor: attribute 128 gives 0.5 here and 127 / 255
    // there. Text runs and special glyphs set their own colour and do not use this one.
    double r = Channel(style->attr[kMFSStyleRed], 0.0, 256.0);
    double g = Channel(style->attr[kMFSStyleGreen], 0.0, 256.0);
    double b = Channel(style->attr[kMFSStyleBlue], 0.0, 256.0);
    GCtx_SetFillRGB(gc, r, g, b, opacity);
    GCtx_SetStrokeRGB(gc, r, g, b, opacity);
}

void MFS_OS_FillSelectionRect(GCtx* gc, const INT_Rect* rect) {
    if (!gc || !rect) return;
    const RGBColorStruct c = OS_SelectionColor();
    GCtx_SaveState(gc);
    // The components are 16-bit, so 65535 is full strength. Half opacity keeps the formula visible
    // under the selection.
    GCtx_SetFillRGB(gc, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 0.5);
    MFS_OS_FillRect(gc, rect);
    GCtx_RestoreState(gc);
}

void MFS_OS_FillRect(GCtx* gc, const INT_Rect* rect) {
    // Empty and inverted rectangles draw nothing.
    if (!gc || !rect || rect->right <= rect->left || rect->bottom <= rect->top) return;
    GCtx_FillRect(gc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

void MFS_OS_FrameRect(GCtx* gc, const INT_Rect* rect) {
    if (!gc || !rect || rect->right <= rect->left || rect->bottom <= rect->top) return;
    // The half-pixel inset keeps a line of width 1 on the outermost pixels inside the rectangle:
    // one of 10 by 5 is stroked as 9 by 4, starting at 0.5, 0.5.
    GCtx_StrokeRect(gc, rect->left + 0.5, rect->top + 0.5, rect->right - rect->left - 1.0,
                    rect->bottom - rect->top - 1.0);
}

void MFS_OS_SetLineWidth(GCtx* gc, double width) { GCtx_SetLineWidth(gc, std::max(width, 1.0)); }

void MFS_OS_MoveTo(GCtx* gc, int32_t x, int32_t y) {
    if (!gc) return;
    // Starts a new path, so lines added earlier must have been stroked by then.
    GCtx_BeginPath(gc);
    GCtx_MoveTo(gc, x + 0.5, y + 0.5);
}

void MFS_OS_LineTo(GCtx* gc, int32_t x, int32_t y, Bool stroke) {
    if (!gc) return;
    GCtx_LineTo(gc, x + 0.5, y + 0.5);
    // Without stroke the path stays open for more points; the last call of a polyline has to pass
    // true for it to appear.
    if (stroke) GCtx_StrokePath(gc);
}

// Stores components as 1..256: 0.0 becomes 1, 0.5 becomes 128 and 1.0 becomes 256. Values outside
// 0..1 are clamped first.
void MFS_OS_SetStyleColor(MFS_Style* style, double red, double green, double blue) {
    auto channel = [](double v) {
        v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
        return static_cast<int16_t>(static_cast<int32_t>(v * 255.0) + 1);
    };
    style->attr[kMFSStyleRed] = channel(red);
    style->attr[kMFSStyleGreen] = channel(green);
    style->attr[kMFSStyleBlue] = channel(blue);
}

namespace {
QColor ControlColor(QPalette::ColorRole role) {
    // There is no palette without a GUI application, so fixed colours stand in: white for the
    // field's base, black for any other role.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return role == QPalette::Base ? Qt::white : Qt::black;
    return QGuiApplication::palette().color(QPalette::Active, role);
}
}  // namespace

void MFS_OS_InitControlStyle(MFS_Style* style) {
    // Comes first because it sets the style's attributes to off; the settings below must follow
    // it.
    MFS_Style_Fill(style, kMFSStyleOff);
    style->attr[kMFSStyleFont] = FontRegistry_DefaultPlatformFontID();
    style->attr[kMFSStyleSize] = 12;
    style->attr[kMFSStyleReduction] = 0;
    QColor text = ControlColor(QPalette::Text);
    MFS_OS_SetStyleColor(style, text.redF(), text.greenF(), text.blueF());
}

// Changes the family and size only; the other attributes keep their values.
void MFS_OS_SetDefaultFont(MFS_Style* style) {
    style->attr[kMFSStyleFont] = FontRegistry_DefaultPlatformFontID();
    style->attr[kMFSStyleSize] = 10;
}

void MFS_OS_BeginFieldDrawing(GCtx* gc, MFS_Style* style, const INT_Rect* rect, Bool drawFrame, Bool clip,
                              Bool backClickable) {
    if (!gc || !rect) return;
    if (drawFrame) {
        GCtx_SaveState(gc);
        // This saved state is closed again below, so the frame's colours and line width do not
        // leak into the field's text.
        if (backClickable) {
            GCtx_SetFillRGB(gc, kBackClickableFieldBackground[0], kBackClickableFieldBackground[1],
                            kBackClickableFieldBackground[2], 1.0);
        } else {
            QColor base = ControlColor(QPalette::Base);
            GCtx_SetFillRGB(gc, base.redF(), base.greenF(), base.blueF(), 1.0);
        }
        MFS_OS_FillRect(gc, rect);
        GCtx_SetStrokeRGB(gc, kFieldFrame[0], kFieldFrame[1], kFieldFrame[2], 1.0);
        GCtx_SetLineWidth(gc, 1.0);
        MFS_OS_FrameRect(gc, rect);
        GCtx_RestoreState(gc);
    }
    if (clip) {
        // This state stays open so that the clip holds while the field draws.
        // MFS_OS_EndFieldDrawing restores it and must be given the same clip value.
        GCtx_SaveState(gc);
        GCtx_ClipToRect(gc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    }
    if (style) {
        QColor text = ControlColor(QPalette::Text);
        MFS_OS_SetStyleColor(style, text.redF(), text.greenF(), text.blueF());
    }
}

void MFS_OS_EndFieldDrawing(GCtx* gc, const INT_Rect*, Bool, Bool clip) {
    if (gc && clip) GCtx_RestoreState(gc);
}

// ---- The caret -------------------------------------------------------------------------

MfsCursorView::MfsCursorView() : primalTop{0, 0}, primalBottom{5, 0}, frame{0, 0, 5, 5}, hidden(1) {}

// INT_Point begins with its vertical coordinate, hence y before x. The bottom is clamped before
// the narrowing cast, so a tall frame cannot wrap round to a negative position.
MfsCursorView::MfsCursorView(const MfsCursorFrame& f)
    : primalTop{static_cast<INT_Coord>(f.y), static_cast<INT_Coord>(f.x)},
      primalBottom{static_cast<INT_Coord>(std::clamp(f.y + f.height, -32768, 32767)), static_cast<INT_Coord>(f.x)},
      frame(f),
      hidden(1) {}

MfsCursorView::~MfsCursorView() {
    // Leaves no dangling pointer: global() goes back to the default caret.
    if (gGlobalCaret == this) gGlobalCaret = nullptr;
}

// Does not look at hidden; whoever calls this decides whether the caret is to be seen.
void MfsCursorView::drawRect(GCtx* context) const {
    if (!context) return;
    GCtx_SaveState(context);
    GCtx_SetFillRGB(context, 0, 0, 0, 1);
    GCtx_FillRect(context, frame.x, frame.y, frame.width, frame.height);
    GCtx_RestoreState(context);
}

void MfsCursorView::activateAsGlobalMfsCursor() {
    MfsCursorView* previous = global();
    if (previous != this) {
        // The old caret is hidden and reported while it is still the global one. The new caret's
        // own hidden state is left alone, so it appears only once it is turned on.
        previous->hidden = 1;
        CaretChanged(previous);
    }
    gGlobalCaret = this;
}

// Never null, so the static functions below need no check.
MfsCursorView* MfsCursorView::global() { return gGlobalCaret ? gGlobalCaret : &DefaultCaret(); }

void MfsCursorView::setViewProc(ViewProc proc) { gCaretViewProc = proc; }

// Rebuilds the frame from the two points, with both end rows counted: from 10 to 20 the height is
// 11. It is at least 1 even if the bottom lies above the top. The horizontal position comes from
// the top point alone.
void MfsCursorView::synchronizePosition() {
    MfsCursorView* c = global();
    c->frame = {c->primalTop.x, c->primalTop.y, 1,
                std::max(int32_t{c->primalBottom.y} - int32_t{c->primalTop.y} + 1, int32_t{1})};
}

void MfsCursorView::turnOnFrom(INT_Point top, INT_Point bottom) {
    MfsCursorView* c = global();
    c->primalTop = top;
    c->primalBottom = bottom;
    // The frame has to follow the new points before the change is reported, or the view would
    // redraw the caret at its old place.
    synchronizePosition();
    c->hidden = 0;
    CaretChanged(c);
}

void MfsCursorView::turnOff() {
    MfsCursorView* c = global();
    c->hidden = 1;
    CaretChanged(c);
}

void MfsCursorView::blinkFrom(INT_Point top, INT_Point bottom) {
    const MfsCursorView* c = global();
    // Turns off only a visible caret at these very points. One that has moved is shown at once at
    // its new place instead of losing half a blink.
    if (!c->hidden && SamePoint(c->primalTop, top) && SamePoint(c->primalBottom, bottom))
        turnOff();
    else
        turnOnFrom(top, bottom);
}

void MFS_OS_BlinkCursor(void*, INT_Point top, INT_Point bottom, int32_t) { MfsCursorView::blinkFrom(top, bottom); }

// ---- Qt side and tests -------------------------------------------------------------------

Bool MFS_OS_FontForStyle(const MFS_Style* style, QFont* out) {
    const CachedFont* f = FontFor(style);
    // On failure *out is left as it was.
    if (!f) return 0;
    *out = f->font();
    return 1;
}

int32_t MFS_OS_FontCacheCount() { return static_cast<int32_t>(Fonts().entries.size()); }

uint32_t MFS_OS_FontsMade() { return Fonts().made; }

// Pointers obtained from FontFor lose their font here, so this must not run while one is in use.
// The cache object itself remains and fills again on the next lookup.
void MFS_OS_ClearFontCache() {
    FontCache& cache = Fonts();
    cache.entries.clear();
    cache.last = CachedFont();
    cache.haveLast = false;
    gLastFontValid = false;
}
