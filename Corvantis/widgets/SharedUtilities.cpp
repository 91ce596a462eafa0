/*
 * Converts between Qt's types and the engine's records, and wraps a few engine and timer calls.
 * The functions keep no state and do not depend on an order of calls. Colour channels and
 * rectangle edges are clamped to 16 bits instead of wrapping.
 */
#include "Corvantis/widgets/SharedUtilities.h"

#include <cmath>

#include <QTimer>

#include "engine/base/intgeom.h"
#include "engine/calc/calc.h"
#include "engine/documents/book.h"
#include "platform/gctx.h"

namespace {

constexpr double kChannelMax = 65535.0;

uint16_t ChannelFrom(double component) {
    const double scaled = component * kChannelMax;
    if (!(scaled > 0.0)) return 0;  // also NaN
    // Catches 1.0 and above, so the cast below stays within 16 bits; 0.5 scales to 32767.5 and
    // gives 32767.
    if (scaled >= kChannelMax) return 0xFFFF;
    return static_cast<uint16_t>(scaled);
}

INT_Coord Coordinate(double v) {
    if (std::isnan(v)) return 0;
    return INT_Saturate16(INT_TruncToInt32(v));
}

}  // namespace

QColor colorFromRGBColorStruct(const RGBColorStruct* rgb) {
    return QColor::fromRgbF(static_cast<float>(rgb->red / kChannelMax), static_cast<float>(rgb->green / kChannelMax),
                            static_cast<float>(rgb->blue / kChannelMax), 1.0f);
}

double getRGBColorStruct(const QColor& color, RGBColorStruct* rgb) {
    // Extended RGB is kept as it is, so its components may lie outside 0..1 until ChannelFrom
    // clamps them.
    const QColor c = color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    rgb->red = ChannelFrom(c.redF());
    rgb->green = ChannelFrom(c.greenF());
    rgb->blue = ChannelFrom(c.blueF());
    return c.alphaF();
}

QColor backClickableMFSFieldBackgroundColor() { return QColor::fromRgbF(1.0f, 0.8f, 0.8f, 1.0f); }

INT_Rect intRect(const QRectF& rect) {
    INT_Rect r;
    r.top = Coordinate(rect.y());
    r.left = Coordinate(rect.x());
    // Added before truncating: y 0.6 and height 0.6 give top 0 and bottom 1.
    r.bottom = Coordinate(rect.y() + rect.height());
    r.right = Coordinate(rect.x() + rect.width());
    return r;
}

void copyStringToUTF16Buffer(UniChar* buffer, size_t capacity, const QString& string) {
    if (capacity == 0) return;
    // Relies on the return above, since capacity - 1 would wrap round for 0.
    const size_t n = std::min(static_cast<size_t>(string.size()), capacity - 1);
    const char16_t* units = reinterpret_cast<const char16_t*>(string.utf16());
    for (size_t i = 0; i < n; ++i) buffer[i] = units[i];
    buffer[n] = 0;
}

std::optional<double> parseNumber(const QString& string) {
    std::u16string units(reinterpret_cast<const char16_t*>(string.utf16()), static_cast<size_t>(string.size()));
    double value = 0;
    int32_t decimals = 0;
    if (!Calc_ParseNumberUTF16(units.c_str(), &value, &decimals)) return std::nullopt;
    return value;
}

QString pageTitle(BookRecord* book, int64_t pageIndex) {
    UniChar buffer[81] = {};
    // Checked before the index is narrowed to 32 bits, where a huge one could turn into another
    // page's.
    if (pageIndex < 0 || pageIndex > INT32_MAX) return QString();
    Book_GetPageTitle(book, static_cast<uint32_t>(pageIndex), buffer);
    buffer[80] = 0;
    return QString::fromUtf16(buffer);
}

QString deletingLastDotComponent(const QString& string) {
    QStringList pieces = string.split(QLatin1Char('.'));
    // "a.b.c" becomes "a.b", and ".x" becomes an empty string.
    if (pieces.size() < 2) return string;
    pieces.removeLast();
    return pieces.join(QLatin1Char('.'));
}

QTimer* scheduleBlockTimer(double seconds, std::function<void()> block) {
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    // The timer is also the connection's context, so deleting it early cancels the block. It goes
    // by deleteLater because its own signal is still being delivered.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, block = std::move(block)] {
        block();
        timer->deleteLater();
    });
    timer->start(static_cast<int>(std::lround(seconds * 1000.0)));
    return timer;
}

GCtx* currentContext(const QWidget* widget) {
    return widget && GCtx_CurrentOwner() == widget ? GCtx_Current() : nullptr;
}
