// The graphics-context layer on QPainter.
//
// What QPainter saves for us (clip, transform, opacity, render hints) lives
// in the painter and is pushed with QPainter::save; what Core Graphics keeps
// apart and QPainter folds into one pen (the separate fill and stroke
// colours, the line width, caps, joins, the dash in absolute lengths) lives
// in GCtxState and is pushed beside it.  The pen and brush are made afresh
// for each drawing from that state.
#include "platform/gctx.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QTransform>

#include "engine/base/constants.h"

namespace {

struct GCtxState {
    QColor fill = QColor(0, 0, 0);
    const GCtxPattern* pattern = nullptr;  // fills paint it in place of fill
    QColor stroke = QColor(0, 0, 0);
    double alpha = 1.0;
    double lineWidth = 1.0;
    GCtxLineCap cap = kGCtxCapButt;
    GCtxLineJoin join = kGCtxJoinMiter;
    double miterLimit = 10.0;
    double dash[kGCtxMaxDashLengths] = {};
    int32_t dashCount = 0;
    double dashPhase = 0.0;
    // Whether the painter's own state (transform, clip, opacity, hints) was
    // pushed for this level: it is pushed only once the level changes it.
    bool painterSaved = false;
    bool shadow = false;
    double shadowDx = 0.0;
    double shadowDy = 0.0;
    double shadowBlur = 0.0;
    QColor shadowColor;
};

double Unit(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

QColor ColorFrom(double red, double green, double blue, double alpha) {
    return QColor::fromRgbF(static_cast<float>(Unit(red)), static_cast<float>(Unit(green)),
                            static_cast<float>(Unit(blue)), static_cast<float>(Unit(alpha)));
}

void ColorTo(const QColor& color, double rgba[4]) {
    rgba[0] = color.redF();
    rgba[1] = color.greenF();
    rgba[2] = color.blueF();
    rgba[3] = color.alphaF();
}

// 72 dots an inch in the unit QImage keeps.
constexpr int kReferenceDotsPerMeter = static_cast<int>(kGCtxReferenceDotsPerInch / 0.0254 + 0.5);

}  // namespace

struct GCtxPattern {
    QImage tile;
};

struct GCtx {
    QImage* image = nullptr;  // owned, with the painter, by an image context
    void* userData = nullptr;
    QPainter* painter = nullptr;
    bool ownsPainter = false;
    GCtxState state;
    std::vector<GCtxState> saved;
    QPainterPath path;  // device space (the painter's world transform undone)
};

namespace {

// Pushes the painter's state for the current level before the level
// changes it (QPainter::save copies clip and transform, so it is skipped for
// the many levels that change only colours and widths).
void TouchPainter(GCtx* context) {
    if (context->saved.empty() || context->state.painterSaved) return;
    context->painter->save();
    context->state.painterSaved = true;
}

GCtx* gCurrent = nullptr;
void* gCurrentOwner = nullptr;
GCtx* gReference = nullptr;

void ApplyDefaults(GCtx* context) {
    context->painter->setRenderHint(QPainter::Antialiasing, true);
    context->painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    context->painter->setRenderHint(QPainter::TextAntialiasing, true);
    context->state.alpha = context->painter->opacity();
}

Qt::PenCapStyle QtCap(GCtxLineCap cap) {
    switch (cap) {
        case kGCtxCapRound: return Qt::RoundCap;
        case kGCtxCapSquare: return Qt::SquareCap;
        default: return Qt::FlatCap;
    }
}

Qt::PenJoinStyle QtJoin(GCtxLineJoin join) {
    switch (join) {
        case kGCtxJoinRound: return Qt::RoundJoin;
        case kGCtxJoinBevel: return Qt::BevelJoin;
        default: return Qt::SvgMiterJoin;  // Core Graphics bevels past the limit
    }
}

// Qt measures dashes in multiples of the pen width (of 1 for the thinnest
// pens); the context keeps absolute lengths and divides at stroke time, so
// changing the width never changes the dash.
QPen StrokePen(const GCtxState& s) {
    QPen pen(QBrush(s.stroke), s.lineWidth, Qt::SolidLine, QtCap(s.cap), QtJoin(s.join));
    pen.setMiterLimit(s.miterLimit);
    if (s.dashCount > 0) {
        double unit = s.lineWidth >= 1.0 ? s.lineWidth : 1.0;
        QList<qreal> pattern;
        int32_t n = s.dashCount % 2 ? 2 * s.dashCount : s.dashCount;  // odd patterns alternate
        for (int32_t i = 0; i < n; ++i) pattern.append(s.dash[i % s.dashCount] / unit);
        pen.setDashPattern(pattern);
        pen.setDashOffset(s.dashPhase / unit);
    }
    return pen;
}

QPointF ToDevice(const GCtx* context, double x, double y) {
    return context->painter->worldTransform().map(QPointF(x, y));
}

// Appends a path made in user space, as separate subpaths.
void AddUserPath(GCtx* context, const QPainterPath& user) {
    context->path.addPath(context->painter->worldTransform().map(user));
}

// Appends a device-space subpath joined to the current point by a line.
// (QPainterPath::connectPath would drop a lone move before it: the centre of
// a pie.)
void AppendConnected(GCtx* context, const QPainterPath& device) {
    QPainterPath& path = context->path;
    int n = device.elementCount();
    if (n == 0) return;
    QPointF first = device.elementAt(0);
    if (path.elementCount() == 0) {
        path.moveTo(first);
    } else {
        path.lineTo(first);
    }
    for (int i = 1; i < n; ++i) {
        QPainterPath::Element e = device.elementAt(i);
        if (e.isCurveTo() && i + 2 < n) {
            path.cubicTo(e, device.elementAt(i + 1), device.elementAt(i + 2));
            i += 2;
        } else {
            path.lineTo(e);
        }
    }
}

// The brush of a fill: the pattern, anchored at the user-space origin, or
// the fill colour.  A fill in device space (no world transform on the
// painter) carries the transform in the brush.
QBrush FillBrush(const GCtx* context, bool deviceSpace) {
    const GCtxState& s = context->state;
    if (!s.pattern) return QBrush(s.fill);
    QBrush brush(s.pattern->tile);
    if (deviceSpace) brush.setTransform(context->painter->worldTransform());
    return brush;
}

// ---- Shadows -------------------------------------------------------------------------
//
// Core Graphics blurs a drawing's coverage into a shadow under it; QPainter
// has no such thing, so a shadowed drawing is painted once more into a
// scratch image around its device bounds, whose alpha is blurred by three
// box passes (which approach a Gaussian) and tinted with the shadow colour.

// The largest scratch image a shadow makes, in pixels a side.
constexpr int kMaxShadowSide = 2048;

// Half-width of the box whose three passes blur with standard deviation
// sigma: three boxes of width w have variance (w^2 - 1) / 4.
int BoxHalfWidth(double sigma) {
    double w = std::sqrt(4.0 * sigma * sigma + 1.0);
    return std::max(0, static_cast<int>(w / 2.0));
}

// One box pass over n values spaced stride apart, from src into dst.
void BoxPass(const float* src, float* dst, int n, int stride, int half) {
    const float scale = 1.0f / static_cast<float>(2 * half + 1);
    float sum = 0.0f;
    for (int i = -half; i <= half; ++i) {
        if (i >= 0 && i < n) sum += src[i * stride];
    }
    for (int i = 0; i < n; ++i) {
        dst[i * stride] = sum * scale;
        int out = i - half;
        int in = i + half + 1;
        if (out >= 0) sum -= src[out * stride];
        if (in < n) sum += src[in * stride];
    }
}

// Blurs the alpha of an ARGB32 premultiplied image and replaces its pixels
// by the colour at that coverage.
void TintBlurred(QImage* image, int half, const QColor& color) {
    const int w = image->width(), h = image->height();
    std::vector<float> a(static_cast<size_t>(w) * h), b(a.size());
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image->constScanLine(y));
        for (int x = 0; x < w; ++x) a[static_cast<size_t>(y) * w + x] = static_cast<float>(qAlpha(row[x]));
    }
    for (int pass = 0; pass < 3 && half > 0; ++pass) {
        for (int y = 0; y < h; ++y) BoxPass(&a[static_cast<size_t>(y) * w], &b[static_cast<size_t>(y) * w], w, 1, half);
        for (int x = 0; x < w; ++x) BoxPass(&b[x], &a[x], h, w, half);
    }
    const double alpha = color.alphaF();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < w; ++x) {
            double coverage = std::clamp(a[static_cast<size_t>(y) * w + x] / 255.0, 0.0, 1.0) * alpha;
            int ca = static_cast<int>(coverage * 255.0 + 0.5);
            row[x] = qRgba(static_cast<int>(color.red() * coverage + 0.5), static_cast<int>(color.green() * coverage + 0.5),
                           static_cast<int>(color.blue() * coverage + 0.5), ca);
        }
    }
}

// Casts the shadow of a drawing whose device-space bounds are `bounds`:
// paint(painter, toTarget) draws it on a painter, toTarget mapping device
// coordinates onto that painter's.  Nothing when no shadow is set.
template <typename Paint>
void CastShadow(GCtx* context, QRectF bounds, Paint paint) {
    const GCtxState& s = context->state;
    if (!s.shadow || s.shadowColor.alpha() == 0) return;
    QPainter* painter = context->painter;
    const int half = BoxHalfWidth(s.shadowBlur / 2.0);
    const double margin = 3.0 * half + 2.0;
    QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    if (QPaintDevice* device = painter->device()) {
        QRectF visible(-s.shadowDx - margin, -s.shadowDy - margin, device->width() + 2 * margin,
                       device->height() + 2 * margin);
        area = area.intersected(visible);
    }
    QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty() || pixels.width() > kMaxShadowSide || pixels.height() > kMaxShadowSide) return;
    QImage scratch(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull()) return;
    scratch.fill(Qt::transparent);
    {
        QPainter p(&scratch);
        p.setRenderHints(painter->renderHints());
        paint(&p, QTransform::fromTranslate(-pixels.left(), -pixels.top()));
    }
    try {
        TintBlurred(&scratch, half, s.shadowColor);
    } catch (const std::bad_alloc&) {
        return;  // no room to blur: the drawing goes without its shadow
    }
    QTransform world = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(pixels.left() + s.shadowDx, pixels.top() + s.shadowDy), scratch);
    painter->setWorldTransform(world);
}

void FillOn(QPainter* p, const QTransform& toTarget, const QPainterPath& device, const QBrush& brush) {
    p->setWorldTransform(toTarget);
    p->fillPath(device, brush);
}

// Qt's raster engine fills antialiased paths in a translucent colour many
// times slower than in an opaque one.  Such a fill is made opaque in a
// scratch image around the path and composited at the colour's alpha,
// which blends each pixel exactly as the direct fill would (coverage times
// alpha over the background).
constexpr int64_t kMostScratchPixels = int64_t{1} << 20;

// The scratch image and a painter kept active on it (beginning a painter
// costs as much as a small fill).  Made again, larger, when a fill needs
// more room; released as the GUI application ends.
struct FillScratch {
    QImage image;
    QPainter painter;
};
FillScratch* gFillScratch = nullptr;

void ReleaseFillScratch() {
    delete gFillScratch;
    gFillScratch = nullptr;
}

QPainter* ScratchPainter(const QSize& needed) {
    if (gFillScratch && gFillScratch->image.width() >= needed.width() && gFillScratch->image.height() >= needed.height())
        return &gFillScratch->painter;
    const QSize size(std::max(needed.width(), gFillScratch ? gFillScratch->image.width() : 256),
                     std::max(needed.height(), gFillScratch ? gFillScratch->image.height() : 256));
    if (!gFillScratch) qAddPostRoutine(ReleaseFillScratch);
    delete gFillScratch;
    gFillScratch = new (std::nothrow) FillScratch;
    if (!gFillScratch) return nullptr;
    gFillScratch->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (gFillScratch->image.isNull() || !gFillScratch->painter.begin(&gFillScratch->image)) {
        ReleaseFillScratch();
        return nullptr;
    }
    gFillScratch->painter.setRenderHint(QPainter::Antialiasing, true);
    return &gFillScratch->painter;
}

bool FillTranslucent(GCtx* context, const QPainterPath& device, const QBrush& brush) {
    QPainter* painter = context->painter;
    if (brush.style() != Qt::SolidPattern || !painter->testRenderHint(QPainter::Antialiasing) ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const double alpha = brush.color().alphaF();
    if (!(alpha > 0.0) || alpha * painter->opacity() >= 1.0) return false;
    QRect area = device.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    if (QPaintDevice* target = painter->device()) area = area.intersected(QRect(0, 0, target->width(), target->height()));
    if (area.isEmpty()) return true;
    if (int64_t{area.width()} * area.height() > kMostScratchPixels) return false;
    QPainter* s = ScratchPainter(area.size());
    if (!s) return false;
    const QRect cell(QPoint(0, 0), area.size());
    s->setWorldTransform(QTransform());
    s->setCompositionMode(QPainter::CompositionMode_Source);
    s->fillRect(cell, Qt::transparent);
    s->setCompositionMode(QPainter::CompositionMode_SourceOver);
    s->setWorldTransform(QTransform::fromTranslate(-area.left(), -area.top()));
    QColor opaque = brush.color();
    opaque.setAlphaF(1.0);
    s->fillPath(device, opaque);
    const QTransform world = painter->worldTransform();
    const double opacity = painter->opacity();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(opacity * alpha);
    painter->drawImage(area.topLeft(), gFillScratch->image, cell);
    painter->setOpacity(opacity);
    painter->setWorldTransform(world);
    return true;
}

void FillDevicePath(GCtx* context, const QPainterPath& device, bool evenOdd) {
    QPainterPath p = device;
    p.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    QPainter* painter = context->painter;
    const QBrush brush = FillBrush(context, true);
    CastShadow(context, p.boundingRect(),
               [&](QPainter* target, const QTransform& toTarget) { FillOn(target, toTarget, p, brush); });
    if (FillTranslucent(context, p, brush)) return;
    QTransform world = painter->worldTransform();
    FillOn(painter, QTransform(), p, brush);
    painter->setWorldTransform(world);
}

// Strokes under the current transform, so the line width is in user units.
void StrokeDevicePath(GCtx* context, const QPainterPath& device) {
    QPainter* painter = context->painter;
    bool invertible = false;
    const QTransform world = painter->worldTransform();
    QTransform back = world.inverted(&invertible);
    if (!invertible) return;
    // Under no transform the device path is the user path.
    const QPainterPath user = world.isIdentity() ? device : back.map(device);
    const QPen pen = StrokePen(context->state);
    if (context->state.shadow) {
        QPainterPathStroker stroker(pen);
        const QRectF bounds = world.map(stroker.createStroke(user)).boundingRect();
        CastShadow(context, bounds, [&](QPainter* target, const QTransform& toTarget) {
            target->setWorldTransform(world * toTarget);
            target->strokePath(user, pen);
        });
    }
    painter->strokePath(user, pen);
}

QRectF RectFrom(double x, double y, double width, double height) {
    return QRectF(x, y, width, height).normalized();
}

}  // namespace

// ---- Contexts -------------------------------------------------------------------------

GCtx* GCtx_NewImageContext(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > kGCtxMaxImageSide || height > kGCtxMaxImageSide) return nullptr;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    GCtx* context = new (std::nothrow) GCtx;
    if (!context) return nullptr;
    context->image = new (std::nothrow) QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!context->image || context->image->isNull()) {
        delete context->image;
        delete context;
        return nullptr;
    }
    context->image->fill(Qt::transparent);
    context->image->setDotsPerMeterX(kReferenceDotsPerMeter);
    context->image->setDotsPerMeterY(kReferenceDotsPerMeter);
    context->painter = new (std::nothrow) QPainter;
    if (!context->painter || !context->painter->begin(context->image)) {
        delete context->painter;
        delete context->image;
        delete context;
        return nullptr;
    }
    context->ownsPainter = true;
    ApplyDefaults(context);
    return context;
}

GCtx* GCtx_NewPainterContext(QPainter* painter) {
    if (!painter || !painter->isActive()) return nullptr;
    GCtx* context = new (std::nothrow) GCtx;
    if (!context) return nullptr;
    context->painter = painter;
    painter->save();
    ApplyDefaults(context);
    return context;
}

void GCtx_Dispose(GCtx* context) {
    if (!context) return;
    if (gCurrent == context) {
        gCurrent = nullptr;
        gCurrentOwner = nullptr;
    }
    if (gReference == context) gReference = nullptr;
    while (!context->saved.empty()) {
        if (context->state.painterSaved) context->painter->restore();
        context->state = context->saved.back();
        context->saved.pop_back();
    }
    if (context->ownsPainter) {
        context->painter->end();
        delete context->painter;
        delete context->image;
    } else {
        context->painter->restore();
    }
    delete context;
}

int32_t GCtx_ImageWidth(const GCtx* context) {
    return context && context->image ? context->image->width() : 0;
}

int32_t GCtx_ImageHeight(const GCtx* context) {
    return context && context->image ? context->image->height() : 0;
}

Bool GCtx_ReadPixel(const GCtx* context, int32_t x, int32_t y, uint8_t rgba[4]) {
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    if (!context || !context->image) return 0;
    if (x < 0 || y < 0 || x >= context->image->width() || y >= context->image->height()) return 0;
    QColor c = context->image->pixelColor(x, y);
    rgba[0] = static_cast<uint8_t>(c.red());
    rgba[1] = static_cast<uint8_t>(c.green());
    rgba[2] = static_cast<uint8_t>(c.blue());
    rgba[3] = static_cast<uint8_t>(c.alpha());
    return 1;
}

QImage* GCtx_Image(GCtx* context) { return context ? context->image : nullptr; }

void GCtx_SetUserData(GCtx* context, void* data) {
    if (context) context->userData = data;
}

void* GCtx_UserData(const GCtx* context) { return context ? context->userData : nullptr; }

QPainter* GCtx_Painter(GCtx* context) {
    if (!context) return nullptr;
    TouchPainter(context);  // the caller may change the painter's own state
    context->painter->setPen(QPen(context->state.fill, 1.0));
    context->painter->setBrush(QBrush(context->state.fill));
    return context->painter;
}

// ---- The current context ----------------------------------------------------------------

GCtx* GCtx_Current() { return gCurrent; }
void* GCtx_CurrentOwner() { return gCurrentOwner; }

void GCtx_SetCurrent(GCtx* context, void* owner) {
    gCurrent = context;
    gCurrentOwner = context ? owner : nullptr;
}

namespace {
void ReleaseReference() {
    GCtx* reference = gReference;
    gReference = nullptr;
    GCtx_Dispose(reference);
}
}  // namespace

GCtx* GCtx_Reference() {
    if (gReference) return gReference;
    gReference = GCtx_NewImageContext(kGCtxReferenceSize, kGCtxReferenceSize);
    if (gReference) qAddPostRoutine(ReleaseReference);
    return gReference;
}

// ---- Graphics state --------------------------------------------------------------------

void GCtx_SaveState(GCtx* context) {
    if (!context) return;
    try {
        context->saved.push_back(context->state);
    } catch (const std::bad_alloc&) {
        return;  // unsaved: the matching restore pops an older state
    }
    context->state.painterSaved = false;
}

void GCtx_RestoreState(GCtx* context) {
    if (!context || context->saved.empty()) return;
    if (context->state.painterSaved) context->painter->restore();
    context->state = context->saved.back();
    context->saved.pop_back();
}

int32_t GCtx_SavedStateCount(const GCtx* context) {
    return context ? static_cast<int32_t>(context->saved.size()) : 0;
}

void GCtx_SetFillRGB(GCtx* context, double red, double green, double blue, double alpha) {
    if (!context) return;
    context->state.fill = ColorFrom(red, green, blue, alpha);
    context->state.pattern = nullptr;
}

void GCtx_SetStrokeRGB(GCtx* context, double red, double green, double blue, double alpha) {
    if (context) context->state.stroke = ColorFrom(red, green, blue, alpha);
}

void GCtx_GetFillRGB(const GCtx* context, double rgba[4]) {
    if (context) {
        ColorTo(context->state.fill, rgba);
    } else {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0;
    }
}

void GCtx_GetStrokeRGB(const GCtx* context, double rgba[4]) {
    if (context) {
        ColorTo(context->state.stroke, rgba);
    } else {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0;
    }
}

void GCtx_SetAlpha(GCtx* context, double alpha) {
    if (!context) return;
    context->state.alpha = Unit(alpha);
    TouchPainter(context);
    context->painter->setOpacity(context->state.alpha);
}

void GCtx_SetLineWidth(GCtx* context, double width) {
    if (context) context->state.lineWidth = std::isfinite(width) && width > 0.0 ? width : 0.0;
}

double GCtx_GetLineWidth(const GCtx* context) { return context ? context->state.lineWidth : 0.0; }

void GCtx_SetLineCap(GCtx* context, GCtxLineCap cap) {
    if (context) context->state.cap = cap;
}

void GCtx_SetLineJoin(GCtx* context, GCtxLineJoin join) {
    if (context) context->state.join = join;
}

void GCtx_SetMiterLimit(GCtx* context, double limit) {
    if (context && std::isfinite(limit) && limit > 0.0) context->state.miterLimit = limit;
}

void GCtx_SetLineDash(GCtx* context, double phase, const double* lengths, int32_t count) {
    if (!context) return;
    GCtxState& s = context->state;
    s.dashCount = 0;
    s.dashPhase = std::isfinite(phase) ? phase : 0.0;
    if (!lengths || count <= 0) return;
    int32_t n = std::min(count, kGCtxMaxDashLengths);
    double total = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        double v = std::isfinite(lengths[i]) && lengths[i] > 0.0 ? lengths[i] : 0.0;
        s.dash[i] = v;
        total += v;
    }
    if (total > 0.0) s.dashCount = n;
}

void GCtx_SetShadow(GCtx* context, double dx, double dy, double blur, const double rgba[4]) {
    if (!context) return;
    GCtxState& s = context->state;
    s.shadow = rgba && std::isfinite(dx) && std::isfinite(dy) && std::isfinite(blur);
    if (!s.shadow) return;
    s.shadowDx = dx;
    s.shadowDy = dy;
    s.shadowBlur = std::clamp(blur, 0.0, 200.0);
    s.shadowColor = ColorFrom(rgba[0], rgba[1], rgba[2], rgba[3]);
}

Bool GCtx_HasShadow(const GCtx* context) { return context && context->state.shadow ? 1 : 0; }

GCtxPattern* GCtx_NewPattern(GCtx* tile) {
    if (!tile || !tile->image) return nullptr;
    GCtxPattern* pattern = new (std::nothrow) GCtxPattern;
    if (!pattern) return nullptr;
    pattern->tile = tile->image->copy();
    if (pattern->tile.isNull()) {
        delete pattern;
        return nullptr;
    }
    return pattern;
}

void GCtx_DisposePattern(GCtxPattern* pattern) { delete pattern; }

void GCtx_SetFillPattern(GCtx* context, const GCtxPattern* pattern) {
    if (context) context->state.pattern = pattern;
}

int32_t GCtx_GetLineDash(const GCtx* context, double* lengths, int32_t max) {
    if (!context) return 0;
    const GCtxState& s = context->state;
    for (int32_t i = 0; i < s.dashCount && i < max; ++i) lengths[i] = s.dash[i];
    return s.dashCount;
}

void GCtx_SetAntialias(GCtx* context, Bool on) {
    if (!context) return;
    TouchPainter(context);
    context->painter->setRenderHint(QPainter::Antialiasing, on != 0);
}

void GCtx_SetInterpolation(GCtx* context, Bool on) {
    if (!context) return;
    TouchPainter(context);
    context->painter->setRenderHint(QPainter::SmoothPixmapTransform, on != 0);
}

void GCtx_Translate(GCtx* context, double tx, double ty) {
    if (!context) return;
    TouchPainter(context);
    context->painter->translate(tx, ty);
}

void GCtx_Scale(GCtx* context, double sx, double sy) {
    if (!context) return;
    TouchPainter(context);
    context->painter->scale(sx, sy);
}

void GCtx_ConcatTransform(GCtx* context, const double m[6]) {
    if (!context) return;
    TouchPainter(context);
    context->painter->setWorldTransform(QTransform(m[0], m[1], m[2], m[3], m[4], m[5]), true);
}

void GCtx_GetTransform(const GCtx* context, double m[6]) {
    QTransform t = context ? context->painter->worldTransform() : QTransform();
    m[0] = t.m11();
    m[1] = t.m12();
    m[2] = t.m21();
    m[3] = t.m22();
    m[4] = t.dx();
    m[5] = t.dy();
}

void GCtx_ClipToRect(GCtx* context, double x, double y, double width, double height) {
    if (!context) return;
    TouchPainter(context);
    QPainter* painter = context->painter;
    // Qt's intersecting clip replaces the clip when there is none.
    painter->setClipRect(RectFrom(x, y, width, height), painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void GCtx_ClipToPath(GCtx* context, Bool evenOdd) {
    if (!context) return;
    TouchPainter(context);
    QPainter* painter = context->painter;
    QPainterPath p = context->path;
    context->path = QPainterPath();
    p.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    // The path is in device space: clip under no transform, then put the
    // transform back (a clip stays where it was set).
    QTransform world = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->setClipPath(p, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter->setWorldTransform(world);
}

void GCtx_GetClipBoundingBox(const GCtx* context, double box[4]) {
    box[0] = box[1] = box[2] = box[3] = 0.0;
    if (!context) return;
    QPainter* painter = context->painter;
    QRectF r;
    if (painter->hasClipping()) {
        r = painter->clipBoundingRect();
    } else if (QPaintDevice* device = painter->device()) {
        bool invertible = false;
        QTransform back = painter->worldTransform().inverted(&invertible);
        if (!invertible) return;
        r = back.mapRect(QRectF(0, 0, device->width(), device->height()));
    }
    box[0] = r.x();
    box[1] = r.y();
    box[2] = r.width();
    box[3] = r.height();
}

// ---- Paths -----------------------------------------------------------------------------

void GCtx_BeginPath(GCtx* context) {
    if (context) context->path = QPainterPath();
}

void GCtx_MoveTo(GCtx* context, double x, double y) {
    if (context) context->path.moveTo(ToDevice(context, x, y));
}

void GCtx_LineTo(GCtx* context, double x, double y) {
    if (!context) return;
    if (context->path.elementCount() == 0) {
        context->path.moveTo(ToDevice(context, x, y));
    } else {
        context->path.lineTo(ToDevice(context, x, y));
    }
}

void GCtx_CurveTo(GCtx* context, double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (!context) return;
    if (context->path.elementCount() == 0) context->path.moveTo(ToDevice(context, c1x, c1y));
    context->path.cubicTo(ToDevice(context, c1x, c1y), ToDevice(context, c2x, c2y), ToDevice(context, x, y));
}

void GCtx_ClosePath(GCtx* context) {
    if (context && context->path.elementCount() > 0) context->path.closeSubpath();
}

void GCtx_AddRect(GCtx* context, double x, double y, double width, double height) {
    if (!context) return;
    QPainterPath user;
    user.addRect(QRectF(x, y, width, height));
    AddUserPath(context, user);
}

void GCtx_AddRoundedRect(GCtx* context, double x, double y, double width, double height, double radius) {
    if (!context) return;
    QPainterPath user;
    if (2.0 * radius >= width || 2.0 * radius >= height)
        user.addRect(RectFrom(x, y, width, height));
    else
        user.addRoundedRect(RectFrom(x, y, width, height), radius, radius);
    AddUserPath(context, user);
}

void GCtx_AddEllipseInRect(GCtx* context, double x, double y, double width, double height) {
    if (!context) return;
    QPainterPath user;
    user.addEllipse(RectFrom(x, y, width, height));
    AddUserPath(context, user);
}

void GCtx_AddArc(GCtx* context, double cx, double cy, double radius, double startAngle, double endAngle,
                 Bool clockwise) {
    if (!context || !std::isfinite(radius) || !std::isfinite(startAngle) || !std::isfinite(endAngle)) return;
    radius = std::fabs(radius);
    // The turn in the running direction: (0, 2π] when the angles differ.
    double turn = endAngle - startAngle;
    if (turn != 0.0) {
        if (clockwise) turn = -turn;
        turn = std::fmod(turn, tnq::kTwoPi);
        if (turn <= 0.0) turn += tnq::kTwoPi;
        if (clockwise) turn = -turn;
    }
    QPainterPath user;
    user.moveTo(cx + radius * std::cos(startAngle), cy + radius * std::sin(startAngle));
    // Qt's angles are degrees turning counter-clockwise on the screen, the
    // opposite of ours.
    constexpr double kDegrees = tnq::kRadiansToDegrees;
    user.arcTo(QRectF(cx - radius, cy - radius, 2 * radius, 2 * radius), -startAngle * kDegrees, -turn * kDegrees);
    AppendConnected(context, context->painter->worldTransform().map(user));
}

Bool GCtx_PathIsEmpty(const GCtx* context) { return !context || context->path.elementCount() == 0; }

void GCtx_DrawPath(GCtx* context, GCtxDrawMode mode) {
    if (!context) return;
    QPainterPath device = context->path;
    context->path = QPainterPath();
    if (device.elementCount() == 0) return;
    switch (mode) {
        case kGCtxFill: FillDevicePath(context, device, false); break;
        case kGCtxEOFill: FillDevicePath(context, device, true); break;
        case kGCtxStroke: StrokeDevicePath(context, device); break;
        case kGCtxFillStroke:
            FillDevicePath(context, device, false);
            StrokeDevicePath(context, device);
            break;
        case kGCtxEOFillStroke:
            FillDevicePath(context, device, true);
            StrokeDevicePath(context, device);
            break;
    }
}

void GCtx_FillPath(GCtx* context) { GCtx_DrawPath(context, kGCtxFill); }
void GCtx_EOFillPath(GCtx* context) { GCtx_DrawPath(context, kGCtxEOFill); }
void GCtx_StrokePath(GCtx* context) { GCtx_DrawPath(context, kGCtxStroke); }

void GCtx_FillRect(GCtx* context, double x, double y, double width, double height) {
    if (!context) return;
    if (context->state.shadow) {
        QPainterPath user;
        user.addRect(RectFrom(x, y, width, height));
        FillDevicePath(context, context->painter->worldTransform().map(user), false);
        return;
    }
    context->painter->fillRect(RectFrom(x, y, width, height), FillBrush(context, false));
}

void GCtx_StrokeRect(GCtx* context, double x, double y, double width, double height) {
    if (!context) return;
    QPainterPath user;
    user.addRect(RectFrom(x, y, width, height));
    StrokeDevicePath(context, context->painter->worldTransform().map(user));
}

void GCtx_ClearRect(GCtx* context, double x, double y, double width, double height) {
    if (!context) return;
    QPainter* painter = context->painter;
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Clear);
    painter->setOpacity(1.0);
    painter->fillRect(RectFrom(x, y, width, height), Qt::transparent);
    painter->restore();
}

// ---- Images ----------------------------------------------------------------------------

void GCtx_DrawImage(GCtx* context, const QImage& image, const double m[6]) {
    if (!context || image.isNull()) return;
    QPainter* painter = context->painter;
    const QTransform world = painter->worldTransform();
    const QTransform through = m ? QTransform(m[0], m[1], m[2], m[3], m[4], m[5]) * world : world;
    CastShadow(context, through.mapRect(QRectF(image.rect())), [&](QPainter* target, const QTransform& toTarget) {
        target->setWorldTransform(through * toTarget);
        target->drawImage(QPointF(0, 0), image);
    });
    painter->setWorldTransform(through);
    painter->drawImage(QPointF(0, 0), image);
    painter->setWorldTransform(world);
}

void GCtx_DrawPixels(GCtx* context, const uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes,
                     const double m[6]) {
    if (!context || !pixels || width < 1 || height < 1 || width > kGCtxMaxImageSide || height > kGCtxMaxImageSide)
        return;
    if (rowBytes < static_cast<size_t>(width) * 4 || rowBytes > static_cast<size_t>(INT32_MAX)) return;
    // Wraps the caller's pixels without a copy; drawing only reads them.
    QImage image(pixels, width, height, static_cast<qsizetype>(rowBytes), QImage::Format_ARGB32_Premultiplied);
    GCtx_DrawImage(context, image, m);
}
