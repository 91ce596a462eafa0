// Small conversions and utilities that several windows share: colours and
// rectangles between the engine's records and the platform's, strings into
// UTF-16 buffers, typed numbers, page titles, name pieces, the back-click
// field colour, one-shot block timers and the current drawing context.
#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QRectF>
#include <QString>

#include "engine/base/types.h"

class QTimer;
class QWidget;
struct BookRecord;
struct GCtx;

// ---- Colours ------------------------------------------------------------------------

// A colour of the three 16-bit channels, each times 1/65535, alpha 1.
QColor colorFromRGBColorStruct(const RGBColorStruct* rgb);
// Fills the record with each channel times 65535 truncated toward zero and
// answers alpha.  Components outside 0..1 saturate to 0 and 65535.
double getRGBColorStruct(const QColor& color, RGBColorStruct* rgb);

// The background of a field that waits for a back-click.
QColor backClickableMFSFieldBackgroundColor();

// ---- Rectangles ---------------------------------------------------------------------

// top = y, left = x, bottom = y + height, right = x + width, each truncated
// toward zero to a signed 16-bit value.  A value beyond -32768..32767
// saturates at the nearer end, and a value that is not a number gives 0:
// converting either is undefined behaviour in C++.
INT_Rect intRect(const QRectF& rect);

// ---- Strings ------------------------------------------------------------------------

// Stores the string's UTF-16 units (a character above U+FFFF as its two
// surrogates) and a terminator, never more than capacity units: at most
// capacity - 1 units of the string.  Nothing is stored for capacity 0.
void copyStringToUTF16Buffer(UniChar* buffer, size_t capacity, const QString& string);

// The typed number of the string, or none.
std::optional<double> parseNumber(const QString& string);

// The page's title (its stored name or its number), from an 81-unit buffer.
QString pageTitle(BookRecord* book, int64_t pageIndex);

// The string without its last dot-separated piece; without a dot it is
// answered unchanged.
QString deletingLastDotComponent(const QString& string);

// ---- Timers and drawing -----------------------------------------------------------------

// A one-shot timer that runs the block on the main thread after the
// interval; the timer deletes itself once it has run.
QTimer* scheduleBlockTimer(double seconds, std::function<void()> block);

// The drawing context of the widget's paint when the widget is painting
// now, else null.
GCtx* currentContext(const QWidget* widget);
