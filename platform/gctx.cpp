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
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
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
#include "engine/base/threadpool.h"
#include "platform/gctx_raster.h"

namespace {

// A level's state but for its dash lengths (small enough to be copied with
// a few moves: a level is saved and restored for most objects drawn).
struct GCtxStateHead {
    QColor fill = QColor(0, 0, 0);
    const GCtxPattern* pattern = nullptr;  // fills paint it in place of fill
    QColor stroke = QColor(0, 0, 0);
    double alpha = 1.0;
    double lineWidth = 1.0;
    GCtxLineCap cap = kGCtxCapButt;
    GCtxLineJoin join = kGCtxJoinMiter;
    double miterLimit = 10.0;
    int32_t dashCount = 0;  // lengths in GCtxState::dash
    double dashPhase = 0.0;
    // Whether the painter's own state (transform, clip, opacity, hints) was
    // pushed for this level: it is pushed only once the level changes it.
    bool painterSaved = false;
    // The clip as the rasterizer follows it, in device pixels: none, one
    // pixel-aligned rectangle, or a clip it cannot follow (a path, a
    // rectangle off the pixel grid or set under a scaling transform).
    uint8_t clipKnown = 0;  // a ClipKnown
    QRect clipRect;
    bool shadow = false;
    double shadowDx = 0.0;
    double shadowDy = 0.0;
    double shadowBlur = 0.0;
    QColor shadowColor;
};

struct GCtxState : GCtxStateHead {
    double dash[kGCtxMaxDashLengths];  // the first dashCount are the dash's
};

// Copies a level: its dash lengths only as far as it has them.
void CopyState(GCtxState& to, const GCtxState& from) {
    static_cast<GCtxStateHead&>(to) = from;
    std::copy_n(from.dash, std::clamp(from.dashCount, 0, kGCtxMaxDashLengths), to.dash);
}

enum ClipKnown : uint8_t {
    kClipNone = 0,
    kClipRect = 1,
    kClipUnknown = 2,
};

// Most points of a run of lines kept as a shape (see Shape).
constexpr int32_t kShapePoints = 16;

// The current path while it is a circle or one run of lines (in device
// space): kept so, that the rasterizer can draw it, and made a QPainterPath
// only when something else joins it or the painter must draw it.
struct Shape {
    enum Kind : uint8_t { kNone, kCircle, kLines };
    Kind kind = kNone;
    bool closed = false;
    // A run of lines: its points.
    int32_t count = 0;
    double xy[2 * kShapePoints] = {};
    // A circle: the arc as GCtx_AddArc had it, under the transform then, and
    // its centre and radius in device space.
    double cx = 0.0, cy = 0.0, radius = 0.0, startAngle = 0.0, turn = 0.0;
    QTransform world;
    double deviceX = 0.0, deviceY = 0.0, deviceRadius = 0.0;
};

// A drawing the rasterizer makes, kept while a batch is open: the shape in
// device space, its colour premultiplied, and the clip in pixels (inside
// the image).
struct RasterCommand {
    enum Op : uint8_t { kRect, kDisc, kCircle, kSegment, kPolygon, kImage };
    Op op;
    uint32_t colour;
    int32_t clip[4];      // left, top, right, bottom
    int32_t rows[2];      // the rows it may change, [first, end)
    double a[5];          // rect: x0 y0 x1 y1; disc: x y r; circle: x y r width; segment: x0 y0 x1 y1
                          // width; image: x y of its top-left pixel (colour: the opacity 0..255)
    uint32_t first, count;  // polygon: its points in the batch's point list; image: its index
};

// What a batch keeps: its drawings by band of the image (one reaching
// several bands is kept in each, so a band's drawings lie together), and
// the polygons' points and the images beside them.  The store passes from
// context to context, so that its room is made once.
struct BatchStore {
    std::vector<std::vector<RasterCommand>> bands;
    std::vector<double> points;
    std::vector<QImage> images;
    size_t kept = 0;  // drawings kept, each counted once

    void clear() {
        for (std::vector<RasterCommand>& band : bands) band.clear();
        points.clear();
        images.clear();
        kept = 0;
    }
};

double Unit(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Most objects of a sketch are drawn in a few colours, set again for each:
// the colours last made are kept, for each thread that draws.
QColor ColorFrom(double red, double green, double blue, double alpha) {
    struct Made {
        uint64_t key[2];  // the four channels' floats
        QColor color;
    };
    constexpr int kKept = 8;
    thread_local Made kept[kKept] = {};
    thread_local int next = 0;
    const float rgba[4] = {static_cast<float>(Unit(red)), static_cast<float>(Unit(green)),
                           static_cast<float>(Unit(blue)), static_cast<float>(Unit(alpha))};
    uint64_t key[2];
    std::memcpy(key, rgba, sizeof key);
    for (const Made& m : kept)
        if (m.key[0] == key[0] && m.key[1] == key[1] && m.color.isValid()) return m.color;
    Made& m = kept[next];
    next = (next + 1) % kKept;
    m.key[0] = key[0];
    m.key[1] = key[1];
    m.color = QColor::fromRgbF(rgba[0], rgba[1], rgba[2], rgba[3]);
    return m.color;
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
    // The saved levels: the first savedCount of saved (whose slots stay,
    // so that a level saved again is copied into one).
    std::vector<GCtxState> saved;
    size_t savedCount = 0;
    QPainterPath path;  // device space (the painter's world transform undone)
    Shape shape;        // the path instead, while it is a shape (path is empty then)
    // The image the painter draws into, when the rasterizer may draw into it
    // too (32-bit pixels, device space its pixels).
    QImage* target = nullptr;
    // The open batch (GCtx_BeginBatch): how deep, and the rasterizer's
    // drawings kept for it.
    int32_t batchDepth = 0;
    BatchStore* batch = nullptr;  // taken when the batch first keeps a drawing
};

namespace {

// Pushes the painter's state for the current level before the level
// changes it (QPainter::save copies clip and transform, so it is skipped for
// the many levels that change only colours and widths).
void TouchPainter(GCtx* context) {
    if (context->savedCount == 0 || context->state.painterSaved) return;
    context->painter->save();
    context->state.painterSaved = true;
}

// Draws what an open batch holds (below).
void FlushBatch(GCtx* context);

GCtx* gCurrent = nullptr;
void* gCurrentOwner = nullptr;
bool gDrawsShapesItself = true;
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
    FlushBatch(context);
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
    FlushBatch(context);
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

// ---- Shapes and the rasterizer ----------------------------------------------------------

constexpr double kDegrees = tnq::kRadiansToDegrees;

// The arc as GCtx_AddArc describes it, under a transform, joined to the
// current path.
void AppendArc(GCtx* context, double cx, double cy, double radius, double startAngle, double turn,
               const QTransform& world) {
    QPainterPath user;
    user.moveTo(cx + radius * std::cos(startAngle), cy + radius * std::sin(startAngle));
    // Qt's angles are degrees turning counter-clockwise on the screen, the
    // opposite of ours.
    user.arcTo(QRectF(cx - radius, cy - radius, 2 * radius, 2 * radius), -startAngle * kDegrees, -turn * kDegrees);
    AppendConnected(context, world.map(user));
}

// Makes the shape the QPainterPath it stands for.
void MaterializeShape(GCtx* context) {
    Shape& s = context->shape;
    if (s.kind == Shape::kNone) return;
    if (s.kind == Shape::kCircle) {
        AppendArc(context, s.cx, s.cy, s.radius, s.startAngle, s.turn, s.world);
    } else {
        context->path.moveTo(s.xy[0], s.xy[1]);
        for (int32_t i = 1; i < s.count; ++i) context->path.lineTo(s.xy[2 * i], s.xy[2 * i + 1]);
    }
    if (s.closed) context->path.closeSubpath();
    s.kind = Shape::kNone;
}

bool PathIsEmpty(const GCtx* context) {
    return context->shape.kind == Shape::kNone && context->path.elementCount() == 0;
}

// The scale of a transform that turns, scales alike in x and y and moves,
// or false.
bool SimilarityScale(const QTransform& t, double* scale) {
    if (t.type() <= QTransform::TxTranslate) {
        *scale = 1.0;
        return true;
    }
    if (t.type() > QTransform::TxRotate) return false;
    const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
    if (std::fabs(sx - sy) > 1e-9 * sx || std::fabs(t.m11() * t.m21() + t.m12() * t.m22()) > 1e-9 * sx * sy) return false;
    *scale = sx;
    return sx > 0.0;
}

// The opacity in steps of 0..steps, rounded half away from zero as
// std::lround rounds (without its call).
uint32_t OpacitySteps(double opacity, double steps) {
    const double v = std::clamp(opacity, 0.0, 1.0) * steps;  // NaN gives 0
    auto k = static_cast<uint32_t>(v > 0.0 ? v : 0.0);
    if (v - k >= 0.5) ++k;
    return k;
}

// The colour at the opacity, premultiplied, as the rasterizer takes it:
// made as the painter makes its solid colours, in 16 bits a channel with
// the opacity in 256ths, then rounded to 8 bits.
uint32_t RasterColour(const QColor& color, double opacity) {
    const QRgba64 c = color.rgba64();
    const uint32_t steps = OpacitySteps(opacity, 256.0);
    const uint32_t alpha = c.alpha() * steps / 256;
    auto eight = [](uint32_t v) { return (v - (v >> 8) + 0x80) >> 8; };  // 16 bits to 8, rounded
    auto channel = [&](uint32_t v) { return eight((v * alpha + 0x7FFF) / 0xFFFF); };
    return eight(alpha) << 24 | channel(c.red()) << 16 | channel(c.green()) << 8 | channel(c.blue());
}

// Rows of the image a batch draws at a time: a band of a sketch-sized image
// stays in the processor's cache while every drawing of the batch that
// reaches it is made.
constexpr int32_t kBandRows = 64;
// A batch holding this many drawings is drawn out before it takes more.
constexpr size_t kMostBatched = 16384;

uint32_t* TargetBits(GCtx* context, intptr_t* stride) {
    // The painter's own pixels: constBits does not detach the image from
    // the buffer the painter draws into.
    QImage* image = context->target;
    *stride = static_cast<intptr_t>(image->bytesPerLine() / 4);
    return const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(image->constBits()));
}

// Makes a drawing in the rows [top, bottom) of its clip; a polygon's points
// or an image come beside it.
void Execute(const RasterCommand& c, uint32_t* bits, intptr_t stride, int32_t top, int32_t bottom,
             const double* points, const QImage* image) {
    const raster::Target t = {bits, stride, c.clip[0], std::max(c.clip[1], top), c.clip[2], std::min(c.clip[3], bottom)};
    if (t.top >= t.bottom) return;
    switch (c.op) {
        case RasterCommand::kRect: raster::FillRect(t, c.a[0], c.a[1], c.a[2], c.a[3], c.colour); break;
        case RasterCommand::kDisc: raster::FillDisc(t, c.a[0], c.a[1], c.a[2], c.colour); break;
        case RasterCommand::kCircle: raster::StrokeCircle(t, c.a[0], c.a[1], c.a[2], c.a[3], c.colour); break;
        case RasterCommand::kSegment:
            raster::StrokeSegment(t, c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.colour);
            break;
        case RasterCommand::kPolygon:
            try {
                raster::FillPolygon(t, points, static_cast<int32_t>(c.count), c.colour);
            } catch (const std::bad_alloc&) {
                // no room for its cover: the polygon is left out
            }
            break;
        case RasterCommand::kImage:
            raster::BlendImage(t, reinterpret_cast<const uint32_t*>(image->constBits()), image->width(),
                               image->height(), static_cast<intptr_t>(image->bytesPerLine() / 4),
                               static_cast<int32_t>(c.a[0]), static_cast<int32_t>(c.a[1]), c.colour);
            break;
    }
}

// The one store kept between batches.
std::unique_ptr<BatchStore> gSpareStore;

BatchStore* TakeStore() {
    if (gSpareStore) return gSpareStore.release();
    return new (std::nothrow) BatchStore;
}

void ReturnStore(BatchStore* store) {
    if (!store) return;
    store->clear();
    if (gSpareStore)
        delete store;
    else
        gSpareStore.reset(store);
}

// The band's drawings in their order, each kept to the band's rows.
void DrawBand(const BatchStore& store, size_t band, uint32_t* bits, intptr_t stride) {
    const auto top = static_cast<int32_t>(band) * kBandRows;
    for (const RasterCommand& c : store.bands[band]) {
        const double* points = c.op == RasterCommand::kPolygon ? store.points.data() + c.first : nullptr;
        const QImage* image = c.op == RasterCommand::kImage ? &store.images[c.first] : nullptr;
        Execute(c, bits, stride, top, top + kBandRows, points, image);
    }
}

// Bands change disjoint rows, so threads may draw different bands at once
// and make the pixels one thread makes.  A batch of fewer drawings than
// this is drawn on the calling thread: handing it over would cost more.
constexpr size_t kLeastSharedDrawings = 256;
std::atomic<int32_t> gBatchLanes{kGCtxDefaultBatchLanes};

// A thread's part of a shared batch: it takes the next band not yet taken
// until none is left.  The store and the pixels stay put while the threads
// run (the calling thread waits for them).
struct BandLane {
    const BatchStore* store;
    uint32_t* bits;
    intptr_t stride;
    std::atomic<size_t>* next;
};

void DrawBandsOfLane(void* item) {
    const BandLane& lane = *static_cast<const BandLane*>(item);
    const size_t count = lane.store->bands.size();
    for (size_t b = lane.next->fetch_add(1, std::memory_order_relaxed); b < count;
         b = lane.next->fetch_add(1, std::memory_order_relaxed))
        DrawBand(*lane.store, b, lane.bits, lane.stride);
}

// Draws what the batch holds, band by band of the image, each drawing in
// its order within a band; large batches on several threads.
void FlushBatch(GCtx* context) {
    BatchStore* store = context->batch;
    if (!store || store->kept == 0) return;
    intptr_t stride = 0;
    uint32_t* bits = TargetBits(context, &stride);
    int32_t lanes = 0;
    if (store->kept >= kLeastSharedDrawings) {
        const auto filled = std::count_if(store->bands.begin(), store->bands.end(),
                                          [](const std::vector<RasterCommand>& band) { return !band.empty(); });
        // As few threads as take the bands in as few rounds as the most
        // may: 17 bands on up to 8 threads take 3 rounds, which 6 make too.
        const std::ptrdiff_t most = gBatchLanes.load(std::memory_order_relaxed);
        const std::ptrdiff_t rounds = (filled + most - 1) / most;
        lanes = static_cast<int32_t>(rounds > 0 ? (filled + rounds - 1) / rounds : 0);
    }
    ThreadPoolBatch shared{};
    if (lanes >= 2 && ThreadPool_BeginBatch(lanes, sizeof(BandLane), &shared) >= 2) {
        std::atomic<size_t> next{0};
        for (int32_t i = 0; i < shared.lanes; ++i)
            new (shared.items + static_cast<size_t>(i) * sizeof(BandLane)) BandLane{store, bits, stride, &next};
        ThreadPool_RunBatch(&shared, &DrawBandsOfLane);
        ThreadPool_EndBatch(&shared);
    } else {
        ThreadPool_EndBatch(&shared);
        for (size_t b = 0; b < store->bands.size(); ++b) DrawBand(*store, b, bits, stride);
    }
    store->clear();
}

// Draws the command now, or keeps it for the open batch; a polygon's points
// or an image come beside it.
void Emit(GCtx* context, RasterCommand& c, const double* points, const QImage* image = nullptr) {
    c.rows[0] = std::max(c.rows[0], c.clip[1]);
    c.rows[1] = std::min(c.rows[1], c.clip[3]);
    if (c.rows[0] >= c.rows[1] || c.clip[0] >= c.clip[2]) return;
    intptr_t stride = 0;
    if (context->batchDepth > 0 && !context->batch) context->batch = TakeStore();
    BatchStore* store = context->batchDepth > 0 ? context->batch : nullptr;
    if (!store) {
        uint32_t* bits = TargetBits(context, &stride);
        Execute(c, bits, stride, c.clip[1], c.clip[3], points, image);
        return;
    }
    if (store->kept >= kMostBatched) FlushBatch(context);
    const auto first = static_cast<size_t>(c.rows[0] / kBandRows), last = static_cast<size_t>((c.rows[1] - 1) / kBandRows);
    size_t band = first;
    try {
        if (c.op == RasterCommand::kPolygon) {
            c.first = static_cast<uint32_t>(store->points.size());
            store->points.insert(store->points.end(), points, points + 2 * c.count);
        } else if (c.op == RasterCommand::kImage) {
            c.first = static_cast<uint32_t>(store->images.size());
            store->images.push_back(*image);  // shares the pixels, keeping them
        }
        if (store->bands.size() <= last) store->bands.resize(last + 1);
        for (; band <= last; ++band) store->bands[band].push_back(c);
        ++store->kept;
    } catch (const std::bad_alloc&) {
        // No room to keep it: what is kept goes first, then it.
        for (size_t b = first; b < band; ++b) store->bands[b].pop_back();
        FlushBatch(context);
        uint32_t* bits = TargetBits(context, &stride);
        Execute(c, bits, stride, c.clip[1], c.clip[3], points, image);
    }
}

// The rows [first, end) a shape spanning [top, bottom] in y may change.
void RowsOf(RasterCommand& c, double top, double bottom) {
    c.rows[0] = static_cast<int32_t>(std::clamp(std::floor(top) - 1.0, -1.0e9, 1.0e9));
    c.rows[1] = static_cast<int32_t>(std::clamp(std::ceil(bottom) + 1.0, -1.0e9, 1.0e9));
}

// Whether the rasterizer draws as the painter would now (an image target,
// a clip it follows, source-over, antialiased, no shadow unless the drawing
// casts none); the command's clip then.
bool RasterReady(GCtx* context, RasterCommand* c, bool shadowless = false) {
    const GCtxState& st = context->state;
    QPainter* painter = context->painter;
    if (!gDrawsShapesItself || !context->target || (st.shadow && !shadowless) || st.clipKnown == kClipUnknown ||
        (st.clipKnown == kClipNone) == painter->hasClipping() ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
        !painter->testRenderHint(QPainter::Antialiasing))
        return false;
    QRect area(0, 0, context->target->width(), context->target->height());
    if (st.clipKnown == kClipRect) area &= st.clipRect;
    c->clip[0] = area.left();
    c->clip[1] = area.top();
    c->clip[2] = area.isEmpty() ? area.left() : area.right() + 1;
    c->clip[3] = area.isEmpty() ? area.top() : area.bottom() + 1;
    return true;
}

// Draws the shape with the rasterizer when it draws what the painter would:
// false (nothing drawn) when the painter must.
bool RasterDrawShape(GCtx* context, GCtxDrawMode mode) {
    const GCtxState& st = context->state;
    const Shape& s = context->shape;
    RasterCommand fill{}, stroke{};
    if (!RasterReady(context, &fill)) return false;
    const bool filled = mode != kGCtxStroke, stroked = mode >= kGCtxStroke;
    if (filled && (st.pattern || (s.kind == Shape::kLines && !raster::IsConvexPolygon(s.xy, s.count)))) return false;
    double width = 0.0;
    if (stroked) {
        double scale = 1.0;
        if (st.dashCount > 0 || !SimilarityScale(context->painter->worldTransform(), &scale)) return false;
        width = st.lineWidth * scale;
        // A segment: a hairline with its ends as drawn, or round ends.
        if (s.kind == Shape::kLines &&
            (s.count != 2 || s.closed || (s.xy[0] == s.xy[2] && s.xy[1] == s.xy[3]) ||
             (width > 1.0 ? st.cap != kGCtxCapRound : st.cap == kGCtxCapSquare)))
            return false;
    }
    const double opacity = context->painter->opacity();
    std::memcpy(stroke.clip, fill.clip, sizeof fill.clip);
    if (filled) {
        fill.colour = RasterColour(st.fill, opacity);
        if (s.kind == Shape::kCircle) {
            fill.op = RasterCommand::kDisc;
            fill.a[0] = s.deviceX;
            fill.a[1] = s.deviceY;
            fill.a[2] = s.deviceRadius;
            RowsOf(fill, s.deviceY - s.deviceRadius, s.deviceY + s.deviceRadius);
        } else {
            fill.op = RasterCommand::kPolygon;
            fill.count = static_cast<uint32_t>(s.count);
            double top = s.xy[1], bottom = s.xy[1];
            for (int32_t i = 1; i < s.count; ++i) {
                top = std::min(top, s.xy[2 * i + 1]);
                bottom = std::max(bottom, s.xy[2 * i + 1]);
            }
            RowsOf(fill, top, bottom);
        }
        Emit(context, fill, s.xy);
    }
    if (stroked) {
        stroke.colour = RasterColour(st.stroke, opacity);
        const double reach = std::max(width / 2.0, 1.0);
        if (s.kind == Shape::kCircle) {
            stroke.op = RasterCommand::kCircle;
            stroke.a[0] = s.deviceX;
            stroke.a[1] = s.deviceY;
            stroke.a[2] = s.deviceRadius;
            stroke.a[3] = width;
            RowsOf(stroke, s.deviceY - s.deviceRadius - reach, s.deviceY + s.deviceRadius + reach);
        } else {
            stroke.op = RasterCommand::kSegment;
            std::memcpy(stroke.a, s.xy, 4 * sizeof(double));
            stroke.a[4] = width;
            RowsOf(stroke, std::min(s.xy[1], s.xy[3]) - reach, std::max(s.xy[1], s.xy[3]) + reach);
        }
        Emit(context, stroke, nullptr);
    }
    return true;
}

// Fills a rectangle with the rasterizer when it draws what the painter
// would (a solid fill under a translation): false when the painter must.
bool RasterFillRect(GCtx* context, const QRectF& rect) {
    RasterCommand c{};
    if (context->state.pattern || !RasterReady(context, &c)) return false;
    const QTransform& world = context->painter->worldTransform();
    if (world.type() > QTransform::TxTranslate) return false;
    const QRectF device = rect.translated(world.dx(), world.dy());
    if (!std::isfinite(device.left()) || !std::isfinite(device.right()) || !std::isfinite(device.top()) ||
        !std::isfinite(device.bottom()))
        return false;
    c.op = RasterCommand::kRect;
    c.colour = RasterColour(context->state.fill, context->painter->opacity());
    c.a[0] = device.left();
    c.a[1] = device.top();
    c.a[2] = device.right();
    c.a[3] = device.bottom();
    RowsOf(c, device.top(), device.bottom());
    Emit(context, c, nullptr);
    return true;
}

// Whether the rasterizer may draw into what the painter draws into: a
// 32-bit image at one device pixel a pixel, without redirection.
QImage* RasterTargetOf(QPainter* painter) {
    QPaintDevice* device = painter->device();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return nullptr;
    if (image->devicePixelRatio() != 1.0 || painter->deviceTransform() != painter->worldTransform()) return nullptr;
    return image;
}

// The clip a painter has when a context is made on it, as the rasterizer
// follows it.
void KnowClipOf(GCtx* context) {
    GCtxState& st = context->state;
    QPainter* painter = context->painter;
    st.clipKnown = kClipNone;
    if (!painter->hasClipping()) return;
    st.clipKnown = kClipUnknown;
    const QTransform& world = painter->worldTransform();
    if (world.type() > QTransform::TxTranslate || world.dx() != std::floor(world.dx()) ||
        world.dy() != std::floor(world.dy()))
        return;
    const QRegion region = painter->clipRegion();
    if (region.rectCount() > 1) return;
    st.clipRect = region.boundingRect().translated(static_cast<int>(world.dx()), static_cast<int>(world.dy()));
    st.clipKnown = kClipRect;
}

// Follows a clip to a rectangle in user space.
void KnowClipRect(GCtx* context, const QRectF& rect) {
    GCtxState& st = context->state;
    const uint8_t known = st.clipKnown;
    if (known == kClipUnknown) return;
    st.clipKnown = kClipUnknown;
    const QTransform& world = context->painter->worldTransform();
    if (world.type() > QTransform::TxTranslate) return;
    const QRectF device = rect.translated(world.dx(), world.dy());
    const double edges[4] = {device.left(), device.top(), device.right(), device.bottom()};
    for (double e : edges)
        if (e != std::floor(e) || std::fabs(e) > 1e8) return;
    const QRect pixels(QPoint(static_cast<int>(edges[0]), static_cast<int>(edges[1])),
                       QPoint(static_cast<int>(edges[2]) - 1, static_cast<int>(edges[3]) - 1));
    st.clipRect = known == kClipRect ? st.clipRect & pixels : pixels;
    st.clipKnown = kClipRect;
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
    context->target = context->image;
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
    context->target = RasterTargetOf(painter);
    KnowClipOf(context);
    return context;
}

void GCtx_Dispose(GCtx* context) {
    if (!context) return;
    FlushBatch(context);
    ReturnStore(context->batch);
    context->batch = nullptr;
    if (gCurrent == context) {
        gCurrent = nullptr;
        gCurrentOwner = nullptr;
    }
    if (gReference == context) gReference = nullptr;
    while (context->savedCount > 0) {
        if (context->state.painterSaved) context->painter->restore();
        CopyState(context->state, context->saved[--context->savedCount]);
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
    FlushBatch(const_cast<GCtx*>(context));  // what is kept is part of the picture
    if (x < 0 || y < 0 || x >= context->image->width() || y >= context->image->height()) return 0;
    QColor c = context->image->pixelColor(x, y);
    rgba[0] = static_cast<uint8_t>(c.red());
    rgba[1] = static_cast<uint8_t>(c.green());
    rgba[2] = static_cast<uint8_t>(c.blue());
    rgba[3] = static_cast<uint8_t>(c.alpha());
    return 1;
}

QImage* GCtx_Image(GCtx* context) {
    if (!context) return nullptr;
    FlushBatch(context);
    return context->image;
}

void GCtx_SetUserData(GCtx* context, void* data) {
    if (context) context->userData = data;
}

void* GCtx_UserData(const GCtx* context) { return context ? context->userData : nullptr; }

QPainter* GCtx_Painter(GCtx* context) {
    if (!context) return nullptr;
    FlushBatch(context);    // the caller draws with it now
    TouchPainter(context);  // the caller may change the painter's own state
    context->state.clipKnown = kClipUnknown;  // its clip too, for this level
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
    if (context->savedCount == context->saved.size()) {
        try {
            context->saved.emplace_back();
        } catch (const std::bad_alloc&) {
            return;  // unsaved: the matching restore pops an older state
        }
    }
    CopyState(context->saved[context->savedCount++], context->state);
    context->state.painterSaved = false;
}

void GCtx_RestoreState(GCtx* context) {
    if (!context || context->savedCount == 0) return;
    if (context->state.painterSaved) context->painter->restore();
    CopyState(context->state, context->saved[--context->savedCount]);
}

int32_t GCtx_SavedStateCount(const GCtx* context) {
    return context ? static_cast<int32_t>(context->savedCount) : 0;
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
    FlushBatch(tile);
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
    const QRectF rect = RectFrom(x, y, width, height);
    KnowClipRect(context, rect);
    painter->setClipRect(rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void GCtx_ClipToPath(GCtx* context, Bool evenOdd) {
    if (!context) return;
    TouchPainter(context);
    MaterializeShape(context);
    context->state.clipKnown = kClipUnknown;
    QPainter* painter = context->painter;
    QPainterPath p;
    p.swap(context->path);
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
    if (!context) return;
    context->path.clear();
    context->shape.kind = Shape::kNone;
}

namespace {
// Starts a run of lines at a device point as the shape, when the path is
// empty.
bool StartLines(GCtx* context, QPointF p) {
    if (!PathIsEmpty(context)) return false;
    Shape& s = context->shape;
    s.kind = Shape::kLines;
    s.closed = false;
    s.count = 1;
    s.xy[0] = p.x();
    s.xy[1] = p.y();
    return true;
}
}  // namespace

void GCtx_MoveTo(GCtx* context, double x, double y) {
    if (!context) return;
    const QPointF p = ToDevice(context, x, y);
    if (StartLines(context, p)) return;
    MaterializeShape(context);
    context->path.moveTo(p);
}

void GCtx_LineTo(GCtx* context, double x, double y) {
    if (!context) return;
    const QPointF p = ToDevice(context, x, y);
    Shape& s = context->shape;
    if (s.kind == Shape::kLines && !s.closed && s.count < kShapePoints) {
        s.xy[2 * s.count] = p.x();
        s.xy[2 * s.count + 1] = p.y();
        ++s.count;
        return;
    }
    if (StartLines(context, p)) return;
    MaterializeShape(context);
    if (context->path.elementCount() == 0) {
        context->path.moveTo(p);
    } else {
        context->path.lineTo(p);
    }
}

void GCtx_CurveTo(GCtx* context, double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (!context) return;
    MaterializeShape(context);
    if (context->path.elementCount() == 0) context->path.moveTo(ToDevice(context, c1x, c1y));
    context->path.cubicTo(ToDevice(context, c1x, c1y), ToDevice(context, c2x, c2y), ToDevice(context, x, y));
}

void GCtx_ClosePath(GCtx* context) {
    if (!context) return;
    Shape& s = context->shape;
    if (s.kind != Shape::kNone && !s.closed) {
        s.closed = true;
        return;
    }
    MaterializeShape(context);
    if (context->path.elementCount() > 0) context->path.closeSubpath();
}

void GCtx_AddRect(GCtx* context, double x, double y, double width, double height) {
    if (!context) return;
    MaterializeShape(context);
    QPainterPath user;
    user.addRect(QRectF(x, y, width, height));
    AddUserPath(context, user);
}

void GCtx_AddRoundedRect(GCtx* context, double x, double y, double width, double height, double radius) {
    if (!context) return;
    MaterializeShape(context);
    QPainterPath user;
    if (2.0 * radius >= width || 2.0 * radius >= height)
        user.addRect(RectFrom(x, y, width, height));
    else
        user.addRoundedRect(RectFrom(x, y, width, height), radius, radius);
    AddUserPath(context, user);
}

void GCtx_AddEllipseInRect(GCtx* context, double x, double y, double width, double height) {
    if (!context) return;
    MaterializeShape(context);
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
    const QTransform& world = context->painter->worldTransform();
    double scale = 1.0;
    // A whole circle on an empty path is kept as a shape.
    if (std::fabs(turn) == tnq::kTwoPi && radius > 0.0 && PathIsEmpty(context) && SimilarityScale(world, &scale)) {
        Shape& s = context->shape;
        s.kind = Shape::kCircle;
        s.closed = false;
        s.cx = cx;
        s.cy = cy;
        s.radius = radius;
        s.startAngle = startAngle;
        s.turn = turn;
        s.world = world;
        const QPointF centre = world.map(QPointF(cx, cy));
        s.deviceX = centre.x();
        s.deviceY = centre.y();
        s.deviceRadius = radius * scale;
        return;
    }
    MaterializeShape(context);
    AppendArc(context, cx, cy, radius, startAngle, turn, world);
}

Bool GCtx_PathIsEmpty(const GCtx* context) { return !context || PathIsEmpty(context); }

void GCtx_DrawPath(GCtx* context, GCtxDrawMode mode) {
    if (!context) return;
    if (context->shape.kind != Shape::kNone && RasterDrawShape(context, mode)) {
        context->shape.kind = Shape::kNone;
        return;
    }
    MaterializeShape(context);
    QPainterPath device;
    device.swap(context->path);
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
    if (RasterFillRect(context, RectFrom(x, y, width, height))) return;
    FlushBatch(context);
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
    FlushBatch(context);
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
    FlushBatch(context);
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

// ---- Batches ---------------------------------------------------------------------------

void GCtx_SetDrawsShapesItself(Bool on) { gDrawsShapesItself = on != 0; }
Bool GCtx_DrawsShapesItself() { return gDrawsShapesItself ? 1 : 0; }

void GCtx_SetBatchLanes(int32_t lanes) { gBatchLanes.store(std::max(lanes, 1), std::memory_order_relaxed); }

void GCtx_BeginBatch(GCtx* context) {
    if (context) ++context->batchDepth;
}

void GCtx_EndBatch(GCtx* context) {
    if (!context || context->batchDepth <= 0) return;
    if (--context->batchDepth == 0) FlushBatch(context);
}

// ---- Pictures of text ------------------------------------------------------------------

Bool GCtx_DrawsOnWholePixels(GCtx* context) {
    if (!context || !context->target || !gDrawsShapesItself) return 0;
    const QTransform& world = context->painter->worldTransform();
    return world.type() <= QTransform::TxTranslate && world.dx() == std::floor(world.dx()) &&
           world.dy() == std::floor(world.dy());
}

void GCtx_DrawTextPicture(GCtx* context, const QImage& picture, int32_t x, int32_t y) {
    if (!context || picture.isNull()) return;
    QPainter* painter = context->painter;
    const QPointF at = painter->worldTransform().map(QPointF(x, y));
    RasterCommand c{};
    if (picture.format() == QImage::Format_ARGB32_Premultiplied && GCtx_DrawsOnWholePixels(context) &&
        RasterReady(context, &c, true)) {
        c.op = RasterCommand::kImage;
        c.a[0] = at.x();
        c.a[1] = at.y();
        c.colour = OpacitySteps(painter->opacity(), 255.0);
        RowsOf(c, at.y(), at.y() + picture.height());
        Emit(context, c, nullptr, &picture);
        return;
    }
    FlushBatch(context);
    painter->drawImage(QPointF(x, y), picture);
}
